#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/EventLoop.h"
#include "session/TActFTP.h"
#include "textconv/TCodeConv.h"
#include "transfer/TSessionEvent.h"

namespace kaminex {

struct ThostData;
struct TAppOptionsRec;

// What the main window owns, without the window: the three sessions, the shared kanji
// converter and (as they come) the queue and the remote tree. Every session event becomes a
// TSessionEvent delivered through the event loop, never inside the session's own call; the Qt
// window only shows this object and forwards commands, and kaminex-cli and the tests drive
// the very same object on the poll loop.
class TMainController : public TSessionOwner {
 public:
  using TEventListener = std::function<void(const TSessionEvent& event)>;
  // A login prompt for the window to show (modeless of the loop: it returns at once and
  // answers later through answer).
  using TPromptHandler =
      std::function<void(TSessionRole role, const std::string& caption, const std::string& prompt,
                         bool secret, TTextAnswer answer)>;

  explicit TMainController(EventLoop& loop, int retrySeconds = 10);
  ~TMainController() override;
  TMainController(const TMainController&) = delete;
  TMainController& operator=(const TMainController&) = delete;

  TActFTP& Session(TSessionRole role);
  TCodeConv& Converter() { return *converter_; }
  EventLoop& Loop() { return loop_; }

  void SetListener(TEventListener listener) { listener_ = std::move(listener); }
  void SetPromptHandler(TPromptHandler handler) { prompt_ = std::move(handler); }

  // A new main session for the host, with every host setting and option; the old one is
  // disconnected and retired through the loop (an event of it may be on the stack).
  void ReconnectMain(const ThostData& host, const TAppOptionsRec& options);
  void DisconnectMain();
  // Queues a listing of dir on the main session (the remote pane's open).
  void ListMain(const std::string& dir);
  // A fresh converter, forgetting the answers for all following files (after each login).
  void RenewConverter();

  // TSessionOwner
  void SessionMessage(TActFTP* session, int message) override;
  void AskText(TActFTP* session, const std::string& caption, const std::string& prompt, bool secret,
               TTextAnswer answer) override;

 private:
  std::unique_ptr<TActFTP> MakeSession(TSessionRole role);
  void BindEvents(TActFTP& session, TSessionRole role);
  void Deliver(TSessionEvent event);
  TSessionRole RoleOf(const TActFTP* session) const;
  void RetireSession(std::unique_ptr<TActFTP> session);

  EventLoop& loop_;
  int retrySeconds_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::array<std::unique_ptr<TActFTP>, 3> sessions_;
  std::vector<std::unique_ptr<TActFTP>> retired_;
  std::unique_ptr<TCodeConv> converter_;
  TEventListener listener_;
  TPromptHandler prompt_;
  std::string tempDir_;
};

}  // namespace kaminex
