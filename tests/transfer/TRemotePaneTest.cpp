// The remote pane without a server: listings arrive as session events, as the loop delivers
// them.
#include "transfer/TRemotePane.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "config/ThostData.h"
#include "platform/PollEventLoop.h"
#include "transfer/TMainController.h"

namespace kaminex {
namespace {

TremoteFileList Listing(std::initializer_list<const char*> names) {
  TremoteFileList entries;
  for (const char* name : names) {
    TremoteFileTexts t;
    t.Name = name;
    entries.emplace_back(t);
  }
  return entries;
}

TSessionEvent ListDone(const std::string& dir, const std::string& words, TremoteFileList listing) {
  TSessionEvent e;
  e.Kind = TSessionEventKind::ListDone;
  e.RemoteDir = dir;
  e.ActionText = words;
  e.Listing = std::move(listing);
  return e;
}

// A pane prepared for a host, without a server: the tests hand it session events.
class RemotePane : public ::testing::Test {
 protected:
  void SetUp() override {
    ThostData host;
    host.Host = "h";
    pane.Prepare(host);
  }
  // The directory listed with these names and shown, as the hub delivers it.
  void ShowDir(const std::string& dir, TremoteFileList listing) {
    TSessionEvent changed;
    changed.Kind = TSessionEventKind::DirChanged;
    changed.RemoteDir = dir;
    controller.Sessions.Events().Publish(changed);
    controller.Sessions.Events().Publish(ListDone(dir, "", std::move(listing)));
    TRemoteNode* node = pane.Tree.FindNodeByPath(dir);
    ASSERT_NE(node, nullptr);
    ASSERT_TRUE(pane.SelectNode(*node));
  }

