#include "engine/TReceiveTarget.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/FileSystem.h"
#include "platform/LocalFile.h"
#include "textconv/TempName.h"

namespace kaminex {
namespace {

std::string DirOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Only a regular file is replaced through a temporary one; a device (/dev/null, /dev/full) is
// written in place, and must never be swapped for a file.
bool IsRegularFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string NameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

TReceiveTarget::~TReceiveTarget() {
  if (pending_) Discard(-1);
}

std::unique_ptr<TLocalFile> TReceiveTarget::Open(const std::string& path, std::int64_t resumeAt,
                                                 std::uint16_t shareFlags, int& err) {
  if (pending_) Discard(-1);
  target_ = writePath_ = path;
  resumeAt_ = resumeAt;
  created_ = false;
  std::unique_ptr<TLocalFile> file;
  if (resumeAt > 0) {
    file = TLocalFile::Open(path, TFileAccess::Write, shareFlags, err);
    if (file && file->Seek(resumeAt, SEEK_SET) != resumeAt) {
      err = file->LastError() != 0 ? file->LastError() : EINVAL;
      file.reset();
    }
  } else if (IsRegularFile(path)) {
    // A link is followed: the file it points to is the one replaced, the link stays a link.
    const std::string resolved = ResolvedPath(path);
    if (!resolved.empty()) target_ = resolved;
    writePath_ = UniqueTempName(DirOf(target_) + "/." + NameOf(target_) + ".kaminex", ".part");
    if (writePath_.empty()) {
      err = errno != 0 ? errno : EACCES;
      return nullptr;
    }
    file = TLocalFile::Create(writePath_, shareFlags, err);
    struct stat st;
    if (file && ::stat(target_.c_str(), &st) == 0) ::fchmod(file->Fd(), st.st_mode & 07777);
    if (!file) DeleteFile(writePath_);
    // Synced before the rename; written back while it arrives, that sync is short.
    if (file) file->StartWriteBehind();
    replacement_ = file.get();
  } else {
    created_ = !FileExists(path);
    file = TLocalFile::Create(path, shareFlags, err);
  }
  pending_ = file != nullptr;
  return file;
}

void TReceiveTarget::TakeBack(std::unique_ptr<TLocalFile>& file) {
  if (file && file.get() == replacement_) {
    taken_ = std::move(file);
    replacement_ = nullptr;
  }
}

bool TReceiveTarget::Commit(int& err) {
  if (!pending_) return true;
  pending_ = false;
  if (writePath_ == target_) return true;
  // The old file goes only once the new one is on the disk: a crash in between must leave the
  // one or the other, never a file of the new name with data missing.
  const std::unique_ptr<TLocalFile> file = std::move(taken_);
  replacement_ = nullptr;
  if (!file) {
    err = EBADF;  // still being written by someone
  } else if (!file->Flush()) {
    err = file->LastError();
  } else if (ReplaceFile(writePath_, target_)) {
    return true;
  } else {
    err = errno;
  }
  DeleteFile(writePath_);
  return false;
}

void TReceiveTarget::Discard(std::int64_t bytesWritten, bool cutBack) {
  if (!pending_) return;
  pending_ = false;
  replacement_ = nullptr;
  taken_.reset();
  if (writePath_ != target_) {
    DeleteFile(writePath_);
  } else if (created_ && bytesWritten == 0) {
    DeleteFile(target_);
  } else if (cutBack && resumeAt_ > 0) {
    if (::truncate(target_.c_str(), resumeAt_) != 0) {
      // Nothing more to do: the caller reports the failure either way.
    }
  }
}

}  // namespace kaminex
