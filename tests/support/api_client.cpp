/*
 * A test client that speaks raw HTTP/1.1 over loopback sockets, plus ApiServer, which runs the
 * app's real routes on a free port on a thread of its own. requestText builds the request bytes,
 * RawConnection sends them and keeps a read buffer, and read parses one reply from that buffer,
 * skipping interim 1xx replies. Bytes left over after a reply stay buffered for the next read on
 * the same connection. ApiServer::request opens a fresh connection for each call.
 */
#include "api_client.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <stdexcept>

#include "platform/platform.hpp"
#include "server/front_door.hpp"

namespace testkit {
namespace {

// ASCII case-insensitive comparison, as HTTP header names require; a length mismatch fails at
// once.
bool sameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// Clamped at 0 because a negative timeout makes poll wait forever; 0 makes it return immediately.
int msLeft(std::chrono::steady_clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return left.count() < 0 ? 0 : int(left.count());
}

}  // namespace

// Returns the first match and "" when absent, so use hasHeader to tell an empty value from a
// missing header.
std::string HttpReply::header(std::string_view name) const {
  for (const auto& [k, v] : headers)
    if (sameName(k, name)) return v;
  return {};
}

bool HttpReply::hasHeader(std::string_view name) const {
  for (const auto& [k, v] : headers)
    if (sameName(k, name)) return true;
  return false;
}

RawConnection::RawConnection(uint16_t port) {
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) throw std::runtime_error("socket failed");
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The destructor does not run when a constructor throws, so the socket is closed here.
  if (connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd_);
    throw std::runtime_error("connect failed");
  }
}

RawConnection::~RawConnection() { close(); }

// Setting fd_ to -1 makes a later close or the destructor skip a descriptor number the system may
// have reused.
void RawConnection::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool RawConnection::send(std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of a SIGPIPE that
    // would end the test process; short writes loop.
    ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(size_t(n));
  }
  return true;
}

// Reads more into the buffer; false at the end of the connection or the deadline.
bool RawConnection::fill(std::chrono::steady_clock::time_point deadline) {
  pollfd p{fd_, POLLIN, 0};
  int r = poll(&p, 1, msLeft(deadline));
  if (r <= 0) return false;
  char chunk[64 * 1024];
  ssize_t n = recv(fd_, chunk, sizeof chunk, 0);
  if (n <= 0) return false;
  buf_.append(chunk, size_t(n));
  return true;
}

std::optional<HttpReply> RawConnection::read(bool head, std::chrono::milliseconds wait, bool interim) {
  auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    // The buffer may already hold a whole reply left from an earlier read, so it is checked before
    // any socket read.
    size_t end = buf_.find("\r\n\r\n");
    if (end == std::string::npos) {
      if (!fill(deadline)) return std::nullopt;
      continue;
    }
    HttpReply reply;
    std::string_view head_text = std::string_view(buf_).substr(0, end);
    size_t eol = head_text.find("\r\n");
    std::string_view statusLine = head_text.substr(0, eol);
    // "HTTP/1.1 200" is 12 characters, and the code sits at offsets 9 to 11.
    if (statusLine.size() < 12 || statusLine.substr(0, 5) != "HTTP/") return std::nullopt;
    reply.status = std::stoi(std::string(statusLine.substr(9, 3)));
    std::string_view rest = eol == std::string_view::npos ? std::string_view{} : head_text.substr(eol + 2);
    while (!rest.empty()) {
      size_t e = rest.find("\r\n");
      std::string_view line = rest.substr(0, e);
      rest = e == std::string_view::npos ? std::string_view{} : rest.substr(e + 2);
      size_t colon = line.find(':');
      // Lines without a colon are skipped; only leading spaces are cut from a value.
      if (colon == std::string_view::npos) continue;
      std::string_view value = line.substr(colon + 1);
      while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
      reply.headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
    }
    buf_.erase(0, end + 4);
    // A 1xx such as 100 Continue is returned only when asked for; otherwise the final reply
    // follows in the same stream.
    if (reply.status / 100 == 1) {
      if (interim) return reply;
      continue;  // the real reply follows
    }
    // HEAD, 204 and 304 carry no body even with a Content-Length, so reading one would stall until
    // the deadline.
    bool noBody = head || reply.status == 204 || reply.status == 304;
    if (noBody) return reply;
    if (reply.hasHeader("Content-Length")) {
      // Bytes beyond len stay in buf_ as the start of the next reply.
      size_t len = std::stoul(reply.header("Content-Length"));
      while (buf_.size() < len)
        if (!fill(deadline)) return std::nullopt;
      reply.body = buf_.substr(0, len);
      buf_.erase(0, len);
      return reply;
    }
    // Without a Content-Length, everything read until the peer closes or the deadline passes is
    // the body, as received.
    while (fill(deadline)) {
    }
    reply.body = std::move(buf_);
    buf_.clear();
    return reply;
  }
}

