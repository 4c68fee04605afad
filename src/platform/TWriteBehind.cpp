/*
 * Tracks contiguous writes. For each full window it returns the range to start, plus the range
 * started two windows earlier to wait for.
 */
#include "platform/TWriteBehind.h"

namespace kaminex {

TWriteBehind::Step TWriteBehind::Wrote(std::int64_t offset, std::int64_t length) {
  if (offset != end_) {
    unstarted_ = offset;
    started_[0] = started_[1] = Range{};
  }
  end_ = offset + length;
  Step step;
  if (end_ - unstarted_ < window_) return step;
  step.start = {unstarted_, end_ - unstarted_};
  // The first two steps wait for nothing, because their started_ slot is still empty.
  step.wait = started_[0];
  started_[0] = started_[1];
  started_[1] = step.start;
  unstarted_ = end_;
  return step;
}

}  // namespace kaminex
