// Kelvaro's entry point: the start-up sequence, the single-instance rule and the
// lifetime watchdog. The process takes no arguments and exits with status 0 on every
// way out.
#include <chrono>
#include <cstdlib>
#include <thread>

#include "app/app.hpp"
#include "app/launcher.hpp"
#include "app/settings.hpp"
#include "platform/platform.hpp"
#include "server/front_door.hpp"
#include "server/http_server.hpp"

namespace {

constexpr uint16_t kPort = 47824;
constexpr int64_t kIdleLimit = 45;  // seconds without a guarded call
constexpr auto kWatchdogPeriod = std::chrono::seconds(5);
constexpr auto kWindowDelay = std::chrono::milliseconds(150);

}  // namespace

int main() {
  using namespace kelvaro;
  std::unique_ptr<Platform> platform = hostPlatform();
  platform->raiseFileLimit();

  // Whoever holds the address serves; a later start only opens a window onto it.
  auto server = HttpServer::listen("127.0.0.1", kPort);
  if (!server) {
    openApp(*platform, kPageAddress);
    return 0;
  }

  // A server without a token must not run.
  std::optional<std::string> token = newToken();
  if (!token) return 0;

  // The record lives until the process ends, which is always abrupt.
  App* app = new App(*platform, *token, loadSettings(*platform));
  app->ping = unixNow();

  if (app->set.Accepted) app->startScan(app->fixedDriveRoots());

  platform->tellTerminal(kPageAddress);
  std::thread([app] {
    std::this_thread::sleep_for(kWindowDelay);
    openApp(app->platform, kPageAddress);
  }).detach();

  std::thread([app] {
    for (;;) {
      std::this_thread::sleep_for(kWatchdogPeriod);
      if (unixNow() - app->ping.load() > kIdleLimit) std::_Exit(0);
    }
  }).detach();

  (void)(*server)->serve(handler(*app));
  std::_Exit(0);
}
