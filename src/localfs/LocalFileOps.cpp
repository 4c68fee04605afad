/*
 * Carries out the local pane's small file commands directly on POSIX calls: making folders and
 * empty files, renaming within a folder, setting modification times, reading an item's properties
 * without following links, and naming copies. Several commands refuse a path that holds a NUL byte
 * before any call that takes a C string, since that byte would cut the path short.
 */
#include "localfs/LocalFileOps.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/FileSystem.h"
#include "textconv/LocalPath.h"

namespace kaminex {
namespace {

// Uses lstat, so a link counts as taken even when its target is missing.
bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

timespec TimeSpecOf(TDateTime when) {
  return timespec{DateTimeToTimeT(when), 0};
}

}  // namespace

std::string CopyNameFor(const std::string& folder, const std::string& name, bool isDirectory) {
  std::string base = name;
  std::string ext;
  if (!isDirectory) {
    // The dot > 0 test keeps a leading-dot name whole, and only the last dot splits. "a.tar.gz"
    // gives "a.tar - コピー.gz", and ".bashrc" gives ".bashrc - コピー".
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) {
      base = name.substr(0, dot);
      ext = name.substr(dot);
    }
  }
  for (int n = 1;; ++n) {
    const std::string candidate =
        base + " - コピー" + (n > 1 ? " (" + std::to_string(n) + ")" : std::string()) + ext;
    if (!Exists(JoinLocalPath(folder, candidate))) return candidate;
  }
}

int MakeFolder(const std::string& folder, const std::string& typed) {
  if (typed.empty()) return 0;
  if (typed.front() == '/') return EINVAL;
  std::vector<std::string> parts;
  // The loop runs once past the last slash so that the final part is taken. Empty parts from
  // "a//b" or from a trailing "/" are skipped.
  for (std::size_t start = 0; start <= typed.size();) {
    std::size_t end = typed.find('/', start);
    if (end == std::string::npos) end = typed.size();
    const std::string part = typed.substr(start, end - start);
    start = end + 1;
    if (part.empty()) continue;
    // Checked before anything is made: a refused name leaves no folder behind.
    if (!IsSafeLocalName(part)) return EINVAL;
    parts.push_back(part);
  }
  std::string path = folder;
  for (const std::string& part : parts) {
    path = JoinLocalPath(path, part);
    // An existing entry is accepted here, and the check after it turns a non-folder of that name
    // into ENOTDIR.
    if (::mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) return errno;
    if (!DirectoryExists(path)) return ENOTDIR;
  }
  return 0;
}

int CreateEmptyFile(const std::string& path) {
  if (path.find('\0') != std::string::npos) return EINVAL;
  // O_TRUNC empties an existing file, and a failing close is reported too.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return errno;
  return ::close(fd) == 0 ? 0 : errno;
}

int RenameInFolder(const std::string& path, const std::string& newName) {
  if (!IsSafeLocalName(newName)) return EINVAL;
  const std::size_t slash = path.rfind('/');
  // A name without a slash is renamed in the working folder. For "/x" the folder is empty, and the
  // empty folder stands for the root.
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
  return RenameFile(path, JoinLocalPath(folder.empty() ? "/" : folder, newName)) ? 0 : errno;
}

bool StampFile(const std::string& path, TDateTime when) {
  if (path.find('\0') != std::string::npos) return false;
  // O_NONBLOCK keeps the open from waiting for a reader when the path is a FIFO.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  // UTIME_OMIT leaves the access time as it is, so only the modification time changes.
  const timespec times[2] = {{0, UTIME_OMIT}, TimeSpecOf(when)};
  const bool done = ::futimens(fd, times) == 0;
  ::close(fd);
  return done;
}

bool StampFolder(const std::string& path, TDateTime when) {
  if (path.find('\0') != std::string::npos) return false;
  const timespec times[2] = {{0, UTIME_OMIT}, TimeSpecOf(when)};
  // Flags 0 follow a link, so its target is the one stamped.
  return ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

std::optional<TDateTime> ReadFileStamp(const std::string& path) {
  return GetFileModTime(path);
}

std::optional<TLocalProperties> ReadLocalProperties(const std::string& path) {
  struct stat st;
  if (path.find('\0') != std::string::npos || ::lstat(path.c_str(), &st) != 0) return std::nullopt;
  TLocalProperties p;
  const std::size_t slash = path.rfind('/');
  p.Name = slash == std::string::npos ? path : path.substr(slash + 1);
  p.Folder = slash == std::string::npos ? "" : (slash == 0 ? "/" : path.substr(0, slash));
  p.IsSymlink = S_ISLNK(st.st_mode);
  p.IsDirectory = S_ISDIR(st.st_mode);
  if (p.IsSymlink) {
    // readlink writes no terminating NUL, so only the n bytes it reports are kept.
    std::string target(4096, '\0');
    const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
    if (n > 0) p.LinkTarget = target.substr(0, std::size_t(n));
  }
  p.Size = st.st_size;
  p.Modified = DateTimeFromTimeT(st.st_mtime);
  p.Accessed = DateTimeFromTimeT(st.st_atime);
  p.Changed = DateTimeFromTimeT(st.st_ctime);
  p.Mode = st.st_mode & 07777;
  // An id that has no account name is shown as its number.
  if (const passwd* pw = ::getpwuid(st.st_uid))
    p.Owner = pw->pw_name;
  else
    p.Owner = std::to_string(st.st_uid);
  if (const group* gr = ::getgrgid(st.st_gid))
    p.Group = gr->gr_name;
  else
    p.Group = std::to_string(st.st_gid);
  return p;
}

std::string PermissionText(unsigned mode) {
  std::string text = "---------";
  const char letters[] = "rwx";
  // The bit 0400 >> i walks from owner r, w, x down to others x, and each position takes letters[i
  // % 3].
  for (int i = 0; i < 9; ++i)
    if (mode & (0400u >> i)) text[i] = letters[i % 3];
  // A special bit replaces the matching x, in lowercase when x is set and in uppercase when it is
  // not, so 04755 gives "rwsr-xr-x".
  if (mode & S_ISUID) text[2] = text[2] == 'x' ? 's' : 'S';
  if (mode & S_ISGID) text[5] = text[5] == 'x' ? 's' : 'S';
  if (mode & S_ISVTX) text[8] = text[8] == 'x' ? 't' : 'T';
  return text;
}

}  // namespace kaminex
