#pragma once

#include <utility>

namespace kaminex {

// Runs f when the scope ends, also when it ends by an exception: the event loops use it to
// undo their running marks and depth counts around callbacks.
template <typename F>
class ScopeExit {
 public:
  explicit ScopeExit(F f) : f_(std::move(f)) {}
  ~ScopeExit() { f_(); }
  ScopeExit(const ScopeExit&) = delete;
  ScopeExit& operator=(const ScopeExit&) = delete;

 private:
  F f_;
};

}  // namespace kaminex
