// The queue file through the program's owner on the poll loop: what one run leaves waiting
// comes back in "未処理" at the next start, with the registered host's password, no server
// needed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "config/THost.h"
#include "platform/PollEventLoop.h"
#include "transfer/TBookQueueFile.h"
#include "transfer/TMainController.h"

namespace kaminex::test {
namespace {

namespace fs = std::filesystem;

// A distinctive value, so searching the queue file's bytes for it shows whether it was written;
// Download also embeds it, prefixed with "record-", in each record's password.
const std::string kPassword = "registered-secret-5Tq";

THost Registered() {
  THost h;
  h.HostName = "試験サーバー";
  h.Host = "ftp.example.jp";
  h.Port = "2121";
  h.User = "hanako";
  h.Pass = kPassword;
  h.SavePass = true;
  return h;
}

// Copies a THost into a ThostData with the given password; std::stoi parses the string port
// ("2121" becomes 2121) and throws on text that is not a number.
ThostData HostOf(const THost& h, const std::string& pass) {
  ThostData d;
  d.HostName = h.HostName;
  d.Host = h.Host;
  d.Port = std::stoi(h.Port);
  d.User = h.User;
  d.Pass = pass;
  return d;
}

// One get-file reservation with a single record; the record's password is set so the restore can
// show it comes back empty.
TNewReservation Download(const std::string& name) {
  TNewReservation planned;
  planned.Kind = bkGetFile;
  planned.Description = "バイナリ ";
  planned.Columns.Caption = name;
  auto rec = std::make_shared<TActRec>();
  rec->Kind = akGet;
  rec->ActionText = "GetFile ";
  rec->RemoteName = name;
  rec->Password = "record-" + kPassword;
  planned.Records.push_back(rec);
  return planned;
}

// Read in binary so the byte searches see exactly what was written.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

class MainControllerQueue : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("kx-queue-main-" + std::to_string(::getpid()));
    // Clears anything left by an earlier run with the same process id before the directory is
    // made.
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  // Each call builds a new controller on the same loop and starts it on dir, where it reads the
  // queue file; two calls in a row stand for two runs of the program.
  std::unique_ptr<TMainController> Started() {
    auto controller = std::make_unique<TMainController>(loop, 20);
    controller->Start({}, dir.string());
    return controller;
  }
  static bool Logged(const TMainController& c, const std::string& text, unsigned color) {
    for (const TLogLine& line : c.App.Logs.reLog.Lines())
      if (line.Text.find(text) != std::string::npos && line.Color == color) return true;
    return false;
  }
  fs::path QueuePath() const { return dir / "Kaminex-queue.txt"; }

