// The overwrite question 確認: the dialog alone (both directions, the enabling rules, "変更",
// "開く", Escape, its stored position), then through the main window and the real queue
// against vsftpd: "はい(&A)" answers the rest of the command, "レジューム(&R)" continues a cut
// file to the original bytes, "停止(&S)" puts the file back at the head and stops the queue.
#include "ui/TfrmConf.h"

#include <gtest/gtest.h>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>

#include <filesystem>
#include <memory>
#include <optional>

#include "UiTestUtil.h"
#include "config/ConfigTestUtil.h"
#include "config/THostTree.h"
#include "config/TIniGT.h"
#include "session/TActPlan.h"
#include "support/HarnessHosts.h"
#include "support/ServerHarness.h"
#include "support/TestFiles.h"
#include "transfer/TMainController.h"
#include "ui/QtEventLoop.h"
#include "ui/TfrmMain.h"
#include "ui/TfrmSub.h"

namespace kaminex::ui {
namespace {

using uitest::Find;
using uitest::Key;
using uitest::Settle;
using uitest::WaitFor;

struct TReplied {
  TOverwriteAnswer Answer;
  std::string Name;
};

class ConfDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    ini.SetDefaultDir(TDefaultDir::ddNone);
    ini.SetFileName(dir.File("Kaminex.ini"));
  }
  TOverwriteQuestionData Download() const {
    TOverwriteQuestionData q;
    q.Direction = TTransferDirection::Download;
    q.HostAddress = "ftp.example.jp";
    q.RemoteDir = "/pub/資料";
    q.RemoteName = "report.txt";
    q.LocalDir = dir.Path();
    q.LocalName = "report.txt";
    q.RemoteSize = "2048";
    q.RemoteDate = "2024/5/10 13:00";
    q.LocalSize = "1024";
    q.LocalDate = "2024/5/10 12:00:00";
    q.ResumeEnabled = true;
    q.UpdateEnabled = true;
    q.FreeName = [this](const std::string& name) { return FreeLocalName(dir.Path(), name); };
    return q;
  }
  TfrmConf* Open(const TOverwriteQuestionData& q) {
    auto* d = new TfrmConf(ini, q, [this](TOverwriteAnswer a, const std::string& name) {
      replies.push_back({a, name});
    });
    d->open();
    Settle();
    return d;
  }
  static QPushButton* Button(QWidget* d, const char* name) { return Find<QPushButton>(d, name); }

  test::TempDir dir;
  TIniGT ini;
  std::vector<TReplied> replies;
};

