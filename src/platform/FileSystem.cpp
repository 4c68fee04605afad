/*
 * Wraps POSIX file calls for local paths. Each public function first passes the path through
 * ToSystemPath, which rejects an embedded NUL with EINVAL and otherwise copies the path unchanged.
 * It then makes one or a few system calls and reports failure through errno. Existence, size and
 * time checks share StatPath, which follows links. ListDirectory describes each readdir entry
 * relative to the open directory's descriptor. RenameFile refuses to overwrite an existing target,
 * and ReplaceFile overwrites in one step.
 */
#include "platform/FileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>

namespace kaminex {
namespace {

bool StatPath(const std::string& localPath, struct stat& st) {
  std::string path;
  if (!ToSystemPath(localPath, path)) return false;
  return ::stat(path.c_str(), &st) == 0;
}

bool IsDirectory(const std::string& systemPath) {
  // errno is restored so that, when this check fails, ForceDirectories returns with mkdir's error
  // and not with stat's.
  const int saved = errno;
  struct stat st;
  const bool isDir = ::stat(systemPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  errno = saved;
  return isDir;
}

struct DirCloser {
  // Deleter that lets unique_ptr close the DIR on every return path of ListDirectory.
  void operator()(DIR* d) const { ::closedir(d); }
};

bool RenameWithoutReplacing(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  // EINVAL or ENOSYS are taken to mean the no-replace rename is unavailable. Any other error,
  // EEXIST included, ends the call.
  if (errno != EINVAL && errno != ENOSYS) return false;
  // The file system has no no-replace rename: check first (a small race, as on such systems
  // there is no better way).
  struct stat st;
  // lstat is used so that a dangling link at the target also counts as existing.
  if (::lstat(to.c_str(), &st) == 0) {
    errno = EEXIST;
    return false;
  }
  return ::rename(from.c_str(), to.c_str()) == 0;
}

}  // namespace

bool DescribeDirEntry(int dirFd, const char* name, TLocalDirEntry& entry) {
  entry.name = name;
  struct stat st;
  // Not following the link first lets isSymlink be set from the entry itself.
  if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  entry.isSymlink = S_ISLNK(st.st_mode);
  if (entry.isSymlink) {
    struct stat target;
    // A dangling link stays listed, as a file of size 0 with the link's own time.
    if (::fstatat(dirFd, name, &target, 0) == 0)
      st = target;
    else
      st.st_size = 0;
  }
  entry.isDirectory = S_ISDIR(st.st_mode);
  // A directory reports size 0, whatever its own st_size is.
  entry.size = entry.isDirectory ? 0 : static_cast<std::int64_t>(st.st_size);
  // Only whole seconds are kept; the nanosecond part is dropped.
  entry.modified = DateTimeFromTimeT(st.st_mtim.tv_sec);
  return true;
}

bool ToSystemPath(const std::string& localPath, std::string& systemPath) {
  // std::string::find sees an embedded NUL, where c_str would silently cut the name short at it.
  if (localPath.find('\0') != std::string::npos) {
    errno = EINVAL;
    return false;
  }
  systemPath = localPath;
  return true;
}

bool FileExists(const std::string& localPath) {
  struct stat st;
  return StatPath(localPath, st) && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(const std::string& localPath) {
  struct stat st;
  return StatPath(localPath, st) && S_ISDIR(st.st_mode);
}

std::int64_t FileSizeOf(const std::string& localPath) {
  struct stat st;
  if (!StatPath(localPath, st)) return -1;
  if (S_ISDIR(st.st_mode)) {
    errno = EISDIR;
    return -1;
  }
  return static_cast<std::int64_t>(st.st_size);
}

std::optional<TDateTime> GetFileModTime(const std::string& localPath) {
  struct stat st;
  if (!StatPath(localPath, st)) return std::nullopt;
  return DateTimeFromTimeT(st.st_mtim.tv_sec);
}

bool SetFileModTime(const std::string& localPath, TDateTime when) {
  std::string path;
  if (!ToSystemPath(localPath, path)) return false;
  const std::time_t t = DateTimeToTimeT(when);
  // A result of -1 is treated as a time that cannot be converted.
  if (t == static_cast<std::time_t>(-1)) {
    errno = EINVAL;
    return false;
  }
  struct timespec times[2];
  // Slot 0 is the access time. UTIME_OMIT leaves it untouched, and its tv_sec is not read.
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = t;
  times[1].tv_nsec = 0;
  // Flags 0 follow a link, so the link's target gets the time.
  return ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

TLocalDirListing ListDirectory(const std::string& localPath) {
  TLocalDirListing listing;
  std::string path;
  if (!ToSystemPath(localPath, path)) {
    listing.error = errno;
    return listing;
  }
  std::unique_ptr<DIR, DirCloser> dir(::opendir(path.c_str()));
  if (!dir) {
    listing.error = errno;
    return listing;
  }
  const int dirFd = ::dirfd(dir.get());
  while (true) {
    // errno is reset so that the end of the directory (null with errno 0) is told apart from a
    // read error (null with errno set).
    errno = 0;
    const dirent* ent = ::readdir(dir.get());
    if (!ent) {
      if (errno != 0) listing.error = errno;
      break;
    }
    const std::string name = ent->d_name;
    if (name == "." || name == "..") continue;
    TLocalDirEntry entry;
    // An entry that vanished between readdir and fstatat is skipped silently.
    if (DescribeDirEntry(dirFd, name.c_str(), entry)) listing.entries.push_back(std::move(entry));
  }
  // The string comparison orders names by bytes, so "Zeta" comes before "alpha".
  std::sort(listing.entries.begin(), listing.entries.end(),
            [](const TLocalDirEntry& a, const TLocalDirEntry& b) { return a.name < b.name; });
  return listing;
}

bool ForceDirectories(const std::string& localPath) {
  std::string path;
  if (!ToSystemPath(localPath, path)) return false;
  // Trailing slashes are dropped, but a lone "/" is kept. Example: "/a/b//" becomes "/a/b".
  while (path.size() > 1 && path.back() == '/')
    path.pop_back();
  if (path.empty()) {
    errno = ENOENT;
    return false;
  }
  // Each prefix that ends before a "/" is one level; the whole path is the last.
  for (std::size_t pos = path.find('/', 1);; pos = path.find('/', pos + 1)) {
    // Example: "/a/b" gives the level "/a" and then the whole "/a/b", when pos is npos. The search
    // starts at 1 so that a leading "/" never yields an empty level.
    const std::string level = path.substr(0, pos);
    // A level that fails with another error is still accepted when it already is a directory.
    if (::mkdir(level.c_str(), 0777) != 0 && errno != EEXIST && !IsDirectory(level)) return false;
    if (pos == std::string::npos) break;
  }
  struct stat st;
  // A file in the last place makes mkdir fail with EEXIST, so the result is checked here and
  // reported as ENOTDIR.
  if (::stat(path.c_str(), &st) != 0) return false;
  if (!S_ISDIR(st.st_mode)) {
    errno = ENOTDIR;
    return false;
  }
  return true;
}

bool CreateDirectory(const std::string& localPath) {
  std::string path;
  return ToSystemPath(localPath, path) && ::mkdir(path.c_str(), 0777) == 0;
}

bool RemoveDirectory(const std::string& localPath) {
  std::string path;
  return ToSystemPath(localPath, path) && ::rmdir(path.c_str()) == 0;
}

bool DeleteFile(const std::string& localPath) {
  std::string path;
  return ToSystemPath(localPath, path) && ::unlink(path.c_str()) == 0;
}

bool RenameFile(const std::string& localFrom, const std::string& localTo) {
  std::string from, to;
  if (!ToSystemPath(localFrom, from) || !ToSystemPath(localTo, to)) return false;
  struct stat a, b;
  // Renaming a name onto itself (or onto another link of the same file) is the system's plain
  // rename, which leaves everything as it is.
  if (::lstat(from.c_str(), &a) == 0 && ::lstat(to.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
      a.st_ino == b.st_ino)
    return ::rename(from.c_str(), to.c_str()) == 0;
  return RenameWithoutReplacing(from, to);
}

bool ReplaceFile(const std::string& localFrom, const std::string& localTo) {
  std::string from, to;
  // A plain rename replaces an existing target.
  return ToSystemPath(localFrom, from) && ToSystemPath(localTo, to) &&
         ::rename(from.c_str(), to.c_str()) == 0;
}

std::string ResolvedPath(const std::string& localPath) {
  std::string path;
  if (!ToSystemPath(localPath, path)) return "";
  // realpath with a null buffer allocates its result, which the unique_ptr frees. A null result
  // means failure, with errno set.
  std::unique_ptr<char, decltype(&::free)> resolved(::realpath(path.c_str(), nullptr), &::free);
  return resolved ? std::string(resolved.get()) : std::string();
}

}  // namespace kaminex
