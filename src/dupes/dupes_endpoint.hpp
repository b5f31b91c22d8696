// The duplicate search endpoint: starts a search and reports its progress and result.
#pragma once

#include "common/result.hpp"
#include "server/request.hpp"
#include "server/response.hpp"

namespace kelvaro {

struct App;

Result<> dupesEndpoint(App& app, Response& w, const Request& r);

}  // namespace kelvaro
