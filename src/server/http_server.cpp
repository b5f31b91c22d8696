/*
 * Runs the accept loop on one I/O context and hands each accepted socket, together with a fresh
 * I/O context of its own, to a Connection run on a detached thread. State is shared by the server,
 * pending accept and retry handlers, and connection threads, so it lives as long as any of them;
 * mu guards the live map, the thread count and both flags. stop() closes the acceptor through the
 * accept context, closes each live connection, then waits on allDone until the count reaches zero.
 * serve() blocks its caller until the accept context runs out of work.
 */
#include "server/http_server.hpp"

#include <boost/asio/ip/address_v4.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "server/connection.hpp"

namespace kelvaro {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

// Lock order: `mu` is never held while a connection runs its handler; connections
// only take it when they end.
struct HttpServer::State {
  asio::io_context ioc;
  tcp::acceptor acceptor{ioc};
  asio::steady_timer retry{ioc};
  // Delay before the next accept after a failure; 0 means the last accept succeeded.
  std::chrono::milliseconds backoff{0};
  ServerLimits limits;
  uint16_t port = 0;
  std::shared_ptr<const Handler> handler;

  std::mutex mu;
  std::condition_variable allDone;
  // Keyed by raw pointer so that finished() can erase its own entry. The shared_ptr keeps each
  // Connection alive while stop() may still call close() on it.
  std::unordered_map<Connection*, std::shared_ptr<Connection>> live;
  // Counts a connection from start() until finished(), including one whose thread could not be
  // launched. It can trail live.size() for a moment, because the entry is erased first.
  size_t threads = 0;
  bool serving = false;
  bool stopping = false;

