#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <utility>

namespace kaminex {

// The posted-closure queue shared by the event loops and the threads that post to them.
// Each closure gets a sequence number, so a round delivers only what was queued when it
// began and closures posted meanwhile wait for the next round. Workers hold the queue by
// shared_ptr: after Close it outlives its loop and silently drops what they push.
class PostQueue {
 public:
  using Closure = std::function<void()>;
  using Sequence = std::uint64_t;

  // wake is called, under the queue's lock, after every accepted push; it must not call
  // back into the queue.
  explicit PostQueue(std::function<void()> wake) : wake_(std::move(wake)) {}
  PostQueue(const PostQueue&) = delete;
  PostQueue& operator=(const PostQueue&) = delete;

  // Any thread.
  void Push(Closure fn);
  // The sequence number the next push will get.
  Sequence Mark() const;
  // Takes the oldest closure pushed before mark; false when there is none.
  bool PopBefore(Sequence mark, Closure& out);
  bool Empty() const;
  // Drops everything queued and refuses later pushes.
  void Close();

 private:
  mutable std::mutex mutex_;
  std::deque<std::pair<Sequence, Closure>> items_;
  Sequence next_ = 0;
  bool closed_ = false;
  std::function<void()> wake_;
};

}  // namespace kaminex
