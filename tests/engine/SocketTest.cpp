// The socket layer: SOCKS exchanges byte for byte against a scripted proxy, the send buffer,
// urgent data, settings that must be refused, and the error texts.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>

#include "engine/EngineFixture.h"
#include "engine/TFtpClient.h"
#include "engine/TWSocket.h"
#include "engine/WinsockError.h"
#include "support/ScriptedFtpServer.h"

namespace kaminex::test {
namespace {

using Bytes = std::string;

// A proxy that reads what the client sends in the given pieces and answers each piece.
class ScriptedProxy {
 public:
  // One step of the proxy's script, played in vector order: read exactly expect bytes from the
  // client, send answer, then optionally close.
  struct Turn {
    std::size_t expect;  // bytes to read from the client first (0 = none)
    Bytes answer;        // then sent back
    // With bytewise set, the answer goes out one byte every 20 ms, so the client gets its reply
    // split over several reads and must gather it before parsing.
    bool bytewise = false;
    bool close = false;  // then close the connection
  };

  // Binds to port 0 on loopback so the kernel picks a free port, and reads that port back into
  // port_ before starting the script thread. The listener exists before the constructor returns,
  // so a client that connects right away is queued by listen even before Run accepts it.
  explicit ScriptedProxy(std::vector<Turn> turns) : turns_(std::move(turns)) {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listenFd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    ::listen(listenFd_, 1);
    socklen_t len = sizeof sa;
    // After bind, sa still holds port 0; getsockname overwrites it with the port the kernel chose,
    // in network order, hence the ntohs.
    getsockname(listenFd_, reinterpret_cast<sockaddr*>(&sa), &len);
    port_ = ntohs(sa.sin_port);
    // Started last because Run reads turns_, listenFd_ and stop_, and all of them are set by now.
    thread_ = std::thread([this] { Run(); });
  }
  // Setting stop_ ends the 20 ms polls in Readable and the idle loop at the end of Run, so join
  // returns even when the client never connected or sent less than a turn expects. The descriptors
  // are closed only after the thread has stopped using them.
  ~ScriptedProxy() {
    stop_ = true;
    thread_.join();
    if (fd_ >= 0) ::close(fd_);
    ::close(listenFd_);
  }
  int Port() const { return port_; }
  // Returns a copy taken under the lock, since the proxy thread may still be appending.
  Bytes Received() {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
  }

 private:
  // Waits in 20 ms polls so a stop request is seen within one slice. Returns false only once
  // stopped, and true as soon as fd reports something to read.
  bool Readable(int fd) {
    while (!stop_) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 20) > 0) return true;
    }
    return false;
  }
  // Accepts a single client and plays the turns in order; if stopped before a connection arrives
  // it returns at once. A recv of 0 or an error ends the script early, and later answers are never
  // sent.
  void Run() {
    if (!Readable(listenFd_)) return;
    fd_ = ::accept(listenFd_, nullptr, nullptr);
    for (const Turn& t : turns_) {
      std::size_t got = 0;
      // recv never asks for more than the turn still expects. With expect 3 and a client that has
      // already sent its greeting and kConnectReq, this turn takes 3 bytes and leaves the connect
      // request for the next turn, so each answer follows exactly its own request.
      while (got < t.expect && Readable(fd_)) {
        char buf[512];
        ssize_t n = ::recv(fd_, buf, std::min(sizeof buf, t.expect - got), 0);
        if (n <= 0) return;
        got += static_cast<std::size_t>(n);
        // Each piece is appended under the lock right away, so Received() sees partial input even
        // if the script stops later.
        std::lock_guard<std::mutex> lock(mutex_);
        received_.append(buf, static_cast<std::size_t>(n));
      }
      if (t.bytewise) {
        for (char c : t.answer) {
          ::send(fd_, &c, 1, MSG_NOSIGNAL);
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
      } else if (!t.answer.empty()) {
        ::send(fd_, t.answer.data(), t.answer.size(), MSG_NOSIGNAL);
      }
      // Closing ends the script: later turns are skipped, and fd_ is reset so the destructor does
      // not close the descriptor a second time.
      if (t.close) {
        ::close(fd_);
        fd_ = -1;
        break;
      }
    }
    // After the script the connection stays open until the destructor runs, so the client never
    // sees an end of stream the script did not ask for.
    while (!stop_)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }

  std::vector<Turn> turns_;
  int listenFd_ = -1;
  int fd_ = -1;
  int port_ = 0;
  // Written by the test thread in the destructor and read by the proxy thread, hence atomic.
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  Bytes received_;
  std::thread thread_;
};

// A loop whose name lookups, once held, wait until the test answers them: a name server as
// slow as a test needs. Everything else goes to a poll loop.
class HeldLookupLoop : public EventLoop {
 public:
  // Every call other than LookupHost and CancelLookup passes straight to inner_, so timers and fd
  // watches behave as in the poll loop.
  void Post(Closure fn) override { inner_.Post(std::move(fn)); }
  TimerId AddTimer(int intervalMs, Closure onTick) override {
    return inner_.AddTimer(intervalMs, std::move(onTick));
  }
  void SetTimerInterval(TimerId id, int intervalMs) override {
    inner_.SetTimerInterval(id, intervalMs);
  }
  void EnableTimer(TimerId id, bool enabled) override { inner_.EnableTimer(id, enabled); }
  bool TimerEnabled(TimerId id) const override { return inner_.TimerEnabled(id); }
  void RemoveTimer(TimerId id) override { inner_.RemoveTimer(id); }
  WatchId WatchFd(int fd, bool wantRead, bool wantWrite, FdCallback cb) override {
    return inner_.WatchFd(fd, wantRead, wantWrite, std::move(cb));
  }
  void UpdateWatch(WatchId id, bool wantRead, bool wantWrite) override {
    inner_.UpdateWatch(id, wantRead, wantWrite);
  }
  void RemoveWatch(WatchId id) override { inner_.RemoveWatch(id); }
  void ProcessPending(int maxWaitMs) override { inner_.ProcessPending(maxWaitMs); }
  void Run() override { inner_.Run(); }
  void Quit() override { inner_.Quit(); }