  void acceptNext(const std::shared_ptr<State>& self);
  void retryLater(const std::shared_ptr<State>& self);
  void start(const std::shared_ptr<State>& self, std::unique_ptr<asio::io_context> ctx, tcp::socket sock);
  void finished(std::shared_ptr<Connection> conn);
};

void HttpServer::State::acceptNext(const std::shared_ptr<State>& self) {
  std::unique_ptr<asio::io_context> ctx;
  try {
    // Made before the accept, so the accepted socket is created on the connection's own context.
    ctx = std::make_unique<asio::io_context>();
  } catch (const std::exception&) {
    retryLater(self);  // out of descriptors or memory for now
    return;
  }
  asio::io_context& target = *ctx;
  // ctx moves into the handler, but target still refers to the same context, because moving the
  // unique_ptr does not move the context it owns.
  acceptor.async_accept(target, [self, ctx = std::move(ctx)](boost::system::error_code ec, tcp::socket sock) mutable {
    // These cases mean stop() closed the acceptor, so the loop ends without arming a retry.
    if (ec == asio::error::operation_aborted || ec == asio::error::bad_descriptor || !self->acceptor.is_open()) return;
    if (ec) {
      // Out of descriptors, a connection aborted before it was taken…: try again soon.
      self->retryLater(self);
      return;
    }
    self->backoff = std::chrono::milliseconds(0);
    self->start(self, std::move(ctx), std::move(sock));
    // The next accept is armed only after this one has been handed on, so at most one accept is
    // pending at a time.
    self->acceptNext(self);
  });
}

void HttpServer::State::retryLater(const std::shared_ptr<State>& self) {
  // Trace: 0 becomes 5 ms, then 10, 20, and so on up to 640, then stays at 1000 ms while failures
  // continue.
  backoff = backoff.count() == 0 ? std::chrono::milliseconds(5) : std::min(backoff * 2, std::chrono::milliseconds(1000));
  retry.expires_after(backoff);
  retry.async_wait([self](boost::system::error_code ec) {
    if (!ec && self->acceptor.is_open()) self->acceptNext(self);
  });
}

void HttpServer::State::start(const std::shared_ptr<State>& self, std::unique_ptr<asio::io_context> ctx,
                              tcp::socket sock) {
  std::shared_ptr<Connection> conn;
  {
    std::lock_guard lock(mu);
    // A socket accepted after stop() has begun is dropped here, and its destructor closes it.
    if (stopping) return;
    try {
      conn = std::make_shared<Connection>(std::move(ctx), std::move(sock), limits, handler);
    } catch (const std::exception&) {
      return;
    }
    // Registered before the thread starts, so that stop() can close this connection and will wait
    // for it.
    live.emplace(conn.get(), conn);
    threads++;
  }
  try {
    // The thread holds self, so State stays alive through finished() even if the HttpServer is
    // destroyed meanwhile.
    std::thread([self, conn]() mutable {
      conn->run();
      self->finished(std::move(conn));
    }).detach();
  } catch (const std::exception&) {
    // Thread creation failed, so the registration is undone on this thread and the connection is
    // never served.
    finished(std::move(conn));
  }
}

void HttpServer::State::finished(std::shared_ptr<Connection> conn) {
  {
    std::lock_guard lock(mu);
    // The entry is erased under the lock, but the Connection is destroyed outside it, so tearing
    // down its socket and context never holds mu.
    live.erase(conn.get());
  }
  conn.reset();  // the socket and the connection's I/O context go here
  std::lock_guard lock(mu);
  // The count drops only after the Connection is gone, so once stop() returns, no Connection of
  // this server remains.
  if (--threads == 0) allDone.notify_all();
}

HttpServer::HttpServer(std::shared_ptr<State> s) : state_(std::move(s)) {}

HttpServer::~HttpServer() { stop(); }

Result<std::unique_ptr<HttpServer>> HttpServer::listen(std::string_view address, uint16_t port, ServerLimits limits) {
  auto st = std::make_shared<State>();
  st->limits = limits;
  boost::system::error_code ec;
  // Only IPv4 literals are accepted; anything else fails here with the parse error's message.
  auto addr = asio::ip::make_address_v4(std::string(address), ec);
  if (ec) return fail(ec.message());
  tcp::endpoint ep(addr, port);
  st->acceptor.open(ep.protocol(), ec);
  if (ec) return fail(ec.message());
  // Lets a new instance bind at once while connections of an ended one linger in
  // TIME_WAIT; it never lets two sockets listen on one port.
  st->acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
  st->acceptor.bind(ep, ec);
  if (ec) return fail(ec.message());
  st->acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) return fail(ec.message());
  // With port 0 the system picks the port, and it is read back here for port().
  st->port = st->acceptor.local_endpoint(ec).port();
  if (ec) return fail(ec.message());
  return std::unique_ptr<HttpServer>(new HttpServer(std::move(st)));
}

uint16_t HttpServer::port() const { return state_->port; }

Result<> HttpServer::serve(Handler handler) {
  auto st = state_;
  {
    std::lock_guard lock(st->mu);
    // A second serve(), or one called after stop(), returns success at once without serving.
    if (st->stopping || st->serving) return {};
    st->handler = std::make_shared<const Handler>(std::move(handler));
    st->serving = true;
  }
  st->acceptNext(st);
  st->ioc.run();
  std::lock_guard lock(st->mu);
  st->serving = false;
  return {};
}

void HttpServer::stop() {
  auto st = state_;
  std::unique_lock lock(st->mu);
  st->stopping = true;
  State* raw = st.get();  // a handler left queued must not keep the state alive
  auto closeAcceptor = [raw] {
    boost::system::error_code ec;
    raw->acceptor.close(ec);
    raw->retry.cancel();
  };
  if (st->serving) {
    asio::post(st->ioc, closeAcceptor);  // the serving thread owns the acceptor
  } else {
    closeAcceptor();
  }
  // close() only posts to each connection's own context, so this loop does not block while holding
  // mu.
  for (auto& [p, conn] : st->live) conn->close();
  // wait releases mu while sleeping, which finished() needs in order to erase its entry and count
  // down.
  st->allDone.wait(lock, [&] { return st->threads == 0; });
}

size_t HttpServer::connectionCount() const {
  std::lock_guard lock(state_->mu);
  return state_->threads;
}

}  // namespace kelvaro
