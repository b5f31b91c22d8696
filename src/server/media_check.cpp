/*
 * Gatekeeps the media routes in two steps, token then path, so a request with a wrong token gets
 * its 403 before any file is looked up; the caller serves the returned cleaned path or simply
 * returns.
 */
#include "server/media_check.hpp"

#include "app/app.hpp"
#include "platform/paths.hpp"
#include "platform/platform.hpp"
#include "server/guard.hpp"

namespace kelvaro {

std::optional<std::string> mediaPath(App& app, const Request& r, Response& w) {
  auto k = r.query("k");
  if (!sameToken(k ? std::string_view(*k) : std::string_view(), app.token)) {
    replyError(w, 403, "forbidden");
    return std::nullopt;
  }
  auto p = r.query("p");
  if (!p || p->empty()) {
    replyError(w, 404, "404 page not found");
    return std::nullopt;
  }
  std::string cleaned = path::clean(*p);
  auto st = app.platform.stat(cleaned, true);
  if (!st || st->dir) {
    replyError(w, 404, "404 page not found");
    return std::nullopt;
  }
  return cleaned;
}

}  // namespace kelvaro