TEST_F(ConfDialog, DownloadShowsBothSidesAndAnswersWithTheEditedLocalName) {
  test::WriteBytes(dir.File("report.txt"), std::string(1024, 'r'));
  test::WriteBytes(dir.File("report0.txt"), "x");
  QPointer<TfrmConf> d = Open(Download());
  EXPECT_EQ(d->objectName(), "frmConf");
  EXPECT_EQ(d->windowTitle(), ToQString("確認"));
  EXPECT_EQ(Find<QLabel>(d, "lbTitle")->text(), ToQString("ftp.example.jp からダウンロード"));
  EXPECT_EQ(Find<QGroupBox>(d, "gbRemote")->title(), ToQString("リモート："));
  EXPECT_EQ(Find<QGroupBox>(d, "gbLocal")->title(), ToQString("ローカル："));
  EXPECT_EQ(Find<QGroupBox>(d, "gbThisFile")->title(), ToQString("このファイル"));
  EXPECT_EQ(Find<QGroupBox>(d, "gbAll")->title(), ToQString("以降すべて"));
  EXPECT_EQ(Find<QLabel>(d, "lbRemoteDir")->text(), ToQString("/pub/資料"));
  EXPECT_EQ(Find<QLabel>(d, "lbRemoteStatus")->text(),
            ToQString("サイズ：2048  更新日時：2024/5/10 13:00"));
  EXPECT_EQ(Find<QLabel>(d, "lbLocalStatus")->text(),
            ToQString("サイズ：1024  更新日時：2024/5/10 12:00:00"));
  EXPECT_FALSE(Find<QLabel>(d, "imgIcon")->pixmap().isNull());
  // The local side is the one to change.
  QLineEdit* local = Find<QLineEdit>(d, "edLocalName");
  EXPECT_FALSE(local->isReadOnly());
  EXPECT_TRUE(Find<QLineEdit>(d, "edRemoteName")->isReadOnly());
  EXPECT_TRUE(Button(d, "btnLocalChange")->isVisible());
  EXPECT_FALSE(Button(d, "btnRemoteChange")->isVisible());
  const struct {
    const char* name;
    const char* caption;
  } buttons[] = {{"btnYes", "はい(&Y)"},       {"btnNo", "いいえ(&N)"},
                 {"btnUpdate", "更新(&U)"},    {"btnResume", "レジューム(&R)"},
                 {"btnYesAll", "はい(&A)"},    {"btnNoAll", "いいえ(&D)"},
                 {"btnUpdateAll", "更新(&M)"}, {"btnStop", "停止(&S)"},
                 {"btnOpen", "開く"},          {"btnLocalChange", "変更"}};
  for (const auto& b : buttons) {
    EXPECT_EQ(Button(d, b.name)->text(), ToQString(b.caption)) << b.name;
    EXPECT_TRUE(Button(d, b.name)->isEnabled()) << b.name;
  }

  Button(d, "btnLocalChange")->click();
  EXPECT_EQ(local->text(), "report1.txt");
  std::string opened;
  d->OnOpenFolder = [&opened](const std::string& folder) { opened = folder; };
  Button(d, "btnOpen")->click();
  EXPECT_EQ(opened, dir.Path());
  EXPECT_TRUE(replies.empty());
  Button(d, "btnYesAll")->click();
  Settle();
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].Answer, TOverwriteAnswer::YesAll);
  EXPECT_EQ(replies[0].Name, "report1.txt");
  EXPECT_TRUE(d.isNull());  // closed and gone
}

// An upload: the remote name is the one to change; a status line names only what is known;
// "レジューム" and "更新" need their sizes and dates; Escape on any button stops.
TEST_F(ConfDialog, UploadEnablingAndEscape) {
  TOverwriteQuestionData q = Download();
  q.Direction = TTransferDirection::Upload;
  q.RemoteSize = "";
  q.LocalDate = "";
  q.LocalDir = dir.File("gone");
  q.ResumeEnabled = false;
  q.UpdateEnabled = false;
  q.FreeName = [](const std::string& name) { return "remote-" + name; };
  TfrmConf* d = Open(q);
  EXPECT_EQ(Find<QLabel>(d, "lbTitle")->text(), ToQString("ftp.example.jp にアップロード"));
  EXPECT_EQ(Find<QLabel>(d, "lbRemoteStatus")->text(), ToQString("更新日時：2024/5/10 13:00"));
  EXPECT_EQ(Find<QLabel>(d, "lbLocalStatus")->text(), ToQString("サイズ：1024"));
  EXPECT_TRUE(Find<QLineEdit>(d, "edLocalName")->isReadOnly());
  EXPECT_FALSE(Find<QLineEdit>(d, "edRemoteName")->isReadOnly());
  EXPECT_FALSE(Button(d, "btnLocalChange")->isVisible());
  EXPECT_TRUE(Button(d, "btnRemoteChange")->isVisible());
  EXPECT_FALSE(Button(d, "btnResume")->isEnabled());
  EXPECT_FALSE(Button(d, "btnUpdate")->isEnabled());
  EXPECT_FALSE(Button(d, "btnUpdateAll")->isEnabled());
  EXPECT_FALSE(Button(d, "btnOpen")->isEnabled());  // no such local folder
  Button(d, "btnRemoteChange")->click();
  Key(Button(d, "btnYes"), Qt::Key_Escape);
  Settle();
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].Answer, TOverwriteAnswer::Stop);
  EXPECT_EQ(replies[0].Name, "remote-report.txt");
}

