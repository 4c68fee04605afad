#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace kaminex {

class TLocalFile;

// Where the bytes of a download go. An existing file is replaced only once the new data is
// complete and on the disk: until then they go to a temporary file beside it, which a failure
// removes. A new file is written in place, so that a failed transfer leaves its part for a
// later resume; a resumed transfer appends in place.
class TReceiveTarget {
 public:
  TReceiveTarget() = default;
  TReceiveTarget(const TReceiveTarget&) = delete;
  TReceiveTarget& operator=(const TReceiveTarget&) = delete;
  ~TReceiveTarget();

  // Opens the file to write to; nullptr with err (errno) when it cannot be.
  std::unique_ptr<TLocalFile> Open(const std::string& path, std::int64_t resumeAt,
                                   std::uint16_t shareFlags, int& err);
  // The writer is done with the file Open gave it: a temporary file is taken back (file is
  // empty then), to be synced before it takes the target's place. Any other file is left.
  void TakeBack(std::unique_ptr<TLocalFile>& file);
  // The data is complete: the temporary file, taken back, is synced and takes the target's
  // place. False with err when that fails (the temporary file is removed then, the old file
  // stays).
  bool Commit(int& err);
  // The transfer failed: a temporary file is removed, and so is a file this transfer created
  // when nothing at all was written to it; appended data is cut back to where it began when
  // cutBack is set (the server's data cannot belong there).
  void Discard(std::int64_t bytesWritten, bool cutBack = false);
  bool Pending() const { return pending_; }
  // What the transfer writes to: the target, or the temporary file beside it.
  const std::string& WritePath() const { return writePath_; }

 private:
  std::string target_;     // the file the user asked for, links resolved
  std::string writePath_;  // where the bytes go
  std::int64_t resumeAt_ = 0;
  const TLocalFile* replacement_ = nullptr;  // the temporary file handed out, until taken back
  std::unique_ptr<TLocalFile> taken_;        // the temporary file, taken back
  bool created_ = false;                     // this transfer made the target file
  bool pending_ = false;
};

}  // namespace kaminex
