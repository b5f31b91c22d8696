// Connections are served side by side: a slow or stalled one never holds up another,
// a header that does not arrive in time costs its connection, and connections that
// come and go leave no thread behind.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>

#include "api_client.hpp"
#include "server/api.hpp"

using namespace std::chrono_literals;
using testkit::ApiServer;
using testkit::RawConnection;
using testkit::requestText;

namespace {

std::string ping(const ApiServer& s) { return requestText("POST", "/api/ping", "", {{"X-Token", s.token()}}); }

int threadsOfProcess() {
  std::ifstream f("/proc/self/status");
  std::string line;
  while (std::getline(f, line))
    if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
  return -1;
}

// A gate an endpoint waits at until the test opens it.
struct Gate {
  std::mutex mu;
  std::condition_variable cv;
  bool open = false;
  int waiting = 0;
  void pass() {
    std::unique_lock lock(mu);
    waiting++;
    cv.notify_all();
    cv.wait(lock, [&] { return open; });
  }
  void waitForWaiters(int n) {
    std::unique_lock lock(mu);
    cv.wait(lock, [&] { return waiting >= n; });
  }
  void release() {
    std::lock_guard lock(mu);
    open = true;
    cv.notify_all();
  }
};

}  // namespace

TEST(ServerConcurrency, AStalledHeaderHoldsUpNobodyAndIsDropped) {
  ApiServer s;
  RawConnection stalled(s.port());
  ASSERT_TRUE(stalled.send("POST /api/ping HTTP/1.1\r\nHost: 127.0.0.1:47824\r\nX-Tok"));
  for (int i = 0; i < 20; i++) {
    auto r = s.call("/api/ping");
    EXPECT_EQ(r.body, "true\n");
  }
  // The rest of the header never comes: the server gives up on the connection without
  // a reply (after its five seconds; the margin here is generous on purpose).
  EXPECT_TRUE(stalled.closedWithin(60s));
  EXPECT_FALSE(stalled.read(false, 1s));
}

TEST(ServerConcurrency, TheHeaderLimitIsForTheWholeHeaderNotEachRead) {
  ApiServer s;
  RawConnection trickle(s.port());
  std::string text = requestText("GET", "/", "", {{"X-Pad", std::string(100, 'x')}});
  // One byte every 200 ms would take far longer than the limit to send it all.
  bool closed = false;
  for (size_t i = 0; i < text.size() && !closed; i++) {
    if (!trickle.send(text.substr(i, 1))) break;
    closed = trickle.closedWithin(200ms);
  }
  EXPECT_TRUE(closed || trickle.closedWithin(60s));
}

TEST(ServerConcurrency, ABlockedEndpointDoesNotHoldUpOthers) {
  Gate gate;
  ApiServer s([&](kelvaro::App&, kelvaro::Routes& routes) {
    routes.api("/api/slow", [&](kelvaro::Response& w, const kelvaro::Request&) -> kelvaro::Result<> {
      gate.pass();
      kelvaro::reply(w, "slow");
      return {};
    });
  });
  std::vector<std::unique_ptr<RawConnection>> slow;
  for (int i = 0; i < 4; i++) {
    slow.push_back(std::make_unique<RawConnection>(s.port()));
    ASSERT_TRUE(slow.back()->send(requestText("POST", "/api/slow", "", {{"X-Token", s.token()}})));
  }
  gate.waitForWaiters(4);
  // Four handlers are stuck; pings and the page still come through.
  for (int i = 0; i < 10; i++) EXPECT_EQ(s.call("/api/ping").body, "true\n");
  EXPECT_EQ(s.request("GET", "/").status, 200);
  gate.release();
  for (auto& c : slow) {
    auto r = c->read();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->body, "\"slow\"\n");
  }
}

TEST(ServerConcurrency, ParallelPingsAllSucceed) {
  ApiServer s;
  s.app().ping = 0;
  std::atomic<int> ok{0};
  std::vector<std::thread> clients;
  for (int t = 0; t < 8; t++) {
    clients.emplace_back([&] {
      RawConnection c(s.port());
      for (int i = 0; i < 50; i++) {
        if (!c.send(ping(s))) return;
        auto r = c.read();
        if (r && r->status == 200 && r->body == "true\n") ok++;
      }
    });
  }
  for (auto& t : clients) t.join();
  EXPECT_EQ(ok.load(), 400);
  EXPECT_GT(s.app().ping.load(), 0);
}

TEST(ServerConcurrency, ConnectionsThatComeAndGoLeaveNothingBehind) {
  ApiServer s;
  // Warm up, then count the process's threads.
  EXPECT_EQ(s.call("/api/ping").body, "true\n");
  auto settled = [&](int limit) {
    auto deadline = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < deadline) {
      if (s.server().connectionCount() == 0 && threadsOfProcess() <= limit) return true;
      std::this_thread::sleep_for(20ms);
    }
    return false;
  };
  ASSERT_TRUE(settled(1 << 20));
  int baseline = threadsOfProcess();

  const std::string full = ping(s);
  const std::string half = "POST /api/ping HTTP/1.1\r\nHost: 127.0.0.1:47824\r\n";
  constexpr int kTotal = 10000, kBatch = 50;
  for (int done = 0; done < kTotal; done += kBatch) {
    std::vector<std::unique_ptr<RawConnection>> batch;
    for (int i = 0; i < kBatch; i++) {
      batch.push_back(std::make_unique<RawConnection>(s.port()));
      switch ((done + i) % 4) {
        case 0: break;  // nothing sent
        case 1: batch.back()->send(half); break;
        case 2: batch.back()->send(full); break;  // the reply is never read
        case 3: batch.back()->send("GET /\x01 HTTP/1.1\r\n\r\n"); break;
      }
    }
  }  // every batch dropped at once
  EXPECT_TRUE(settled(baseline)) << "connections " << s.server().connectionCount() << ", threads "
                                 << threadsOfProcess() << " (baseline " << baseline << ")";
  EXPECT_EQ(s.call("/api/ping").body, "true\n");
}

TEST(ServerConcurrency, StoppingClosesIdleAndStalledConnections) {
  auto s = std::make_unique<ApiServer>();
  RawConnection idle(s->port());
  ASSERT_TRUE(idle.send(ping(*s)));
  ASSERT_TRUE(idle.read());
  RawConnection stalled(s->port());
  ASSERT_TRUE(stalled.send("GET / HTTP/1.1\r\n"));
  while (s->server().connectionCount() < 2) std::this_thread::sleep_for(5ms);
  s.reset();  // stops the server and waits for its connections
  EXPECT_TRUE(idle.closedWithin(10s));
  EXPECT_TRUE(stalled.closedWithin(10s));
}
