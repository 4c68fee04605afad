// Set-up shared by the tests against the harness's real servers: log-in data, a folder of
// their own on the server (the server roots are local folders, so results are checked on disk),
// and a fast whole-file hash.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/TFtpClient.h"
#include "platform/PollEventLoop.h"
#include "support/ServerHarness.h"
#include "support/TestFiles.h"

namespace kaminex::test {

// 64-bit hash of a whole file, eight bytes at a step, fast enough for files of gigabytes.
inline std::uint64_t HashFile(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return 0;
  std::vector<std::uint64_t> buf(1 << 17);
  std::uint64_t h = 1469598103934665603ULL, total = 0;
  for (;;) {
    std::size_t n = std::fread(buf.data(), 1, buf.size() * 8, f);
    if (n == 0) break;
    if (n % 8 != 0) std::memset(reinterpret_cast<char*>(buf.data()) + n, 0, 8 - n % 8);
    for (std::size_t i = 0; i < (n + 7) / 8; ++i)
      h = (h ^ buf[i]) * 1099511628211ULL + (h >> 29);
    total += n;
  }
  std::fclose(f);
  return h ^ total;
}

class LiveFixture : public ::testing::Test {
 protected:
  // server is "vsftpd" or "pyftpd"; false (with a skip) when the harness has no such server.
  bool UseServer(const std::string& server) {
    std::string why = harness.Missing({(server + "_port").c_str()});
    if (!why.empty()) {
      skipWhy = why;
      return false;
    }
    name = server;
    ftp.SetHostName(harness.Get("host"));
    ftp.SetPort(harness.Get(server + "_port"));
    ftp.SetUserName(harness.Get(server + "_user"));
    ftp.SetPassWord(harness.Get(server + "_password"));
    root = harness.Get(server + "_root");
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    remoteDir = "kx-" + std::to_string(::getpid()) + "-" + info->name();
    for (char& c : remoteDir)
      if (c == '/') c = '-';
    local = std::filesystem::temp_directory_path() / remoteDir;
    std::filesystem::remove_all(local);
    std::filesystem::create_directories(local);
    return true;
  }
  // pyftpdlib 1.5.7 stalls sessions (a command or a passive data connection is never
  // served) when another session uses active mode at the same time or closes meanwhile; curl
  // -P - beside a plain Python client shows it as well. The tests that use pyftpd therefore
  // take turns through a lock in the harness folder.
  void LockServer() {
    if (name == "pyftpd") serverLock.Take(harness.Get("run_dir") + "/pyftpd.lock");
  }
  void TearDown() override {
    if (!local.empty()) std::filesystem::remove_all(local);
    if (!root.empty() && !remoteDir.empty())
      std::filesystem::remove_all(std::filesystem::path(root) / remoteDir);
  }
  bool LogIn() { return ftp.Open() && ftp.User() && ftp.Pass() && ftp.TypeBinary(); }
  // A folder of this test's own on the server, made by the server and entered.
  bool EnterOwnFolder() {
    ftp.SetHostFileName(remoteDir);
    ftp.SetHostDirName(remoteDir);
    return ftp.Mkd() && ftp.Cwd();
  }
  std::string Local(const std::string& file) const { return (local / file).string(); }
  std::string Remote(const std::string& file) const {
    return (std::filesystem::path(root) / remoteDir / file).string();
  }
  // Puts a file straight into the server's folder, owned so that the server may change it.
  void PlaceOnServer(const std::string& file, const std::string& data) {
    WriteFile(Remote(file), data);
    if (name == "vsftpd") harness.GiveToVsftpdUser(Remote(file));
  }
  bool Download(const std::string& remote, const std::string& localPath, bool resume = false) {
    ftp.SetHostFileName(remote);
    ftp.SetLocalFileName(localPath);
    return resume ? ftp.PortRestRetr() : ftp.PortRetr();
  }
  bool Upload(const std::string& localPath, const std::string& remote, std::int64_t appendAt = -1) {
    ftp.SetHostFileName(remote);
    ftp.SetLocalFileName(localPath);
    if (appendAt < 0) return ftp.PortStor();
    ftp.SetResumeAt(appendAt);
    return ftp.PortAppe();
  }

  // Declared first so that it is released last, after the engine has closed its connection.
  struct FileLock {
    int fd = -1;
    void Take(const std::string& path) {
      fd = ::open(path.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0644);
      if (fd >= 0) ::flock(fd, LOCK_EX);
    }
    ~FileLock() {
      if (fd < 0) return;
      ::usleep(100 * 1000);  // lets the server finish the closed session first
      ::close(fd);
    }
  } serverLock;
  ServerHarness harness;
  PollEventLoop loop;
  TFtpClient ftp{loop};
  std::string name, root, remoteDir, skipWhy;
  std::filesystem::path local;
};

}  // namespace kaminex::test
