/*
 * Wraps API endpoints in the token and method checks. Tokens are compared with CRYPTO_memcmp,
 * whose running time does not depend on where the bytes differ.
 */
#include "server/guard.hpp"

#include <openssl/crypto.h>

#include "app/app.hpp"

namespace kelvaro {

bool sameToken(std::string_view given, std::string_view token) {
  // The early return on a length mismatch means timing can show only the length, never the
  // content.
  if (given.size() != token.size()) return false;
  return CRYPTO_memcmp(given.data(), token.data(), token.size()) == 0;
}

Route guard(App& app, Endpoint endpoint) {
  return [&app, endpoint = std::move(endpoint)](Response& w, const Request& r) {
    if (!sameToken(r.header("X-Token"), app.token)) {
      replyError(w, 403, "forbidden");
      return;
    }
    if (r.method != "POST") {
      replyError(w, 405, "method");
      return;
    }
    app.ping.store(unixNow());
    if (auto done = endpoint(w, r); !done) replyError(w, 400, done.error().text);
  };
}

}  // namespace kelvaro
