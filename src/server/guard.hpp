// The guarded-call convention of every /api/ endpoint.
#pragma once

#include <string_view>

#include "server/routes.hpp"

namespace kelvaro {

struct App;

// In this order: the X-Token header (missing counts as empty) must equal the session
// token (compared in constant time; 403 "forbidden"), the method must be exactly
// "POST" (405 "method"); then the call's wall-clock second is stored as the latest
// ping and the endpoint runs; its error becomes a 400 plain-text reply.
Route guard(App& app, Endpoint endpoint);

// Equal length, then every byte compared whatever the earlier ones gave.
bool sameToken(std::string_view given, std::string_view token);

}  // namespace kelvaro
