/*
 * Serializes a value with json_write into a string, then replyJsonText appends the line feed, sets
 * the headers and sends it as a 200.
 */
#include "server/reply.hpp"

#include "server/json_write.hpp"

namespace kelvaro {

void reply(Response& w, const nlohmann::ordered_json& value) {
  std::string body;
  json::appendValue(body, value);
  replyJsonText(w, std::move(body));
}

void replyJsonText(Response& w, std::string text) {
  text.push_back('\n');
  w.set("Content-Type", "application/json");
  w.set("Cache-Control", "no-store");
  w.send(200, text);
}

}  // namespace kelvaro
