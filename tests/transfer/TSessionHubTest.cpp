// The event hub's delivery rules, and the session hub's main and sub roles against a real
// server on the poll loop.
#include "transfer/TSessionHub.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/PollEventLoop.h"
#include "support/HarnessHosts.h"
#include "support/ServerHarness.h"

namespace kaminex::test {
namespace {

TEST(EventHub, SubscribersHearInOrderUntilTheirTokenGoes) {
  TEventHub<int> hub;
  std::vector<std::string> heard;
  TSubscription first = hub.Subscribe([&](int v) { heard.push_back("a" + std::to_string(v)); });
  TSubscription second = hub.Subscribe([&](int v) { heard.push_back("b" + std::to_string(v)); });
  hub.Publish(1);
  EXPECT_EQ(heard, (std::vector<std::string>{"a1", "b1"}));

  heard.clear();
  { TSubscription moved = std::move(first); }  // the moved-to token ends the first
  EXPECT_FALSE(first);
  hub.Publish(2);
  EXPECT_EQ(heard, std::vector<std::string>{"b2"});
  EXPECT_EQ(hub.SubscriberCount(), 1u);
}

// A handler that ends another subscription or its own, or adds one, while an event is being
// delivered: who left is not called any more, who joined hears the next event only.
TEST(EventHub, ChangesWhileDelivering) {
  TEventHub<int> hub;
  std::vector<std::string> heard;
  TSubscription late, second, self;
  TSubscription first = hub.Subscribe([&](int v) {
    heard.push_back("first" + std::to_string(v));
    second.Reset();
    if (!late) late = hub.Subscribe([&](int w) { heard.push_back("late" + std::to_string(w)); });
  });
  second = hub.Subscribe([&](int v) { heard.push_back("second" + std::to_string(v)); });
  self = hub.Subscribe([&](int v) {
    heard.push_back("self" + std::to_string(v));
    self.Reset();
  });
  hub.Publish(1);
  hub.Publish(2);
  EXPECT_EQ(heard, (std::vector<std::string>{"first1", "self1", "first2", "late2"}));
}

TEST(EventHub, TokenOutlivesTheHub) {
  TSubscription token;
  {
    TEventHub<int> hub;
    token = hub.Subscribe([](int) {});
  }
  token.Reset();  // nothing to reach: no crash, no leak (run under AddressSanitizer in CI)
  EXPECT_FALSE(token);
}

// Ids are numbers: one kept after its record went resolves to nothing, and a new record never
// takes an old id (run under AddressSanitizer in CI, where a dangling record would show).
TEST(IdTable, RemovedIdsResolveToNothingAndAreNotReused) {
  struct TRecord {
    TRecord(TConnectionId id, std::string text) : Id(id), Text(std::move(text)) {}
    TConnectionId Id;
    std::string Text;
  };
  TIdTable<TConnectionId, TRecord> table;
  const TConnectionId a = table.Add("a").Id;
  TRecord& b = table.Add("b");
  EXPECT_NE(a, b.Id);
  EXPECT_TRUE(table.Remove(a));
  EXPECT_FALSE(table.Remove(a));
  EXPECT_EQ(table.Find(a), nullptr);
  const TConnectionId c = table.Add("c").Id;
  EXPECT_NE(c, a);
  EXPECT_EQ(&b, table.Find(b.Id));  // the others stay where they were
  EXPECT_EQ(table.Find(c)->Text, "c");
  EXPECT_EQ(table.Find(TConnectionId{}), nullptr);
  EXPECT_EQ(table.Size(), 2u);
}

class SessionHub : public ::testing::Test {
 protected:
  void SetUp() override {
    listener = hub.Subscribe([this](const TSessionEvent& e) { events.push_back(e); });
  }
  bool RunUntil(const std::function<bool()>& done, int limitMs = 10000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (!done() && std::chrono::steady_clock::now() < deadline)
      loop.ProcessPending(20);
    return done();
  }
  int Count(TSessionRole role, TSessionEventKind kind) const {
    int n = 0;
    for (const auto& e : events)
      n += e.Role == role && e.Kind == kind;
    return n;
  }
  ThostData Vsftpd() { return HarnessHost(servers, "vsftpd", "sub"); }