  // Before Hold, lookups go to the resolver of inner_. After it, the request is only stored: its
  // callback runs only after Answer is called and the loop is pumped.
  LookupId LookupHost(const std::string& host, LookupCallback cb) override {
    if (!hold_) return inner_.LookupHost(host, std::move(cb));
    // Held ids lie above kHeldIds, so CancelLookup can tell them from the ids of inner_; the first
    // held lookup gets kHeldIds + 1.
    const LookupId id = kHeldIds + held_.size() + cancelled_ + 1;
    held_[id] = {host, std::move(cb)};
    return id;
  }
  // erase returns 1 only when the id was still waiting, so Cancelled() counts lookups actually
  // dropped, not cancels of answered or unknown ids.
  void CancelLookup(LookupId id) override {
    if (id <= kHeldIds) return inner_.CancelLookup(id);
    cancelled_ += held_.erase(id);
  }

  // Only lookups started after this call are held.
  void Hold() { hold_ = true; }
  // The names whose lookups wait.
  std::vector<std::string> Waiting() const {
    // Listed in id order, as std::map keeps them; a lookup leaves the list when its answer runs or
    // when it is cancelled.
    std::vector<std::string> hosts;
    for (const auto& [id, lookup] : held_)
      hosts.push_back(lookup.host);
    return hosts;
  }
  std::size_t Cancelled() const { return cancelled_; }
  // Answers the waiting lookups of host, on the loop: with address, or with error.
  void Answer(const std::string& host, int error, const std::string& address = "") {
    // On success the answer holds one IPv4 address parsed from the dotted text. On error the list
    // stays empty and address is not read.
    std::vector<ResolvedAddress> found;
    if (error == 0) {
      ResolvedAddress a;
      auto* v4 = reinterpret_cast<sockaddr_in*>(&a.addr);
      v4->sin_family = AF_INET;
      ::inet_pton(AF_INET, address.c_str(), &v4->sin_addr);
      // len tells the receiver that only a sockaddr_in's worth of addr is filled in.
      a.len = sizeof(sockaddr_in);
      found.push_back(a);
    }
    // Every held lookup of this host is answered, each through its own posted closure, so the
    // callbacks run later inside ProcessPending, as a real resolver's would, and not inside
    // Answer.
    for (const auto& [id, lookup] : held_) {
      if (lookup.host != host) continue;
      inner_.Post([this, id = id, error, found] {
        auto it = held_.find(id);
        // Checked again when the closure runs, because the socket may have cancelled between
        // Answer and this point; in that case nothing is called.
        if (it == held_.end()) return;  // cancelled meanwhile
        // The entry is removed before the callback runs, so Waiting() no longer lists it, and a
        // callback that starts or cancels lookups sees the map in its final state.
        LookupCallback cb = std::move(it->second.cb);
        held_.erase(it);
        cb(error, found);
      });
    }
  }

 private:
  // Splits the id space: ids up to 2^40 belong to inner_, and larger ones are held here.
  static constexpr LookupId kHeldIds = LookupId{1} << 40;
  struct Lookup {
    std::string host;
    LookupCallback cb;
  };
  PollEventLoop inner_;
  bool hold_ = false;
  std::map<LookupId, Lookup> held_;
  std::size_t cancelled_ = 0;
};

// Builds bytes from small integers. Each value is cast to char, so 255 becomes the single byte
// 0xFF, not three characters.
Bytes B(std::initializer_list<int> bytes) {
  Bytes b;
  for (int v : bytes)
    b += static_cast<char>(v);
  return b;
}

// The loop, the event list and the data live in the fixture. Sockets declared in a test body are
// destroyed before them, so their callbacks never outlive what they write to.
class Socket : public ::testing::Test {
 protected:
  // Every callback appends one line of text such as "connected 0", so a test checks the whole
  // order of events with a single comparison.
  void Bind(TWSocket& s) {
    s.OnSocksConnected = [this](TWSocket*, int e) {
      events.push_back("socks-connected " + std::to_string(e));
    };
    s.OnSocksAuthState = [this](TWSocket*, TSocksAuthState st) {
      events.push_back("auth " + std::to_string(st));
    };
    s.OnSocksError = [this](TWSocket*, int e, const std::string& msg) {
      events.push_back("socks-error " + std::to_string(e) + " " + msg);
    };
    s.OnSessionConnected = [this](TWSocket*, int e) {
      events.push_back("connected " + std::to_string(e));
    };
    s.OnSessionClosed = [this](TWSocket*, int e) {
      events.push_back("closed " + std::to_string(e));
    };
    // Reads up to 256 bytes per notification and keeps only positive counts; incoming bytes
    // collect in data across events.
    s.OnDataAvailable = [this](TWSocket* sender, int) {
      char buf[256];
      std::int64_t n = sender->Receive(buf, sizeof buf);
      if (n > 0) data.append(buf, static_cast<std::size_t>(n));
    };
  }
  // A socket that reports to events, for ftp.local:21 through the named proxy.
  void ThroughProxy(TWSocket& s, const std::string& proxy, const std::string& proxyPort) {
    Bind(s);
    // The destination name and port are what kConnectReq encodes, so SOCKS 5 tests that use this
    // helper can compare the request byte for byte.
    s.SetAddr("ftp.local");
    s.SetPort("21");
    s.SetSocksServer(proxy);
    s.SetSocksPort(proxyPort);
  }
  // Pumps until the socket settled into connected/closed (or the time limit passes).
  void PumpUntil(const std::function<bool()>& cond, int limitMs = 5000) {
    // Pumps in 10 ms slices. Passing the deadline fails nothing, so each caller checks the outcome
    // afterwards.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (!cond() && std::chrono::steady_clock::now() < deadline)
      loop.ProcessPending(10);
  }
  bool Has(const std::string& e) const {
    return std::find(events.begin(), events.end(), e) != events.end();
  }

