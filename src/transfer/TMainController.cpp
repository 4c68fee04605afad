/*
 * Builds the program's parts and wires them together. Members are initialized in declaration
 * order, so Sessions exists before the panes, queue, planner, overwrite check and mirror that each
 * get a context referring to it. The constructor subscribes to the hub's events and registers the
 * overwrite check as its transfer check. Callbacks posted to the loop carry a weak copy of alive_,
 * and the destructor resets alive_ before it detaches the transfer check and certificate trust
 * from the hub.
 */
#include "transfer/TMainController.h"

#include "listing/ListingCache.h"
#include "platform/DialUp.h"

namespace kaminex {

// The planner reaches the converter through a lambda, not a stored reference, so it always gets
// the converter in place after RenewConverter has replaced it.
TMainController::TMainController(EventLoop& loop, int retrySeconds)
    : Sessions(loop, App.Options, retrySeconds),
      RemotePane(TRemotePaneContext{App.Params, App.Options, App.Flags, App.Layout, App.Logs,
                                    App.StatusBar, DirHistory, Sessions}),
      LocalPane(loop),
      Queue(
          TBookQueueContext{App.Options, App.Flags, App.Layout, App.Logs, App.StatusBar, Sessions},
          QueueServices()),
      Planner(TTransferPlannerContext{App.Options, App.Flags, App.Layout, App.Logs, Sessions, Queue,
                                      [this]() -> TCodeConv& { return Converter(); }}),
      Overwrite(OverwriteContext()),
      Mirror(TMirrorContext{App.Options, App.Logs, Sessions, Queue, Planner}),
      loop_(loop),
      converter_(std::make_unique<TCodeConv>()) {
  // The subscription lives in sessionEvents_; the controller hears session events only as long as
  // that member is kept.
  sessionEvents_ = Sessions.Subscribe([this](const TSessionEvent& e) { Handle(e); });
  Sessions.SetTransferCheck(&Overwrite);
  Mirror.ShowQueue = [this] { Notify(TMainNoticeKind::ShowQueue); };
}

TOverwriteContext TMainController::OverwriteContext() {
  TOverwriteContext context{Queue, App.Flags, App.Options, {}, {}};
  // The code-page settings are copied into the converter on each call, so a converter renewed
  // since the last transfer still uses the current parameters and options.
  context.Convert = [this](const std::string& path, std::uint8_t code) {
    // The converter is renewed at every login: the one of this moment.
    TCodeConv& conv = Converter();
    conv.TmpCoded = App.Params.TmpCoded;
    conv.OptionHanToZen = App.Options.HanToZen;
    // Lines end in LF like every local text file; the text-mode transfer sends them as CR LF.
    const std::string copy = conv.ConvFileToTemp(path, kcAuto, code, kcLF);
    // Logs the conversion only when a copy was made and the converter has no log handler of its
    // own.
    if (!copy.empty() && !conv.OnLog) App.Logs.MainMessage(conv.ConvertedLogLine(path));
    return copy;
  };
  context.LogError = [this](const std::string& line) { App.Logs.MainMessage(line, clLogRed); };
  return context;
}

TBookQueueServices TMainController::QueueServices() {
  TBookQueueServices services;
  services.SwitchMainHost = [this](TConnectionId row) { SwitchMain(row); };
  services.HangUp = [] { HangUpDialUp(); };
  // The close notice is posted, so the window hears it from the loop and not inside the queue's
  // own call; the weak alive guard drops it if the controller is gone by then.
  services.CloseProgram = [this] {
    const std::weak_ptr<bool> alive = alive_;
    loop_.Post([this, alive] {
      if (!alive.expired()) Notify(TMainNoticeKind::Close);
    });
  };
  services.MarkCacheStale = [this](const ThostData& host, const std::string& dir) {
    const TCacheResult marked =
        MarkCacheStale(CacheFileName(App.Params.CacheDir, host.User, host.Host), dir);
    // A failure is logged in red only when it carries a message.
    if (!marked.Ok && !marked.Message.empty()) App.Logs.MainMessage(marked.Message, clLogRed);
  };
  return services;
}

TMainController::~TMainController() {
  // Reset first, so that tasks already posted find alive expired and do nothing.
  alive_.reset();
  Sessions.SetTransferCheck(nullptr);
  Sessions.SetCertificateTrust(nullptr);
}

void TMainController::RenewConverter() {
  // The old converter is dropped, and with it every answer it had kept.
  converter_ = std::make_unique<TCodeConv>();
}

void TMainController::Notify(TMainNoticeKind kind, std::string folder) {
  notices_.Publish(TMainNotice{kind, std::move(folder)});
}

}  // namespace kaminex
