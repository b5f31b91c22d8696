// The tree and list endpoints: one folder with its subfolders and live files, and the
// sorted, paged lists of categories, recent, large and downloaded files and the search.
#pragma once

#include "common/result.hpp"
#include "server/request.hpp"
#include "server/response.hpp"

namespace kelvaro {

struct App;

inline constexpr size_t kTreeItems = 3000;
inline constexpr size_t kDownloadsMax = 50000;

Result<> treeEndpoint(App& app, Response& w, const Request& r);
Result<> listEndpoint(App& app, Response& w, const Request& r);

}  // namespace kelvaro