  PollEventLoop loop;
  TMainController controller{loop};
  TRemotePane& pane = controller.RemotePane;
};

// The listing that follows a rename, delete or move replaces the entries of the directory on
// show; the list is filled from the new ones (under AddressSanitizer: without reading the old).
TEST_F(RemotePane, ShownDirectoryListedAgain) {
  ShowDir("/d", Listing({"old-b", "old-a", "old-c"}));
  ASSERT_EQ(pane.SelectedPath(), "/d");
  ASSERT_EQ(pane.List.Count(), 3u);
  for (int kind : {1, 2, 0}) {  // each ascending
    pane.SortBy(kind);
    pane.ListingFinished(ListDone("/d", "RefreshNodeData", Listing({"new-b", "new-a"})));
    ASSERT_EQ(pane.List.Count(), 2u) << kind;
    EXPECT_EQ(pane.List.Entry(0).Name(), "new-a") << kind;
  }
}

// The list's cursor when it is filled: on the file a link in the same directory names, else on
// the quick-connect address's file, which is downloaded too.
TEST_F(RemotePane, FilledListFocusesTheLinkTargetOrTheQuickConnectFile) {
  TremoteFileList entries = Listing({"a.txt", "b.txt"});
  TremoteFileTexts link;
  link.Name = "lnk";
  link.LinkTo = "b.txt";
  entries.emplace_back(link, rkLink);
  ShowDir("/d", entries);
  std::vector<std::pair<TRemotePaneNoticeKind, int>> rows;
  TSubscription notices = pane.SubscribeNotices([&](const TRemotePaneNotice& n) {
    if (n.Kind == TRemotePaneNoticeKind::FocusRow || n.Kind == TRemotePaneNoticeKind::DownloadRow)
      rows.emplace_back(n.Kind, n.Row);
  });
  const int lnk = pane.List.FindName("lnk");
  const int b = pane.List.FindName("b.txt");
  ASSERT_GE(lnk, 0);
  // The link's target wins over a quick-connect file still waiting for its directory.
  controller.App.Params.SelectFile = "a.txt";
  pane.OpenRow(static_cast<std::size_t>(lnk));
  EXPECT_EQ(
      rows,
      (std::vector<std::pair<TRemotePaneNoticeKind, int>>{{TRemotePaneNoticeKind::FocusRow, b}}));

  rows.clear();
  controller.App.Params.SelectFile = "a.txt";
  pane.GoTo("/d");  // listed: shown from the tree
  const int a = pane.List.FindName("a.txt");
  EXPECT_EQ(rows,
            (std::vector<std::pair<TRemotePaneNoticeKind, int>>{
                {TRemotePaneNoticeKind::FocusRow, a}, {TRemotePaneNoticeKind::DownloadRow, a}}));
}

// 開く, エディタ and 送る download first: into "SendTemp" when the 動作 toggle of that command
// asks for the temporary folder, else into the local folder; 送る to a folder into that folder.
TEST_F(RemotePane, FilesToOpenGoWhereTheirToggleSays) {
  const std::filesystem::path temp =
      std::filesystem::temp_directory_path() / ("kx-open-" + std::to_string(::getpid()));
  std::filesystem::create_directories(temp);
  controller.App.Options.SendTemp = temp.string();
  using How = TMainController::TAfterDownload;
  struct Case {
    How how;
    bool useTemp;
    std::string target;
    std::string expected;
  };
  const Case cases[] = {
      {How::Open, false, "", "/local"},
      {How::Open, true, "", temp.string()},
      {How::Edit, false, "", "/local"},
      {How::Edit, true, "", temp.string()},
      {How::SendToProgram, false, "/usr/bin/true", "/local"},
      {How::SendToProgram, true, "/usr/bin/true", temp.string()},
      {How::SendToFolder, true, "/elsewhere", "/elsewhere"},
  };
  for (const Case& c : cases) {
    controller.App.Flags.UseTempOpen = c.useTemp;
    controller.App.Options.UseTempFolder = c.useTemp;
    controller.App.Flags.UseTempOkuru = c.useTemp;
    ASSERT_EQ(controller.DownloadAndOpen({"/d", Listing({"a.txt"})}, c.how, c.target, "/local"), 1);
    // At the head of the queue.
    EXPECT_EQ(controller.Queue.Item(TBookListKind::Queue, 0).Columns.Local, c.expected)
        << static_cast<int>(c.how) << " " << c.useTemp;
  }
  std::filesystem::remove_all(temp);
}

// The pane hears its own session's events through the hub: a listing of the sub session is
// its business only while the sub session works on the main one's host, user and connection
// row; a disconnection keeps the entries it shows (the cache is written from them).
TEST_F(RemotePane, HearsTheSubSessionOnlyOnTheSameConnection) {
  ShowDir("/d", Listing({"a", "b", "c"}));
  TEventHub<TSessionEvent>& hub = controller.Sessions.Events();
  TSessionEvent sub = ListDone("/d", "RefreshNodeData", Listing({"x"}));
  sub.Role = TSessionRole::Sub;
  hub.Publish(sub);
  EXPECT_EQ(pane.List.Count(), 3u);

  TSessionEvent gone;
  gone.Kind = TSessionEventKind::Disconnected;
  gone.RemoteDir = "/d";
  gone.ActionText = "RefreshNodeData";
  hub.Publish(gone);
  EXPECT_EQ(pane.List.Count(), 3u);
  EXPECT_EQ(pane.Tree.FindNodeByPath("/d")->Entries.size(), 3u);

  // Both sessions on one row (offline: nothing connects).
  controller.SetOnline(false);
  ThostData host;
  host.Host = "h";
  host.User = "u";
  const TConnectionId row = controller.Sessions.AddConnection(host);
  controller.Sessions.Connect(TSessionRole::Main, host, row);
  controller.Sessions.Connect(TSessionRole::Sub, host, controller.Sessions.AddConnection(host));
  hub.Publish(sub);
  EXPECT_EQ(pane.List.Count(), 3u) << "another row";
  controller.Sessions.Connect(TSessionRole::Sub, host, row);
  ASSERT_TRUE(pane.SubSharesMain());
  hub.Publish(sub);
  ASSERT_EQ(pane.List.Count(), 1u);
  EXPECT_EQ(pane.List.Entry(0).Name(), "x");
  // A directory the sub session could not enter goes from the tree; one it entered is added.
  TSessionEvent changed;
  changed.Role = TSessionRole::Sub;
  changed.Kind = TSessionEventKind::DirChanged;
  changed.RemoteDir = "/d/new";
  hub.Publish(changed);
  EXPECT_NE(pane.Tree.FindNodeByPath("/d/new"), nullptr);
  changed.Error = 550;
  hub.Publish(changed);
  EXPECT_EQ(pane.Tree.FindNodeByPath("/d/new"), nullptr);
  EXPECT_EQ(pane.SelectedPath(), "/d");
}

// A directory the main session could not enter goes from the tree only below the home
// directory: the home itself and the folders above it stay.
TEST_F(RemotePane, FailedDirectoryChangePrunesOnlyBelowHome) {
  controller.Sessions.Host(TSessionRole::Main).HomeDir = "/home/u";
  TSessionEvent changed;
  changed.Kind = TSessionEventKind::DirChanged;
  for (const char* dir : {"/home/u/x", "/home/u"}) {
    changed.RemoteDir = dir;
    controller.Sessions.Events().Publish(changed);
  }
  changed.Error = 550;
  for (const char* dir : {"/home/u", "/home", "/home/u/x"}) {
    changed.RemoteDir = dir;
    controller.Sessions.Events().Publish(changed);
  }
  EXPECT_NE(pane.Tree.FindNodeByPath("/home/u"), nullptr);
  EXPECT_NE(pane.Tree.FindNodeByPath("/home"), nullptr);
  EXPECT_EQ(pane.Tree.FindNodeByPath("/home/u/x"), nullptr);
}

// A listing fetched from the server is announced in the message log once, however often the
// same directory is asked for in a row; one the tree answers is not announced.
TEST_F(RemotePane, FetchedListingsAreAnnouncedOnce) {
  const TremoteFileList* entries = nullptr;
  auto announced = [&] {
    int n = 0;
    for (const TLogLine& line : controller.App.Logs.reLog.Lines())
      n += line.Text.rfind("リスト取得： ", 0) == 0;
    return n;
  };
  EXPECT_FALSE(pane.AnswerFromTree("/a", "RefreshNodeData", entries));
  EXPECT_FALSE(pane.AnswerFromTree("/a", "RefreshNodeData", entries));
  EXPECT_EQ(announced(), 1);
  EXPECT_FALSE(pane.AnswerFromTree("/b", "RefreshNodeData", entries));
  EXPECT_EQ(announced(), 2);
}

}  // namespace
}  // namespace kaminex
