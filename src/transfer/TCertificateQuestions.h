#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <string>

#include "engine/TTlsStream.h"
#include "session/TSessionOwner.h"
#include "transfer/TSessionEvent.h"

namespace kaminex {

// The certificate questions of the sessions, shown one at a time: a session that asks while
// another question is open waits its turn, and one that asks about the same certificate of the
// same server gets the answer given to the first. Every question is answered exactly once,
// by the user or by CancelAll.
class TCertificateQuestions {
 public:
  using TAnswer = TSessionOwner::TCertificateAnswer;
  using TAnswerFn = TSessionOwner::TCertificateAnswerFn;

  struct TQuestion {
    TSessionRole Role = TSessionRole::Main;
    std::string HostPort;
    TTlsPeerInfo Peer;
    // A certificate other than the one trusted always: the log-in was refused already and the
    // user is only told (Trusted is the stored fingerprint).
    bool Changed = false;
    std::string Trusted;
  };

  // Shows q; called at once for the first question and after each answer for the next.
  std::function<void(const TQuestion& q)> OnShow;

  void Ask(TQuestion q, TAnswerFn answer);
  // A warning in the same turn as the questions; its answer goes nowhere.
  void Tell(TQuestion q);
  // The shown question's answer; the next one shows.
  void Answer(TAnswer answer);
  // Every question, the shown one too, answered Cancel; nothing is shown any more.
  void CancelAll();

  bool Showing() const { return showing_; }
  const TQuestion* Current() const { return showing_ ? &items_.front().Question : nullptr; }
  std::size_t Waiting() const { return items_.size() - (showing_ ? 1 : 0); }

 private:
  struct TItem {
    TQuestion Question;
    TAnswerFn Reply;  // none for a warning
  };
  void ShowNext();

  std::deque<TItem> items_;
  bool showing_ = false;
  bool closed_ = false;
};

}  // namespace kaminex
