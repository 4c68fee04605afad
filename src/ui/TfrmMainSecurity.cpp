// The main window's part in TLS: the certificate questions of the sessions, the trusted
// certificates, and the status bar's panel of the connection's protection.

#include <QStatusBar>

#include "transfer/ConnectionSecurity.h"
#include "ui/TTlsIndicator.h"
#include "ui/TfrmCert.h"
#include "ui/TfrmMain.h"
#include "ui/TfrmTrustedCerts.h"

namespace kaminex::ui {

void TfrmMain::InstallCertificateHandlers() {
  sbTls_ = new TTlsIndicator(this);
  statusBar()->addPermanentWidget(sbTls_);
  certQuestions_.OnShow = [this](const TCertificateQuestions::TQuestion& q) {
    ShowCertificateQuestion(q);
  };
  c_.Sessions.SetCertificateHandler([this](TSessionRole role, const std::string& hostPort,
                                           const TTlsPeerInfo& peer,
                                           TSessionOwner::TCertificateAnswerFn answer) {
    certQuestions_.Ask({role, hostPort, peer, false, {}}, std::move(answer));
  });
  c_.Sessions.SetCertificateChangedHandler([this](TSessionRole role, const std::string& hostPort,
                                                  const std::string& trusted,
                                                  const TTlsPeerInfo& peer) {
    certQuestions_.Tell({role, hostPort, peer, true, trusted});
  });
  securityEvents_ = c_.Sessions.Subscribe([this](const TSessionEvent& e) {
    switch (e.Kind) {
      case TSessionEventKind::LoggedIn:
      case TSessionEventKind::Disconnected:
      case TSessionEventKind::ConnectionLost:
        return ShowSecurity();
      default:
        return;
    }
  });
}

// The dialog answers the question it shows; the next one opens once it is answered.
void TfrmMain::ShowCertificateQuestion(const TCertificateQuestions::TQuestion& q) {
  auto* dialog = new TfrmCert(q, this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  certDialog_ = dialog;
  dialog->OnAnswer = [this](TfrmCert::TAnswer answer) { certQuestions_.Answer(answer); };
  dialog->open();
}

TfrmCert* TfrmMain::CertificateDialog() const {
  return certDialog_;
}

void TfrmMain::CloseCertificateQuestions() {
  c_.Sessions.SetCertificateHandler(nullptr);
  c_.Sessions.SetCertificateChangedHandler(nullptr);
  securityEvents_.Reset();
  if (certDialog_) {
    // The queue answers the shown question below, with the waiting ones.
    certDialog_->OnAnswer = nullptr;
    delete certDialog_;
  }
  certQuestions_.CancelAll();
}

void TfrmMain::ShowSecurity() {
  if (!sbTls_) return;
  sbTls_->Show(SecurityOf(c_.Sessions, TSessionRole::Main),
               SecurityOf(c_.Sessions, TSessionRole::Sub));
}

void TfrmMain::OpenTrustedCerts() {
  TCertTrustStore* store = c_.TrustStore();
  if (!store) return;
  auto* dialog = new TfrmTrustedCerts(*store, this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->open();
}

}  // namespace kaminex::ui
