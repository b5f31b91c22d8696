/*
 * Builds the program's single request handler. frontDoor merges the API routes, each wrapped by
 * guard, and the plain routes into one path table, fills the page once, and returns a closure that
 * holds both in a shared const Door. Each request then passes, in order, the Host check, the
 * redirect to the clean path, the table lookup, and finally the page or a 404. The escape helpers
 * serve only the redirect: the Location header and the small HTML body that links to it.
 */
#include "server/front_door.hpp"

#include <memory>
#include <unordered_map>

#include "app/app.hpp"
#include "platform/paths.hpp"
#include "server/assets.hpp"
#include "server/guard.hpp"
#include "server/page.hpp"

namespace kelvaro {
namespace {

constexpr char kUpperHex[] = "0123456789ABCDEF";

// Escapes what may not stand in a URL path as it is (the clean path is decoded).
std::string escapePath(std::string_view p) {
  std::string out;
  for (char ch : p) {
    unsigned char c = static_cast<unsigned char>(ch);
    // Letters, digits, the unreserved marks, the path sub-delims, '/', ':' and '@' stay as they
    // are. Every other byte is escaped, including '%', '?' and '#', so a decoded "/a b" becomes
    // "/a%20b".
    bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                std::string_view("-_.~$&+,/:;=@").find(ch) != std::string_view::npos;
    if (keep) {
      out.push_back(ch);
    } else {
      out.push_back('%');
      out.push_back(kUpperHex[c >> 4]);
      out.push_back(kUpperHex[c & 15]);
    }
  }
  return out;
}

// The query as sent, with bytes outside ASCII escaped so that the header stays ASCII.
std::string escapeNonAscii(std::string_view s) {
  static constexpr char lowerHex[] = "0123456789abcdef";
  std::string out;
  for (char ch : s) {
    unsigned char c = static_cast<unsigned char>(ch);
    // Only bytes 0x80 and up are escaped. '%' and all other ASCII pass through, so escapes the
    // client already sent are not doubled.
    if (c < 0x80) {
      out.push_back(ch);
    } else {
      out.push_back('%');
      out.push_back(lowerHex[c >> 4]);
      out.push_back(lowerHex[c & 15]);
    }
  }
  return out;
}

std::string htmlEscape(std::string_view s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&#34;"; break;
      case '\'': out += "&#39;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

void redirect(Response& w, const Request& r, const std::string& clean) {
  std::string url = escapePath(clean);
  if (!r.rawQuery.empty()) url += "?" + escapeNonAscii(r.rawQuery);
  w.set("Location", url);
  std::string body;
  // Only GET and HEAD get a Content-Type, and only GET gets a body; every other method receives an
  // empty 301.
  if (r.method == "GET" || r.method == "HEAD") w.set("Content-Type", "text/html; charset=utf-8");
  if (r.method == "GET") body = "<a href=\"" + htmlEscape(url) + "\">Moved Permanently</a>.\n\n";
  w.send(301, body);
}

struct Door {
  std::unordered_map<std::string, Route> table;
  std::string page;
};

}  // namespace

std::string cleanPath(std::string_view p) {
  if (p.empty()) return "/";
  // A relative path is rooted first, so "a/b" cleans to "/a/b".
  std::string rooted = p[0] == '/' ? std::string(p) : "/" + std::string(p);
  std::string np = path::clean(rooted, path::Style::Posix);
  // Keeps the input's trailing slash: "/x//y/" gives "/x/y/", while "/" stays "/" instead of
  // becoming "//".
  if (rooted.back() == '/' && np != "/") np.push_back('/');
  return np;
}

Handler frontDoor(App& app, Routes routes) {
  auto door = std::make_shared<Door>();
  // emplace keeps the first entry for a path, and the API routes go in first, so a plain route on
  // the same path as an API route is dropped.
  for (const auto& [p, endpoint] : routes.apis()) door->table.emplace(p, guard(app, endpoint));
  for (const auto& [p, route] : routes.plains()) door->table.emplace(p, route);
  door->page = fillPage(assets::pageTemplate(), {.token = app.token,
                                                 .emblemPng = assets::emblemPng(),
                                                 .logoWebp = assets::logoWebp(),
                                                 .title = "Kelvaro",
                                                 .version = KELVARO_VERSION,
                                                 .separator = path::separator()});
  // Every connection thread shares the same const Door, so they read the table and page without
  // locking.
  return [door = std::shared_ptr<const Door>(std::move(door))](const Request& r, Response& w) {
    // Compared byte for byte: a Host in another letter case or without the port gets 403. A
    // request with zero or two Host headers also gets 403, because the connection leaves req.host
    // empty in that case.
    if (r.host != kServedHost) {
      replyError(w, 403, "forbidden");
      return;
    }
    std::string clean = cleanPath(r.path);
    // Compared with r.path, not the target, so a query string alone never causes a redirect.
    if (clean != r.path) {
      redirect(w, r, clean);
      return;
    }
    if (auto it = door->table.find(r.path); it != door->table.end()) {
      it->second(w, r);
      return;
    }
    // A path reaches this point as "/" only when no route is registered at "/".
    if (r.path != "/") {
      replyError(w, 404, "404 page not found");
      return;
    }
    w.set("Content-Type", "text/html; charset=utf-8");
    w.set("Cache-Control", "no-store");
    w.set("X-Frame-Options", "DENY");
    w.send(200, door->page);
  };
}

// Each call builds a fresh route table and fills the page anew.
Handler handler(App& app) {
  Routes routes;
  registerEndpoints(app, routes);
  return frontDoor(app, std::move(routes));
}

}  // namespace kelvaro
