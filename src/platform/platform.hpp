// The one door to the operating system. Everything outside platform/ reaches files,
// drives, the environment and other programs through this interface, so that the
// Linux backend (platform/linux/) can be joined by others without touching the rest,
// and tests can substitute single operations by deriving from the host backend.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"

namespace kelvaro {

// A stretch of a file to hash. A negative offset counts back from the end of the file;
// a negative length runs to the end of the file.
struct ByteRange {
  int64_t offset = 0;
  int64_t length = -1;
};

using Sha256 = std::array<uint8_t, 32>;

// A drive as the page sees it.
struct Drive {
  std::string Root;
  std::string Label;
  int64_t Total = 0;
  int64_t Free = 0;
  bool Removable = false;
};

// One entry of a folder listing.
struct Entry {
  std::string Name;
  bool Dir = false;
  int64_t Size = 0;  // 0 for a folder
  int64_t Mod = 0;   // last write, Unix seconds
  bool Skip = false; // a symbolic link, a mount point or a special file: never followed
};

enum class KnownFolderId { Downloads, Documents };

// The status of one path.
struct PathStat {
  bool dir = false;
  bool regular = false;  // a plain file
  bool link = false;     // only when links are not followed
  int64_t size = 0;
  int64_t mod = 0;
};

// A file opened for reading; closed when the object goes.
class OpenFile {
 public:
  virtual ~OpenFile() = default;
  // Reads up to into.size() bytes at `offset`: the number read, fewer only at the end
  // of the file, or none on an error.
  virtual std::optional<size_t> readAt(uint64_t offset, std::span<uint8_t> into) = 0;
  // The file's size now, or none when it can't be told.
  virtual std::optional<uint64_t> size() = 0;
};

class Platform {
 public:
  virtual ~Platform() = default;

  // Drives worth showing and scanning, in mount-point order with "/" first.
  virtual std::vector<Drive> drives() = 0;
  // One of the user's known folders, with a fallback below the home folder.
  virtual std::string knownFolder(KnownFolderId id, std::string_view fallback) = 0;
  // One folder in one pass, in the order the file system gives.
  virtual Result<std::vector<Entry>> listDir(const std::string& path) = 0;
  // Status of a path, following symbolic links or not.
  virtual Result<PathStat> stat(const std::string& path, bool followLinks) = 0;

  // Environment: nullopt when unset.
  virtual std::optional<std::string> env(const std::string& name) = 0;
  // The current user's temporary folder.
  virtual std::string tempDir() = 0;
  // The user's configuration and cache folders; "" when unavailable.
  virtual std::string configDir() = 0;
  virtual std::string cacheDir() = 0;
  // The Unix second that lies `days` calendar days before now, at the same local
  // clock time.
  virtual int64_t daysAgo(int days) = 0;
  // Processors available to this process (its CPU affinity), at least 1.
  virtual int processorCount() = 0;

  // Opens a file (not a folder) for positioned reads.
  virtual Result<std::unique_ptr<OpenFile>> openRead(const std::string& path) = 0;
  // Whole-file reads and writes.
  virtual Result<std::string> readFile(const std::string& path) = 0;
  virtual Result<> writeFile(const std::string& path, std::string_view bytes, unsigned mode) = 0;
  // The SHA-256 digest of the given stretches of a file, one after the other. Fails
  // when the file can't be opened, a position can't be reached, a read fails, or a
  // stretch of fixed length ends early: a digest never covers bytes that were missed.
  virtual Result<Sha256> hashFile(const std::string& path, const std::vector<ByteRange>& ranges) = 0;
  // Creates a folder and its missing parents.
  virtual Result<> makeDirs(const std::string& path, unsigned mode) = 0;

  // Programs. `program` is a path, or a bare name looked up on the program search
  // path. Arguments go to the program one by one, never through a shell; the program
  // is not waited for.
  virtual Result<> startProgram(const std::string& program, const std::vector<std::string>& args) = 0;
  // The full path of an executable file named `name` on the program search path, or "".
  virtual std::string findProgram(const std::string& name) = 0;
  // The browser that can show a page as an app window (it takes --app=), or "".
  virtual std::string appBrowser() = 0;
  // Opens a file, or an address, with the desktop's default program. Reports nothing.
  virtual void openPath(const std::string& pathOrAddress) = 0;
  // Moves every path, in order, to the desktop's trash; the first failure fails the
  // whole call. Never deletes anything for good.
  virtual Result<> recycle(const std::vector<std::string>& paths) = 0;
  // Shows the file selected in the desktop's file manager. Reports nothing.
  virtual void reveal(const std::string& path) = 0;
  // Lets the process hold as many open files as the system allows it (every
  // connection of the server holds a few).
  virtual void raiseFileLimit() = 0;
  // A line for the user when the program was started from a terminal.
  virtual void tellTerminal(const std::string& line) = 0;
};

// The backend of the machine the program was built for.
std::unique_ptr<Platform> hostPlatform();

}  // namespace kelvaro
