// The session and scan endpoints: ping, state, status, theme, accept, scan, stop.
#pragma once

#include <nlohmann/json.hpp>

#include "common/result.hpp"
#include "server/request.hpp"
#include "server/response.hpp"

namespace kelvaro {

struct App;

// The scan's progress and per-category totals, a map (keys in byte order).
nlohmann::json statusOf(App& app);

Result<> pingEndpoint(App& app, Response& w, const Request& r);
Result<> stateEndpoint(App& app, Response& w, const Request& r);
Result<> statusEndpoint(App& app, Response& w, const Request& r);
Result<> themeEndpoint(App& app, Response& w, const Request& r);
Result<> acceptEndpoint(App& app, Response& w, const Request& r);
Result<> scanEndpoint(App& app, Response& w, const Request& r);
Result<> stopEndpoint(App& app, Response& w, const Request& r);

}  // namespace kelvaro
