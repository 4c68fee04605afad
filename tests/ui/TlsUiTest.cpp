// TLS in the window, against vsftpd's TLS servers with their self-signed certificate: the host
// page's TLS choice, quick connect with "ftps://", the certificate dialog's answers, a changed
// certificate, the status bar and title, and the trusted certificates dialog.
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTextEdit>
#include <QTreeWidget>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "UiTestUtil.h"
#include "config/HostConnect.h"
#include "config/HostStorage.h"
#include "config/THostTree.h"
#include "support/HarnessHosts.h"
#include "support/ServerHarness.h"
#include "transfer/ConnectionSecurity.h"
#include "transfer/TMainController.h"
#include "ui/QtEventLoop.h"
#include "ui/THostTreeModel.h"
#include "ui/THostTreeView.h"
#include "ui/TTlsIndicator.h"
#include "ui/TfrmCert.h"
#include "ui/TfrmConnect.h"
#include "ui/TfrmMain.h"
#include "ui/TfrmQConnect.h"
#include "ui/TfrmTrustedCerts.h"

namespace kaminex::test {
namespace {

using TAnswer = TSessionOwner::TCertificateAnswer;
using ui::FromQString;
using ui::TfrmMain;
using ui::ToQString;
using uitest::Find;
using uitest::Settle;
using uitest::WaitFor;

// Text turns a null pointer from Find into the literal "(no label)", so a check on a label that
// was not found fails with a readable value instead of dereferencing null.
std::string Text(const QLabel* label) {
  return label ? FromQString(label->text()) : std::string("(no label)");
}

// The dialog shows a fingerprint in two rows.
std::string OneLine(std::string text) {
  // Erasing every newline joins the two rows with nothing between them, e.g. "AA:BB\nCC:DD"
  // becomes "AA:BBCC:DD", which is then compared with the harness fingerprint.
  std::erase(text, '\n');
  return text;
}

// Changes only the first character: 'A' becomes 'B' and anything else becomes 'A'. So "A1:.."
// gives "B1:.." and "3F:.." gives "AF:..", and the result always differs from its input. It
// expects a non-empty fingerprint.
std::string Other(const std::string& fingerprint) {
  std::string other = fingerprint;
  other[0] = other[0] == 'A' ? 'B' : 'A';
  return other;
}

// Each test gets its own temporary directory for the ini file and the trust file. The directory is
// named from the process id and a counter, so tests in one process never share the directory.
class TlsWindow : public ::testing::Test {
 protected:
  TlsWindow()
      : dir_(std::filesystem::temp_directory_path() /
             ("kx-tlsui-" + std::to_string(::getpid()) + "-" + std::to_string(++counter_))) {
    std::filesystem::create_directories(dir_);
  }
  // Removes the whole directory, including whatever the window wrote there during the test.
  ~TlsWindow() override { std::filesystem::remove_all(dir_); }

  void SetUp() override {
    // The macro is given the TLS keys the fixture reads. fingerprint is then the value that
    // dialogs, logs and the trust file are compared against.
    KX_SKIP_WITHOUT_SERVERS(servers, "vsftpd_tls_port", "vsftpd_implicit_port",
                            "vsftpd_tls_fingerprint");
    fingerprint = servers.Get("vsftpd_tls_fingerprint");
  }