  PollEventLoop loop;
  fs::path dir;
};

TEST_F(MainControllerQueue, ReservationsComeBackUnprocessedWithTheRegisteredPassword) {
  {
    auto first = Started();
    first->App.Hosts.AppendHost(Registered());
    // Two rows of the registered host (one file group), a quick-connect host, and a row
    // that is gone: its reservation has nothing to log in to.
    const TConnectionId a = first->Queue.AddConnection(HostOf(Registered(), kPassword));
    ThostData quick = HostOf(Registered(), "typed-secret");
    quick.HostName = "quick";
    quick.Quick = true;
    const TConnectionId q = first->Queue.AddConnection(quick);
    const TConnectionId a2 = first->Queue.AddConnection(HostOf(Registered(), kPassword));
    // This row has no password and is removed before shutdown, so its reservation "消.txt" does not
    // come back.
    const TConnectionId gone = first->Queue.AddConnection(HostOf(Registered(), ""));
    first->Queue.AddReservation(Download("一.txt"), true, -1, a);
    first->Queue.AddReservation(Download("二.txt"), false, -1, q);
    first->Queue.AddReservation(Download("三.txt"), true, -1, a2);
    first->Queue.AddReservation(Download("消.txt"), true, -1, gone);
    const int done = first->Queue.AddReservation(Download("済.txt"), true, -1, a);
    // The completed reservation moves to the Done list, which the queue file does not keep:
    // "済.txt" is absent from the bytes.
    first->Queue.CompleteReservation(first->Queue.Item(TBookListKind::Queue, done).Reservation, -1);
    ThostData earlier = HostOf(Registered(), "");
    std::vector<TBookListItemData> unprocessed(1);
    unprocessed[0].Kind = bkMakeDir;
    unprocessed[0].Id = 9;
    unprocessed[0].Columns.Caption = "四";
    // The restored item's id 9 is the highest, so the second run's NextId is 10.
    first->Queue.RestoreUnprocessed(earlier, std::move(unprocessed));
    first->Sessions.RemoveConnection(gone);
    ASSERT_EQ(first->Queue.Count(TBookListKind::Done), 1);

    // Shutdown writes the file.
    first->Shutdown();
  }
  const std::string bytes = ReadFile(QueuePath());
  EXPECT_EQ(bytes.find(kPassword), std::string::npos);
  EXPECT_EQ(bytes.find("typed-secret"), std::string::npos);
  EXPECT_EQ(bytes.find("済.txt"), std::string::npos);

  // Start reads the file.
  auto second = Started();
  // The 4 are 一, 三, 四 and 二: the done one and the one on the removed row are not counted.
  EXPECT_TRUE(Logged(*second, "前回の予約を読み込みました： 4件", clLogBlack));
  EXPECT_EQ(second->Queue.Count(TBookListKind::Queue), 0);
  ASSERT_EQ(second->Queue.Count(TBookListKind::Unprocessed), 4);
  // Grouped by host, in the order of each host's first reservation: "予約" before "未処理".
  std::vector<std::string> captions;
  std::vector<std::string> passwords;
  for (int row = 0; row < 4; ++row) {
    const TBookListItemData& item = second->Queue.Item(TBookListKind::Unprocessed, row);
    captions.push_back(item.Columns.Caption);
    const TConnectionRow* connection = second->Sessions.Connection(item.Connection);
    ASSERT_NE(connection, nullptr);
    passwords.push_back(connection->Host.Pass);
    EXPECT_FALSE(item.Selected);
    EXPECT_EQ(item.Content, item.Description);
  }
  // 一 and 三 share the registered host with the restored 四, so they form one group ahead of the
  // quick host's 二.
  EXPECT_EQ(captions, (std::vector<std::string>{"一.txt", "三.txt", "四", "二.txt"}));
  // Registered rows take the password from the host list, while the quick row's typed password was
  // never saved and comes back empty.
  EXPECT_EQ(passwords, (std::vector<std::string>{kPassword, kPassword, kPassword, ""}));
  // One row for the registered host and one for the quick host, however many rows were used
  // before.
  EXPECT_EQ(second->Sessions.Connections().size(), 2u);
  const TActRec& rec = *second->Queue.Item(TBookListKind::Unprocessed, 0).Records.at(0);
  EXPECT_EQ(rec.RemoteName, "一.txt");
  EXPECT_EQ(rec.Password, "");
  // New ids continue after the restored ones.
  EXPECT_EQ(second->Queue.NextId(), 10);

  // Nothing left to keep: the next close removes the file.
  second->Queue.SelectAll(TBookListKind::Unprocessed);
  ASSERT_TRUE(second->Queue.DeleteAll(TBookListKind::Unprocessed));
  second->SaveQueue();
  // With nothing left to keep, SaveQueue deletes the file rather than writing an empty one.
  EXPECT_FALSE(fs::exists(QueuePath()));
  second->Shutdown();
}

TEST_F(MainControllerQueue, DamageAndWriteFailuresAreLoggedInRed) {
  {
    TQueueFileGroup group;
    group.Host = HostOf(Registered(), "");
    group.Items.resize(2);
    group.Items[0].Columns.Caption = "whole";
    group.Items[1].Columns.Caption = "lost";
    std::string text = QueueFileText({group});
    const std::size_t last = text.rfind("item ");
    text.replace(last, 5, "itme ");
    std::ofstream(QueuePath(), std::ios::binary) << text;
  }
  auto controller = Started();
  EXPECT_TRUE(Logged(*controller, "前回の予約を読み込みました： 1件", clLogBlack));
  EXPECT_TRUE(Logged(*controller,
                     "予約ファイル " + QueuePath().string() + " の 5 行目：読めない行です",
                     clLogRed));
  EXPECT_EQ(controller->Queue.Count(TBookListKind::Unprocessed), 1);

  // The file's place is taken by a folder with files: the save fails and says so.
  fs::remove(QueuePath());
  // A folder with a child at the file's path makes the write fail, and the red line starts with
  // the path.
  fs::create_directories(QueuePath() / "x");
  controller->SaveQueue();
  EXPECT_TRUE(
      Logged(*controller, "予約を保存できません： " + QueuePath().string() + ": ", clLogRed));
  controller->Shutdown();
}

}  // namespace
}  // namespace kaminex::test
