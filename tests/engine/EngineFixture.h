// Shared set-up of the engine tests: an engine on a poll loop whose events are recorded.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/TFtpClient.h"
#include "platform/PollEventLoop.h"
#include "support/ScriptedFtpServer.h"

namespace kaminex::test {

// The port step as the server sees it, in either mode.
inline std::vector<Step> PortSteps(bool passive) {
  if (passive) return {E("PASV"), {Step::Passive}};
  return {E("*"), R("200 PORT ok")};
}

inline std::vector<Step> Join(std::vector<std::vector<Step>> parts) {
  std::vector<Step> all;
  for (auto& p : parts)
    all.insert(all.end(), p.begin(), p.end());
  return all;
}

inline Step OpenData(bool passive) {
  return passive ? Step(Step::AcceptData) : Step(Step::ConnectData);
}

struct DoneEvent {
  TFtpRequest rq;
  int error;
};

class EngineFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // The scripted dialogues are written with PASV; EPSV has tests of its own.
    ftp.SetExtendedPassive(false);
    ftp.OnDisplay = [this](TCustomFtpCli*, std::string& msg) { lines.push_back(msg); };
    ftp.OnRequestDone = [this](TCustomFtpCli*, TFtpRequest rq, int error) {
      done.push_back({rq, error});
      order.push_back("done");
    };
    ftp.OnRequestError = [this](TCustomFtpCli*, std::string& msg) { refusals.push_back(msg); };
    ftp.OnSessionConnected = [this](TCustomFtpCli*, int error) {
      order.push_back("connected " + std::to_string(error));
    };
    ftp.OnSessionClosed = [this](TCustomFtpCli*, int error) {
      order.push_back("closed " + std::to_string(error));
    };
    ftp.OnProgress = [this](TCustomFtpCli*, std::int64_t count, bool& abort) {
      progress.push_back(count);
      progressAt.push_back(std::chrono::steady_clock::now());
      if (abortAtProgress > 0 && count >= abortAtProgress) abort = true;
    };
    dir = std::filesystem::temp_directory_path() /
          ("kx-engine-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  // Pumps the loop until `count` request ends arrived; the limit only keeps a broken test from
  // hanging the suite.
  bool RunUntilDone(std::size_t count = 1, int limitMs = 10000) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (done.size() < count && std::chrono::steady_clock::now() < deadline)
      loop.ProcessPending(20);
    return done.size() >= count;
  }
  // Pumps until cond holds; false when it did not within the limit.
  bool PumpUntil(const std::function<bool()>& cond, int limitMs = 5000) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (!cond() && std::chrono::steady_clock::now() < deadline)
      loop.ProcessPending(10);
    return cond();
  }
  // Pumps for a while, for checking that nothing (more) happens.
  void Pump(int ms) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < deadline)
      loop.ProcessPending(10);
  }
  // Connects a second engine of the test (one with settings of its own) to the server; its
  // request ends are recorded with the fixture's.
  void OpenOther(TFtpClient& engine, int port) {
    engine.SetExtendedPassive(false);
    engine.OnRequestDone = ftp.OnRequestDone;
    engine.SetHostName("127.0.0.1");
    engine.SetPort(std::to_string(port));
    done.clear();
    engine.StartOpen();
    ASSERT_TRUE(RunUntilDone());
    ASSERT_EQ(done.back().error, 0) << engine.ErrorMessage();
    done.clear();
  }
  void OpenTo(int port) {
    ftp.SetHostName("127.0.0.1");
    ftp.SetPort(std::to_string(port));
    ftp.StartOpen();
    ASSERT_TRUE(RunUntilDone());
    ASSERT_EQ(done.back().error, 0) << ftp.ErrorMessage();
  }
  // Connects to the scripted server, then starts one transfer request.
  void StartTransfer(int port, bool passive, const std::string& hostFile,
                     const std::string& localFile, void (TCustomFtpCli::*start)()) {
    OpenTo(port);
    done.clear();
    ftp.SetPassive(passive);
    ftp.SetHostFileName(hostFile);
    ftp.SetLocalFileName(localFile);
    (ftp.*start)();
  }
  bool Shown(const std::string& line) const {
    for (const auto& l : lines)
      if (l == line) return true;
    return false;
  }
  std::string Path(const std::string& name) const { return (dir / name).string(); }

  PollEventLoop loop;
  TFtpClient ftp{loop};
  std::vector<std::string> lines;
  std::vector<DoneEvent> done;
  std::vector<std::string> refusals;
  std::vector<std::string> order;
  std::vector<std::int64_t> progress;
  std::vector<std::chrono::steady_clock::time_point> progressAt;
  std::int64_t abortAtProgress = 0;
  std::filesystem::path dir;
};

}  // namespace kaminex::test
