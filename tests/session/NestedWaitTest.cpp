// The synchronous wait of a blocking session runs the event loop inside an engine call. What
// runs there may retire or free the engine that waits, or the session itself; the wait must
// notice and touch nothing of them afterwards (AddressSanitizer finds it when it does).
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "SessionFixture.h"

namespace kaminex::test {
namespace {

// A listener whose queue is full: further connects neither succeed nor fail, they hang.
class FullBacklog {
 public:
  FullBacklog() {
    listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof sa;
    ::bind(listen_, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    ::listen(listen_, 0);
    ::getsockname(listen_, reinterpret_cast<sockaddr*>(&sa), &len);
    port_ = ntohs(sa.sin_port);
    for (int i = 0; i < 4; ++i) {
      const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
      ::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
      fillers_.push_back(fd);
    }
  }
  ~FullBacklog() {
    for (int fd : fillers_)
      ::close(fd);
    ::close(listen_);
  }
  int Port() const { return port_; }

 private:
  int listen_ = -1;
  int port_ = 0;
  std::vector<int> fillers_;
};

class NestedWait : public SessionFixture {};

// The retry timer fires inside the wait for the hung connect and starts a new login, which
// retires the waiting engine: the wait ends without reading it, and the session goes on.
TEST_F(NestedWait, RetryInsideTheWaitRetiresTheWaitingEngineSafely) {
  FullBacklog server;
  MakeSession(1);
  s->Blocking = true;
  int attempts = 0;
  s->OnConnectAttempt = [&](TActFTP*, const std::string&, int attempt, bool& proceed) {
    if (attempt >= 0) ++attempts;
    proceed = attempts < 3;
  };
  Target(server.Port());
  Connect();
  Pump(1000);
  EXPECT_GE(attempts, 2);
  s->Disconnect();
  Pump(100);
  EXPECT_EQ(s->SessionState(), ssDisconnected);
}

// The owner frees the session from inside the wait (a window closed by a click handled there).
TEST_F(NestedWait, SessionFreedInsideTheWait) {
  FullBacklog server;
  MakeSession(20);
  s->Blocking = true;
  Target(server.Port());
  const auto closer = loop.AddTimer(300, [this] {
    session.reset();
    s = nullptr;
  });
  loop.EnableTimer(closer, true);
  Connect();
  Pump(100);
  loop.RemoveTimer(closer);
  EXPECT_EQ(session, nullptr);
}

}  // namespace
}  // namespace kaminex::test