// Placed where it was last closed ("Conf": Top, Left; -1 centres it), and a dialog destroyed
// unanswered still answers once, "停止".
TEST_F(ConfDialog, PositionIsKeptAndAnUnansweredDialogStops) {
  ini.WriteInteger("Conf", "Top", 120);
  ini.WriteInteger("Conf", "Left", 30);
  TfrmConf* d = Open(Download());
  EXPECT_EQ(d->pos(), QPoint(30, 120));
  d->move(50, 140);
  Button(d, "btnNo")->click();
  Settle();
  EXPECT_EQ(ini.ReadInteger("Conf", "Top", 0), 140);
  EXPECT_EQ(ini.ReadInteger("Conf", "Left", 0), 50);
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].Answer, TOverwriteAnswer::No);

  delete Open(Download());
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(replies[1].Answer, TOverwriteAnswer::Stop);
  EXPECT_EQ(replies[1].Name, "report.txt");
}

// ---- through the main window and the queue, against vsftpd ----

class ConfWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::string why = servers.Missing({"vsftpd_port", "vsftpd_root"}); !why.empty())
      GTEST_SKIP() << why;
    local = program.Path() + "/dl";
    std::filesystem::create_directories(local);
    // One folder per test: ctest runs the tests of this fixture side by side.
    remoteDir = std::string("/kx-ui-conf-") +
                ::testing::UnitTest::GetInstance()->current_test_info()->name();
    folder = servers.Get("vsftpd_root") + remoteDir;
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    window = std::make_unique<TfrmMain>(controller);
    window->Start({"-is"}, program.Path());
    window->show();
    window->ConnectHost(test::HarnessRegisteredHost(servers, "vsftpd", "確認"));
    ASSERT_TRUE(WaitFor([&] { return window->windowTitle() == ToQString("確認 - Kaminex"); }));
  }
  void TearDown() override {
    window.reset();
    std::filesystem::remove_all(folder);
  }

  void ServerFile(const std::string& name, const std::string& bytes) {
    test::WriteFile(folder + "/" + name, bytes);
    ASSERT_TRUE(servers.GiveToVsftpdUser(folder));
  }
  // One download of the command id, planned as the download command plans it.
  void Plan(const std::string& name, std::int32_t id, const std::string& remoteSize = {}) {
    TActParams p;
    p.RemoteDir = remoteDir;
    p.ActionText = "GetFile ";
    p.RemoteName = p.LocalName = name;
    p.LocalDir = local;
    p.RemoteSize = remoteSize;
    p.Binary = true;
    TNewReservation planned;
    planned.Kind = bkGetFile;
    planned.Records = PlanGet(p, TPlanContext{controller.Sessions.Jobs(), false, {}});
    planned.Description = "バイナリ ";
    planned.Columns = {name, remoteSize, remoteDir, local};
    planned.Id = id;
    controller.Queue.AddReservation(std::move(planned), true);
  }
  void Start(int count) { controller.Queue.Planned(count, true); }
  // The question open now, or nullptr.
  TfrmConf* Question() const {
    for (TfrmConf* d : window->findChildren<TfrmConf*>())
      if (d->isVisible()) return d;
    return nullptr;
  }
  TfrmConf* AwaitQuestion() {
    EXPECT_TRUE(WaitFor([&] { return Question() != nullptr; })) << Log();
    return Question();
  }
  // The session whose question is open (the main or the sub one, as the queue chose).
  std::optional<TSessionRole> Asking() const {
    for (const TSessionRole role : TSessionHub::kRoles)
      if (controller.Sessions.Session(role).ModalShown) return role;
    return std::nullopt;
  }
  std::string Log() const { return window->MessageLog()->toPlainText().toStdString(); }
  bool Logged(const std::string& line) const { return Log().find(line) != std::string::npos; }
  TBookQueue& Queue() { return controller.Queue; }

  ServerHarness servers;
  test::TempDir program;
  std::string local;
  std::string folder;
  std::string remoteDir;
  QtEventLoop loop;
  TMainController controller{loop};
  std::unique_ptr<TfrmMain> window;
};

