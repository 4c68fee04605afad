#pragma once

#include <functional>

namespace kaminex {

// A subscription to an event hub: while the token lives its handler is called; destroying or
// resetting the token ends it. The token may outlive the hub.
class TSubscription {
 public:
  TSubscription() = default;
  explicit TSubscription(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
  TSubscription(TSubscription&& other) noexcept : cancel_(std::move(other.cancel_)) {
    other.cancel_ = nullptr;
  }
  TSubscription& operator=(TSubscription&& other) noexcept {
    if (this != &other) {
      Reset();
      cancel_ = std::move(other.cancel_);
      other.cancel_ = nullptr;
    }
    return *this;
  }
  TSubscription(const TSubscription&) = delete;
  TSubscription& operator=(const TSubscription&) = delete;
  ~TSubscription() { Reset(); }

  void Reset() {
    if (cancel_) std::exchange(cancel_, nullptr)();
  }
  explicit operator bool() const { return static_cast<bool>(cancel_); }

 private:
  std::function<void()> cancel_;
};

}  // namespace kaminex
