// Shared helpers for the tests: temporary trees on the real file system.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace testkit {

// A fresh folder under the temporary folder, removed with everything in it at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  // path() joined with a relative path.
  std::string operator/(std::string_view rel) const;

 private:
  std::string path_;
};

// Creates the file (and its missing folders) with the given content.
void writeFile(const std::string& path, std::string_view content);
// Creates a file of `size` bytes without writing them (a sparse file).
void writeSparse(const std::string& path, int64_t size);
void makeDirs(const std::string& path);
// Sets the modification time, Unix seconds.
void setMod(const std::string& path, int64_t secs);

// While alive, the calling thread (and threads it starts) lose the capabilities that
// let root read any folder, so that permission tests behave as for a normal user.
// No effect when not running as root.
class AsPlainUser {
 public:
  AsPlainUser();
  ~AsPlainUser();
  AsPlainUser(const AsPlainUser&) = delete;
  AsPlainUser& operator=(const AsPlainUser&) = delete;

 private:
  bool dropped_ = false;
};

}  // namespace testkit
