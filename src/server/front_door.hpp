// The front door every request passes: the host check, the clean-path redirect, the
// route table and the page route.
#pragma once

#include <string>
#include <string_view>

#include "server/http_server.hpp"
#include "server/routes.hpp"

namespace kelvaro {

struct App;

// The one host the server answers to, byte for byte.
inline constexpr std::string_view kServedHost = "127.0.0.1:47824";

// The request handler of the program: registerEndpoints' routes behind frontDoor.
// Fills in the page once.
Handler handler(App& app);

// Adds every endpoint of the program to the table (server/endpoints.cpp and
// the endpoint files it calls on).
void registerEndpoints(App& app, Routes& routes);

// The handler for a given route table: a Host other than kServedHost gets 403
// "forbidden" on every path; a path that cleaning changes gets a 301 to the clean path
// (query kept); the API routes run behind the guard, the plain ones as they are; any
// other path goes to the page route: the filled page for exactly "/" (any method),
// 404 "404 page not found" otherwise.
Handler frontDoor(App& app, Routes routes);

// The request path in clean form: rooted, doubled slashes, "." and ".." removed, a
// trailing slash kept.
std::string cleanPath(std::string_view p);

}  // namespace kelvaro
