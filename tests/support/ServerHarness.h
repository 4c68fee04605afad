// Finds the loopback servers that scripts/harness/ftp_harness.py started for this test run.
//
//   kaminex::ServerHarness servers;
//   KX_SKIP_WITHOUT_SERVERS(servers, "vsftpd_port", "socks_port");
//   int port = servers.Port("vsftpd_port");
//   std::string user = servers.Get("vsftpd_user");
//
// The file is $KAMINEX_SERVERS_JSON, or <build dir>/harness/servers.json. It holds one flat
// "key": "value" pair per line, all values strings; the keys are listed in
// scripts/harness/README.md. When the file is absent (servers not started, or already
// stopped) the test is skipped rather than failed against dead ports.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <map>
#include <string>

namespace kaminex {

class ServerHarness {
 public:
  static std::string DefaultPath() {
    if (const char* path = std::getenv("KAMINEX_SERVERS_JSON"); path && *path) return path;
#ifdef KAMINEX_BINARY_DIR
    return std::string(KAMINEX_BINARY_DIR) + "/harness/servers.json";
#else
    return "harness/servers.json";
#endif
  }

  // False when the file does not exist or holds no pair.
  bool Load(const std::string& path = DefaultPath()) {
    path_ = path;
    values_.clear();
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
      std::string key, value;
      size_t pos = line.find('"');
      if (pos == std::string::npos || !ReadString(line, pos, key)) continue;
      pos = line.find(':', pos);
      if (pos == std::string::npos || (pos = line.find('"', pos)) == std::string::npos) continue;
      if (ReadString(line, pos, value)) values_[key] = value;
    }
    return !values_.empty();
  }

  bool Has(const std::string& key) const {
    return values_.count(key) != 0;
  }

  std::string Get(const std::string& key) const {
    auto it = values_.find(key);
    return it == values_.end() ? std::string() : it->second;
  }

  // 0 when the key is absent or not a number.
  int Port(const std::string& key) const {
    return std::atoi(Get(key).c_str());
  }

  // Empty when the file was read and has every key; otherwise why the test cannot run.
  std::string Missing(std::initializer_list<const char*> keys) {
    if (values_.empty() && !Load(path_))
      return "no servers file " + path_ + " (ctest starts the servers; see scripts/harness)";
    for (const char* key : keys)
      if (!Has(key))
        return std::string("this run has no ") + key +
               (Has("skipped") ? " (skipped: " + Get("skipped") + ")" : "");
    return {};
  }

  // Files a test puts into a server's root (vsftpd, proftpd, pureftpd) must belong to the
  // server's user, or the server cannot change, rename or delete them. (The roots of proftpd
  // and pureftpd also give their users every right by a default ACL.)
  bool GiveToServerUser(const std::string& server, const std::filesystem::path& path) const {
    const std::string uidKey = server + "_uid";
    uid_t uid = static_cast<uid_t>(std::atol(Get(uidKey).c_str()));
    gid_t gid = static_cast<gid_t>(std::atol(Get(server + "_gid").c_str()));
    if (!Has(uidKey) || ::lchown(path.c_str(), uid, gid) != 0) return false;
    std::error_code error;
    if (!std::filesystem::is_directory(path, error) || std::filesystem::is_symlink(path, error))
      return true;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(path, error))
      if (::lchown(entry.path().c_str(), uid, gid) != 0) return false;
    return !error;
  }
  bool GiveToVsftpdUser(const std::filesystem::path& path) const {
    return GiveToServerUser("vsftpd", path);
  }

 private:
  // Reads the JSON string that opens at line[pos]; pos ends after its closing quote.
  static bool ReadString(const std::string& line, size_t& pos, std::string& out) {
    for (++pos; pos < line.size(); ++pos) {
      char c = line[pos];
      if (c == '"') {
        ++pos;
        return true;
      }
      if (c == '\\' && pos + 1 < line.size()) {
        c = line[++pos];
        c = c == 'n' ? '\n' : c == 't' ? '\t' : c;
      }
      out += c;
    }
    return false;
  }

  std::string path_ = DefaultPath();
  std::map<std::string, std::string> values_;
};

}  // namespace kaminex

// Skips the current test unless the servers file exists and has every key given.
#define KX_SKIP_WITHOUT_SERVERS(harness, ...)                                                     \
  do {                                                                                            \
    if (std::string why_ = (harness).Missing({__VA_ARGS__}); !why_.empty()) GTEST_SKIP() << why_; \
  } while (0)
