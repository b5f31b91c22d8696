#include "server/connection.hpp"

#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/span_body.hpp>
#include <boost/beast/http/write.hpp>
#include <limits>
#include <optional>

#include "server/capped_body.hpp"
#include "server/stream_file.hpp"

namespace kelvaro {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;

namespace {

// Room for a whole header plus the piece of body read along with it.
constexpr size_t kBufferSlack = 64 * 1024;
// After the last reply of a connection that is closed with request bytes still coming
// (a cut body), keep reading and dropping them this long, so that the close does not
// reset the connection before the client has read the reply.
constexpr auto kLingerTime = std::chrono::milliseconds(500);

std::string_view sv(beast::string_view s) { return {s.data(), s.size()}; }
beast::string_view bsv(std::string_view s) { return {s.data(), s.size()}; }

bool bodyAllowed(int status) { return status >= 200 && status != 204 && status != 304; }

bool hasCloseToken(std::string_view v) {
  // "close" as one of the comma-separated tokens, in any letter case.
  size_t i = 0;
  while (i <= v.size()) {
    size_t j = v.find(',', i);
    if (j == std::string_view::npos) j = v.size();
    std::string_view tok = v.substr(i, j - i);
    while (!tok.empty() && (tok.front() == ' ' || tok.front() == '\t')) tok.remove_prefix(1);
    while (!tok.empty() && (tok.back() == ' ' || tok.back() == '\t')) tok.remove_suffix(1);
    if (beast::iequals(bsv(tok), "close")) return true;
    i = j + 1;
  }
  return false;
}

}  // namespace

Connection::Connection(std::unique_ptr<asio::io_context> ioc, tcp::socket socket, ServerLimits limits,
                       std::shared_ptr<const Handler> handler)
    : ioc_(std::move(ioc)), stream_(std::move(socket)), limits_(limits), handler_(std::move(handler)) {}

Connection::~Connection() = default;

template <class Start>
beast::error_code Connection::await(Start&& start) {
  beast::error_code result = asio::error::operation_aborted;
  transferred_ = 0;
  start([this, &result](beast::error_code ec, std::size_t n) {
    result = ec;
    transferred_ = n;
  });
  ioc_->restart();
  ioc_->run();
  return result;
}

void Connection::close() {
  asio::post(*ioc_, [this] {
    beast::error_code ec;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ec);
    stream_.close();
  });
}

void Connection::run() {
  beast::flat_buffer buf(limits_.headerLimit + kBufferSlack);
  bool first = true;
  while (!broken_) {
    if (!first && buf.size() == 0) {
      // Idle between requests: no limit until the next one begins.
      stream_.expires_never();
      auto ec = await([&](auto&& h) { stream_.async_read_some(buf.prepare(4096), std::move(h)); });
      if (ec) break;
      buf.commit(transferred_);
    }
    // The first request's header time counts from the connection's start.
    first = false;

    std::optional<http::request_parser<CappedBody>> parser(std::in_place);
    parser->header_limit(limits_.headerLimit);
    // CappedBody keeps the limit. (No boost::none here: this Beast compares a length
    // with an empty optional as greater and would refuse every body.)
    parser->body_limit(std::numeric_limits<std::uint64_t>::max());

    stream_.expires_after(limits_.headerTimeout);
    auto ec = await([&](auto&& h) { http::async_read_header(stream_, buf, *parser, std::move(h)); });
    stream_.expires_never();
    if (ec == http::error::header_limit) {
      rejectRequest("431 Request Header Fields Too Large");
      break;
    }
    if (ec == http::error::end_of_stream || ec == beast::error::timeout || ec == asio::error::operation_aborted ||
        ec == asio::error::eof || ec == asio::error::connection_reset || ec == asio::error::bad_descriptor) {
      break;
    }
    if (ec) {
      rejectRequest("400 Bad Request");
      break;
    }

    const auto& head = parser->get();
    if (head.version() / 10 != 1) {
      rejectRequest("505 HTTP Version Not Supported");
      break;
    }
    http10_ = head.version() < 11;

    Request req;
    req.method = std::string(sv(head.method_string()));
    req.target = std::string(sv(head.target()));
    req.headers.reserve(std::distance(head.begin(), head.end()));
    size_t hosts = 0;
    for (const auto& f : head) {
      req.headers.emplace_back(sv(f.name_string()), sv(f.value()));
      if (f.name() == http::field::host && ++hosts == 1) req.host = std::string(sv(f.value()));
    }
    if (hosts != 1) req.host.clear();  // two hosts name none
    if (!parseTarget(req.target, req)) {
      rejectRequest("400 Bad Request");
      break;
    }

    if (!http10_ && beast::iequals(head[http::field::expect], "100-continue")) {
      writeRaw("HTTP/1.1 100 Continue\r\n\r\n");
      if (broken_) break;
    }
    bool cut = false;
    if (!parser->is_done()) {
      ec = await([&](auto&& h) { http::async_read(stream_, buf, *parser, std::move(h)); });
      if (ec == http::error::body_limit && parser->get().body().cut) {
        cut = true;
      } else if (ec) {
        break;  // the client went away or sent a broken body
      }
    }

    auto& msg = parser->get();
    req.body = std::move(msg.body().data);
    req.bodyTooLarge = cut;
    head_ = req.method == "HEAD";
    keepAlive_ = msg.keep_alive() && !cut;
    parser.reset();

    Response w(*this);
    try {
      (*handler_)(req, w);
    } catch (const std::exception&) {
      // A failing handler costs its own connection only.
      if (!w.sent()) break;
    }
    if (!w.sent()) w.send(200, {});
    if (!keepAlive_) {
      if (!broken_) closeGracefully();
      break;
    }
  }
  beast::error_code ignored;
  stream_.socket().close(ignored);
}

