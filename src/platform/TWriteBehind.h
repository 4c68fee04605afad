#pragma once

#include <cstdint>

namespace kaminex {

// Which parts of a file being written front to back to hand to the disk while more is written.
// Each window of data written is started on its way at once; the one started two windows
// before is then waited for, so that only a few windows are ever dirty or under write. A sync
// at the end then finds almost nothing left to do.
class TWriteBehind {
 public:
  struct Range {
    std::int64_t offset = 0;
    std::int64_t length = 0;  // 0: nothing to do
  };
  struct Step {
    Range start;  // to start writing back
    Range wait;   // to wait for (started two steps before)
  };

  static constexpr std::int64_t kDefaultWindow = 8 << 20;

  explicit TWriteBehind(std::int64_t window = kDefaultWindow) : window_(window) {}

  // length bytes were written at offset. A write that does not go on where the last one ended
  // starts the count anew there: what lies elsewhere is left to the final sync.
  Step Wrote(std::int64_t offset, std::int64_t length);

 private:
  std::int64_t window_;
  std::int64_t unstarted_ = 0;  // where the data not yet started begins
  std::int64_t end_ = 0;        // where the last write ended
  Range started_[2];            // the last two started ranges, older first
};

}  // namespace kaminex
