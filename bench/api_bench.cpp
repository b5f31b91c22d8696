// Times the list and tree endpoints through the real request handler (routing, guard,
// endpoint, JSON text) on an index of the generated tree, and one removal.
//
//   api_bench TREE [CALLS]
//
// Prints one line per case: the median and the slowest of CALLS calls, in ms.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "platform/platform.hpp"
#include "server/front_door.hpp"
#include "server/request.hpp"
#include "server/response.hpp"

using namespace kelvaro;
using Clock = std::chrono::steady_clock;

namespace {

// Keeps only the status and body length of the latest reply and drops the body, so a case's cost
// is the handler's own work.
class CountingSink : public ResponseSink {
 public:
  int status = 0;
  size_t bytes = 0;
  void send(int s, const HeaderList&, std::string_view body) override {
    status = s;
    bytes = body.size();
  }
  // File replies set only the status; bytes keeps whatever an earlier send recorded.
  void sendFile(int s, const HeaderList&, StreamFile&) override { status = s; }
};

struct Timing {
  double median, worst;
  size_t bytes;
  int status;
};

// Builds one POST request and replays it calls times, with a fresh Response on the same sink each
// call. Only the handler call is inside the clock. After sorting, the median is ms[size/2]: for 20
// calls that is the 11th fastest. The worst is the last element. calls must be at least one, since
// both read from ms.
Timing timeCalls(const Handler& h, const std::string& token, const std::string& path, const nlohmann::json& body,
                 int calls) {
  Request req;
  req.method = "POST";
  req.target = path;
  req.path = path;
  req.host = "127.0.0.1:47824";
  // The headers repeat req.host and carry the token passed in, along with a JSON content type for
  // the dumped body.
  req.headers = {{"Host", req.host}, {"X-Token", token}, {"Content-Type", "application/json"}};
  req.body = body.dump();
  std::vector<double> ms;
  CountingSink sink;
  for (int i = 0; i < calls; i++) {
    Response w(sink);
    auto t0 = Clock::now();
    h(req, w);
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  std::sort(ms.begin(), ms.end());
  // bytes and status come from the last call only.
  return {ms[ms.size() / 2], ms.back(), sink.bytes, sink.status};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: api_bench TREE [CALLS]\n");
    return 2;
  }
  std::string tree = argv[1];
  // CALLS defaults to 20. atoi gives 0 for text that is not a number.
  int calls = argc > 2 ? std::atoi(argv[2]) : 20;
  auto platform = hostPlatform();
  // The App gets a fixed 48-character string and default settings. Each request later sends
  // app.token.
  App app(*platform, std::string(48, 'a'), Settings{});
  auto t0 = Clock::now();
  app.ix.scan({tree});
  double scanS = std::chrono::duration<double>(Clock::now() - t0).count();

  // The widest folder of the tree, and an indexed file to remove.
  std::string widest, tenK;
  size_t widestEntries = 0, tenKEntries = 0;
  std::string someFile;
  int64_t someSize = 0;
  {
    // The index is read under its shared lock while the node graph is walked.
    std::shared_lock lock(app.ix.mu);
    // Depth-first walk with an explicit stack, starting from every root.
    std::vector<const Node*> todo(app.ix.roots.begin(), app.ix.roots.end());
    while (!todo.empty()) {
      const Node* n = todo.back();
      todo.pop_back();
      auto kids = n->kids();
      // A folder's entries are its subfolders plus its own files. This is the same width the tree
      // case replies with.
      size_t entries = kids.size() + size_t(n->ownN);
      if (entries > widestEntries) {
        widestEntries = entries;
        widest = n->path();
      }
      // Absolute distance from 10000, written without unsigned underflow. A folder of 9000 scores
      // 1000 and one of 12000 scores 2000, so the first wins. Ties keep the folder seen first.
      auto dist = [](size_t e) { return e > 10000 ? e - 10000 : 10000 - e; };
      if (tenK.empty() || dist(entries) < dist(tenKEntries)) {
        tenKEntries = entries;
        tenK = n->path();
      }
      todo.insert(todo.end(), kids.begin(), kids.end());
    }
    // at() throws when the index has no "docs" category. The middle entry of that list is the file
    // removed at the end.
    const auto& docs = app.ix.cats.at("docs");
    someFile = docs[docs.size() / 2].path();
    someSize = docs[docs.size() / 2].size;
  }
  int64_t indexed = 0;
  {
    std::shared_lock lock(app.ix.mu);
    // A file listed under several categories is counted once per list, so this total can exceed
    // nFiles.
    for (auto& [k, l] : app.ix.cats) indexed += int64_t(l.size());
  }
  std::printf("index: %lld files, %lld in category lists, scanned in %.2f s\n", (long long)app.ix.nFiles.load(),
              (long long)indexed, scanS);

  Handler h = handler(app);
  struct Case {
    const char* label;
    const char* path;
    nlohmann::json body;
  } cases[] = {
      {"list all, q \"img\" (many matches), by date", "/api/list", {{"cat", "all"}, {"q", "img"}, {"limit", 300}}},
      {"list all, q \"report\", by size", "/api/list", {{"cat", "all"}, {"q", "report"}, {"sort", "size"}, {"limit", 300}}},
      {"list all, q \"zqx\" (no match)", "/api/list", {{"cat", "all"}, {"q", "zqx"}}},
      {"list all, q \"img\", by name", "/api/list", {{"cat", "all"}, {"q", "img"}, {"sort", "name"}, {"limit", 300}}},
      {"list images, page 3 by date", "/api/list", {{"cat", "images"}, {"offset", 600}, {"limit", 300}}},
      {"list large", "/api/list", {{"cat", "large"}, {"limit", 1000}}},
      {"list recent", "/api/list", {{"cat", "recent"}, {"limit", 300}}},
      {"tree of a folder of about 10k entries", "/api/tree", {{"path", tenK}}},
      {"tree of the widest folder", "/api/tree", {{"path", widest}}},
      {"tree of the root", "/api/tree", {{"path", tree}}},
  };
  std::printf("%-44s %9s %9s %10s\n", "case", "median ms", "max ms", "reply KB");
  for (const Case& c : cases) {
    Timing r = timeCalls(h, app.token, c.path, c.body, calls);
    // A non-200 status is flagged on its own line above the timing row.
    if (r.status != 200) std::printf("  (status %d)\n", r.status);
    std::printf("%-44s %9.2f %9.2f %10.1f\n", c.label, r.median, r.worst, double(r.bytes) / 1024);
  }
  std::printf("folders: about 10k = %zu entries, widest = %zu entries\n", tenKEntries, widestEntries);

  // Timed once and run after all cases, so every listing and tree call above sees the full index.
  auto r0 = Clock::now();
  app.ix.removed({{someFile, someSize}}, {});
  std::printf("removed() of one file: %.1f ms\n", std::chrono::duration<double, std::milli>(Clock::now() - r0).count());
  return 0;
}
