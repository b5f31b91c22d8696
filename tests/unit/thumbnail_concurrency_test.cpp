// The four thumbnail slots: a fifth request waits until one of the first four is done,
// and a request that needs no slot never waits.
#include <gtest/gtest.h>

#include <condition_variable>
#include <thread>

#include "media/thumbnail.hpp"
#include "media_fixtures.hpp"
#include "platform/host.hpp"
#include "testkit.hpp"

using namespace kelvaro;
using namespace std::chrono_literals;

namespace {

// Holds every open until the test lets one through, so the slots stay taken.
class GatedPlatform : public HostPlatform {
 public:
  Result<std::unique_ptr<OpenFile>> openRead(const std::string& path) override {
    std::unique_lock lock(mu);
    entered++;
    changed.notify_all();
    changed.wait(lock, [&] { return passes > 0; });
    passes--;
    lock.unlock();
    return HostPlatform::openRead(path);
  }
  bool waitEntered(int n) {
    std::unique_lock lock(mu);
    return changed.wait_for(lock, 20s, [&] { return entered >= n; });
  }
  void letOneThrough() {
    std::lock_guard lock(mu);
    passes++;
    changed.notify_all();
  }
  int enteredNow() {
    std::lock_guard lock(mu);
    return entered;
  }

  std::mutex mu;
  std::condition_variable changed;
  int entered = 0;
  int passes = 0;
};

}  // namespace

TEST(ThumbnailSlots, AFifthRequestWaitsForAFreeSlot) {
  testkit::TempDir dir;
  testkit::writeFile(dir / "a.png", testkit::pngOf(testkit::solid(300, 300, {1, 2, 3})));
  testkit::writeFile(dir / "notes.txt", "no slot needed");
  GatedPlatform platform;
  Thumbnailer thumbs(platform);

  std::atomic<int> made{0};
  std::vector<std::thread> requests;
  for (int i = 0; i < 5; i++)
    requests.emplace_back([&] {
      if (thumbs.thumbnail(dir / "a.png")) made++;
    });
  ASSERT_TRUE(platform.waitEntered(4));
  // Four hold the slots inside the open; the fifth must still be waiting for a slot,
  // which a short pause can only fail to disprove, never fake.
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(platform.enteredNow(), 4);
  EXPECT_FALSE(thumbs.thumbnail(dir / "notes.txt"));  // returns at once, slots or not

  platform.letOneThrough();
  ASSERT_TRUE(platform.waitEntered(5));
  for (int i = 0; i < 4; i++) platform.letOneThrough();
  for (auto& t : requests) t.join();
  EXPECT_EQ(made, 5);
}
