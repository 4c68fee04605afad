/*
 * Moves items into a freedesktop.org trash and removes trees for good. MoveToTrash checks the
 * item, creates files/ and info/, and refuses an item on another device than files/. It then tries
 * the names NAME, NAME.2, NAME.3 and so on. For each name it first creates the .trashinfo
 * exclusively, writes and syncs it, and only then renames the item under files/ without replacing.
 * Any failure after the info file exists deletes that file again. RemoveTree walks a folder
 * through directory descriptors, never follows links, and deletes children before their parent.
 */
#include "platform/FreedesktopTrash.h"

#include "platform/PercentPath.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <vector>

namespace kaminex {
namespace {

std::string DeletionDate() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  char text[32];
  // Local time without a zone, to the second, in the form the trash info's DeletionDate holds.
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
  return text;
}

std::string BaseName(const std::string& path) {
  // Example: "/x/y/" loses its trailing slash and yields "y". A name without a slash is returned
  // whole.
  std::string p = path;
  while (p.size() > 1 && p.back() == '/')
    p.pop_back();
  const std::size_t slash = p.rfind('/');
  return slash == std::string::npos ? p : p.substr(slash + 1);
}

std::string AbsolutePath(const std::string& path) {
  if (!path.empty() && path.front() == '/') return path;
  // getcwd with a null buffer and size 0 allocates the result. When it fails, the relative path is
  // kept as it is.
  std::unique_ptr<char, decltype(&::free)> cwd(::getcwd(nullptr, 0), &::free);
  return cwd ? std::string(cwd.get()) + "/" + path : path;
}

bool WriteAll(int fd, const std::string& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A write of 0 bytes is treated as failure, so the loop cannot spin without progress.
    if (n <= 0) return false;
    done += std::size_t(n);
  }
  return true;
}

bool MakeDirs(const std::string& path) {
  for (std::size_t pos = path.find('/', 1);; pos = path.find('/', pos + 1)) {
    const std::string level = path.substr(0, pos);
    // EEXIST counts as success at every level. MoveToTrash checks files/ with stat afterwards.
    if (::mkdir(level.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (pos == std::string::npos) return true;
  }
}

int RemoveAt(int dirFd, const char* name) {
  struct stat st;
  // With AT_SYMLINK_NOFOLLOW, a link to a directory is unlinked like a file and is never entered.
  if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
  if (!S_ISDIR(st.st_mode)) return ::unlinkat(dirFd, name, 0) == 0 ? 0 : errno;
  // O_NOFOLLOW makes the open fail, instead of entering, if the name has turned into a link since
  // the fstatat.
  const int fd = ::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return errno;
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    const int error = errno;
    ::close(fd);
    return error;
  }
  // Names are collected first and removed afterwards, so the deletions do not happen during the
  // readdir pass.
  std::vector<std::string> names;
  while (dirent* entry = ::readdir(dir)) {
    const std::string child = entry->d_name;
    if (child != "." && child != "..") names.push_back(child);
  }
  int error = 0;
  for (const std::string& child : names)
    if ((error = RemoveAt(::dirfd(dir), child.c_str())) != 0) break;
  ::closedir(dir);
  if (error) return error;
  return ::unlinkat(dirFd, name, AT_REMOVEDIR) == 0 ? 0 : errno;
}

}  // namespace

std::string HomeTrashDir() {
  const char* data = std::getenv("XDG_DATA_HOME");
  // XDG_DATA_HOME is used only when it is absolute; a relative value is ignored.
  if (data && data[0] == '/') return std::string(data) + "/Trash";
  const char* home = std::getenv("HOME");
  std::string base = home && *home ? home : "";
  // An unset or empty HOME falls back to the password database entry of the current user.
  if (base.empty())
    if (const passwd* pw = ::getpwuid(::getuid())) base = pw->pw_dir;
  return base + "/.local/share/Trash";
}

TTrashResult MoveToTrash(const std::string& path, const std::string& trashDir) {
  TTrashResult result;
  struct stat item, trash;
  // lstat is used, not stat, so a link is trashed as itself.
  if (path.find('\0') != std::string::npos || ::lstat(path.c_str(), &item) != 0) {
    result.Error = errno ? errno : EINVAL;
    return result;
  }
  const std::string files = trashDir + "/files";
  const std::string info = trashDir + "/info";
  if (!MakeDirs(files) || !MakeDirs(info) || ::stat(files.c_str(), &trash) != 0) {
    result.Error = errno;
    return result;
  }
  // rename cannot cross file systems. Comparing the devices returns EXDEV before any name is
  // reserved.
  if (trash.st_dev != item.st_dev) {
    result.Error = EXDEV;
    return result;
  }
  const std::string name = BaseName(path);
  const std::string text = "[Trash Info]\nPath=" + PercentEncodedPath(AbsolutePath(path)) +
                           "\nDeletionDate=" + DeletionDate() + "\n";
  // The info file is made first, exclusively: it reserves the name against other programs
  // trashing at the same moment.
  for (int n = 1; n < 10000; ++n) {
    std::string candidate = name;
    if (n > 1) {
      // With dot > 0, a hidden name counts as having no extension. Example: "a.txt" tries
      // "a.2.txt", and ".bashrc" tries ".bashrc.2".
      const std::size_t dot = name.rfind('.');
      const bool ext = dot != std::string::npos && dot > 0;
      candidate = (ext ? name.substr(0, dot) : name) + "." + std::to_string(n) +
                  (ext ? name.substr(dot) : "");
    }
    const std::string infoPath = info + "/" + candidate + ".trashinfo";
    // O_EXCL makes creating the info file fail with EEXIST if the name is taken, so each name is
    // claimed by one program only.
    const int fd = ::open(infoPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      result.Error = errno;
      return result;
    }
    const bool written = WriteAll(fd, text) && ::fsync(fd) == 0;
    // errno is saved before close, which may change it.
    const int writeError = errno;
    ::close(fd);
    const std::string target = files + "/" + candidate;
    if (!written ||
        ::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0) {
      // The error reported is the one from the step that failed, either the write or the rename.
      const int error = written ? errno : writeError;
      ::unlink(infoPath.c_str());
      if (written && error == EEXIST) continue;  // files/ holds a leftover of that name
      result.Error = error;
      return result;
    }
    result.TrashedName = candidate;
    return result;
  }
  // All names up to NAME.9999 were taken.
  result.Error = EEXIST;
  return result;
}

int RemoveTree(const std::string& path) {
  if (path.find('\0') != std::string::npos) return EINVAL;
  return RemoveAt(AT_FDCWD, path.c_str());
}

}  // namespace kaminex
