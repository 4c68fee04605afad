#pragma once

#include "engine/TFtpClient.h"

namespace kaminex {

// The engine as a session drives it. An abort must let a multi-step request end with the
// step it is in, which needs the step continuation the engine keeps to itself.
class TSessionFtpClient : public TFtpClient {
 public:
  using TFtpClient::TFtpClient;
  void ClearStepContinuation() { stepContinuation_ = nullptr; }
};

}  // namespace kaminex
