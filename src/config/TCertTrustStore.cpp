/*
 * Keeps the trust file as a list of its lines, each holding its raw text and, when the line
 * parses, the host:port and the normalized fingerprint. Find, Entries and DamagedLines read only
 * that list. Remember and Remove first reload the file, then change the list, then write every
 * line back, so comments and unreadable lines keep their place.
 */
#include "config/TCertTrustStore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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
  // CR is trimmed so that CRLF files parse, but the raw text, CR included, is what gets written
  // back.
  const auto begin = s.find_first_not_of(" \t\r");
  if (begin == std::string::npos) return "";
  const auto end = s.find_last_not_of(" \t\r");
  return s.substr(begin, end - begin + 1);
}

}  // namespace

TCertTrustStore::TCertTrustStore(std::string path) : path_(std::move(path)) {}

void TCertTrustStore::Load(std::vector<std::string>& problems) {
  // The list is cleared first, so a missing or unopenable file leaves an empty store and reports
  // no problem.
  lines_.clear();
  std::ifstream in(path_, std::ios::binary);
  if (!in) return;
  std::string raw;
  int number = 0;
  while (std::getline(in, raw)) {
    ++number;
    TLine line{raw, "", "", false};
    const std::string text = Trim(raw);
    if (!text.empty() && text[0] != '#') {
      std::istringstream words(text);
      std::string hostPort, fingerprint, extra;
      words >> hostPort >> fingerprint >> extra;
      const std::string normal = NormalFingerprint(fingerprint);
      // The last colon separates the port, so a bracketed IPv6 host such as "[::1]:990" keeps its
      // own colons.
      const auto colon = hostPort.rfind(':');
      // A line is damaged when its fingerprint does not normalize, a third word follows, or the
      // colon is missing, first or last. Its hostPort stays empty, so Find and Entries pass it by.
      if (normal.empty() || !extra.empty() || colon == std::string::npos || colon == 0 ||
          colon + 1 == hostPort.size()) {
        problems.push_back("証明書の信頼ファイル " + path_ + " の " + std::to_string(number) +
                           " 行目を読めません (そのまま残します): " + text);
        line.damaged = true;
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
  if (!Reload(error)) return false;
  bool replaced = false;
  // Every line for hostPort is updated, duplicates included, and its text is rebuilt in the normal
  // form.
  for (TLine& l : lines_) {
    if (l.hostPort != hostPort) continue;
    l.fingerprint = normal;
    l.text = hostPort + " " + normal;
    replaced = true;
  }
  if (!replaced) {
    // The header comment is added only when the file had no lines at all.
    if (lines_.empty()) lines_.push_back({kHeader, "", "", false});
    lines_.push_back({hostPort + " " + normal, hostPort, normal, false});
  }
  return Write(error);
}

// A file that is there but cannot be read is never replaced by what is known without it.
bool TCertTrustStore::Reload(std::string& error) {
  // An existing but unreadable file stops the change here, before Load could empty the list and
  // Write could replace the file; the problems Load reports are dropped.
  if (::access(path_.c_str(), F_OK) == 0 && ::access(path_.c_str(), R_OK) != 0) {
    error = path_ + ": " + std::strerror(errno);
    return false;
  }
  std::vector<std::string> ignored;
  Load(ignored);
  return true;
}

bool TCertTrustStore::Remove(const std::string& hostPort, std::string& error) {
  if (!Reload(error)) return false;
  const auto before = lines_.size();
  std::erase_if(lines_, [&](const TLine& l) { return l.hostPort == hostPort; });
  // When nothing matched, the file is left untouched and the call succeeds.
  if (lines_.size() == before) return true;
  return Write(error);
}

std::vector<TCertTrustStore::TEntry> TCertTrustStore::Entries() const {
  std::vector<TEntry> entries;
  for (const TLine& l : lines_)
    if (!l.hostPort.empty()) entries.push_back({l.hostPort, l.fingerprint});
  return entries;
}

int TCertTrustStore::DamagedLines() const {
  return static_cast<int>(
      std::count_if(lines_.begin(), lines_.end(), [](const TLine& l) { return l.damaged; }));
}

// Written private to the user (the list sits beside the passwords) through a temporary file of
// its own, renamed into place: a reader never sees half a file.
bool TCertTrustStore::Write(std::string& error) {
  std::string content;
  // Each line is followed by a newline; an empty list writes an empty file.
  for (const TLine& l : lines_)
    content += l.text + "\n";
  if (!WriteWholeFile(path_, content, {.KeepMode = true, .Private = true})) {
    error = path_ + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace kaminex
