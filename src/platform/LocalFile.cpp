#include "platform/LocalFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>

#include "platform/FileSystem.h"
#include "platform/TWriteBehind.h"

namespace kaminex {
namespace {

// The share locks live on single bytes at the top of the offset range, where no file has
// data, so they never get in the way of locks a program takes on its data.
constexpr off_t kLockBase = 0x7FFFFFFFFFFFFF00;
enum LockSlot : off_t { kReading = 0, kWriting = 1, kDenyingRead = 2, kDenyingWrite = 3 };
constexpr off_t kSlotCount = 4;

// The page cache takes memory for a write in blocks as large as the write. On a virtual
// machine that hands free memory back to its host, blocks of 512 KiB and more were measured
// several times slower to fill than the copy itself; smaller writes cost no more anywhere.
constexpr std::size_t kWritePiece = 256 * 1024;

struct ShareRule {
  bool denyRead;
  bool denyWrite;
};

// Flags outside the five known values count as exclusive, the safe reading.
ShareRule RuleOf(std::uint16_t shareFlags) {
  switch (static_cast<TFileShare>(shareFlags)) {
    case TFileShare::Compat:
    case TFileShare::DenyNone:
      return {false, false};
    case TFileShare::DenyWrite:
      return {false, true};
    case TFileShare::DenyRead:
      return {true, false};
    case TFileShare::Exclusive:
    default:
      return {true, true};
  }
}

struct flock SlotLock(short type, off_t slot, off_t len = 1) {
  struct flock fl = {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = kLockBase + slot;
  fl.l_len = len;
  return fl;
}

enum class LockResult { Taken, Conflict, Unsupported };

LockResult MarkSlot(int fd, off_t slot) {
  struct flock fl = SlotLock(F_RDLCK, slot);
  if (::fcntl(fd, F_OFD_SETLK, &fl) == 0) return LockResult::Taken;
  return errno == EAGAIN || errno == EACCES ? LockResult::Conflict : LockResult::Unsupported;
}

// Whether a slot is marked by any other open (our own marks never conflict with ourselves).
bool MarkedByOthers(int fd, off_t slot) {
  struct flock fl = SlotLock(F_WRLCK, slot);
  if (::fcntl(fd, F_OFD_GETLK, &fl) != 0) return false;
  return fl.l_type != F_UNLCK;
}

void ClearSlots(int fd) {
  struct flock fl = SlotLock(F_UNLCK, 0, kSlotCount);
  ::fcntl(fd, F_OFD_SETLK, &fl);
}

// One attempt: mark what this open does and denies, then look for opens it clashes with.
// Marking before looking means two racing opens see each other.
LockResult TryShareLocks(int lockFd, bool reads, bool writes, ShareRule rule) {
  const struct {
    bool wanted;
    off_t mark;
    off_t clash;
  } steps[] = {
      {reads, kReading, kDenyingRead},
      {writes, kWriting, kDenyingWrite},
      {rule.denyRead, kDenyingRead, kReading},
      {rule.denyWrite, kDenyingWrite, kWriting},
  };
  for (const auto& step : steps) {
    if (!step.wanted) continue;
    const LockResult r = MarkSlot(lockFd, step.mark);
    if (r != LockResult::Taken) {
      ClearSlots(lockFd);
      return r;
    }
  }
  for (const auto& step : steps) {
    if (step.wanted && MarkedByOthers(lockFd, step.clash)) {
      ClearSlots(lockFd);
      return LockResult::Conflict;
    }
  }
  return LockResult::Taken;
}

void PauseBeforeRetry(int attempt) {
  // Different processes wake at different times, so a racing pair does not clash again.
  const long ns = (1 + attempt) * 1000000L + (::getpid() % 7) * 150000L;
  struct timespec ts = {0, ns};
  ::nanosleep(&ts, nullptr);
}

// Returns the descriptor that holds the locks (fd itself, a second one, or -1 when locks are
// not available here), or -2 with err set when the share modes forbid the open.
int TakeShareLocks(int fd, bool reads, bool writes, std::uint16_t shareFlags, int& err) {
  int lockFd = fd;
  if (!reads) {
    // A read lock needs a readable descriptor; reopen the same file (not the same name).
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    lockFd = ::open(self.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (lockFd < 0) return -1;
  }
  const ShareRule rule = RuleOf(shareFlags);
  LockResult r = LockResult::Conflict;
  for (int attempt = 0; attempt < 3 && r == LockResult::Conflict; ++attempt) {
    if (attempt > 0) PauseBeforeRetry(attempt);
    r = TryShareLocks(lockFd, reads, writes, rule);
  }
  if (r == LockResult::Taken) return lockFd;
  if (lockFd != fd) ::close(lockFd);
  if (r == LockResult::Unsupported) return -1;
  err = kShareViolation;
  return -2;
}

// Refuses what is not a file or device, so that no read, write or open ever waits on a pipe.
int CheckKind(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return errno;
  if (S_ISDIR(st.st_mode)) return EISDIR;
  if (!S_ISREG(st.st_mode) && !S_ISCHR(st.st_mode)) return EINVAL;
  return 0;
}

}  // namespace

std::unique_ptr<TLocalFile> TLocalFile::OpenWith(const std::string& localPath, int openFlags,
                                                 bool truncate, std::uint16_t shareFlags, int& err,
                                                 unsigned mode) {
  err = 0;
  std::string path;
  if (!ToSystemPath(localPath, path)) {
    err = errno;
    return nullptr;
  }
  // Non-blocking so that a pipe's open cannot hang; cleared again below.
  const int fd = ::open(path.c_str(), openFlags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, mode);
  if (fd < 0) {
    err = errno;
    return nullptr;
  }
  std::unique_ptr<TLocalFile> file(new TLocalFile(fd, localPath));
  if ((err = CheckKind(fd)) != 0) return nullptr;
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);

