#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "engine/TTlsStream.h"

namespace kaminex {

class TActFTP;

// The answer to a text prompt: the typed text, or Cancel(). It wraps either a handler of the
// text alone, which sees a cancel as "", or one that takes std::nullopt for a cancel.
class TPromptAnswer {
 public:
  using TFn = std::function<void(std::optional<std::string> text)>;
  TPromptAnswer() = default;
  TPromptAnswer(std::nullptr_t) {}
  template <typename F,
            typename = std::enable_if_t<!std::is_same_v<std::decay_t<F>, TPromptAnswer> &&
                                        !std::is_same_v<std::decay_t<F>, std::nullptr_t>>>
  TPromptAnswer(F f) {
    if constexpr (std::is_invocable_v<F&, std::optional<std::string>>) {
      fn_ = std::move(f);
    } else {
      fn_ = [f = std::move(f)](std::optional<std::string> text) mutable {
        f(text ? *text : std::string());
      };
    }
  }
  void operator()(const std::string& text) const { fn_(text); }
  void Cancel() const { fn_(std::nullopt); }
  explicit operator bool() const { return static_cast<bool>(fn_); }

 private:
  TFn fn_;
};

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
  // once; answer receives the text later, or Cancel() when the user cancelled. The session
  // takes the answer through the event loop, so the owner may call it from anywhere, even
  // before AskText returns, and need not care whether the session still exists.
  using TTextAnswer = TPromptAnswer;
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
