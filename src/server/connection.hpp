// One accepted connection, served on its own thread by HttpServer (see there).
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <memory>

#include "server/http_server.hpp"
#include "server/response.hpp"

namespace kelvaro {

class Connection : public ResponseSink {
 public:
  // The socket belongs to `ioc`, which only this connection's thread runs.
  Connection(std::unique_ptr<boost::asio::io_context> ioc, boost::asio::ip::tcp::socket socket,
             ServerLimits limits, std::shared_ptr<const Handler> handler);
  ~Connection() override;

  // Serves requests until the connection ends; on the connection's thread.
  void run();
  // From any thread: closes the socket, which ends run() at its next step.
  void close();

  void send(int status, const HeaderList& headers, std::string_view body) override;
  void sendFile(int status, const HeaderList& headers, StreamFile& file) override;

 private:
  template <class Start>
  boost::beast::error_code await(Start&& start);
  template <class Message>
  void write(Message& res);
  template <class Message>
  void addHeaders(Message& res, int status, const HeaderList& headers);
  void writeRaw(std::string_view bytes);
  void rejectRequest(std::string_view statusLine);
  void closeGracefully();

  std::unique_ptr<boost::asio::io_context> ioc_;
  boost::beast::tcp_stream stream_;
  ServerLimits limits_;
  std::shared_ptr<const Handler> handler_;
  size_t transferred_ = 0;

  // About the request being answered.
  bool head_ = false;
  bool keepAlive_ = true;
  bool http10_ = false;
  bool broken_ = false;  // a write failed: the connection is done
};

}  // namespace kelvaro
