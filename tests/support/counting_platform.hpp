// The host platform, counting the files opened for reading: tells a request answered
// from a cache, or refused by name, from one that read the file.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "platform/host.hpp"

namespace testkit {

class OpenCountingPlatform : public kelvaro::HostPlatform {
 public:
  kelvaro::Result<std::unique_ptr<kelvaro::OpenFile>> openRead(const std::string& path) override {
    opens++;
    return HostPlatform::openRead(path);
  }
  std::atomic<int> opens{0};
};

}  // namespace testkit
