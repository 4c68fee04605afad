// Pictures of the main window and each dialog, for a person to look at: run by
// scripts/screenshots.sh under Xvfb, skipped unless KAMINEX_SCREENSHOT_DIR names a folder.
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QScreen>
#include <QTabWidget>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <unistd.h>

#include "config/TLogPane.h"
#include "session/TActPlan.h"
#include "transfer/TMainController.h"
#include "ui/QtEventLoop.h"
#include "ui/QtText.h"
#include "ui/TfrmAbout.h"
#include "ui/TfrmCert.h"
#include "ui/TfrmConnect.h"
#include "ui/TfrmMain.h"
#include "ui/TfrmPrompt.h"
#include "ui/TfrmQConnect.h"
#include "ui/TfrmSub.h"
#include "ui/TfrmTrustedCerts.h"

namespace kaminex::test {
namespace {

// Spins the event loop for the whole time, in slices of up to 10 ms, so timers and repaints run
// even when nothing is pending yet.
void Settle(int ms) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < ms)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Reservations of several kinds, as the planners make them, in all three lists.
void FillQueue(TMainController& controller) {
  ThostData host;
  host.HostName = "Kaminex デモ";
  host.Host = "127.0.0.1";
  host.User = "anonymous";
  TBookQueue& queue = controller.Queue;
  // The connection is added before any reservation.
  queue.AddConnection(host);
  const TPlanContext ctx{controller.Sessions.Jobs(), false, {}};
  // Builds each reservation by hand with its plan, description and the four columns the lists
  // show; only bkMakeDir passes false as the second argument of AddReservation.
  auto add = [&](TBookKind kind, TActList records, const char* caption, const char* size,
                 const char* remote, const char* local, const char* description) {
    TNewReservation planned;
    planned.Kind = kind;
    planned.Records = std::move(records);
    planned.Description = description;
    planned.Columns = {caption, size, remote, local};
    queue.AddReservation(std::move(planned), kind != bkMakeDir);
  };
  TActParams p;
  p.RemoteDir = "/sjis/資料";
  p.LocalDir = "/home/taro/ダウンロード";
  p.ActionText = "GetFile";
  for (const char* name : {"報告書.txt", "写真.jpg", "議事録.pdf", "データ.zip", "メモ.txt"}) {
    // The same name on both sides, so the five reservations differ only in file name.
    p.RemoteName = p.LocalName = name;
    add(bkGetFile, PlanGet(p, ctx), name, "12,345", "/sjis/資料 (2024/04/01 10:30)",
        "/home/taro/ダウンロード", "バイナリ ");
  }
  p.ActionText = "PutFile";
  p.RemoteName = p.LocalName = "送信.html";
  add(bkPutFile, PlanPut(p, ctx), "送信.html", "2,048", "/sjis/アップロード",
      "/home/taro/公開 (2024/03/30 09:12)", "テキスト EUCで ");
  p.ActionText = "GetDir";
  add(bkGetDir, PlanGet(p, ctx), "文字コード", "", "/sjis", "/home/taro/ダウンロード", "バイナリ ");
  p.RemoteName = "新しいフォルダ";
  add(bkMakeDir, PlanMkd(p, ctx), "新しいフォルダ", "", "/sjis", "", "");
  p.ActionText = "DeleFile";
  p.RemoteName = "古い.bak";
  add(bkDeleteFile, PlanDelete(p, ctx), "古い.bak", "512", "/sjis", "", "");
  // Each call completes what is then item 0 of the queue, so the first two reservations leave it
  // and fill the other lists.
  for (int i = 0; i < 2; ++i)
    queue.CompleteReservation(queue.Item(TBookListKind::Queue, 0).Reservation, -1);
  // Lines for the sub-session's log, so that window shows text too.
  controller.App.Logs.SubStatusLine("< 220 (vsFTPd 3.0.3)");
  controller.App.Logs.SubMessage("ログイン： Kaminex デモ");
}

// The whole screen, so that window decorations and dialog placement show too.
void Shoot(const std::string& dir, const char* name, QWidget* widget) {
  // Waits 300 ms for painting; offscreen keeps the widget's own grab, any other platform with a
  // screen takes the whole root window.
  Settle(300);
  QPixmap picture = widget->grab();
  if (QScreen* screen = QGuiApplication::primaryScreen();
      screen && qgetenv("QT_QPA_PLATFORM") != "offscreen")
    picture = screen->grabWindow(0);
  // A picture that cannot be written fails the test.
  ASSERT_TRUE(picture.save(QString::fromStdString(dir + "/" + name + ".png")));
}

// The certificate question, the warning about a changed certificate, and the trusted list.
void ShootCertificates(const std::string& dir, ui::TfrmMain& window,
                       const std::string& programDir) {
  TCertificateQuestions::TQuestion q;
  q.HostPort = "ftp.example.jp:990";
  q.Peer.Subject = "/C=JP/ST=Tokyo/O=株式会社サンプル/CN=ftp.example.jp";
  q.Peer.Issuer = "/C=JP/ST=Tokyo/O=株式会社サンプル/CN=ftp.example.jp";
  q.Peer.NotBefore = "2026-01-31 12:00:00 UTC";
  q.Peer.NotAfter = "2027-01-31 12:00:00 UTC";
  q.Peer.Fingerprint =
      "80:46:DA:9D:52:AE:47:06:6B:2A:98:FE:1D:F7:02:F0:6B:EA:4A:9B:D8:09:60:C2:C4:C8:AA:7B:75:EC:"
      "70:86";
  q.Peer.VerifyText = "self-signed certificate";
  auto* ask = new ui::TfrmCert(q, &window);
  ask->open();
  Shoot(dir, "certificate", ask);
  delete ask;
  // Changed with a trusted fingerprint different from the peer's gives the second, warning form of
  // the same dialog.
  q.Changed = true;
  q.Trusted =
      "11:22:33:44:55:66:77:88:99:AA:BB:CC:DD:EE:FF:00:11:22:33:44:55:66:77:88:99:AA:BB:CC:DD:EE:"
      "FF:00";
  auto* changed = new ui::TfrmCert(q, &window);
  changed->open();
  Shoot(dir, "certificate-changed", changed);
  delete changed;
  // The store file holds a comment, two entries and a line of neither form, read by
  // TCertTrustStore below for the list dialog.
  std::ofstream(programDir + "/trusted-certificates.txt")
      << "# Kaminex\nftp.example.jp:990 " << q.Peer.Fingerprint << "\n[::1]:21 " << q.Trusted
      << "\nbroken line\n";
  TCertTrustStore store(programDir + "/trusted-certificates.txt");
  auto* trusted = new ui::TfrmTrustedCerts(store, &window);
  trusted->open();
  Shoot(dir, "trusted-certificates", trusted);
  delete trusted;
}

TEST(Screenshots, MainWindowAndDialogs) {
  const char* dir = std::getenv("KAMINEX_SCREENSHOT_DIR");
  // Without the folder named, nothing is shot and the test is skipped.
  if (!dir) GTEST_SKIP() << "KAMINEX_SCREENSHOT_DIR not set";
  const std::filesystem::path programDir =
      std::filesystem::temp_directory_path() / ("kx-shots-" + std::to_string(::getpid()));
  std::filesystem::create_directories(programDir);
  ui::QtEventLoop loop;
  TMainController controller(loop);
  {
    ui::TfrmMain window(controller);
    std::vector<std::string> args = {"-is"};
    const char* demoIni = std::getenv("KAMINEX_DEMO_INI");
    const char* demoHost = std::getenv("KAMINEX_DEMO_HOST");
    // The demo connection is used only when both variables are set, passed as -i and -c arguments.
    if (demoIni && demoHost) {
      args.push_back(std::string("-i") + demoIni);
      args.push_back(std::string("-c") + demoHost);
    }
    window.Start(args, programDir.string());
    window.resize(1100, 760);
    window.move(0, 0);
    window.show();
    controller.App.Logs.MainStatusLine("< 220 (vsFTPd 3.0.3) ようこそ");
    controller.App.Logs.MainStatusLine("> USER anonymous");
    controller.App.Logs.MainMessage("ログイン： Kaminex デモ (Shift_JIS)");
    controller.App.Logs.MainMessage("550 東京〜大阪.txt: 見つかりません", clLogRed);
    controller.App.StatusBar.SetPanelText(0, "12個");
    controller.App.StatusBar.SetPanelText(3, "down\n45\n受信：461,312(45%) (12秒) 512.0KB/s");
    if (demoIni && demoHost) {
      // The demo's start folder listed, then one more folder opened.
      for (int waited = 0; controller.RemotePane.List.Count() == 0 && waited < 8000; waited += 50)
        Settle(50);
      Shoot(dir, "remote-sjis", &window);
      window.HostManager().ConnectByName("Kaminex デモ (EUC-JP)");
      for (int waited = 0; waited < 8000; waited += 50) {
        Settle(50);
        // Stops once the host in use has NameCode 1 and its folder is listed, or after 8 s.
        if (controller.MainHost().NameCode == 1 && controller.RemotePane.List.Count() > 0) break;
      }
      Shoot(dir, "remote-euc", &window);
    }
    Shoot(dir, "main-ud", &window);
    // The same window again in the other arrangement.
    window.ChooseArrangement(TArrangement::LR);
    Shoot(dir, "main-lr", &window);

    FillQueue(controller);
    window.ShowSubWindow();
    Shoot(dir, "reservations", window.Sub());
    // The third tab of the reservation window, shot as the done list.
    window.Sub()->findChild<QTabWidget*>("pcSub")->setCurrentIndex(2);
    Shoot(dir, "reservations-done", window.Sub());
    window.Sub()->hide();

    window.OpenHostManager();
    Shoot(dir, "host-manager", &window.HostManager());
    window.HostManager().close();
    // The quick-connect dialog opens filled from this text; it is shot only if it was found.
    window.OpenQuickConnect("taro:secret@ftp.example.jp/pub/日本語/");
    Settle(100);
    if (auto* quick = window.findChild<ui::TfrmQConnect*>()) {
      Shoot(dir, "quick-connect", quick);
      quick->close();
    }
    // The prompt is filled with a text and shot, then rejected so its callback never runs.
    ui::TfrmPrompt* prompt = ui::AskTextDialog(
        &window, "入力", "ホストパスワードを入力してください", true, [](const std::string&) {});
    prompt->Edit()->setText(QStringLiteral("secret"));
    Shoot(dir, "prompt", prompt);
    prompt->reject();
    ShootCertificates(dir, window, programDir.string());
    window.ShowAbout();
    Settle(100);
    if (auto* about = window.findChild<ui::TfrmAbout*>()) {
      Shoot(dir, "about", about);
      about->close();
    }
  }
  std::filesystem::remove_all(programDir);
}

}  // namespace
}  // namespace kaminex::test
