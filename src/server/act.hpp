// The endpoints that act on the user's files: open or reveal one, and move a
// selection to the trash.
#pragma once

#include "common/result.hpp"
#include "server/request.hpp"
#include "server/response.hpp"

namespace kelvaro {

struct App;

inline constexpr size_t kDeleteMax = 5000;

Result<> openEndpoint(App& app, Response& w, const Request& r);
Result<> deleteEndpoint(App& app, Response& w, const Request& r);

}  // namespace kelvaro
