// Set-up shared by the tests against the harness's real servers: log-in data, a folder of
// their own on the server (the server roots are local folders, so results are checked on disk),
// and a fast whole-file hash.
#pragma once

#include <gtest/gtest.h>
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

inline void WriteFile(const std::string& path, const std::string& data) {
  std::ofstream(path, std::ios::binary) << data;
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Varied bytes (every value occurs), so a shifted or dropped block changes the hash.
inline std::string Varied(std::size_t size, unsigned seed = 1) {
  std::string s(size, '\0');
  std::uint32_t x = seed * 2654435761u + 1;
  for (std::size_t i = 0; i < size; ++i) {
    x = x * 1664525u + 1013904223u;
    s[i] = static_cast<char>(x >> 24);
  }
  return s;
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

  ServerHarness harness;
  PollEventLoop loop;
  TFtpClient ftp{loop};
  std::string name, root, remoteDir, skipWhy;
  std::filesystem::path local;
};

}  // namespace kaminex::test
