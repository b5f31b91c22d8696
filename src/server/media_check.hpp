// The check that runs first for the two media routes (/thumb and /raw). Their requests
// come from <img>, <video> and <audio> elements, which can't send the X-Token header,
// so the session token travels in the query string instead.
#pragma once

#include <optional>
#include <string>

#include "server/request.hpp"
#include "server/response.hpp"

namespace kelvaro {

struct App;

// Reads the query parameters `k` (the session token) and `p` (a file's path). The
// token is compared in constant time; a missing or different one gets 403 "forbidden".
// The path is cleaned lexically and looked up with links followed; when it is missing,
// can't be examined or is a folder the reply is 404 "404 page not found". On either
// failure the reply has been written and nothing is returned; otherwise the cleaned
// path is returned and nothing has been written. The path need not be in the index.
std::optional<std::string> mediaPath(App& app, const Request& r, Response& w);

}  // namespace kelvaro
