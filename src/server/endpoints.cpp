// The route table of the program: every endpoint, by path.
#include "app/app.hpp"
#include "dupes/dupes_endpoint.hpp"
#include "server/act.hpp"
#include "server/api.hpp"
#include "server/browse.hpp"
#include "server/raw_endpoint.hpp"
#include "server/session.hpp"
#include "server/thumb_endpoint.hpp"

namespace kelvaro {

void registerEndpoints(App& app, Routes& routes) {
  using Fn = Result<> (*)(App&, Response&, const Request&);
  // Each API endpoint is a plain function that takes the App first. add binds the App by reference
  // into a Route, so the App must outlive the table. Routes added through api are wrapped by guard
  // in frontDoor, which checks the token and allows POST only.
  auto add = [&](const char* path, Fn fn) {
    routes.api(path, [&app, fn](Response& w, const Request& r) { return fn(app, w, r); });
  };
  add("/api/ping", pingEndpoint);
  add("/api/state", stateEndpoint);
  add("/api/status", statusEndpoint);
  add("/api/theme", themeEndpoint);
  add("/api/accept", acceptEndpoint);
  add("/api/scan", scanEndpoint);
  add("/api/stop", stopEndpoint);
  add("/api/tree", treeEndpoint);
  add("/api/list", listEndpoint);
  add("/api/open", openEndpoint);
  add("/api/delete", deleteEndpoint);
  add("/api/dupes", dupesEndpoint);
  // /raw and /thumb are plain routes. frontDoor runs them as they are, without the guard's token
  // and method checks.
  routes.plain("/raw", [&app](Response& w, const Request& r) { rawEndpoint(app, w, r); });
  routes.plain("/thumb", [&app](Response& w, const Request& r) { thumbRoute(app, w, r); });
}

}  // namespace kelvaro
