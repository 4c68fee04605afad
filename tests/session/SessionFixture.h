// Shared set-up of the session tests: a session on a poll loop, an owner that answers prompts
// from a list and records posted notices, and every session event recorded as one text.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/PollEventLoop.h"
#include "session/TActFTP.h"
#include "support/ScriptedFtpServer.h"
#include "support/ServerHarness.h"
#include "support/TestFiles.h"

namespace kaminex::test {

class TestOwner : public TSessionOwner {
 public:
  void SessionMessage(TActFTP*, int message) override { messages.push_back(message); }
  // Answers at once, inside the call, which the session must take as well as a later answer;
  // an answer of nullopt cancels. With hold set, the answer is kept for the test to give.
  void AskText(TActFTP*, const std::string&, const std::string& prompt, bool secret,
               TTextAnswer answer) override {
    if (secret) secretPrompts.push_back(prompt);
    if (hold) {
      prompts.push_back(prompt);
      held.push_back(std::move(answer));
      return;
    }
    const std::optional<std::string> text = Answer(prompt);
    if (text)
      answer(*text);
    else
      answer.Cancel();
  }
  // Certificate questions: recorded, answered from the list (Cancel when it is empty).
  void AskCertificate(TActFTP*, const std::string& hostPort, const TTlsPeerInfo& peer,
                      TCertificateAnswerFn answer) override {
    certificateAsks.push_back(hostPort + " " + peer.Fingerprint);
    TCertificateAnswer a = TCertificateAnswer::Cancel;
    if (!certificateAnswers.empty()) {
      a = certificateAnswers.front();
      certificateAnswers.pop_front();
    }
    answer(a);
  }
  std::vector<std::string> certificateAsks;
  std::deque<TCertificateAnswer> certificateAnswers;
  std::vector<std::string> secretPrompts;
  std::vector<int> messages;
  std::vector<std::string> prompts;
  std::deque<std::optional<std::string>> answers;
  bool hold = false;
  std::vector<TTextAnswer> held;

 private:
  std::optional<std::string> Answer(const std::string& prompt) {
    prompts.push_back(prompt);
    if (answers.empty()) return "";
    std::optional<std::string> a = answers.front();
    answers.pop_front();
    return a;
  }
};

// The usual log-in of a scripted server, ending with the PWD of the start.
inline std::vector<Step> LoginSteps(const std::string& home = "/") {
  return {R("220 scripted"),
          E("USER u"),
          R("331 pass"),
          E("PASS p"),
          R("230 in"),
          E("PWD"),
          R("257 \"" + home + "\" is current")};
}

class SessionFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() /
          ("kx-session-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    cfg.Pasv = true;            // the scripted servers offer passive connections
    cfg.LearnFeatures = false;  // their dialogues have no FEAT
    cfg.UseEpsv = false;        // nor EPSV
    MakeSession(20);
  }
  void TearDown() override {
    session.reset();
    std::filesystem::remove_all(dir);
  }

  void MakeSession(int retrySeconds) {
    session = std::make_unique<TActFTP>(loop, &owner, retrySeconds);
    s = session.get();
    s->TempDir = dir.string();
    s->Apply(cfg);
    s->OnStatusLine = [this](TActFTP*, std::string& line) { status.push_back(line); };
    s->OnLogLine = [this](TActFTP*, std::string& line) { Note("Log " + line); };
    s->OnHomeDir = [this](TActFTP*, int e) {
      Note("HomeDir " + Num(e) + " " + s->LastAction().RemoteDir);
    };
    s->OnDirChanged = [this](TActFTP*, int e) {
      Note("DirChanged " + Num(e) + " " + s->LastAction().RemoteDir);
    };
    s->OnListDone = [this](TActFTP*, int e, bool notFetched) {
      Note("ListDone " + Num(e) + " " + (notFetched ? "notfetched " : "") +
           s->LastAction().RemoteDir);
    };
    s->OnTransferProgress = [this](TActFTP*, int percent, std::int64_t count, double,
                                   std::int64_t secondsLeft, const std::string& kind) {
      progress.push_back({percent, count, secondsLeft, kind});
    };
    s->OnLoggedIn = [this](TActFTP*) { Note("LoggedIn"); };
    s->OnDisconnected = [this](TActFTP*) { Note("Disconnected"); };
    s->OnConnectAttempt = [this](TActFTP*, const std::string& host, int attempt, bool& proceed) {
      Note("Attempt " + Num(attempt) + " " + host);
      proceed = allowAttempts;
    };
    s->OnDeleteDone = [this](TActFTP*, int e) {
      Note("DeleteDone " + Num(e) + " " + s->LastAction().RemoteName);
    };
    s->OnMkdDone = [this](TActFTP*, int e) {
      Note("MkdDone " + Num(e) + " " + s->LastAction().RemoteName);
    };
    s->OnRenameDone = [this](TActFTP*, int e) { Note("RenameDone " + Num(e)); };
    s->OnQuoteDone = [this](TActFTP*, int e) { Note("QuoteDone " + Num(e)); };
    s->OnQueueIdle = [this](TActFTP*) { ++idle; };
    s->OnDownloadDone = [this](TActFTP*, const std::string& path, int e) {
      Note("DownloadDone " + Num(e) + " " + path);
    };
    s->OnUploadDone = [this](TActFTP*, const std::string& remoteDir, int e) {
      Note("UploadDone " + Num(e) + " " + remoteDir);
    };
    s->OnPasswordLearned = [this](TActFTP*) { Note("PasswordLearned " + s->Settings().Password); };
  }

