// Writing an endpoint's JSON reply.
#pragma once

#include <concepts>
#include <string>
#include <nlohmann/json.hpp>

#include "server/response.hpp"

namespace kelvaro {

// Status 200, Content-Type "application/json", Cache-Control "no-store", the value as
// JSON (server/json_write.hpp) and a line feed. A client that went away is ignored.
void reply(Response& w, const nlohmann::ordered_json& value);

// A reply whose JSON text is already written (large lists are written directly
// rather than built as a value first).
void replyJsonText(Response& w, std::string text);

// A nlohmann::json, whose objects are maps in byte order of their keys throughout.
template <class J>
  requires std::same_as<J, nlohmann::json>
void reply(Response& w, const J& value) {
  reply(w, nlohmann::ordered_json(value));
}

}  // namespace kelvaro
