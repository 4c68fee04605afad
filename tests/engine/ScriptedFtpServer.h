// A scripted FTP server for the engine tests: it plays a transcript (replies to send, commands
// expected, data-connection actions) on loopback in its own thread, so tests can produce the
// exact sequences real servers never do.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kaminex::test {

struct Step {
  enum Kind {
    Reply,         // send text + CR LF
    Raw,           // send text as it is
    RawBytewise,   // send text one byte per write, with a pause between bytes
    Expect,        // read one command line and compare it with text ("*" matches any)
    Passive,       // open a data listener and reply "227 ... (127,0,0,1,p1,p2)"; a text such as
                   // "127,0,0,2" names another address in the reply (the listener stays)
    AcceptData,    // accept the client's data connection (after Passive)
    ConnectData,   // connect to the address of the last PORT command; a text names the source
                   // address to connect from (another loopback address)
    SendData,      // send text on the data connection
    SendDataSize,  // send arg bytes of a fixed pattern on the data connection
    ReadData,      // read the data connection to its end (kept in ReceivedData)
    CloseData,     // close the data connection
    ResetData,     // close the data connection with a reset
    Close,         // close the control connection
    Sleep,         // pause arg milliseconds
    WaitClose,     // read the control connection until the client closes it
    Hang,          // do nothing more until the server is stopped
  };
  Step(Kind k, std::string t = {}, long long a = 0) : kind(k), text(std::move(t)), arg(a) {}
  Kind kind;
  std::string text;
  long long arg;
};

inline Step R(std::string text) {
  return {Step::Reply, std::move(text)};
}
inline Step E(std::string text) {
  return {Step::Expect, std::move(text)};
}

class ScriptedFtpServer {
 public:
  explicit ScriptedFtpServer(std::vector<Step> script);
  ~ScriptedFtpServer();
  ScriptedFtpServer(const ScriptedFtpServer&) = delete;
  ScriptedFtpServer& operator=(const ScriptedFtpServer&) = delete;

  int Port() const { return port_; }
  // Stops the server wherever its script is.
  void Stop();
  // Waits at most ms for the script to reach its end.
  bool WaitFinished(int ms = 5000);
  bool Finished() const { return finished_; }
  // Commands received, in order, and every difference from the transcript.
  std::vector<std::string> Commands();
  std::vector<std::string> Mismatches();
  std::string ReceivedData();
  static std::string Pattern(long long size);

 private:
  void Run();
  void Play(const Step& step);
  bool ReadLine(std::string& line);
  bool SendAll(int fd, const char* data, std::size_t size);
  int AcceptWithin(int listenFd, int ms);
  void Note(const std::string& mismatch);
  void CloseFd(int& fd);

  std::vector<Step> script_;
  int listenFd_ = -1;
  int controlFd_ = -1;
  int dataListenFd_ = -1;
  int dataFd_ = -1;
  int port_ = 0;
  std::string lastPort_;
  std::string pending_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> finished_{false};
  std::mutex mutex_;
  std::vector<std::string> commands_;
  std::vector<std::string> mismatches_;
  std::string received_;
  std::thread thread_;
};

}  // namespace kaminex::test
