// /thumb: the JPEG thumbnail of a photo or of a song's cover art, for <img> elements.
#pragma once

#include "server/request.hpp"
#include "server/response.hpp"

namespace kelvaro {

struct App;

// Replies the thumbnail from the cache or freshly made, or 404 when none can be made.
// Reached with any method; never counts as activity for the watchdog.
void thumbRoute(App& app, Response& w, const Request& r);

}  // namespace kelvaro