  // Declared first among the members, so it is built before and destroyed after events and data.
  HeldLookupLoop loop;
  std::vector<std::string> events;
  std::string data;
};

// ---- SOCKS 5 ----

struct Socks5Case {
  const char* name;
  bool auth;
  // The proxy's script. expectedSent is everything the proxy must have read, in order.
  std::vector<ScriptedProxy::Turn> turns;
  Bytes expectedSent;
  // "data" is not an event the socket fires; the test appends it when any bytes reached
  // OnDataAvailable.
  std::vector<std::string> expectedEvents;
};

class Socks5 : public Socket, public ::testing::WithParamInterface<Socks5Case> {};

// A SOCKS 5 connect request: version 5, command 1, reserved 0, address type 3 (a domain name),
// length 9 for "ftp.local", then port 21 as the two bytes 0, 21.
const Bytes kConnectReq = B({5, 1, 0, 3, 9}) + "ftp.local" + B({0, 21});
// The user/password request: version 1, then each field behind its length byte, 3 for "bob" and 2
// for "pw".
const Bytes kAuthReq = B({1, 3}) + "bob" + B({2}) + "pw";
// A success reply with an IPv4 bound address: version, status 0, reserved, type 1, four address
// bytes and two port bytes. These ten bytes must be consumed before the connection's own data.
const Bytes kGranted = B({5, 0, 0, 1, 10, 0, 0, 1, 0x12, 0x34});

// The proxy refuses the connect request with `rep`: the socket reports `code` and `text`.
Socks5Case RefusedConnect(const char* name, unsigned char rep, int code, const std::string& text) {
  // The code is reported twice: once by OnSocksError together with its text, and once as
  // OnSessionConnected's error.
  const std::string error = std::to_string(code);
  // Method negotiation succeeds (the greeting 5, 1, 0 offers method 0 and the proxy picks it). The
  // connect reply then carries rep with a zero IPv4 bound address, so only the status byte decides
  // the outcome.
  return {name,
          false,
          {{3, B({5, 0})}, {kConnectReq.size(), B({5, rep, 0, 1, 0, 0, 0, 0, 0, 0})}},
          B({5, 1, 0}) + kConnectReq,
          {"socks-connected 0", "socks-error " + error + " " + text, "connected " + error}};
}

// Runs one Socks5Case. "socks-connected 0" comes first in every case because the TCP connection to
// the proxy itself succeeds; what follows depends on the proxy's replies.
TEST_P(Socks5, ExchangeIsByteExactAndEndsAsTheProxySays) {
  const Socks5Case& c = GetParam();
  ScriptedProxy proxy(c.turns);
  TWSocket s(loop);
  // ftp.local is a name the local resolver cannot know: the proxy resolves it.
  ThroughProxy(s, "127.0.0.1", std::to_string(proxy.Port()));
  // Level 5 sends the destination name itself, so the proxy, not the local resolver, resolves
  // ftp.local.
  s.SetSocksLevel("5");
  if (c.auth) {
    // With authentication configured, the greeting offers method 2, and the sub-negotiation runs
    // only if the proxy picks it.
    s.SetSocksAuthentication(socksAuthenticateUsercode);
    s.SetSocksUsercode("bob");
    s.SetSocksPassword("pw");
  }
  s.Connect();
  PumpUntil([&] {
    // rfind(..., 0) == 0 is a prefix test, so "socks-connected 0" does not end the wait; only the
    // session's own connected event does.
    return std::any_of(events.begin(), events.end(),
                       [](const std::string& e) { return e.rfind("connected", 0) == 0; });
  });
  // For failure cases the condition holds at once. For success cases it waits up to 2 s for the
  // whole greeting, since the data may come in several reads.
  PumpUntil([&] { return c.expectedEvents.back() != "data" || data == "220 hi\r\n"; }, 2000);
  std::vector<std::string> got = events;
  // The data becomes one "data" marker, so the event lists compare equal however the reads cut it;
  // its content is checked separately below.
  if (!data.empty()) got.push_back("data");
  EXPECT_EQ(got, c.expectedEvents);
  EXPECT_EQ(proxy.Received(), c.expectedSent);
  // Every case either ends with data and a connected socket, or with an error and a closed one.
  bool ok = c.expectedEvents.back() == "data";
  EXPECT_EQ(s.State(), ok ? wsConnected : wsClosed);
  // Exactly the bytes behind the grant, whatever form its bound address took.
  if (ok) {
    EXPECT_EQ(data, "220 hi\r\n");
  }
}

