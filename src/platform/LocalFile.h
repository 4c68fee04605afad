#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace kaminex {

class TWriteBehind;

// Share flags of an open local file, numbered as the design stores them.
enum class TFileShare : std::uint16_t {
  Compat = 0x00,
  Exclusive = 0x10,
  DenyWrite = 0x20,
  DenyRead = 0x30,
  DenyNone = 0x40,
};

enum class TFileAccess { Read, Write, ReadWrite };

// Share modes are kept as Windows keeps them, but only between processes (and opens within one
// process) that open files through this class: they are advisory open-file-description locks
// on bytes far past any data, which other programs neither take nor honour. An open is refused
// when the new open's access is denied by an earlier open's share mode, or the new share mode
// denies what an earlier open is doing; Compat and DenyNone deny nothing (but are seen by a
// later Exclusive open). On file systems without byte-range locks, or for a write-only file
// that cannot be reopened for reading to hold the locks, files open without any sharing check.
// Two opens that race each other may both be refused, never both admitted.
constexpr int kShareViolation = EWOULDBLOCK;

// An open local file. Paths are the file system's bytes, passed on unchanged.
// Failures return nullptr / -1 and set err to an errno value (EILSEQ for a path without a
// UTF-8 form); the object closes its descriptor (and releases its lock) on destruction.
class TLocalFile {
 public:
  // Creates or truncates the file for writing; a file held by a conflicting share mode is left
  // untouched and the call fails with kShareViolation.
  static std::unique_ptr<TLocalFile> Create(const std::string& localPath, std::uint16_t shareFlags,
                                            int& err);
  // Creates a file that must not exist yet (EEXIST otherwise, a dangling link included), so that
  // two processes picking names never share one. mode: the permission bits before the umask.
  static std::unique_ptr<TLocalFile> CreateNew(const std::string& localPath,
                                               std::uint16_t shareFlags, int& err,
                                               unsigned mode = 0666);
  // Opens an existing file. Directories (EISDIR), pipes and sockets (EINVAL) are refused, so that
  // no open can block.
  static std::unique_ptr<TLocalFile> Open(const std::string& localPath, TFileAccess access,
                                          std::uint16_t shareFlags, int& err);
  ~TLocalFile();
  TLocalFile(const TLocalFile&) = delete;
  TLocalFile& operator=(const TLocalFile&) = delete;

  // whence is SEEK_SET, SEEK_CUR or SEEK_END; returns the new position or -1.
  std::int64_t Seek(std::int64_t offset, int whence);
  // Returns bytes read (0 at the end) or -1.
  std::int64_t Read(void* buf, std::size_t count);
  // Writes all of buf; returns count or -1 (errno-valued LastError, ENOSPC on a full disk).
  std::int64_t Write(const void* buf, std::size_t count);
  std::int64_t Size() const;
  // Syncs the data to the disk.
  bool Flush();
  // From now on, data written is handed to the disk a few MiB at a time while more is written,
  // so that a Flush at the end has little left. A file system that cannot do this writes as
  // before; a write-back failure fails the Write that caused it and every later Flush.
  void StartWriteBehind();
  int Fd() const { return fd_; }
  int LastError() const { return lastError_; }
  const std::string& Path() const { return path_; }

 private:
  TLocalFile(int fd, std::string path);
  bool WriteBehind(std::int64_t offset, std::int64_t length);
  static std::unique_ptr<TLocalFile> OpenWith(const std::string& localPath, int openFlags,
                                              bool truncate, std::uint16_t shareFlags, int& err,
                                              unsigned mode = 0666);
  int fd_ = -1;
  int lockFd_ = -1;  // separate descriptor holding the share locks when fd_ cannot read
  int lastError_ = 0;
  int writeBackError_ = 0;
  std::string path_;
  std::unique_ptr<TWriteBehind> writeBehind_;
};

}  // namespace kaminex
