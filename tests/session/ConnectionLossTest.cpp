// A server that drops the connection in the middle of the queue.
#include "SessionFixture.h"

namespace kaminex::test {
namespace {

using ConnectionLoss = SessionFixture;

TEST_F(ConnectionLoss, EmptiesTheQueueAndTellsTheOwnerOnce) {
  std::vector<Step> script = LoginSteps();
  script.insert(script.end(), {E("CWD /a"), {Step::Close}});
  ScriptedFtpServer peer({script});
  ASSERT_TRUE(LogIn(peer.Port()));
  events.clear();
  for (const char* d : {"/a", "/b", "/c"}) {
    p.RemoteDir = d;
    p.RemoteName = "f";
    p.ActionText = "DeleFile";
    Queue(PlanDelete(p, Ctx()));
  }
  s->RunNext();
  ASSERT_TRUE(RunUntil([this] { return !owner.messages.empty(); }));
  Pump(100);
  EXPECT_EQ(events, (std::vector<std::string>{"Disconnected"}));
  EXPECT_TRUE(s->Queue.empty());
  EXPECT_EQ(owner.messages, (std::vector<int>{kMsgSessionLost}));
  EXPECT_EQ(s->SessionState(), ssDisconnected);
  EXPECT_EQ(s->CurrentDir, "");
  EXPECT_EQ(s->Attempts, 0);
  EXPECT_FALSE(s->RetryTimerEnabled());  // reconnecting is the owner's decision
}

// Dropped while logging in: the same clean-up, and the retry timer brings the next attempt.
TEST_F(ConnectionLoss, DropDuringLoginIsRetriedAfterTheInterval) {
  MakeSession(1);
  std::vector<Step> second = LoginSteps();
  second.push_back({Step::Hang});
  ScriptedFtpServer peer({{R("220 hi"), E("USER u"), {Step::Close}}, second});
  Target(peer.Port());
  Connect();
  ASSERT_TRUE(RunUntil([this] { return Seen("Disconnected"); }));
  const auto dropped = std::chrono::steady_clock::now();
  EXPECT_TRUE(s->Queue.empty());
  ASSERT_TRUE(RunUntil([this] { return Seen("LoggedIn"); }, 5000));
  EXPECT_GE(std::chrono::steady_clock::now() - dropped, std::chrono::milliseconds(500));
  EXPECT_EQ(Count("Disconnected"), 1);
  EXPECT_EQ(owner.messages, (std::vector<int>{kMsgSessionLost}));
  EXPECT_EQ(peer.Connections(), 2);
}

// New work on a session that lost its connection logs in again first.
TEST_F(ConnectionLoss, NextJobLogsInAgain) {
  std::vector<Step> first = LoginSteps();
  first.push_back({Step::Close});
  std::vector<Step> second = LoginSteps();
  second.insert(second.end(), {E("NOOP"), R("200 ok"), {Step::Hang}});
  ScriptedFtpServer peer({first, second});
  ASSERT_TRUE(LogIn(peer.Port()));
  ASSERT_TRUE(RunUntil([this] { return Seen("Disconnected"); }));
  p.LocalName = "NOOP";
  p.ActionText = "";
  p.RemoteDir = "/";
  s->QueueQuote(p, true);
  ASSERT_TRUE(RunUntil([this] { return Seen("QuoteDone 0"); }));
  EXPECT_EQ(Count("LoggedIn"), 2);
  EXPECT_TRUE(peer.Mismatches().empty()) << peer.Mismatches()[0];
}

}  // namespace
}  // namespace kaminex::test