// Each case names one outcome. The greeting 5, 1, 0 offers method 0, and 5, 1, 2 offers method 2
// when authentication is configured; the proxy's second byte picks the method, and 255 refuses
// all. In AuthNotRequired the bound address is a domain of length 4, so 4 + 1 + 4 + 2 = 11 reply
// bytes come before "220 hi". In AuthGrantedRepliesBytewise the last turn has expect 0, so the
// greeting goes out without waiting for input. ProxyClosesDuringAuth reads the auth request and
// closes without answering.
INSTANTIATE_TEST_SUITE_P(
    Cases, Socks5,
    ::testing::Values(
        // The bytes the proxy sends behind its reply are the first data of the connection.
        Socks5Case{"NoAuthGranted",
                   false,
                   {{3, B({5, 0})}, {kConnectReq.size(), kGranted + "220 hi\r\n"}},
                   B({5, 1, 0}) + kConnectReq,
                   {"socks-connected 0", "connected 0", "data"}},
        Socks5Case{"AuthGrantedRepliesBytewise",
                   true,
                   {{3, B({5, 2}), true},
                    {kAuthReq.size(), B({1, 0}), true},
                    {kConnectReq.size(), kGranted},
                    {0, "220 hi\r\n"}},
                   B({5, 1, 2}) + kAuthReq + kConnectReq,
                   {"socks-connected 0", "auth 0", "auth 1", "connected 0", "data"}},
        // A grant whose bound address is a domain name: its length byte decides where the
        // connection's own data begins.
        Socks5Case{"AuthNotRequired",
                   true,
                   {{3, B({5, 0})},
                    {kConnectReq.size(), B({5, 0, 0, 3, 4}) + "host" + B({0, 21}) + "220 hi\r\n"}},
                   B({5, 1, 2}) + kConnectReq,
                   {"socks-connected 0", "auth 3", "connected 0", "data"}},
        Socks5Case{"NoAcceptableMethod",
                   false,
                   {{3, B({5, 255})}},
                   B({5, 1, 0}),
                   {"socks-connected 0", "socks-error 20003 authentification method not acceptable",
                    "connected 20003"}},
        Socks5Case{"AuthRefused",
                   true,
                   {{3, B({5, 2})}, {kAuthReq.size(), B({1, 1})}},
                   B({5, 1, 2}) + kAuthReq,
                   {"socks-connected 0", "auth 0", "socks-error 20015 socks authentication failed",
                    "connected 20015"}},
        Socks5Case{
            "WrongVersion",
            false,
            {{3, B({4, 0})}},
            B({5, 1, 0}),
            {"socks-connected 0", "socks-error 20002 socks version error", "connected 20002"}},
        Socks5Case{"RulesetRefuses",
                   false,
                   {{3, B({5, 0})}, {kConnectReq.size(), B({5, 2, 0, 1, 0, 0, 0, 0, 0, 0})}},
                   B({5, 1, 0}) + kConnectReq,
                   {"socks-connected 0", "socks-error 20005 connection not allowed by ruleset",
                    "connected 20005"}},
        Socks5Case{
            "DestinationRefused",
            false,
            {{3, B({5, 0})}, {kConnectReq.size(), B({5, 5, 0, 1, 0, 0, 0, 0, 0, 0})}},
            B({5, 1, 0}) + kConnectReq,
            {"socks-connected 0", "socks-error 20008 connection refused", "connected 20008"}},
        Socks5Case{
            "UnassignedReply",
            false,
            {{3, B({5, 0})}, {kConnectReq.size(), B({5, 9, 0, 1, 0, 0, 0, 0, 0, 0})}},
            B({5, 1, 0}) + kConnectReq,
            {"socks-connected 0", "socks-error 20012 unassigned error #9", "connected 20012"}},
        Socks5Case{"UnknownAddressType",
                   false,
                   {{3, B({5, 0})}, {kConnectReq.size(), B({5, 0, 0, 7, 0, 0, 0, 0, 0, 0})}},
                   B({5, 1, 0}) + kConnectReq,
                   {"socks-connected 0", "socks-error 20011 address type not supported",
                    "connected 20011"}},
        RefusedConnect("GeneralFailure", 1, 20004, "general SOCKS server failure"),
        RefusedConnect("NetworkUnreachable", 3, 20006, "network unreachable"),
        RefusedConnect("HostUnreachable", 4, 20007, "host unreachable"),
        RefusedConnect("TtlExpired", 6, 20009, "time to live expired"),
        RefusedConnect("CommandNotSupported", 7, 20010, "command not supported"),
        RefusedConnect("AddressTypeRefused", 8, 20011, "address type not supported"),
        Socks5Case{"AuthReplyWrongVersion",
                   true,
                   {{3, B({5, 2})}, {kAuthReq.size(), B({5, 0})}},
                   B({5, 1, 2}) + kAuthReq,
                   {"socks-connected 0", "auth 0", "socks-error 20002 socks version error",
                    "connected 20002"}},
        Socks5Case{
            "MethodReplyTooLong",
            false,
            {{3, B({5, 0, 0})}},
            B({5, 1, 0}),
            {"socks-connected 0", "socks-error 20001 too much data availaible", "connected 20001"}},
        Socks5Case{"ProxyClosesDuringAuth",
                   true,
                   {{3, B({5, 2})}, {kAuthReq.size(), "", false, true}},
                   B({5, 1, 2}) + kAuthReq,
                   {"socks-connected 0", "auth 0", "auth 2", "socks-error 10053 data receive error",
                    "connected 10053"}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- SOCKS 4 and 4A ----

struct Socks4Case {
  const char* level;
  Bytes reply;
  // The full event sequence. No data follows, since the proxy sends only its reply.
  std::vector<std::string> expectedEvents;
};

class Socks4 : public Socket, public ::testing::WithParamInterface<Socks4Case> {};

TEST_P(Socks4, RequestCarriesAddressOrNameAndReplyCodesMap) {
  const Socks4Case& c = GetParam();
  const bool is4A = std::string(c.level) == "4A";
  const Bytes request = is4A ? B({4, 1, 0, 21, 0, 0, 0, 1}) + "user" + B({0}) + "ftp.local" + B({0})
                             : B({4, 1, 0, 21, 127, 0, 0, 1}) + "user" + B({0});
  // A single turn reads exactly the request, so any missing or extra byte shows in Received().
  ScriptedProxy proxy({{request.size(), c.reply}});
  TWSocket s(loop);
  Bind(s);
  s.SetAddr(is4A ? "ftp.local" : "127.0.0.1");
  // The request carries port 21, so the service name "ftp" is turned into its number before
  // sending.
  s.SetPort("ftp");
  s.SetSocksServer(" 127.0.0.1 ");  // values are trimmed
  s.SetSocksPort(std::to_string(proxy.Port()));
  // Lower case is accepted; the request bytes show that the 4A form is chosen.
  s.SetSocksLevel(is4A ? "4a" : "4");
  s.SetSocksUsercode("user");
  s.Connect();
  PumpUntil([&] { return events.size() >= c.expectedEvents.size(); });
  EXPECT_EQ(events, c.expectedEvents);
  EXPECT_EQ(proxy.Received(), request);
}

// Each reply is eight bytes: a version byte 0, the status, then six bytes left at zero. Status 90
// grants; each other status gives its own code and text. A version byte of 1 fails even with
// status 90.
INSTANTIATE_TEST_SUITE_P(
    Cases, Socks4,
    ::testing::Values(
        Socks4Case{"4", B({0, 90, 0, 0, 0, 0, 0, 0}), {"socks-connected 0", "connected 0"}},
        Socks4Case{"4A", B({0, 90, 0, 0, 0, 0, 0, 0}), {"socks-connected 0", "connected 0"}},
        Socks4Case{"4",
                   B({0, 91, 0, 0, 0, 0, 0, 0}),
                   {"socks-connected 0", "socks-error 20016 request rejected or failed",
                    "connected 20016"}},
        Socks4Case{
            "4",
            B({0, 92, 0, 0, 0, 0, 0, 0}),
            {"socks-connected 0", "socks-error 20008 connection refused", "connected 20008"}},
        Socks4Case{
            "4A",
            B({0, 93, 0, 0, 0, 0, 0, 0}),
            {"socks-connected 0", "socks-error 20015 authentification failed", "connected 20015"}},
        Socks4Case{
            "4",
            B({0, 95, 0, 0, 0, 0, 0, 0}),
            {"socks-connected 0", "socks-error 20012 unassigned error #95", "connected 20012"}},
        Socks4Case{
            "4",
            B({1, 90, 0, 0, 0, 0, 0, 0}),
            {"socks-connected 0", "socks-error 20002 socks version error", "connected 20002"}}));

// SOCKS 4 carries an address, so the destination name must be resolved locally. The .invalid name
// cannot be, and the failure comes as code 20017, whose text starts with the exception name
// followed by the exception's own message.
TEST_F(Socket, Socks4UnresolvableDestinationFailsWithTheExceptionText) {
  // Without turns the proxy accepts the connection and reads nothing.
  ScriptedProxy proxy({});
  TWSocket s(loop);
  Bind(s);
  s.SetAddr("no-such-host.invalid");
  s.SetPort("21");
  s.SetSocksServer("127.0.0.1");
  s.SetSocksPort(std::to_string(proxy.Port()));
  s.SetSocksLevel("4");
  s.Connect();
  PumpUntil([&] { return events.size() >= 3; });
  ASSERT_EQ(events.size(), 3u);
  // Only the prefix is fixed; events[0] is the successful proxy connection.
  EXPECT_EQ(events[1].rfind("socks-error 20017 ESocketException: ", 0), 0u) << events[1];
  EXPECT_EQ(events[2], "connected 20017");
}

// The proxy is built and destroyed in the inner scope, so its port was free a moment ago and
// nothing listens on it now. The connect to the proxy is refused with 10061, reported by both
// connection events and without a socks-error event.
TEST_F(Socket, SocksProxyThatCannotBeReachedReportsBothEvents) {
  int port = 0;
  {
    ScriptedProxy gone({});
    port = gone.Port();
  }
  TWSocket s(loop);
  Bind(s);
  s.SetAddr("x");
  s.SetPort("21");
  s.SetSocksServer("127.0.0.1");
  s.SetSocksPort(std::to_string(port));
  s.Connect();
  PumpUntil([&] { return events.size() >= 2; });
  EXPECT_EQ(events, (std::vector<std::string>{"socks-connected 10061", "connected 10061"}));
}

TEST_F(Socket, EngineThroughSocks5LeavesTheNameToTheProxy) {
  // The length byte 20 is the length of "no-such-host.invalid": with SOCKS 5 the engine passes the
  // name on untouched.
  const Bytes request = B({5, 1, 0, 3, 20}) + "no-such-host.invalid" + B({0, 21});
  // The greeting behind the grant becomes the server's 220 reply that ends the open request.
  ScriptedProxy proxy({{3, B({5, 0})}, {request.size(), kGranted + "220 via proxy\r\n"}});
  TFtpClient ftp(loop);
  std::vector<int> done;
  ftp.OnRequestDone = [&](TCustomFtpCli*, TFtpRequest, int error) { done.push_back(error); };
  ftp.SocksServer = "127.0.0.1";
  ftp.SocksPort = std::to_string(proxy.Port());
  ftp.SocksLevel = "5";
  ftp.SetHostName("no-such-host.invalid");  // the local resolver would fail on it
  ftp.StartOpen();
  PumpUntil([&] { return !done.empty(); });
  ASSERT_EQ(done, std::vector<int>{0}) << ftp.ErrorMessage();
  EXPECT_EQ(ftp.LastReply(), "220 via proxy");
  // The 5, 1, 0 greeting came first, then the connect request.
  EXPECT_EQ(proxy.Received(), B({5, 1, 0}) + request);
}

// ---- names looked up through the loop ----

// A proxy named by a name is looked up through the loop: while the name server takes its time
// the loop goes on (a timer keeps ticking), and the exchange starts once the answer comes. A
// failed lookup ends the connect with its Winsock number, as a proxy that cannot be reached.
struct ProxyLookupCase {
  const char* name;
  int error;  // of the lookup
  std::vector<std::string> events;
};

class ProxyLookup : public Socket, public ::testing::WithParamInterface<ProxyLookupCase> {};

// The lookup is held, so Connect returns with the socket still connecting. Timer ticks show that
// the loop keeps running meanwhile, and no event fires until Answer.
TEST_P(ProxyLookup, LeavesTheLoopRunning) {
  const ProxyLookupCase& c = GetParam();
  ScriptedProxy proxy({{3, B({5, 0})}, {kConnectReq.size(), kGranted + "220 hi\r\n"}});
  // Hold comes before Connect, so the lookup of the proxy name is stored rather than resolved.
  loop.Hold();
  TWSocket s(loop);
  ThroughProxy(s, "proxy.invalid", std::to_string(proxy.Port()));
  int ticks = 0;
  // A 5 ms timer whose ticks prove the loop is not blocked while the lookup waits.
  const EventLoop::TimerId timer = loop.AddTimer(5, [&] { ++ticks; });
  loop.EnableTimer(timer, true);
  s.Connect();
  // Checked right after Connect returns, so the lookup starts inside Connect, not on a later pump.
  EXPECT_EQ(loop.Waiting(), std::vector<std::string>{"proxy.invalid"});
  PumpUntil([&] { return ticks >= 3; });
  EXPECT_GE(ticks, 3);
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(s.State(), wsConnecting);
  // The address is used only when error is 0.
  loop.Answer("proxy.invalid", c.error, "127.0.0.1");
  // The success case also waits for the greeting; the failure case has nothing more to wait for
  // after its two events.
  PumpUntil([&] { return events.size() >= 2 && (c.error != 0 || !data.empty()); });
  // Removed before ticks goes out of scope, since the timer's closure writes to it.
  loop.RemoveTimer(timer);
  EXPECT_EQ(events, c.events);
  if (c.error == 0) {
    EXPECT_EQ(proxy.Received(), B({5, 1, 0}) + kConnectReq);
    EXPECT_EQ(data, "220 hi\r\n");
  }
}

// A failed lookup reports WSAHOST_NOT_FOUND, 11001, in both connection events, as a proxy that
// refuses would, with no socks-error event.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProxyLookup,
    ::testing::Values(ProxyLookupCase{"Found", 0, {"socks-connected 0", "connected 0"}},
                      ProxyLookupCase{"Unknown",
                                      WSAHOST_NOT_FOUND,
                                      {"socks-connected 11001", "connected 11001"}}),
    [](const auto& info) { return std::string(info.param.name); });

// A SOCKS 4 request carries the destination's address; its name too is looked up through the
// loop, after the proxy's connection is made.
TEST_F(Socket, Socks4DestinationNameIsLookedUpThroughTheLoop) {
  const Bytes request = B({4, 1, 0, 21, 127, 0, 0, 2}) + "user" + B({0});
  ScriptedProxy proxy({{request.size(), B({0, 90, 0, 0, 0, 0, 0, 0})}});
  loop.Hold();
  TWSocket s(loop);
  Bind(s);
  s.SetAddr("ftp.invalid");
  s.SetPort("21");
  s.SetSocksServer("127.0.0.1");
  s.SetSocksPort(std::to_string(proxy.Port()));
  s.SetSocksLevel("4");
  s.SetSocksUsercode("user");
  s.Connect();
  // The destination lookup starts only after the connection to the proxy is up, so the test pumps
  // until it appears instead of checking right after Connect.
  PumpUntil([&] { return !loop.Waiting().empty(); });
  EXPECT_EQ(loop.Waiting(), std::vector<std::string>{"ftp.invalid"});
  // The proxy connection is already up while the name waits.
  EXPECT_EQ(events, std::vector<std::string>{"socks-connected 0"});
  loop.Answer("ftp.invalid", 0, "127.0.0.2");
  PumpUntil([&] { return events.size() >= 2; });
  EXPECT_EQ(events, (std::vector<std::string>{"socks-connected 0", "connected 0"}));
  EXPECT_EQ(proxy.Received(), request);
}

// Closing the socket drops its lookup: no event comes later, and the socket can connect anew.
TEST_F(Socket, CloseDropsAWaitingLookup) {
  loop.Hold();
  TWSocket s(loop);
  ThroughProxy(s, "proxy.invalid", "1080");
  s.Connect();
  // Closed right after Connect, while the lookup of the proxy name is held.
  s.Close();
  // Close cancelled the lookup through CancelLookup.
  EXPECT_EQ(loop.Cancelled(), 1u);
  EXPECT_EQ(s.State(), wsClosed);
  // Nothing is held any more, so Answer posts nothing. The 100 ms pump, with a condition that
  // never holds, runs its full time to give a stray callback its chance.
  loop.Answer("proxy.invalid", 0, "127.0.0.1");
  PumpUntil([] { return false; }, 100);
  EXPECT_TRUE(events.empty());
  // The closed socket can start over: its new lookup waits like the first.
  s.Connect();
  EXPECT_EQ(loop.Waiting(), std::vector<std::string>{"proxy.invalid"});
}

// Through the engine a proxy that cannot be found fails the open with the Winsock number.
TEST_F(Socket, EngineReportsAProxyNameThatCannotBeFound) {
  loop.Hold();
  TFtpClient ftp(loop);
  std::vector<int> done;
  ftp.OnRequestDone = [&](TCustomFtpCli*, TFtpRequest, int error) { done.push_back(error); };
  ftp.SocksServer = "proxy.invalid";
  ftp.SocksPort = "1080";
  ftp.SetHostName("ftp.local");
  ftp.StartOpen();
  // The proxy name is looked up when the open starts the control connection, so the test waits for
  // that lookup before answering it.
  PumpUntil([&] { return !loop.Waiting().empty(); });
  loop.Answer("proxy.invalid", WSAHOST_NOT_FOUND);
  PumpUntil([&] { return !done.empty(); });
  EXPECT_EQ(done, std::vector<int>{WSAHOST_NOT_FOUND});
  // ErrorMessage puts 500, the error text and the Winsock number together.
  EXPECT_EQ(ftp.ErrorMessage(), "500 Host not found (Winsock error #11001)");
  // A failed open leaves the client ready for a new request.
  EXPECT_EQ(ftp.State(), fsReady);
}

// ---- settings that must be refused ----

TEST_F(Socket, SettingsRefusedWithTheirTexts) {
  TWSocket s(loop);
  // Returns the exception's text, or "no exception", so refusals and acceptances compare as
  // strings.
  auto message = [](const std::function<void()>& f) {
    try {
      f();
    } catch (const ESocketException& e) {
      return std::string(e.what());
    }
    return std::string("no exception");
  };
  EXPECT_EQ(message([&] { s.SetSocksLevel("6"); }), "Invalid socks level. Must be 4, 4A or 5.");
  // Spaces are trimmed and letters upper-cased.
  s.SetSocksLevel(" 4a ");
  EXPECT_EQ(s.SocksLevel(), "4A");
  // The linger option is refused while the socket is closed; the same call on the connected socket
  // below succeeds.
  EXPECT_EQ(message([&] { s.SetLingerOption(); }), "Cannot set linger option at this time");
  s.SetSocksServer("127.0.0.1");
  // Listening is refused once a SOCKS server is set; s keeps that server for the protocol check
  // below.
  EXPECT_EQ(message([&] { s.Listen(); }), "Listening is not supported thru socks server");
  s.SetProto("udp");
  // The protocol is checked when Connect is called, not when it is set.
  EXPECT_EQ(message([&] { s.Connect(); }), "tcp is the only protocol supported thru socks server");

  // Once connected, the SOCKS server, port and level stay as they are.
  ScriptedFtpServer server({R("220 hi"), {Step::Hang}});
  // A plain connection to a server that greets and then keeps the connection open, so the socket
  // stays connected while the setters are tried.
  TWSocket c(loop);
  c.SetAddr("127.0.0.1");
  c.SetPort(std::to_string(server.Port()));
  bool connected = false;
  c.OnSessionConnected = [&](TWSocket*, int e) { connected = e == 0; };
  c.Connect();
  PumpUntil([&] { return connected; });
  ASSERT_EQ(c.State(), wsConnected);
  // Each SOCKS setting is refused on a connected socket, each with its own text.
  EXPECT_EQ(message([&] { c.SetSocksLevel("4"); }), "Can't change socks level if not closed");
  EXPECT_EQ(message([&] { c.SetSocksServer("10.0.0.1"); }),
            "Can't change socks server if not closed");
  EXPECT_EQ(message([&] { c.SetSocksPort("1081"); }), "Can't change socks port if not closed");
  EXPECT_EQ(message([&] { c.SetLingerOption(); }), "no exception");
}

// ---- plain connections ----

// A loopback peer for the socket's own side: accepts one connection and hands out the fd.
struct Peer {
  // Binds a loopback listener on a kernel-chosen port as ScriptedProxy does, but runs no thread.
  // The test accepts after Connect, which works because listen has queued the connection.
  Peer() {
    listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listenFd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    ::listen(listenFd, 1);
    socklen_t len = sizeof sa;
    getsockname(listenFd, reinterpret_cast<sockaddr*>(&sa), &len);
    port = ntohs(sa.sin_port);
  }
  ~Peer() {
    if (fd >= 0) ::close(fd);
    ::close(listenFd);
  }
  // fd stays -1 until the test accepts, so the destructor closes only what was opened.
  int listenFd = -1, fd = -1, port = 0;
};

TEST_F(Socket, SendBufferDrainsThenDataSentFiresOnce) {
  Peer peer;
  TWSocket s(loop);
  Bind(s);
  int sent = 0;
  s.OnDataSent = [&](TWSocket*, int e) {
    EXPECT_EQ(e, 0);
    ++sent;
  };
  // Sending on a socket that never connected fails at once with -1 and sets WSAENOTCONN.
  EXPECT_EQ(s.Send("x", 1), -1);
  EXPECT_EQ(s.LastError(), WSAENOTCONN);
  s.SetAddr("127.0.0.1");
  s.SetPort(std::to_string(peer.port));
  s.Connect();
  // The peer never reads until the reader thread below starts, so the kernel buffers fill.
  peer.fd = ::accept(peer.listenFd, nullptr, nullptr);
  PumpUntil([&] { return s.State() == wsConnected; });
  const std::string big = ScriptedFtpServer::Pattern(16 * 1024 * 1024);
  // Send accepts all 16 MiB at once and reports the full size; what the kernel cannot take stays
  // in the socket's own buffer.
  EXPECT_EQ(s.Send(big.data(), big.size()), static_cast<std::int64_t>(big.size()));
  EXPECT_GT(s.BufferedBytes(), 0u);  // the peer has not read yet: the rest waits in the buffer
  std::string received;
  // Reads on its own thread while the loop is pumped here, so the socket can go on writing its
  // buffer as the peer drains it.
  std::thread reader([&] {
    char buf[65536];
    while (received.size() < big.size()) {
      ssize_t n = ::recv(peer.fd, buf, sizeof buf, 0);
      if (n <= 0) break;
      received.append(buf, static_cast<std::size_t>(n));
    }
  });
  // OnDataSent marks the moment the buffer has emptied.
  PumpUntil([&] { return sent > 0; });
  reader.join();
  // Extra pumping gives a second OnDataSent time to show before the count is checked.
  loop.ProcessPending(20);
  EXPECT_EQ(sent, 1);
  EXPECT_EQ(s.BufferedBytes(), 0u);
  EXPECT_TRUE(received == big);
  s.Close();
  // A second Close does nothing more: only one "closed 0" is reported.
  s.Close();
  EXPECT_EQ(std::count(events.begin(), events.end(), "closed 0"), 1);
  EXPECT_EQ(s.State(), wsClosed);
}

TEST_F(Socket, UrgentSendGoesOutOfBand) {
  Peer peer;
  TWSocket s(loop);
  Bind(s);
  s.SetAddr("127.0.0.1");
  s.SetPort(std::to_string(peer.port));
  s.Connect();
  peer.fd = ::accept(peer.listenFd, nullptr, nullptr);
  PumpUntil([&] { return s.State() == wsConnected; });
  // The flag applies to the sends that follow. The three bytes go as urgent data, and the flag is
  // reset so the next bytes go in the normal stream.
  s.SetSendFlags(wsSendUrgent);
  s.SendStr(B({255, 244, 255}));
  s.SetSendFlags(wsSendNormal);
  s.SendStr(B({242}) + "ABOR\r\n");
  // Pumps so the sends reach the kernel.
  loop.ProcessPending(20);
  pollfd p{peer.fd, POLLPRI, 0};
  // POLLPRI reports urgent data pending at the peer.
  ASSERT_EQ(::poll(&p, 1, 2000), 1);
  char oob = 0;
  // MSG_OOB takes the single out-of-band byte out of the stream.
  ASSERT_EQ(::recv(peer.fd, &oob, 1, MSG_OOB), 1);
  EXPECT_EQ(static_cast<unsigned char>(oob), 255);  // TCP marks the last byte of the urgent send
  // The normal stream keeps the bytes before the mark, then the rest (reads stop at the mark).
  std::string normal;
  char buf[64];
  // Nine bytes are expected: the two urgent bytes before the mark, then the seven of 242 and
  // "ABOR\r\n". Reads may stop at the mark, hence the loop.
  while (normal.size() < 9) {
    ssize_t n = ::recv(peer.fd, buf, sizeof buf, 0);
    ASSERT_GT(n, 0);
    normal.append(buf, static_cast<std::size_t>(n));
  }
  EXPECT_EQ(normal, B({255, 244, 242}) + "ABOR\r\n");
}

TEST_F(Socket, ListenAcceptAndDup) {
  TWSocket listener(loop), conn(loop);
  // Only conn reports to events and data; the listener's work happens in OnSessionAvailable.
  Bind(conn);
  listener.SetAddr("0.0.0.0");
  // Port 0 lets the kernel pick; GetSockName reads the chosen port back.
  listener.SetPort("0");
  // The accepted descriptor is handed to conn through Dup, and the listener closes inside its own
  // callback, so one connection ends the listening.
  listener.OnSessionAvailable = [&](TWSocket* sender, int) {
    int fd = sender->Accept();
    sender->Close();
    conn.Dup(fd);
  };
  listener.Listen();
  std::string addr;
  int port = 0;
  ASSERT_TRUE(listener.GetSockName(addr, port));
  EXPECT_EQ(listener.State(), wsListening);
  // A raw client connects and sends; its bytes reach OnDataAvailable on conn.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  sa.sin_port = htons(static_cast<std::uint16_t>(port));
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
  ::send(fd, "hello", 5, 0);
  PumpUntil([&] { return data == "hello"; });
  EXPECT_EQ(data, "hello");
  EXPECT_EQ(conn.State(), wsConnected);
  EXPECT_EQ(listener.State(), wsClosed);
  ::close(fd);
  PumpUntil([&] { return !events.empty(); });
  // Closing the raw client gives conn one closed event, with 0.
  EXPECT_EQ(events, std::vector<std::string>{"closed 0"});  // the peer's close, once
}

// ---- error numbers ----

TEST(WinsockError, TextsAndErrnoMapping) {
  // Unknown numbers, whether below the Winsock range like 10000 or a SOCKS code like 20015, get
  // the same fallback text.
  const std::pair<int, const char*> texts[] = {
      {0, "No Error"},
      {10035, "Operation would block"},
      {10054, "Connection reset by peer"},
      {10061, "Connection refused"},
      {10065, "No route to host"},
      {10093, "WinSock not initialized"},
      {11001, "Host not found"},
      {11004, "No Data"},
      {20015, "Not a WinSock error"},
      {10000, "Not a WinSock error"},
  };
  for (const auto& [n, text] : texts)
    EXPECT_EQ(ErrorText(n), text) << n;
  // errno values map to Winsock numbers: EPIPE and ECONNRESET both give 10054, and 0 stays 0.
  const std::pair<int, int> errnos[] = {
      {ECONNREFUSED, 10061}, {ETIMEDOUT, 10060},  {ECONNRESET, 10054},
      {EHOSTUNREACH, 10065}, {EAGAIN, 10035},     {EPIPE, 10054},
      {ENOTCONN, 10057},     {EADDRINUSE, 10048}, {0, 0}};
  for (const auto& [e, n] : errnos)
    EXPECT_EQ(WinsockErrorFromErrno(e), n) << e;
}

}  // namespace
}  // namespace kaminex::test
