// HTTP tests against the real request handler: ApiServer serves it on 127.0.0.1 with
// a free port and a test App; RawConnection speaks HTTP/1.1 over a plain socket, so
// that tests can send exactly the bytes they mean (broken request lines, half headers,
// hostile hosts) and see exactly what comes back.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "app/app.hpp"
#include "server/http_server.hpp"
#include "server/routes.hpp"

namespace testkit {

using Headers = std::vector<std::pair<std::string, std::string>>;

inline constexpr std::string_view kHost = "127.0.0.1:47824";

struct HttpReply {
  int status = 0;
  Headers headers;
  std::string body;
  // First value, names without regard to letter case; "" when missing.
  std::string header(std::string_view name) const;
  bool hasHeader(std::string_view name) const;
};

class RawConnection {
 public:
  explicit RawConnection(uint16_t port);
  ~RawConnection();
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  // False when the bytes could not all be sent (the server closed the connection).
  bool send(std::string_view bytes);
  // The next reply on the connection; nothing when the connection ends first or no
  // reply comes within `wait`. A reply to HEAD has no body whatever its length says.
  // Interim (1xx) replies are skipped unless asked for.
  std::optional<HttpReply> read(bool head = false, std::chrono::milliseconds wait = std::chrono::seconds(30),
                                bool interim = false);
  // True once the server has closed the connection (anything it still sends is read
  // and dropped); false when it is still open after `wait`.
  bool closedWithin(std::chrono::milliseconds wait);
  // Closes our end at once.
  void close();

 private:
  bool fill(std::chrono::steady_clock::time_point deadline);
  int fd_ = -1;
  std::string buf_;
};

// The text of a request: the request line, "Host: 127.0.0.1:47824" unless `headers`
// name a Host, the headers, Content-Length when there is a body or the method is POST,
// and the body.
// A query value percent-encoded: everything but letters, digits and "-_.~" escaped.
std::string queryEscape(std::string_view value);

std::string requestText(std::string_view method, std::string_view target, std::string_view body = {},
                        const Headers& headers = {});

class ApiServer {
 public:
  // Routes added after the program's own (a later registration of a path wins).
  using ExtraRoutes = std::function<void(kelvaro::App&, kelvaro::Routes&)>;
  struct Options {
    kelvaro::Platform* platform = nullptr;  // the host platform when null
    kelvaro::Settings settings = {};
    ExtraRoutes routes = {};
    kelvaro::ServerLimits limits = {};
  };
  ApiServer();
  explicit ApiServer(Options options);
  explicit ApiServer(ExtraRoutes routes);
  ~ApiServer();
  ApiServer(const ApiServer&) = delete;
  ApiServer& operator=(const ApiServer&) = delete;

  kelvaro::App& app() { return *app_; }
  kelvaro::HttpServer& server() { return *server_; }
  uint16_t port() const { return server_->port(); }
  const std::string& token() const { return app_->token; }

  // One request on a fresh connection.
  HttpReply request(std::string_view method, std::string_view target, std::string_view body = {},
                    const Headers& headers = {});
  // POST with the right X-Token.
  HttpReply call(std::string_view target, std::string_view body = {});

 private:
  std::unique_ptr<kelvaro::Platform> ownPlatform_;
  std::unique_ptr<kelvaro::App> app_;
  std::unique_ptr<kelvaro::HttpServer> server_;
  std::thread serving_;
};

}  // namespace testkit