// Two files of one command onto two existing files: one question, "はい(&A)", both overwritten.
TEST_F(ConfWindow, YesToAllAnswersTheRestOfTheCommand) {
  ServerFile("a.bin", test::Varied(70000, 1));
  ServerFile("b.bin", test::Varied(90000, 2));
  test::WriteBytes(local + "/a.bin", "old a");
  test::WriteBytes(local + "/b.bin", "old b");
  const std::int32_t id = Queue().NextId();
  Plan("a.bin", id);
  Plan("b.bin", id);
  Start(2);
  TfrmConf* d = AwaitQuestion();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(Find<QLineEdit>(d, "edLocalName")->text(), "a.bin");
  EXPECT_EQ(Find<QLabel>(d, "lbTitle")->text(), ToQString("127.0.0.1 からダウンロード"));
  // While it is open the session that asks counts as busy and the runner starts nothing.
  const std::optional<TSessionRole> asking = Asking();
  ASSERT_TRUE(asking);
  EXPECT_EQ(controller.Sessions.State(*asking), ssBusy);
  uitest::Wait(200);
  EXPECT_EQ(Queue().Count(TBookListKind::Queue), 1);
  Find<QPushButton>(d, "btnYesAll")->click();
  int questions = 0;
  bool asked = false;
  ASSERT_TRUE(WaitFor([&] {
    if (Question() != nullptr && !asked) ++questions, asked = true;
    return Queue().Count(TBookListKind::Done) == 2;
  })) << Log();
  EXPECT_EQ(questions, 0);
  EXPECT_EQ(test::ReadFile(local + "/a.bin"), test::Varied(70000, 1));
  EXPECT_EQ(test::ReadFile(local + "/b.bin"), test::Varied(90000, 2));
  EXPECT_TRUE(Logged("↓上書き：a.bin → " + local));
  EXPECT_TRUE(Logged("↓上書き：b.bin → " + local));
  EXPECT_NE(Queue().Item(TBookListKind::Done, 1).Description.find("確認済 "), std::string::npos);
  EXPECT_FALSE(Asking());
}

// A download cut short: "レジューム(&R)" (enabled: the local file is the smaller one) continues
// behind it, and the result is the server's file byte for byte.
TEST_F(ConfWindow, ResumeContinuesACutFile) {
  const std::string whole = test::Varied(3 << 20, 7);
  ServerFile("cut.bin", whole);
  test::WriteBytes(local + "/cut.bin", whole.substr(0, 1 << 20));
  Plan("cut.bin", Queue().NextId(), std::to_string(whole.size()));
  Start(1);
  TfrmConf* d = AwaitQuestion();
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(Find<QPushButton>(d, "btnResume")->isEnabled());
  // No remote date is known: nothing to compare for "更新".
  EXPECT_FALSE(Find<QPushButton>(d, "btnUpdate")->isEnabled());
  Find<QPushButton>(d, "btnResume")->click();
  ASSERT_TRUE(WaitFor([&] { return Queue().Count(TBookListKind::Done) == 1; }, 20000)) << Log();
  EXPECT_TRUE(test::ReadFile(local + "/cut.bin") == whole);
  EXPECT_TRUE(Logged("↓レジューム：cut.bin → " + local));
}

// "停止(&S)": the file goes back to the head of the queue, selected, the queue stops (the next
// file does not start), the local file is untouched and the reservation window comes forward.
TEST_F(ConfWindow, StopPutsTheFileBackAtTheHead) {
  ServerFile("c.bin", "server c");
  ServerFile("d.bin", "server d");
  test::WriteBytes(local + "/c.bin", "mine");
  const std::int32_t id = Queue().NextId();
  Plan("c.bin", id);
  Plan("d.bin", id);
  window->Sub()->hide();
  Start(2);
  TfrmConf* d = AwaitQuestion();
  ASSERT_NE(d, nullptr);
  Find<QPushButton>(d, "btnStop")->click();
  ASSERT_TRUE(WaitFor([&] { return !Queue().Going(); }));
  uitest::Wait(300);
  EXPECT_EQ(Queue().Count(TBookListKind::Queue), 2);
  EXPECT_EQ(Queue().Count(TBookListKind::Unprocessed), 0);
  EXPECT_EQ(Queue().Item(TBookListKind::Queue, 0).Columns.Caption, "c.bin");
  EXPECT_TRUE(Queue().Item(TBookListKind::Queue, 0).Selected);
  EXPECT_EQ(test::ReadFile(local + "/c.bin"), "mine");
  EXPECT_FALSE(std::filesystem::exists(local + "/d.bin"));
  EXPECT_TRUE(window->Sub()->isVisible());
  EXPECT_FALSE(Asking());
}

}  // namespace
}  // namespace kaminex::ui
