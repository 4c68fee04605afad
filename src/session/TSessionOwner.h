#pragma once

#include <functional>
#include <string>

#include "engine/TTlsStream.h"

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
  // A login prompt (a password prompt when secret is set): the owner opens it and returns at
  // once; answer receives the text later ("" when the user typed nothing or cancelled). The
  // session takes the answer through the event loop, so the owner may call it from anywhere,
  // even before AskText returns, and need not care whether the session still exists.
  using TTextAnswer = std::function<void(const std::string& text)>;
  virtual void AskText(TActFTP* session, const std::string& caption, const std::string& prompt,
                       bool secret, TTextAnswer answer) = 0;
  // A server certificate that neither the system nor the trust file vouches for: the owner
  // shows it (subject, issuer, validity, SHA-256 fingerprint) and answers later, as AskText.
  // An owner that cannot ask refuses.
  enum class TCertificateAnswer { Cancel, Once, Always };
  using TCertificateAnswerFn = std::function<void(TCertificateAnswer answer)>;
  virtual void AskCertificate(TActFTP* session, const std::string& hostPort,
                              const TTlsPeerInfo& peer, TCertificateAnswerFn answer) {
    (void)session;
    (void)hostPort;
    (void)peer;
    answer(TCertificateAnswer::Cancel);
  }
  // The log-in was refused because hostPort presented another certificate than the one trusted
  // always (trusted: the stored fingerprint). Only told, nothing to answer.
  virtual void CertificateChanged(TActFTP* session, const std::string& hostPort,
                                  const std::string& trusted, const TTlsPeerInfo& peer) {
    (void)session;
    (void)hostPort;
    (void)trusted;
    (void)peer;
  }
};

// The overwrite confirmation dialog as the session sees it: while it is visible the session
// counts as busy.
class TConfirmForm {
 public:
  virtual ~TConfirmForm() = default;
  virtual bool Visible() const = 0;
};

}  // namespace kaminex
