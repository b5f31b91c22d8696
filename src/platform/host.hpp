// The backend for the machine the program was built for. Tests derive from it and
// replace single operations (drives of a fixture, a failing write), keeping the real
// calls for the rest.
#pragma once

#include "platform/platform.hpp"

namespace kelvaro {

class HostPlatform : public Platform {
 public:
  std::vector<Drive> drives() override;
  std::string knownFolder(KnownFolderId id, std::string_view fallback) override;
  Result<std::vector<Entry>> listDir(const std::string& path) override;
  Result<PathStat> stat(const std::string& path, bool followLinks) override;
  std::optional<std::string> env(const std::string& name) override;
  std::string tempDir() override;
  std::string configDir() override;
  std::string cacheDir() override;
  int processorCount() override;
  int64_t daysAgo(int days) override;
  Result<std::unique_ptr<OpenFile>> openRead(const std::string& path) override;
  Result<std::string> readFile(const std::string& path) override;
  Result<> writeFile(const std::string& path, std::string_view bytes, unsigned mode) override;
  Result<Sha256> hashFile(const std::string& path, const std::vector<ByteRange>& ranges) override;
  Result<> makeDirs(const std::string& path, unsigned mode) override;
  Result<> startProgram(const std::string& program, const std::vector<std::string>& args) override;
  std::string findProgram(const std::string& name) override;
  std::string appBrowser() override;
  void openPath(const std::string& pathOrAddress) override;
  void tellTerminal(const std::string& line) override;
  void raiseFileLimit() override;
  Result<> recycle(const std::vector<std::string>& paths) override;
  void reveal(const std::string& path) override;
};

}  // namespace kelvaro
