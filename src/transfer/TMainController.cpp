#include "transfer/TMainController.h"

namespace kaminex {

TMainController::TMainController(EventLoop& loop, int retrySeconds)
    : Sessions(loop, App.Options, retrySeconds),
      RemotePane(TRemotePaneContext{App.Params, App.Options, App.Flags, App.Layout, App.Logs,
                                    App.StatusBar, DirHistory, Sessions}),
      LocalPane(loop),
      loop_(loop),
      converter_(std::make_unique<TCodeConv>()) {
  sessionEvents_ = Sessions.Subscribe([this](const TSessionEvent& e) { Handle(e); });
}

TMainController::~TMainController() {
  alive_.reset();
}

void TMainController::RenewConverter() {
  converter_ = std::make_unique<TCodeConv>();
}

void TMainController::Notify(TMainNoticeKind kind, std::string folder) {
  notices_.Publish(TMainNotice{kind, std::move(folder)});
}

}  // namespace kaminex
