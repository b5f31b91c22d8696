/*
 * Replies a thumbnail JPEG for a media path. It returns at once when mediaPath yields no path,
 * otherwise looks in the cache under the path plus the page's "m" value, and on a miss has the
 * thumbnailer make the bytes and caches them before sending.
 */
#include "server/thumb_endpoint.hpp"

#include <memory>

#include "app/app.hpp"
#include "server/media_check.hpp"

namespace kelvaro {

void thumbRoute(App& app, Response& w, const Request& r) {
  const std::optional<std::string> path = mediaPath(app, r, w);
  if (!path) return;
  // The modification time the page sends makes a changed file miss the cache.
  const std::string key = *path + "|" + r.query("m").value_or("");
  ThumbCache::Bytes bytes = app.thumbs.get(key);
  if (!bytes) {
    std::optional<std::string> made = app.thumbnailer.thumbnail(*path);
    if (!made) {
      replyError(w, 404, "404 page not found");
      return;
    }
    // Shared bytes let the cache and this reply hold the same string.
    bytes = std::make_shared<const std::string>(std::move(*made));
    app.thumbs.put(key, bytes);
  }
  w.set("Content-Type", "image/jpeg");
  w.set("Cache-Control", "private, max-age=86400");
  w.send(200, *bytes);
}

}  // namespace kelvaro
