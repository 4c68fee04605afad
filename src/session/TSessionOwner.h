#pragma once

#include <string>

namespace kaminex {

class TActFTP;

// Number of the notice a session posts to its owner when its control connection was lost.
inline constexpr int kMsgSessionLost = 0x8001;

// What a session needs from the window that owns it: the posted notices and the two login
// prompts. Everything else reaches the owner through the session's events.
class TSessionOwner {
 public:
  virtual ~TSessionOwner() = default;
  // Delivered from the event loop, never inside the session's own call chain.
  virtual void SessionMessage(TActFTP* session, int message) = 0;
  // Modal prompts; "" when the user typed nothing or cancelled.
  virtual std::string InputBox(const std::string& caption, const std::string& prompt) = 0;
  virtual std::string PasswordBox(const std::string& caption, const std::string& prompt) = 0;
};

// The overwrite confirmation dialog as the session sees it: while it is visible the session
// counts as busy.
class TConfirmForm {
 public:
  virtual ~TConfirmForm() = default;
  virtual bool Visible() const = 0;
};

}  // namespace kaminex
