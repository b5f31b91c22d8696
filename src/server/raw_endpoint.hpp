// /raw: a file's own bytes for the page's picture, video and song previews, and as
// the thumbnail of picture formats /thumb does not decode.
#pragma once

#include "server/request.hpp"
#include "server/response.hpp"

namespace kelvaro {

struct App;

// Outside the guard: the token comes in the query (server/media_check.hpp), any method
// is served like GET, and the call does not count as the page being alive.
void rawEndpoint(App& app, Response& w, const Request& r);

}  // namespace kelvaro