bool RawConnection::closedWithin(std::chrono::milliseconds wait) {
  auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    pollfd p{fd_, POLLIN, 0};
    int r = poll(&p, 1, msLeft(deadline));
    if (r <= 0) return false;
    char chunk[4096];
    ssize_t n = recv(fd_, chunk, sizeof chunk, 0);
    // Data still arriving is discarded; only a zero or failing recv counts as closed.
    if (n <= 0) return true;
  }
}

std::string queryEscape(std::string_view value) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : value) {
    // Unreserved characters pass through; any other byte becomes two uppercase hex digits, so "a
    // b" gives "a%20b".
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out.push_back(char(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

std::string requestText(std::string_view method, std::string_view target, std::string_view body,
                        const Headers& headers) {
  std::string out;
  out.append(method).append(" ").append(target).append(" HTTP/1.1\r\n");
  bool hostGiven = false;
  for (const auto& [k, v] : headers)
    if (sameName(k, "Host")) hostGiven = true;
  // kHost is added only when the caller gave no Host header.
  if (!hostGiven) out.append("Host: ").append(kHost).append("\r\n");
  for (const auto& [k, v] : headers) {
    if (k.empty()) continue;
    out.append(k).append(": ").append(v).append("\r\n");
  }
  // A POST always gets a length, "Content-Length: 0" for an empty body.
  if (!body.empty() || method == "POST") out.append("Content-Length: ").append(std::to_string(body.size())).append("\r\n");
  out.append("\r\n").append(body);
  return out;
}

ApiServer::ApiServer() : ApiServer(Options{}) {}

ApiServer::ApiServer(ExtraRoutes routes) : ApiServer(Options{.routes = std::move(routes)}) {}

ApiServer::ApiServer(Options options) {
  kelvaro::Platform* platform = options.platform;
  if (!platform) {
    ownPlatform_ = kelvaro::hostPlatform();
    platform = ownPlatform_.get();
  }
  auto token = kelvaro::newToken();
  if (!token) throw std::runtime_error("no random bytes for the token");
  app_ = std::make_unique<kelvaro::App>(*platform, *token, options.settings);
  // Port 0 lets the system pick a free port.
  auto server = kelvaro::HttpServer::listen("127.0.0.1", 0, options.limits);
  if (!server) throw std::runtime_error("listen failed: " + server.error().text);
  server_ = std::move(*server);
  kelvaro::Routes routes;
  kelvaro::registerEndpoints(*app_, routes);
  // Extra routes are added after the app's own endpoints and before frontDoor wraps them all.
  if (options.routes) options.routes(*app_, routes);
  kelvaro::Handler handler = kelvaro::frontDoor(*app_, std::move(routes));
  serving_ = std::thread([this, handler = std::move(handler)] { (void)server_->serve(handler); });
}

ApiServer::~ApiServer() {
  // stop must come first: join waits for serve to return.
  server_->stop();
  serving_.join();
}

HttpReply ApiServer::request(std::string_view method, std::string_view target, std::string_view body,
                             const Headers& headers) {
  RawConnection c(port());
  if (!c.send(requestText(method, target, body, headers))) throw std::runtime_error("send failed");
  // HEAD is passed on so the reader does not wait for a body the reply never sends.
  auto reply = c.read(method == "HEAD");
  if (!reply) throw std::runtime_error("no reply to " + std::string(method) + " " + std::string(target));
  return *reply;
}

HttpReply ApiServer::call(std::string_view target, std::string_view body) {
  // The API endpoints are POSTs carrying the app's token in X-Token.
  return request("POST", target, body, {{"X-Token", token()}});
}

}  // namespace testkit
