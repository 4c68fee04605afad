#pragma once

#include <QMainWindow>
#include <QPointer>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "config/THost.h"
#include "config/TWindowArrangement.h"
#include "localfs/TLocalHistoryNavigator.h"
#include "transfer/TCertificateQuestions.h"
#include "transfer/TMainController.h"
#include "ui/TPaneFonts.h"

class QAction;
class QSplitter;
class QTextEdit;
class QToolBar;
class QFrame;

namespace kaminex::ui {

class TfrmConnect;
class TfrmQConnect;
class TStatusPanels;
class TRemotePaneView;
class TLocalPane;
class TSplash;
class TfrmGoto;
class TfrmSub;
class TTransferCommands;
class TTlsIndicator;
class TfrmCert;

// The main window: remote and local panes over the two logs, the menus and tool bar, the
// status bar. Everything it shows comes from the controller, which owns the sessions and the
// program's state; the window forwards commands and keeps the layout of its widgets.
class TfrmMain : public QMainWindow, public TOverwriteQuestion {
  Q_OBJECT

 public:
  explicit TfrmMain(TMainController& controller, QWidget* parent = nullptr);
  ~TfrmMain() override;

  // Start-up after construction: command line (arguments after the program name), INI file,
  // options, layout. The splash, when given, closes at the first activation.
  void Start(const std::vector<std::string>& args, const std::string& programDir,
             TSplash* splash = nullptr);

  TMainController& Controller() { return c_; }
  TLogs& Logs() { return c_.App.Logs; }
  QTextEdit* ProtocolLog() const { return reStatus_; }
  QTextEdit* MessageLog() const { return reLog_; }
  QSplitter* PaneSplitter() const { return spPanes_; }
  TStatusPanels* StatusPanels() const { return sbMain_; }
  TRemotePaneView* RemoteView() const { return remoteView_; }
  TLocalPane* LocalPane() const { return plLocal_; }
  // The reservation window, made with the main window and kept to its end.
  TfrmSub* Sub() const { return sub_.get(); }
  TTransferCommands* Transfers() const { return transfers_; }
  TTlsIndicator* TlsIndicator() const { return sbTls_; }
  // The certificate dialog shown now, or nullptr.
  TfrmCert* CertificateDialog() const;

  // ---- commands ----
  TfrmConnect& HostManager();  // created on first use, kept to the end
  void OpenHostManager();
  // With an address of the command line (without "ftp://"), its boxes filled.
  void OpenQuickConnect(const std::string& url = "");
  void ConnectHost(const THost& host);
  void ConnectQuick(const ThostData& host, const std::string& selectFile);
  void Disconnect();
  void ChooseArrangement(TArrangement arrangement);
  void TogglePane(TPaneSwitch which);
  void ShowAbout();
  void OpenGoto();
  void AddHistoryMenus();
  void OpenManual();
  // "予約ウィンドウ(&S)": the reservation window shown and raised.
  void ShowSubWindow();
  // "設定(&O)...": the options dialog, window-modal; its OK writes and applies the options.
  void OpenOptions();
  // "信頼した証明書(&T)...".
  void OpenTrustedCerts();

  // TOverwriteQuestion: the overwrite question as the dialog 確認.
  void Ask(const TOverwriteQuestionData& question, TOverwriteReply reply) override;
  void ShowQueue() override { ShowSubWindow(); }

 protected:
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void Notice(const TMainNotice& notice);
  void TitlesChanged();
  void OnlineChanged();

