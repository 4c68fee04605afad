/*
 * Replaces a file in one step. The bytes go into a temporary file made by mkostemp in the same
 * folder; that file may take the old file's mode and be synced, and rename then puts it in place.
 * The errno of the first failure is kept across the clean-up, so the caller sees the real cause.
 */
#include "platform/WholeFileWrite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace kaminex {
namespace {

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  // Examples: "name" gives ".", "/name" gives "/", and "a/b/name" gives "a/b".
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Best effort: some file systems refuse to sync a folder.
void SyncFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

// The old file's permissions (and owner, where we may) on the new one.
bool CopyMode(int fd, const std::string& path, bool ownerOnly) {
  struct stat st;
  // With no old file to copy from, the new one keeps mkostemp's 0600.
  if (::stat(path.c_str(), &st) != 0) return true;
  // 07700 keeps the setuid, setgid and sticky bits along with the owner's, and drops the group's
  // and others'.
  const mode_t mode = st.st_mode & (ownerOnly ? 07700 : 07777);
  if (::fchmod(fd, mode) != 0) return false;
  if (st.st_uid != ::geteuid() || st.st_gid != ::getegid())
    (void)!::fchown(fd, st.st_uid, st.st_gid);
  return true;
}

}  // namespace

bool WriteFully(int fd, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write that returns 0 for a non-empty request is reported as a full disk, so that errno
      // always holds a cause.
      if (n == 0) errno = ENOSPC;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool WriteWholeFile(const std::string& path, std::string_view bytes, TWholeFileWrite how) {
  const std::size_t slash = path.rfind('/');
  const std::size_t baseAt = slash == std::string::npos ? 0 : slash + 1;
  // "dir/name" becomes "dir/.name.XXXXXX". Staying in the same folder keeps the rename on one file
  // system.
  std::string temp = path.substr(0, baseAt) + "." + path.substr(baseAt) + ".XXXXXX";
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = WriteFully(fd, bytes);
  if (ok && how.KeepMode) ok = CopyMode(fd, path, how.Private);
  if (ok && how.Sync) ok = ::fsync(fd) == 0;
  // Saved before close and unlink, which may overwrite errno.
  int error = errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (ok && ::rename(temp.c_str(), path.c_str()) != 0) {
    ok = false;
    error = errno;
  }
  if (!ok) {
    ::unlink(temp.c_str());
    errno = error;
    return false;
  }
  if (how.Sync) SyncFolder(FolderOf(path));
  return true;
}

}  // namespace kaminex
