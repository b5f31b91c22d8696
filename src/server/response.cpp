/*
 * Keeps headers in a list until the first send hands them to the sink; status_ doubles as the sent
 * flag, so every mutator checks sent() first and later calls do nothing.
 */
#include "server/response.hpp"

#include <algorithm>

namespace kelvaro {
namespace {

bool sameName(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    auto low = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    return low(x) == low(y);
  });
}

}  // namespace

// Erasing and then appending moves the header to the end of the list, so set also changes the
// order headers go out in.
void Response::set(std::string_view name, std::string_view value) {
  erase(name);
  add(name, value);
}

void Response::add(std::string_view name, std::string_view value) {
  if (sent()) return;
  headers_.emplace_back(std::string(name), std::string(value));
}

void Response::erase(std::string_view name) {
  if (sent()) return;
  std::erase_if(headers_, [&](const auto& h) { return sameName(h.first, name); });
}

std::string_view Response::get(std::string_view name) const {
  for (const auto& [k, v] : headers_)
    if (sameName(k, name)) return v;
  return {};
}

void Response::send(int status, std::string_view body) {
  if (sent()) return;
  // The status is recorded before the sink is called, so the response counts as sent whatever the
  // sink does.
  status_ = status;
  sink_.send(status, headers_, body);
}

void Response::sendFile(int status, StreamFile& file) {
  if (sent()) return;
  status_ = status;
  sink_.sendFile(status, headers_, file);
}

void replyError(Response& w, int status, std::string_view message) {
  // Drops any Content-Length an endpoint may have set, since the sink sets its own for this body.
  w.erase("Content-Length");
  w.set("Content-Type", "text/plain; charset=utf-8");
  w.set("X-Content-Type-Options", "nosniff");
  std::string body;
  body.reserve(message.size() + 1);
  body.append(message);
  body.push_back('\n');
  w.send(status, body);
}

}  // namespace kelvaro
