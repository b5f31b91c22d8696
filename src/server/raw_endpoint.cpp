#include "server/raw_endpoint.hpp"

#include "app/app.hpp"
#include "server/media_check.hpp"
#include "server/static_file.hpp"

namespace kelvaro {

void rawEndpoint(App& app, Response& w, const Request& r) {
  auto path = mediaPath(app, r, w);
  if (!path) return;
  // The file may be anything, HTML included: it is shown sandboxed, may load nothing
  // but pictures and media from here, and is never sniffed into another type.
  w.set("Cache-Control", "private, max-age=3600");
  w.set("Content-Security-Policy", "sandbox; default-src 'none'; img-src 'self' data:; media-src 'self'");
  w.set("X-Content-Type-Options", "nosniff");
  serveFile(w, r, *path, app.platform);
}

}  // namespace kelvaro