  void BuildPanes();
  void BuildMenus();
  void BuildQueueMenu(QMenu* server);
  void QueueNotice(const TBookNotice& notice);
  void ShowAfterQueue();
  QAction* AddAction(QMenu* menu, const char* name, const char* caption, bool checkable = false);
  void ApplyLayout();
  // The remote list's column widths of the current arrangement, kept and shown.
  void StoreColumnWidths();
  void ApplyColumnWidths();
  void ConnectLocalPane();
  void LocalHistoryStep(bool forward);
  void ShowLocalHistoryButtons();
  void SyncWindowMenu();
  void StoreSplitters(QSplitter* moved);
  void RestoreGeometry();
  void FitToScreen(const QRect& area);
  void FitColumns();
  void PlaceSubBesideMain();
  void StoreGeometry();
  void ApplyFonts();
  std::array<QWidget*, TPaneFonts::kPaneCount> FontPanes() const;
  void Activated();
  TTransferPlannerServices TransferServices();
  void AskText(const std::string& caption, const std::string& prompt, bool secret,
               TSessionOwner::TTextAnswer answer);
  // The sessions' certificate questions and warnings, one dialog at a time (TfrmMainSecurity).
  void InstallCertificateHandlers();
  void ShowCertificateQuestion(const TCertificateQuestions::TQuestion& question);
  // The window goes: every open or waiting question is answered Cancel, once.
  void CloseCertificateQuestions();
  void ShowSecurity();

  TMainController& c_;
  TWindowArrangement arrangement_{c_.App.Layout, c_.App.Options};
  std::unique_ptr<TfrmConnect> hostManager_;
  QPointer<TfrmQConnect> quickConnect_;
  QPointer<TSplash> splash_;
  bool closeAccepted_ = false;
  TLocalHistoryNavigator localHistory_;
  bool shutDown_ = false;
  bool sizeStored_ = false;  // the INI file held the window's size at start-up
  bool fitColumns_ = false;
  TfrmGoto* goto_ = nullptr;  // made at its first use, a child of the window  // first start:
                              // FitColumns sizes the lists once
  TSubscription mainNotices_;
  TSubscription queueNotices_;
  std::unique_ptr<TfrmSub> sub_;
  TTransferCommands* transfers_ = nullptr;
  bool subShown_ = false;
  TCertificateQuestions certQuestions_;
  QPointer<TfrmCert> certDialog_;
  TSubscription securityEvents_;

  QSplitter* spFileMisc_ = nullptr;  // file area above the log area
  QSplitter* spPanes_ = nullptr;     // remote and local pane
  QSplitter* plHost_ = nullptr;      // remote tree | remote list
  TLocalPane* plLocal_ = nullptr;    // local tree | local list
  QSplitter* localSplit_ = nullptr;
  QWidget* plHostTree_ = nullptr;
  QWidget* plHostList_ = nullptr;
  TRemotePaneView* remoteView_ = nullptr;
  QWidget* plLocalTree_ = nullptr;
  QSplitter* spLog_ = nullptr;
  QTextEdit* reStatus_ = nullptr;
  QTextEdit* reLog_ = nullptr;
  TStatusPanels* sbMain_ = nullptr;
  TTlsIndicator* sbTls_ = nullptr;
  QToolBar* tbarServer_ = nullptr;
  QAction* atOnline_ = nullptr;
  QAction* atDisconnect_ = nullptr;
  QAction* atWindowRemote_ = nullptr;
  QAction* atWindowLocal_ = nullptr;
  QAction* atWindowRemoteTree_ = nullptr;
  QAction* atWindowLocalTree_ = nullptr;
  QAction* atWindowUD_ = nullptr;
  QAction* atWindowLR_ = nullptr;
  QAction* atWindowRL_ = nullptr;
  QAction* miWindowLogDisp_ = nullptr;
  QAction* miWindowLogLR_ = nullptr;
  QAction* miWindowToolServer_ = nullptr;
  QAction* miTrace_ = nullptr;
  QAction* miServerUsethread_ = nullptr;
  QAction* miOpAlsoUseMain_ = nullptr;
  std::array<QAction*, 5> miAfterQueue_{};
};

// The one-line banner written to the protocol log at start-up.
std::string VersionBanner();

}  // namespace kaminex::ui
