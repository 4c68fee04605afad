#include "engine/TFtpClient.h"

#include <algorithm>

#include "platform/SteadyClock.h"

namespace kaminex {

TFtpClient::TFtpClient(EventLoop& loop) : TCustomFtpCli(loop) {}

bool TFtpClient::ReportProgress() {
  // A transfer that keeps moving never times out.
  if (Timeout > 0) waitDeadline_ = NowMs() + static_cast<std::int64_t>(Timeout) * 1000;
  return TCustomFtpCli::ReportProgress();
}

bool TFtpClient::RunAndWait(StartOperation start) {
  refusedDuringStart_ = false;
  try {
    (this->*start)();
  } catch (...) {
    return false;
  }
  // A refused request never ends, so there is nothing to wait for.
  if (refusedDuringStart_) return false;
  const std::weak_ptr<bool> alive = alive_;
  bool ok = WaitIdle();
  if (alive.expired()) return false;  // freed by an event handled inside the wait
  return ok && !refusedDuringStart_;  // a step refused on the way ends nothing either
}

// The events handled inside the wait may free this engine (its owner retired or destroyed):
// after each round only locals are touched until the liveness token says the engine is still
// there.
bool TFtpClient::WaitIdle() {
  const std::weak_ptr<bool> alive = alive_;
  EventLoop& loop = loop_;
  waitDeadline_ = NowMs() + static_cast<std::int64_t>(Timeout) * 1000;
  for (;;) {
    if (state_ == fsReady) return requestResult_ == 0;
    if (Terminating) break;
    std::int64_t left = waitDeadline_ - NowMs();
    if (Timeout > 0 && left <= 0) break;
    int waitMs = Timeout > 0 ? static_cast<int>(std::clamp<std::int64_t>(left, 1, 100)) : 100;
    loop.ProcessPending(waitMs);
    if (alive.expired()) return false;
  }
  AbortRequest();
  errorMessage_ = "426 Timeout";
  replyCode_ = 426;
  return false;
}

}  // namespace kaminex
