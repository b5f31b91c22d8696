/*
 * Handles a duplicate-search request. A true start flag in the body launches a background search
 * unless the index is being scanned. The job's state is then written as JSON while the job's lock
 * is held, so running, done and groups all come from one moment.
 */
#include "dupes/dupes_endpoint.hpp"

#include <chrono>
#include <shared_mutex>
#include <thread>

#include "app/app.hpp"
#include "server/api.hpp"

namespace kelvaro {

Result<> dupesEndpoint(App& app, Response& w, const Request& r) {
  bool start = false;
  if (!decodeBody(r, {field("start", start)})) start = false;  // unreadable means no start
  if (start) {
    bool scanning;
    {
      // Reading the flag needs only a shared lock; the search takes its own lock on the index
      // later.
      std::shared_lock lock(app.ix.mu);
      scanning = app.ix.running;
    }
    if (!scanning) {
      app.dupes.start(app.ix);
      // Long enough for the reply to show the search under way, as a rule.
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }

  std::string out;
  std::lock_guard lock(app.dupes.mu);
  out += "{\"running\":";
  out += app.dupes.running ? "true" : "false";
  out += ",\"done\":";
  out += app.dupes.done ? "true" : "false";
  out += ",\"total\":" + std::to_string(app.dupes.total.load());
  out += ",\"read\":" + std::to_string(app.dupes.read.load());
  out += ",\"groups\":";
  int64_t waste = 0;
  // An empty group list is reported as null, the same as when no search has finished.
  if (!app.dupes.groups || app.dupes.groups->empty()) {
    out += "null";
  } else {
    out += '[';
    bool first = true;
    for (const dupeGroup& g : *app.dupes.groups) {
      if (!first) out += ',';
      first = false;
      out += "{\"size\":" + std::to_string(g.Size) + ",\"files\":";
      appendJson(out, g.Files);
      out += ",\"waste\":" + std::to_string(g.Waste) + '}';
      // The top-level waste is the sum over the groups: groups wasting 100 and 250 bytes report
      // 350.
      waste += g.Waste;
    }
    out += ']';
  }
  out += ",\"waste\":" + std::to_string(waste) + '}';
  replyJsonText(w, std::move(out));
  return {};
}

}  // namespace kelvaro
