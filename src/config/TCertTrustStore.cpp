#include "config/TCertTrustStore.h"

#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/WholeFileWrite.h"
#include "textconv/FingerprintText.h"

namespace kaminex {
namespace {

constexpr const char* kHeader =
    "# Kaminex: server certificates trusted always (host:port SHA-256 fingerprint)";

std::string Trim(const std::string& s) {
  const auto begin = s.find_first_not_of(" \t\r");
  if (begin == std::string::npos) return "";
  const auto end = s.find_last_not_of(" \t\r");
  return s.substr(begin, end - begin + 1);
}

}  // namespace

TCertTrustStore::TCertTrustStore(std::string path) : path_(std::move(path)) {}

void TCertTrustStore::Load(std::vector<std::string>& problems) {
  lines_.clear();
  std::ifstream in(path_, std::ios::binary);
  if (!in) return;
  std::string raw;
  int number = 0;
  while (std::getline(in, raw)) {
    ++number;
    TLine line{raw, "", ""};
    const std::string text = Trim(raw);
    if (!text.empty() && text[0] != '#') {
      std::istringstream words(text);
      std::string hostPort, fingerprint, extra;
      words >> hostPort >> fingerprint >> extra;
      const std::string normal = NormalFingerprint(fingerprint);
      const auto colon = hostPort.rfind(':');
      if (normal.empty() || !extra.empty() || colon == std::string::npos || colon == 0 ||
          colon + 1 == hostPort.size()) {
        problems.push_back("証明書の信頼ファイル " + path_ + " の " + std::to_string(number) +
                           " 行目を読めません (そのまま残します): " + text);
      } else {
        line.hostPort = hostPort;
        line.fingerprint = normal;
      }
    }
    lines_.push_back(std::move(line));
  }
}

std::optional<std::string> TCertTrustStore::Find(const std::string& hostPort) const {
  for (const TLine& l : lines_)
    if (l.hostPort == hostPort) return l.fingerprint;
  return std::nullopt;
}

bool TCertTrustStore::Remember(const std::string& hostPort, const std::string& fingerprint,
                               std::string& error) {
  const std::string normal = NormalFingerprint(fingerprint);
  if (normal.empty()) {
    error = "not a SHA-256 fingerprint: " + fingerprint;
    return false;
  }
  bool replaced = false;
  for (TLine& l : lines_) {
    if (l.hostPort != hostPort) continue;
    l.fingerprint = normal;
    l.text = hostPort + " " + normal;
    replaced = true;
  }
  if (!replaced) {
    if (lines_.empty()) lines_.push_back({kHeader, "", ""});
    lines_.push_back({hostPort + " " + normal, hostPort, normal});
  }
  std::string bytes;
  for (const TLine& l : lines_)
    bytes += l.text + "\n";
  // Written private to the user (the list sits beside the passwords), never half-written.
  if (!WriteWholeFile(path_, bytes, {.KeepMode = true, .Private = true})) {
    error = path_ + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace kaminex
