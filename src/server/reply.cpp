#include "server/reply.hpp"

#include "server/json_write.hpp"

namespace kelvaro {

void reply(Response& w, const nlohmann::ordered_json& value) {
  std::string body;
  json::appendValue(body, value);
  body.push_back('\n');
  w.set("Content-Type", "application/json");
  w.set("Cache-Control", "no-store");
  w.send(200, body);
}

}  // namespace kelvaro
