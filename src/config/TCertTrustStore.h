#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kaminex {

// The trust file's name in the program directory; the program and kaminex-cli share it.
inline constexpr const char* kTrustFileName = "trusted-certificates.txt";

// Server certificates the user chose to trust always, one per host:port, in a UTF-8 text file
// of the program directory: "host:port SHA-256-fingerprint" per line, "#" lines are comments.
// A line that cannot be read is reported and kept as it is when the file is written again.
// The file is read again before each change, so that entries another process (kaminex-cli)
// added meanwhile survive; it is written with mode 0600.
class TCertTrustStore {
 public:
  explicit TCertTrustStore(std::string path);
  const std::string& Path() const { return path_; }
  // Reads the file (a missing file is an empty store); the lines that could not be read are
  // described in problems, one message each.
  void Load(std::vector<std::string>& problems);
  // The fingerprint stored for hostPort ("host:port", an IPv6 host in brackets).
  std::optional<std::string> Find(const std::string& hostPort) const;
  // Stores or replaces the fingerprint and writes the file (to a temporary file, then renamed
  // into place); false with the reason in error.
  bool Remember(const std::string& hostPort, const std::string& fingerprint, std::string& error);
  // Forgets hostPort's entry and writes the file as Remember does; true when nothing was stored
  // for it. Damaged lines and comments stay.
  bool Remove(const std::string& hostPort, std::string& error);

  struct TEntry {
    std::string HostPort;
    std::string Fingerprint;
  };
  // The readable entries, in file order.
  std::vector<TEntry> Entries() const;
  // Lines kept as read that are neither entries nor comments.
  int DamagedLines() const;

 private:
  bool Reload(std::string& error);
  bool Write(std::string& error);

  struct TLine {
    std::string text;      // as read (comments and damaged lines are kept)
    std::string hostPort;  // "" for a line that is no entry
    std::string fingerprint;
    bool damaged = false;
  };
  std::string path_;
  std::vector<TLine> lines_;
};

}  // namespace kaminex
