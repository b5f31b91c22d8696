/*
 * Serializes nlohmann JSON values, ordered or not, into compact text through one recursive
 * template. Numbers are written with std::to_chars and strings with appendString. Non-finite
 * floats, and discarded or binary values, come out as null. byteOrdered rebuilds an object with
 * its top-level members sorted by key bytes; nested objects keep their own order.
 */
#include "server/json_write.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "common/json_text.hpp"

namespace kelvaro::json {
namespace {

// Floating-point numbers in the shortest form that reads back exactly, as plain
// decimals between 1e-6 and 1e21 and with an exponent outside.
void appendDouble(std::string& out, double d) {
  if (!std::isfinite(d)) {
    out += "null";
    return;
  }
  char buf[64];
  double a = std::fabs(d);
  // Zero takes the fixed branch, so 0.0 writes "0". 1e21 writes "1e+21", and 1e-7 writes "1e-07"
  // before the trim below.
  bool sci = a != 0 && (a < 1e-6 || a >= 1e21);
  auto r = std::to_chars(buf, buf + sizeof buf, d, sci ? std::chars_format::scientific : std::chars_format::fixed);
  std::string s(buf, r.ptr);
  if (sci) {
    // "1e-07" → "1e-7"
    size_t e = s.find('e');
    // Drops one leading exponent zero only where one exists. Since scientific form is used only at
    // 1e21 and up or below 1e-6, "e+21" and "e-10" stay as they are.
    if (e != std::string::npos && e + 2 < s.size() && s[e + 2] == '0') s.erase(e + 2, 1);
  }
  out += s;
}

template <class J>
void append(std::string& out, const J& v) {
  switch (v.type()) {
    case nlohmann::json::value_t::null:
    case nlohmann::json::value_t::discarded:
    case nlohmann::json::value_t::binary:
      out += "null";
      return;
    case nlohmann::json::value_t::boolean:
      out += v.template get<bool>() ? "true" : "false";
      return;
    case nlohmann::json::value_t::number_integer: {
      // 24 bytes holds the longest int64 text, which is 20 characters including the sign.
      char buf[24];
      auto r = std::to_chars(buf, buf + sizeof buf, v.template get<int64_t>());
      out.append(buf, r.ptr);
      return;
    }
    case nlohmann::json::value_t::number_unsigned: {
      char buf[24];
      auto r = std::to_chars(buf, buf + sizeof buf, v.template get<uint64_t>());
      out.append(buf, r.ptr);
      return;
    }
    case nlohmann::json::value_t::number_float:
      appendDouble(out, v.template get<double>());
      return;
    case nlohmann::json::value_t::string:
      appendString(out, v.template get_ref<const std::string&>());
      return;
    case nlohmann::json::value_t::array: {
      out.push_back('[');
      bool first = true;
      for (const auto& e : v) {
        if (!first) out.push_back(',');
        first = false;
        append(out, e);
      }
      out.push_back(']');
      return;
    }
    case nlohmann::json::value_t::object: {
      out.push_back('{');
      bool first = true;
      // An ordered_json iterates in insertion order, while a plain json yields its keys in its
      // map's sorted order.
      for (auto it = v.begin(); it != v.end(); ++it) {
        if (!first) out.push_back(',');
        first = false;
        appendString(out, it.key());
        out.push_back(':');
        append(out, it.value());
      }
      out.push_back('}');
      return;
    }
  }
}

}  // namespace

void appendValue(std::string& out, const nlohmann::ordered_json& v) { append(out, v); }
void appendValue(std::string& out, const nlohmann::json& v) { append(out, v); }

std::string write(const nlohmann::ordered_json& v) {
  std::string out;
  append(out, v);
  return out;
}

std::string write(const nlohmann::json& v) {
  std::string out;
  append(out, v);
  return out;
}

nlohmann::ordered_json byteOrdered(nlohmann::ordered_json obj) {
  if (!obj.is_object()) return obj;
  std::vector<std::pair<std::string, nlohmann::ordered_json>> members;
  members.reserve(obj.size());
  // obj is the function's own parameter, so moving its values out leaves the caller's object
  // untouched.
  for (auto it = obj.begin(); it != obj.end(); ++it) members.emplace_back(it.key(), std::move(it.value()));
  // std::string compares its characters as unsigned bytes.
  std::stable_sort(members.begin(), members.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  // Keys in an object are distinct, so operator[] inserts each member exactly once, in sorted
  // order.
  for (auto& [k, v] : members) out[k] = std::move(v);
  return out;
}

}  // namespace kelvaro::json