  static std::string Num(long long n) { return std::to_string(n); }
  void Note(const std::string& e) { events.push_back(e); }

  bool RunUntil(const std::function<bool()>& done, int limitMs = 10000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (!done() && std::chrono::steady_clock::now() < deadline)
      loop.ProcessPending(20);
    return done();
  }
  void Pump(int ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < deadline)
      loop.ProcessPending(10);
  }
  bool Seen(const std::string& e) const {
    for (const auto& x : events)
      if (x == e) return true;
    return false;
  }
  int Count(const std::string& e) const {
    int n = 0;
    for (const auto& x : events)
      n += x == e;
    return n;
  }
  bool StatusSeen(const std::string& line) const {
    for (const auto& x : status)
      if (x == line) return true;
    return false;
  }
  // Runs until the queue is empty and the session idle (logged in) or offline.
  bool Settle(int limitMs = 10000) {
    return RunUntil(
        [this] {
          const int state = s->SessionState();
          return s->Queue.empty() && (state == ssIdle || state == ssDisconnected);
        },
        limitMs);
  }

  // The server to log in to, with the settings of cfg.
  void Target(int port, const std::string& user = "u", const std::string& pass = "p") {
    cfg.HostAddress = "127.0.0.1";
    cfg.HostPort = std::to_string(port);
    cfg.UserName = user;
    cfg.Password = pass;
    s->Apply(cfg);
  }
  // Applies cfg and starts the log-in.
  void Connect() {
    s->Apply(cfg);
    s->Connect();
  }
  // Logs in and waits for the end.
  bool LogIn(int port, const std::string& user = "u", const std::string& pass = "p") {
    Target(port, user, pass);
    s->Connect();
    return RunUntil([this] { return s->SessionState() == ssIdle && s->Queue.empty(); });
  }
  TPlanContext Ctx() { return s->PlanContext(); }
  // Queues what a planner made, as the owner does: a plan that starts a job logs a
  // disconnected session in first. Nothing runs until RunNext.
  void Queue(const TActList& records, bool newJob = true) {
    if (newJob) s->Connect();
    s->Enqueue(records);
  }
  // One record of that kind queued as it is.
  TActRec& QueueAction(TActKind kind) {
    const TActRecPtr rec = NewAction(kind, Ctx());
    s->Enqueue({rec});
    return *rec;
  }
  std::string Path(const std::string& name) const { return (dir / name).string(); }

  struct Progress {
    int percent;
    std::int64_t count;
    std::int64_t secondsLeft;
    std::string kind;
  };

  PollEventLoop loop;
  TestOwner owner;
  std::unique_ptr<TActFTP> session;
  TActFTP* s = nullptr;
  TSessionSettings cfg;  // what Target, Connect and LogIn apply
  TActParams p;          // what the next planner call turns into records
  std::filesystem::path dir;
  std::vector<std::string> events;
  std::vector<std::string> status;
  std::vector<Progress> progress;
  int idle = 0;
  bool allowAttempts = true;
};

}  // namespace kaminex::test
