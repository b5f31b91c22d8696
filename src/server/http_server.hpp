// The HTTP/1.1 server: it listens first (start-up needs to know at once whether the
// address is free) and serves later, handing each request, read whole, to one handler.
//
// Every connection has a thread of its own, so a handler may block (wait for a
// thumbnail slot, sleep) without holding up any other connection. Each connection also
// has its own small I/O context that only its thread runs: reads and writes are
// asynchronous operations driven to completion on that thread, which gives the request
// header its deadline (one limit for the whole header, not per read) and lets stop()
// close a connection from outside at any time by posting to that context.
//
// Limits: a request header must arrive within headerTimeout of the connection's start
// (for later requests on a kept-alive connection, of their first byte; an idle
// connection waits without limit) and be at most headerLimit bytes (431 otherwise); a
// body is kept up to kMaxBody bytes, anything longer is cut, marked in the request,
// and the connection closed after the reply. Bodies and replies have no time limit.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "common/result.hpp"
#include "server/request.hpp"
#include "server/response.hpp"

namespace kelvaro {

using Handler = std::function<void(const Request&, Response&)>;

struct ServerLimits {
  std::chrono::milliseconds headerTimeout{5000};
  uint32_t headerLimit = 64 * 1024;
};

class HttpServer {
 public:
  // Listens on the IPv4 address and port (0 picks a free port); fails when the address
  // can't be bound.
  static Result<std::unique_ptr<HttpServer>> listen(std::string_view address, uint16_t port,
                                                    ServerLimits limits = {});
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  uint16_t port() const;

  // Accepts and serves connections until stop(); returns an error only when accepting
  // fails for good.
  Result<> serve(Handler handler);
  // From any thread: stops accepting, closes every connection and waits until their
  // threads are done (a handler that is running is waited for).
  void stop();
  // Connections whose thread is still running.
  size_t connectionCount() const;

 private:
  struct State;
  explicit HttpServer(std::shared_ptr<State> s);
  std::shared_ptr<State> state_;
};

}  // namespace kelvaro