  std::string Dir() const { return dir_.string(); }
  // The trust file sits in the same directory that Open passes to Start, so what a test writes
  // here is what the window reads.
  std::string TrustFile() const { return (dir_ / "trusted-certificates.txt").string(); }
  std::string Key(const char* port = "vsftpd_tls_port") const {
    return "127.0.0.1:" + servers.Get(port);
  }
  // Reads in binary so that line endings compare exactly. If the file does not exist, nothing is
  // read and the result is an empty string.
  std::string ReadTrustFile() const {
    std::ifstream in(TrustFile(), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  unsigned TrustFileMode() const {
    // If stat fails, st stays zeroed, so a missing file reports mode 0. Masking with 0777 keeps
    // only the permission bits, e.g. 0600.
    struct stat st {};
    ::stat(TrustFile().c_str(), &st);
    return st.st_mode & 0777;
  }
  THost Host(const char* name, const char* port, int tlsMode) const {
    // Starts from the harness host and overrides only the port, the TLS mode index and SavePass.
    // port names a harness key, not a number.
    THost host = HarnessRegisteredHost(servers, "vsftpd", name);
    host.Port = servers.Get(port);
    host.TlsMode = tlsMode;
    host.SavePass = true;
    return host;
  }
  std::unique_ptr<TfrmMain> Open(TMainController& controller) {
    auto window = std::make_unique<TfrmMain>(controller);
    // The directory passed to Start is where the tests put Kaminex.ini and the trust file before
    // the window opens.
    window->Start({"-is"}, Dir());
    window->show();
    return window;
  }
  static bool Encrypted(const TfrmMain& window) {
    // The "[TLS]" mark in the title is what the tests poll to tell that a log-in finished
    // encrypted.
    return window.windowTitle().contains(QStringLiteral("[TLS]"));
  }
  static int Count(const QTextEdit* log, const std::string& text) {
    // Counts every occurrence in the log, so a test can prove that a message appeared exactly once
    // and was not repeated by a retry.
    return static_cast<int>(log->toPlainText().count(ToQString(text)));
  }
  static ui::TfrmCert* WaitForDialog(const TfrmMain& window) {
    ui::TfrmCert* dialog = nullptr;
    // Polls for up to 15 seconds. The result is null if no dialog appeared, and callers assert on
    // that and print the log.
    WaitFor([&] { return (dialog = window.CertificateDialog()) != nullptr; }, 15000);
    return dialog;
  }

  std::filesystem::path dir_;
  // Static, so the counter is shared by every fixture instance in the process.
  static inline int counter_ = 0;
  ServerHarness servers;
  std::string fingerprint;
  // The event loop handed to every TMainController built in the tests.
  ui::QtEventLoop loop;
};

// The host page's TLS choice reaches the host and the wire: explicit TLS logs in encrypted,
// and the status bar and the title say so. Implicit TLS proposes port 990 and gives 21 back.
TEST_F(TlsWindow, HostPageTlsChoiceLogsInEncrypted) {
  // Trusting the certificate under Key() in advance means the encrypted log-in needs no question;
  // the check near the end of the block confirms that.
  std::ofstream(TrustFile()) << Key() << " " << fingerprint << "\n";
  {
    // The block makes the ini and the host tree get saved and destroyed before the window starts
    // and loads them.
    TIniGT ini;
    ini.SetFileName(Dir() + "/Kaminex.ini");
    THostTree tree;
    tree.AppendHost(Host("tls-host", "vsftpd_tls_port", 0));
    SaveHostTree(ini, tree);
  }
  TMainController controller{loop};
  auto window = Open(controller);
  window->OpenHostManager();
  ui::TfrmConnect& manager = window->HostManager();
  THostNode* node = FindHostByName(manager.Tree(), "tls-host");
  ASSERT_NE(node, nullptr);
  // Selecting the node is what fills the page's TLS box and port field from that host.
  manager.View()->setCurrentIndex(manager.Model()->IndexOf(node));
  auto* tls = Find<QComboBox>(&manager, "cbTlsMode");
  auto* port = Find<QLineEdit>(&manager, "PortTxt");
  ASSERT_TRUE(tls && port);
  // Four choices. In this test indices 0, 1 and 2 give port 21 back, and only index 3 proposes
  // 990.
  ASSERT_EQ(tls->count(), 4);
  EXPECT_EQ(tls->itemText(3), QString::fromUtf8(kTlsModeCaptions[3]));
  EXPECT_EQ(tls->currentIndex(), 0);
  EXPECT_EQ(port->text(), ToQString(servers.Get("vsftpd_tls_port")));

  // A port of the user's stays; the plain default follows the choice both ways.
  tls->setCurrentIndex(3);
  // The harness port is not the plain default 21, so choosing index 3 leaves it as the user typed
  // it.
  EXPECT_EQ(port->text(), ToQString(servers.Get("vsftpd_tls_port")));
  tls->setCurrentIndex(0);
  // Trace: port 21 with index 0 becomes 990 on index 3, then becomes 21 again on index 1.
  port->setText(QStringLiteral("21"));
  tls->setCurrentIndex(3);
  EXPECT_EQ(port->text(), QStringLiteral("990"));
  tls->setCurrentIndex(1);
  EXPECT_EQ(port->text(), QStringLiteral("21"));

  // Puts the harness TLS port back, so the click connects to the test server with index 2.
  port->setText(ToQString(servers.Get("vsftpd_tls_port")));
  tls->setCurrentIndex(2);
  Find<QPushButton>(&manager, "btnConnect")->click();
  ASSERT_TRUE(WaitFor([&] { return Encrypted(*window); }, 15000))
      << window->MessageLog()->toPlainText().toStdString();
  // The choice on the page was written into the tree's host, not only used for this connect.
  EXPECT_EQ(node->Host.TlsMode, 2);
  EXPECT_EQ(window->windowTitle(), QString::fromUtf8("tls-host [TLS] - Kaminex"));
  const QString panel = window->TlsIndicator()->Text();
  EXPECT_TRUE(panel.startsWith(QStringLiteral("TLSv1."))) << panel.toStdString();
  EXPECT_TRUE(panel.contains(QString::fromUtf8("データも暗号化"))) << panel.toStdString();
  EXPECT_TRUE(window->TlsIndicator()->toolTip().contains(QString::fromUtf8("副接続: 未接続")));
  EXPECT_EQ(window->CertificateDialog(), nullptr);  // trusted in the file: nothing asked

  // In the clear the panel says so, and the title carries no mark.
  window->Disconnect();
  ASSERT_TRUE(WaitFor([&] { return !Encrypted(*window); }));
  // The plain harness port with mode 0 gives a connection in the clear.
  window->ConnectHost(Host("plain", "vsftpd_port", 0));
  ASSERT_TRUE(
      WaitFor([&] { return window->windowTitle() == QString::fromUtf8("plain - Kaminex"); }, 15000))
      << window->MessageLog()->toPlainText().toStdString();
  EXPECT_EQ(window->TlsIndicator()->Text(), QString::fromUtf8("暗号化なし"));
  window->Disconnect();
  // The result is not asserted here; the next line checks the emptied panel either way.
  WaitFor([&] { return window->TlsIndicator()->Text().isEmpty(); });
  EXPECT_TRUE(window->TlsIndicator()->Text().isEmpty());
}

// The three answers of the dialog: once connects and stores nothing, always connects and
// stores the fingerprint (in a file only the user reads), cancel ends the log-in with a line.
TEST_F(TlsWindow, CertificateDialogAnswers) {
  // One row per button: whether the log-in ends encrypted, and whether the fingerprint lands in
  // the trust file.
  const struct {
    const char* button;
    bool connects, stored;
  } cases[] = {{"btnOnce", true, false}, {"btnAlways", true, true}, {"btnCancel", false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.button);
    // Without a trust file every case starts with an unknown certificate, so the question is
    // always asked.
    std::filesystem::remove(TrustFile());
    // Retries every second: a refused certificate must not bring the question back.
    TMainController controller{loop, 1};
    auto window = Open(controller);
    window->ConnectHost(Host("tls-host", "vsftpd_tls_port", 2));
    ui::TfrmCert* dialog = WaitForDialog(*window);
    ASSERT_NE(dialog, nullptr) << window->MessageLog()->toPlainText().toStdString();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    EXPECT_EQ(OneLine(Text(Find<QLabel>(dialog, "lblFingerprint"))), fingerprint);
    EXPECT_EQ(Text(Find<QLabel>(dialog, "lblHost")), Key());
    EXPECT_NE(Text(Find<QLabel>(dialog, "lblSubject")), "(不明)");
    // The validity label must contain the " UTC まで" end time, proving the certificate's dates were
    // read.
    EXPECT_NE(Text(Find<QLabel>(dialog, "lblValidity")).find(" UTC まで"), std::string::npos);
    Find<QPushButton>(dialog, c.button)->click();
    Settle();
    EXPECT_EQ(window->CertificateDialog(), nullptr);
    if (c.connects) {
      EXPECT_TRUE(WaitFor([&] { return Encrypted(*window); }, 15000))
          << window->MessageLog()->toPlainText().toStdString();
    } else {
      const std::string refused = "証明書を信頼しないため接続を中止しました: " + Key();
      EXPECT_TRUE(WaitFor([&] { return Count(window->MessageLog(), refused) > 0; }));
      // 2.5 seconds gives the one-second retry at least two chances to ask again. The count below
      // must still be 1.
      uitest::Wait(2500);
      EXPECT_EQ(Count(window->MessageLog(), refused), 1);
      EXPECT_EQ(window->windowTitle(), QString::fromUtf8("未接続 - Kaminex"));
      EXPECT_EQ(window->CertificateDialog(), nullptr);
    }
    // A stored entry is the key, one space and the fingerprint on one line.
    const bool inFile = ReadTrustFile().find(Key() + " " + fingerprint) != std::string::npos;
    EXPECT_EQ(inFile, c.stored) << ReadTrustFile();
    if (c.stored) {
      // 0600 means only the owner may read or write the stored fingerprints.
      EXPECT_EQ(TrustFileMode(), 0600u);
    }
    // Each iteration builds its own controller and window, and they are destroyed at the end of
    // the loop body after this disconnect.
    window->Disconnect();
    Settle();
  }
}

// A trusted server presenting another certificate: refused without a question, and the
// warning shows the stored and the presented fingerprint.
TEST_F(TlsWindow, ChangedCertificateIsRefusedWithBothFingerprints) {
  // The stored fingerprint differs from the server's in its first character, so the presented
  // certificate cannot match.
  const std::string stored = Other(fingerprint);
  std::ofstream(TrustFile()) << Key("vsftpd_implicit_port") << " " << stored << "\n";
  TMainController controller{loop, 1};
  auto window = Open(controller);
  // Mode 3 on the implicit port, the same key that the file line above was written for.
  window->ConnectHost(Host("tls-host", "vsftpd_implicit_port", 3));
  ui::TfrmCert* dialog = WaitForDialog(*window);
  ASSERT_NE(dialog, nullptr) << window->MessageLog()->toPlainText().toStdString();
  EXPECT_EQ(dialog->windowTitle(), QString::fromUtf8("サーバー証明書の警告"));
  EXPECT_EQ(OneLine(Text(Find<QLabel>(dialog, "lblTrusted"))), stored);
  EXPECT_EQ(OneLine(Text(Find<QLabel>(dialog, "lblFingerprint"))), fingerprint);
  // The warning dialog offers neither once nor always, only closing.
  EXPECT_EQ(dialog->findChild<QPushButton*>("btnOnce"), nullptr);
  EXPECT_EQ(dialog->findChild<QPushButton*>("btnAlways"), nullptr);
  // While the warning is shown the title reports no connection, so no log-in went ahead.
  EXPECT_EQ(window->windowTitle(), QString::fromUtf8("未接続 - Kaminex"));
  EXPECT_TRUE(window->MessageLog()->toPlainText().contains(QString::fromUtf8("警告: ")));
  Find<QPushButton>(dialog, "btnClose")->click();
  Settle();
  EXPECT_EQ(window->CertificateDialog(), nullptr);
  // No retry meets it again (the controller retries every second).
  uitest::Wait(2500);
  EXPECT_EQ(window->CertificateDialog(), nullptr);
  EXPECT_EQ(Count(window->MessageLog(), "警告: "), 1);
  EXPECT_FALSE(Encrypted(*window));
  // Refusing leaves the stored line unchanged; it is neither removed nor replaced by the presented
  // fingerprint.
  EXPECT_NE(ReadTrustFile().find(stored), std::string::npos);  // the trusted one stays
}

// "ftps://" in quick connect: implicit TLS on its port, the TLS box following the address.
TEST_F(TlsWindow, QuickConnectTakesFtpsAddresses) {
  TMainController controller{loop};
  auto window = Open(controller);
  window->OpenQuickConnect();
  auto* quick = window->findChild<ui::TfrmQConnect*>();
  ASSERT_NE(quick, nullptr);
  auto* address = Find<QComboBox>(quick, "cbAddress");
  auto* tls = Find<QComboBox>(quick, "cbTlsMode");
  auto* port = Find<QLineEdit>(quick, "PortTxt");
  ASSERT_TRUE(address && tls && port);
  EXPECT_EQ(port->text(), QStringLiteral("21"));
  // Typing the address alone moves the TLS box and the port: ftps gives index 3 and 990, and ftp
  // gives index 0 and 21.
  address->setEditText(QStringLiteral("ftps://example.jp/"));
  EXPECT_EQ(tls->currentIndex(), 3);
  EXPECT_EQ(port->text(), QStringLiteral("990"));
  address->setEditText(QStringLiteral("ftp://example.jp/"));
  EXPECT_EQ(tls->currentIndex(), 0);
  EXPECT_EQ(port->text(), QStringLiteral("21"));

  // No trust file exists in this test, so connecting here must raise the question.
  address->setEditText(ToQString("ftps://" + Key("vsftpd_implicit_port") + "/"));
  Find<QLineEdit>(quick, "UserTxt")->setText(ToQString(servers.Get("vsftpd_user")));
  Find<QLineEdit>(quick, "PassTxt")->setText(ToQString(servers.Get("vsftpd_password")));
  Find<QPushButton>(quick, "btnConnect")->click();
  ui::TfrmCert* dialog = WaitForDialog(*window);
  ASSERT_NE(dialog, nullptr) << window->MessageLog()->toPlainText().toStdString();
  EXPECT_EQ(Text(Find<QLabel>(dialog, "lblHost")), Key("vsftpd_implicit_port"));
  Find<QPushButton>(dialog, "btnOnce")->click();
  ASSERT_TRUE(WaitFor([&] { return Encrypted(*window); }, 15000))
      << window->MessageLog()->toPlainText().toStdString();
  EXPECT_EQ(controller.MainHost().TlsMode, 3);
  EXPECT_TRUE(window->TlsIndicator()->Text().contains(QString::fromUtf8("データも暗号化")));
  window->Disconnect();
}

// Main and sub connection to the same server ask at once: one dialog decides for both.
TEST_F(TlsWindow, TwoSessionsAskingAtOnceGetOneDialog) {
  TMainController controller{loop};
  auto window = Open(controller);
  ThostData host = HarnessHost(servers, "vsftpd", "tls-host");
  host.Port = servers.Port("vsftpd_tls_port");
  host.TlsMode = 2;
  // The sub session connects first; the main one follows through the window, and both meet the
  // same certificate.
  controller.Sessions.Connect(TSessionRole::Sub, host);
  window->ConnectHost(Host("tls-host", "vsftpd_tls_port", 2));
  ui::TfrmCert* dialog = WaitForDialog(*window);
  ASSERT_NE(dialog, nullptr);
  // Waits so that both sessions have reached the question before the dialogs are counted.
  uitest::Wait(1000);  // both have asked by now
  EXPECT_EQ(window->findChildren<ui::TfrmCert*>().size(), 1);
  Find<QPushButton>(dialog, "btnOnce")->click();
  ASSERT_TRUE(WaitFor(
      [&] {
        return SecurityOf(controller.Sessions, TSessionRole::Main).DataProtected &&
               SecurityOf(controller.Sessions, TSessionRole::Sub).DataProtected;
      },
      15000))
      << window->MessageLog()->toPlainText().toStdString();
  EXPECT_EQ(window->CertificateDialog(), nullptr);
  // A "once" answer shared by both sessions still writes nothing to disk.
  EXPECT_FALSE(std::filesystem::exists(TrustFile()));
  controller.Sessions.Disconnect(TSessionRole::Sub);
  window->Disconnect();
}

// The window closes while a question is open and another waits: both sessions hear Cancel,
// once each.
TEST_F(TlsWindow, ClosingTheWindowAnswersCancelOnce) {
  TMainController controller{loop};
  auto window = Open(controller);
  // Each callback records every answer it gets, so a second Cancel would show as a second element.
  std::vector<TAnswer> main, sub;
  TTlsPeerInfo peer;
  peer.Fingerprint = fingerprint;
  // Questions are asked directly with made-up hosts and different fingerprints. The first one is
  // shown and the second waits behind it.
  controller.Sessions.AskCertificate(&controller.Sessions.Session(TSessionRole::Main), "a:21", peer,
                                     [&](TAnswer a) { main.push_back(a); });
  peer.Fingerprint = Other(fingerprint);
  controller.Sessions.AskCertificate(&controller.Sessions.Session(TSessionRole::Sub), "b:21", peer,
                                     [&](TAnswer a) { sub.push_back(a); });
  ASSERT_NE(window->CertificateDialog(), nullptr);
  EXPECT_EQ(Text(Find<QLabel>(window->CertificateDialog(), "lblHost")), "a:21");
  window->close();
  Settle();
  EXPECT_EQ(main, std::vector<TAnswer>{TAnswer::Cancel});
  EXPECT_EQ(sub, std::vector<TAnswer>{TAnswer::Cancel});
  EXPECT_EQ(window->CertificateDialog(), nullptr);
  // Destroying the window after it closed must not answer again; the sizes below stay at 1.
  window.reset();
  Settle();
  EXPECT_EQ(main.size(), 1u);
  EXPECT_EQ(sub.size(), 1u);
}

// The trusted certificates: listed from the file, one removed; a damaged line is counted,
// named in the log at start, and stays in the file with the comment.
TEST_F(TlsWindow, TrustedCertificatesDialogRemovesAndKeepsDamagedLines) {
  const std::string damaged = "nothing:here but words";
  std::ofstream(TrustFile()) << "# mine\n"
                             << "a.example:21 " << fingerprint << "\n"
                             << damaged << "\n"
                             << "[::1]:990 " << Other(fingerprint) << "\n";
  TMainController controller{loop};
  auto window = Open(controller);
  EXPECT_TRUE(
      window->MessageLog()->toPlainText().contains(QString::fromUtf8("3 行目を読めません")));
  QAction* menu = Find<QAction>(window.get(), "atTrustedCerts");
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->text(), QString::fromUtf8("信頼した証明書(&T)..."));
  menu->trigger();
  auto* dialog = window->findChild<ui::TfrmTrustedCerts*>();
  ASSERT_NE(dialog, nullptr);
  auto* list = Find<QTreeWidget>(dialog, "lvCerts");
  // Only the two well-formed entries are listed; the comment and the damaged line are not.
  ASSERT_EQ(list->topLevelItemCount(), 2);
  EXPECT_EQ(list->topLevelItem(1)->text(0), QStringLiteral("[::1]:990"));
  EXPECT_EQ(list->topLevelItem(0)->text(1), ToQString(fingerprint));
  EXPECT_TRUE(Text(Find<QLabel>(dialog, "lblDamaged")).starts_with("1 行は読めない"));
  auto* remove = Find<QPushButton>(dialog, "btnRemove");
  // Remove is enabled only once an entry is selected.
  EXPECT_FALSE(remove->isEnabled());
  list->setCurrentItem(list->topLevelItem(0));
  ASSERT_TRUE(remove->isEnabled());
  remove->click();
  ASSERT_EQ(list->topLevelItemCount(), 1);
  // The rewritten file keeps the comment and the damaged line in their places and drops only the
  // removed entry.
  EXPECT_EQ(ReadTrustFile(), "# mine\n" + damaged + "\n[::1]:990 " + Other(fingerprint) + "\n");
  EXPECT_EQ(TrustFileMode(), 0600u);
  // The controller's trust store forgets the entry too, not only the list and the file.
  EXPECT_FALSE(controller.TrustStore()->Find("a.example:21"));
}

// A certificate with nothing readable in it: what is there, and "(不明)" for the rest.
TEST(CertificateDialog, ShowsWhatCanBeShownOfAnUnreadableCertificate) {
  TCertificateQuestions::TQuestion q;
  q.HostPort = "h:990";
  // The explicit length 17 covers the whole literal, including the trailing newline and the \x01
  // byte.
  q.Peer.Subject = std::string("/CN=<b>bold</b>\n\x01", 17);
  std::vector<TAnswer> answers;
  {
    // Scoped so that the dialog's destructor runs before the answers are checked.
    ui::TfrmCert dialog(q);
    dialog.OnAnswer = [&](TAnswer a) { answers.push_back(a); };
    dialog.open();
    // Control bytes appear as \x0A and \x01 escapes, and the tags stay literal text because the
    // label is plain text.
    EXPECT_EQ(Text(Find<QLabel>(&dialog, "lblSubject")), "/CN=<b>bold</b>\\x0A\\x01");
    EXPECT_EQ(Find<QLabel>(&dialog, "lblSubject")->textFormat(), Qt::PlainText);
    EXPECT_EQ(Text(Find<QLabel>(&dialog, "lblIssuer")), "(不明)");
    EXPECT_EQ(Text(Find<QLabel>(&dialog, "lblFingerprint")), "(不明)");
    EXPECT_EQ(Text(Find<QLabel>(&dialog, "lblValidity")), "(不明)");
    // Escape: Cancel; the dialog's end later answers nothing more.
    uitest::Key(&dialog, Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
  }
  // Exactly one Cancel, from Escape; closing and destroying the dialog added none.
  EXPECT_EQ(answers, std::vector<TAnswer>{TAnswer::Cancel});
}

}  // namespace
}  // namespace kaminex::test
