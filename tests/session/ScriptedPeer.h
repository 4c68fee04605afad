// A scripted FTP peer for the session tests: each incoming connection plays its own transcript
// (replies to send, commands expected, data connections), and a transcript may hand the
// connection over to a real server, relaying both ways. That makes it a scripted firewall
// proxy as well as a server that misbehaves on cue.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kaminex::test {

struct PeerStep {
  enum Kind {
    Reply,       // send text + CR LF
    Expect,      // read one command line; it must equal text ("*" takes any line)
    Close,       // close the connection
    Hang,        // keep the connection open and silent until the peer stops
    Upstream,    // connect to the real server and swallow its greeting
    Forward,     // send text + CR LF to the real server
    Relay,       // relay both ways until one side closes
    Passive,     // open a data listener and reply 227 with its port
    AcceptData,  // accept the client's data connection
    SendData,    // send text on the data connection
    CloseData,   // close the data connection
    Sleep,       // pause arg milliseconds
  };
  Kind kind;
  std::string text;
  long long arg = 0;
};

inline PeerStep Say(std::string text) {
  return {PeerStep::Reply, std::move(text)};
}
inline PeerStep Want(std::string text) {
  return {PeerStep::Expect, std::move(text)};
}
inline PeerStep Do(PeerStep::Kind kind, std::string text = {}, long long arg = 0) {
  return {kind, std::move(text), arg};
}

class ScriptedPeer {
 public:
  // One script per incoming connection, in order; connections beyond them are closed at once.
  // upstreamPort is the real server's port for Upstream steps.
  explicit ScriptedPeer(std::vector<std::vector<PeerStep>> scripts, int upstreamPort = 0);
  ~ScriptedPeer();
  ScriptedPeer(const ScriptedPeer&) = delete;
  ScriptedPeer& operator=(const ScriptedPeer&) = delete;

  int Port() const { return port_; }
  void Stop();
  // Waits at most ms until every script has been played to its end.
  bool WaitFinished(int ms = 5000);
  // Every line the client sent, over all connections, relayed ones included.
  std::vector<std::string> Commands();
  std::vector<std::string> Mismatches();
  int Connections() const { return connections_; }

 private:
  struct Conn {
    int fd = -1;
    int upstream = -1;
    int dataListen = -1;
    int data = -1;
    std::string pending;
  };
  void Run();
  void Play(Conn& c, const PeerStep& step);
  bool ReadLine(Conn& c, std::string& line);
  void Relay(Conn& c);
  void Record(const std::string& line);
  void Note(const std::string& mismatch);

  std::vector<std::vector<PeerStep>> scripts_;
  int upstreamPort_;
  int listenFd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<bool> finished_{false};
  std::atomic<int> connections_{0};
  std::mutex mutex_;
  std::vector<std::string> commands_;
  std::vector<std::string> mismatches_;
  std::thread thread_;
};

}  // namespace kaminex::test
