// The response writer an endpoint gets. Headers are gathered first; send() then writes
// status, headers and body to the connection at once, before the endpoint returns, so
// an endpoint can reply and go on working (the settings endpoints save after replying).
// Only the first send of a response counts; later ones, and header changes after it,
// are ignored, as is a client that went away.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kelvaro {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct StreamFile;  // an opened file to stream as a body: server/stream_file.hpp

// Where a response goes: the connection it came from, or a recorder in tests. The sink
// sets Content-Length itself and leaves the body out for a HEAD request.
class ResponseSink {
 public:
  virtual ~ResponseSink() = default;
  virtual void send(int status, const HeaderList& headers, std::string_view body) = 0;
  virtual void sendFile(int status, const HeaderList& headers, StreamFile& file) = 0;
};

class Response {
 public:
  explicit Response(ResponseSink& sink) : sink_(sink) {}
  Response(const Response&) = delete;
  Response& operator=(const Response&) = delete;

  // Header names compare without regard to letter case.
  void set(std::string_view name, std::string_view value);  // replaces every value
  void add(std::string_view name, std::string_view value);
  void erase(std::string_view name);
  std::string_view get(std::string_view name) const;  // the first value, "" when none
  const HeaderList& headers() const { return headers_; }

  void send(int status, std::string_view body);
  void sendFile(int status, StreamFile& file);
  bool sent() const { return status_ != 0; }
  int status() const { return status_; }  // the status sent, 0 before

 private:
  ResponseSink& sink_;
  HeaderList headers_;
  int status_ = 0;
};

// A plain-text reply: Content-Length dropped, Content-Type "text/plain; charset=utf-8",
// X-Content-Type-Options "nosniff", the message and a line feed as the body.
void replyError(Response& w, int status, std::string_view message);

}  // namespace kelvaro
