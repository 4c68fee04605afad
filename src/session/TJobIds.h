#pragma once

#include <cstdint>

namespace kaminex {

// The job numbers of action records. A failed action drops the records right behind it that
// carry its job number, so every record that can meet in one queue must take its number from
// one source: the owner shares one TJobIds between its planners and its sessions.
class TJobIds {
 public:
  // Starts a new job; records made from now on belong to it.
  std::int32_t Begin() { return ++current_; }
  std::int32_t Current() const { return current_; }

 private:
  std::int32_t current_ = 0;
};

}  // namespace kaminex