  const int access = openFlags & O_ACCMODE;
  const int lockFd = TakeShareLocks(fd, access != O_WRONLY, access != O_RDONLY, shareFlags, err);
  if (lockFd == -2) return nullptr;
  if (lockFd >= 0 && lockFd != fd) file->lockFd_ = lockFd;

  // Truncated only now: a file that another open denies us must keep its data.
  struct stat st;
  if (truncate && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 &&
      ::ftruncate(fd, 0) != 0) {
    err = errno;
    return nullptr;
  }
  return file;
}

std::unique_ptr<TLocalFile> TLocalFile::Create(const std::string& localPath,
                                               std::uint16_t shareFlags, int& err) {
  return OpenWith(localPath, O_WRONLY | O_CREAT, true, shareFlags, err);
}

std::unique_ptr<TLocalFile> TLocalFile::CreateNew(const std::string& localPath,
                                                  std::uint16_t shareFlags, int& err,
                                                  unsigned mode) {
  return OpenWith(localPath, O_WRONLY | O_CREAT | O_EXCL, false, shareFlags, err, mode);
}

std::unique_ptr<TLocalFile> TLocalFile::Open(const std::string& localPath, TFileAccess access,
                                             std::uint16_t shareFlags, int& err) {
  const int flags = access == TFileAccess::Read    ? O_RDONLY
                    : access == TFileAccess::Write ? O_WRONLY
                                                   : O_RDWR;
  return OpenWith(localPath, flags, false, shareFlags, err);
}

TLocalFile::TLocalFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}

TLocalFile::~TLocalFile() {
  if (lockFd_ >= 0) ::close(lockFd_);
  if (fd_ >= 0) ::close(fd_);
}

std::int64_t TLocalFile::Seek(std::int64_t offset, int whence) {
  const off_t pos = ::lseek(fd_, static_cast<off_t>(offset), whence);
  if (pos < 0) {
    lastError_ = errno;
    return -1;
  }
  return static_cast<std::int64_t>(pos);
}

std::int64_t TLocalFile::Read(void* buf, std::size_t count) {
  while (true) {
    const ssize_t n = ::read(fd_, buf, count);
    if (n >= 0) return static_cast<std::int64_t>(n);
    if (errno != EINTR) {
      lastError_ = errno;
      return -1;
    }
  }
}

std::int64_t TLocalFile::Write(const void* buf, std::size_t count) {
  const off_t at = writeBehind_ ? ::lseek(fd_, 0, SEEK_CUR) : 0;
  const char* p = static_cast<const char*>(buf);
  std::size_t left = count;
  while (left > 0) {
    const ssize_t n = ::write(fd_, p, std::min(left, kWritePiece));
    if (n < 0) {
      if (errno == EINTR) continue;
      lastError_ = errno;
      return -1;
    }
    if (n == 0) {  // no progress and no error: treat as a full device rather than loop
      lastError_ = ENOSPC;
      return -1;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  if (writeBehind_ && at >= 0 && !WriteBehind(at, static_cast<std::int64_t>(count))) return -1;
  return static_cast<std::int64_t>(count);
}

void TLocalFile::StartWriteBehind() {
  if (!writeBehind_) writeBehind_ = std::make_unique<TWriteBehind>();
}

bool TLocalFile::WriteBehind(std::int64_t offset, std::int64_t length) {
  const TWriteBehind::Step step = writeBehind_->Wrote(offset, length);
  const struct {
    TWriteBehind::Range range;
    unsigned flags;
  } calls[] = {
      {step.start, SYNC_FILE_RANGE_WRITE},
      {step.wait, SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER},
  };
  for (const auto& call : calls) {
    if (call.range.length == 0) continue;
    int r;
    do {
      r = ::sync_file_range(fd_, call.range.offset, call.range.length, call.flags);
    } while (r != 0 && errno == EINTR);
    if (r == 0) continue;
    if (errno == EINVAL || errno == ENOSYS || errno == ESPIPE) {
      // Not for this file (system): the final sync does all the work, as without this.
      writeBehind_.reset();
      return true;
    }
    // A failed write-back is seen once only: a later fsync would report success.
    lastError_ = writeBackError_ = errno;
    return false;
  }
  return true;
}

std::int64_t TLocalFile::Size() const {
  struct stat st;
  if (::fstat(fd_, &st) != 0) return -1;
  return static_cast<std::int64_t>(st.st_size);
}

bool TLocalFile::Flush() {
  if (writeBackError_ != 0) {
    lastError_ = writeBackError_;
    return false;
  }
  if (::fsync(fd_) == 0) return true;
  // Devices such as /dev/null cannot be synced; nothing is lost by that.
  if (errno == EINVAL || errno == EROFS) return true;
  lastError_ = errno;
  return false;
}

}  // namespace kaminex
