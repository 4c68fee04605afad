/*
 * Helpers shared by the local file system tests. They wait on an event loop until a condition
 * holds, inspect paths with lstat so that links are not followed, list a tree as sorted relative
 * names, and mount a small tmpfs to give a test a second file system.
 */
#pragma once

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "config/ConfigTestUtil.h"
#include "platform/EventLoop.h"
#include "platform/SteadyClock.h"

namespace kaminex::test {

inline bool RunLoopUntil(EventLoop& loop, const std::function<bool()>& done,
                         int timeoutMs = 10000) {
  // Checks done() between calls of ProcessPending(10) and gives false once timeoutMs has passed,
  // so a test that never finishes fails instead of hanging.
  const std::int64_t end = NowMs() + timeoutMs;
  while (!done()) {
    if (NowMs() > end) return false;
    loop.ProcessPending(10);
  }
  return true;
}

inline bool IsLink(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

inline bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

inline std::string LinkTarget(const std::string& path) {
  std::error_code ec;
  // On error ec is set and the empty path gives "", so a missing link or a non-link reads as an
  // empty target.
  return std::filesystem::read_symlink(path, ec).string();
}

// Every name below folder, relative, sorted ("a", "a/b", ...).
inline std::vector<std::string> TreeNames(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  // Errors go to ec instead of being thrown, so a missing folder gives an empty list.
  for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    names.push_back(std::filesystem::relative(it->path(), folder).string());
  std::sort(names.begin(), names.end());
  return names;
}

// A small tmpfs of its own (the tests run as root); Mounted() is false where mounting is not
// allowed, and the test says so and skips.
class SmallTmpfs {
 public:
  SmallTmpfs(const std::string& path, const std::string& options) : path_(path) {
    ::mkdir(path_.c_str(), 0755);
    // A failing mkdir, for example on a folder that already exists, is ignored; only the result of
    // mount decides Mounted().
    mounted_ = ::mount("tmpfs", path_.c_str(), "tmpfs", 0, options.c_str()) == 0;
  }
  ~SmallTmpfs() {
    // MNT_DETACH unmounts even while files under the mount are still in use, so the destructor
    // does not fail on a busy mount.
    if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
  }
  bool Mounted() const { return mounted_; }
  bool MakeReadOnly() {
    // Remounts the same tmpfs read-only in place, so a test can see writes refused by the file
    // system.
    return ::mount("tmpfs", path_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
  }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
  bool mounted_ = false;
};

}  // namespace kaminex::test