template <class Message>
void Connection::addHeaders(Message& res, int status, const HeaderList& headers) {
  res.version(11);
  res.result(static_cast<unsigned>(status));
  for (const auto& [k, v] : headers) {
    if (beast::iequals(bsv(k), "Connection") && hasCloseToken(v)) keepAlive_ = false;
    res.insert(bsv(k), bsv(v));
  }
  res.erase(http::field::content_length);
  res.erase(http::field::transfer_encoding);
  if (!keepAlive_) {
    res.set(http::field::connection, "close");
  } else if (http10_) {
    res.set(http::field::connection, "keep-alive");
  }
}

template <class Message>
void Connection::write(Message& res) {
  http::response_serializer<typename Message::body_type> sr(res);
  beast::error_code ec;
  if (head_ || !bodyAllowed(res.result_int())) {
    ec = await([&](auto&& h) { http::async_write_header(stream_, sr, std::move(h)); });
  } else {
    ec = await([&](auto&& h) { http::async_write(stream_, sr, std::move(h)); });
  }
  if (ec) broken_ = true;
}

void Connection::send(int status, const HeaderList& headers, std::string_view body) {
  // The body is written from where it lies: send() returns only once it is out.
  http::response<http::span_body<const char>> res;
  addHeaders(res, status, headers);
  if (bodyAllowed(status)) {
    res.content_length(body.size());
    res.body() = boost::beast::span<const char>(body.data(), body.size());
  }
  write(res);
}

void Connection::sendFile(int status, const HeaderList& headers, StreamFile& file) {
  http::response<PieceBody> res;
  addHeaders(res, status, headers);
  res.body() = std::move(file);
  if (bodyAllowed(status)) res.content_length(PieceBody::size(res.body()));
  write(res);
}

void Connection::writeRaw(std::string_view bytes) {
  auto ec = await([&](auto&& h) { asio::async_write(stream_, asio::buffer(bytes), std::move(h)); });
  if (ec) broken_ = true;
}

void Connection::rejectRequest(std::string_view statusLine) {
  std::string out = "HTTP/1.1 ";
  out += statusLine;
  out += "\r\nContent-Type: text/plain; charset=utf-8\r\nConnection: close\r\n\r\n";
  out += statusLine;
  writeRaw(out);
  if (!broken_) closeGracefully();
}

void Connection::closeGracefully() {
  beast::error_code ec;
  stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
  if (ec) return;
  char scratch[16 * 1024];
  stream_.expires_after(kLingerTime);
  while (!ec) ec = await([&](auto&& h) { stream_.async_read_some(asio::buffer(scratch), std::move(h)); });
  stream_.expires_never();
}

}  // namespace kelvaro