  PollEventLoop loop;
  TAppOptionsRec options;
  TSessionHub hub{loop, options, 20};
  std::vector<TSessionEvent> events;
  TSubscription listener;
  ServerHarness servers;
};

// The sub role logs in beside the main one; its events carry its role, and a second
// subscriber hears the same events in the same order.
TEST_F(SessionHub, SubRoleEventsReachEverySubscriber) {
  KX_SKIP_WITHOUT_SERVERS(servers, "vsftpd_port");
  std::vector<TSessionEventKind> second;
  TSubscription other = hub.Subscribe([&](const TSessionEvent& e) { second.push_back(e.Kind); });
  const TConnectionId row = hub.AddConnection(Vsftpd());
  hub.Connect(TSessionRole::Sub, Vsftpd(), row);
  ASSERT_TRUE(RunUntil([&] { return Count(TSessionRole::Sub, TSessionEventKind::LoggedIn) == 1; }));
  EXPECT_EQ(Count(TSessionRole::Main, TSessionEventKind::LoggedIn), 0);
  EXPECT_GT(Count(TSessionRole::Sub, TSessionEventKind::StatusLine), 0);
  EXPECT_EQ(hub.ConnectionOf(TSessionRole::Sub), row);
  EXPECT_TRUE(hub.Connected(TSessionRole::Sub));
  EXPECT_FALSE(hub.Connected(TSessionRole::Main));
  ASSERT_EQ(second.size(), events.size());
  for (std::size_t i = 0; i < events.size(); ++i)
    EXPECT_EQ(second[i], events[i].Kind);
  hub.DisconnectAll();
  loop.ProcessPending(50);
}

// A reconnect of the sub role from inside one of its own events: the old session is retired
// through the loop and the new one logs in to the same host for the same row.
TEST_F(SessionHub, SubRoleReconnectsFromItsOwnEvent) {
  KX_SKIP_WITHOUT_SERVERS(servers, "vsftpd_port");
  const TConnectionId row = hub.AddConnection(Vsftpd());
  bool reconnected = false;
  TSubscription again = hub.Subscribe([&](const TSessionEvent& e) {
    if (e.Role == TSessionRole::Sub && e.Kind == TSessionEventKind::LoggedIn && !reconnected) {
      reconnected = true;
      hub.Reconnect(TSessionRole::Sub);
    }
  });
  hub.Connect(TSessionRole::Sub, Vsftpd(), row);
  ASSERT_TRUE(RunUntil([&] { return Count(TSessionRole::Sub, TSessionEventKind::LoggedIn) == 2; }));
  EXPECT_EQ(hub.ConnectionOf(TSessionRole::Sub), row);
  EXPECT_TRUE(hub.Host(TSessionRole::Sub).Reconnect);
  EXPECT_EQ(hub.Host(TSessionRole::Sub).Host, "127.0.0.1");
  hub.DisconnectAll();
  loop.ProcessPending(50);
}

// A password typed at the sub session's prompt is kept on its connection row; a removed row
// resolves to nothing.
TEST_F(SessionHub, PromptedPasswordGoesToTheRow) {
  KX_SKIP_WITHOUT_SERVERS(servers, "vsftpd_port");
  ThostData host = Vsftpd();
  const std::string password = host.Pass;
  host.Pass.clear();
  std::vector<TSessionRole> asked;
  hub.SetPromptHandler([&](TSessionRole role, const std::string&, const std::string&, bool,
                           TSessionOwner::TTextAnswer answer) {
    asked.push_back(role);
    loop.Post([answer, password] { answer(password); });
  });
  const TConnectionId row = hub.AddConnection(host);
  const TConnectionId other = hub.AddConnection(host);
  hub.Connect(TSessionRole::Sub, host, row);
  ASSERT_TRUE(RunUntil([&] { return Count(TSessionRole::Sub, TSessionEventKind::LoggedIn) == 1; }));
  EXPECT_EQ(asked, std::vector<TSessionRole>{TSessionRole::Sub});
  ASSERT_NE(hub.Connection(row), nullptr);
  EXPECT_EQ(hub.Connection(row)->Host.Pass, password);
  EXPECT_EQ(hub.Connection(other)->Host.Pass, "");
  hub.RemoveConnection(other);
  EXPECT_EQ(hub.Connection(other), nullptr);
  EXPECT_EQ(hub.Connection(TConnectionId{}), nullptr);
  hub.DisconnectAll();
  loop.ProcessPending(50);
}

// The keep-alive of each role: an idle sub session sends the command once the interval passed
// without a line; the main role, never connected, sends nothing.
TEST_F(SessionHub, IdleSubSessionSendsTheKeepAlive) {
  KX_SKIP_WITHOUT_SERVERS(servers, "vsftpd_port");
  options.UseNoop = true;
  options.Noop = 1;
  options.NoopCmd = "NOOP";
  hub.StartKeepAlive();
  hub.Connect(TSessionRole::Sub, Vsftpd(), hub.AddConnection(Vsftpd()));
  ASSERT_TRUE(RunUntil([&] { return Count(TSessionRole::Sub, TSessionEventKind::LoggedIn) == 1; }));
  auto sent = [&](TSessionRole role) {
    for (const auto& e : events)
      if (e.Role == role && e.Kind == TSessionEventKind::StatusLine &&
          e.Text.find("NOOP") != std::string::npos)
        return true;
    return false;
  };
  const std::size_t loggedIn = events.size();
  ASSERT_TRUE(RunUntil([&] { return sent(TSessionRole::Sub); }, 5000));
  EXPECT_FALSE(sent(TSessionRole::Main));
  // The command alone: an idle session stays where it is.
  for (std::size_t i = loggedIn; i < events.size(); ++i) {
    if (events[i].Kind == TSessionEventKind::StatusLine) {
      EXPECT_EQ(events[i].Text.rfind("CWD", 0), std::string::npos) << events[i].Text;
    }
  }
  hub.DisconnectAll();
  loop.ProcessPending(50);
}

}  // namespace
}  // namespace kaminex::test
