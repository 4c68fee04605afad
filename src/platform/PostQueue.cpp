/*
 * Holds closures under one mutex, each stamped with a rising number; PopBefore yields only those
 * older than a Mark taken earlier, so one drain sees a fixed batch.
 */
#include "platform/PostQueue.h"

namespace kaminex {

void PostQueue::Push(Closure fn) {
  {
    std::lock_guard lock(mutex_);
    if (!closed_) {
      items_.emplace_back(next_++, std::move(fn));
      if (wake_) wake_();
      return;
    }
  }
  // Refused: fn dies here, outside the lock, since its captures may post again.
}

PostQueue::Sequence PostQueue::Mark() const {
  std::lock_guard lock(mutex_);
  return next_;
}

bool PostQueue::PopBefore(Sequence mark, Closure& out) {
  std::lock_guard lock(mutex_);
  if (items_.empty() || items_.front().first >= mark) return false;
  out = std::move(items_.front().second);
  items_.pop_front();
  return true;
}

bool PostQueue::Empty() const {
  std::lock_guard lock(mutex_);
  return items_.empty();
}

void PostQueue::Close() {
  std::deque<std::pair<Sequence, Closure>> dropped;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    // The swap moves the closures out so they are destroyed when dropped leaves scope, after the
    // lock is released.
    dropped.swap(items_);
  }
}

}  // namespace kaminex
