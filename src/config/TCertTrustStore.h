#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kaminex {

// Server certificates the user chose to trust always, one per host:port, in a UTF-8 text file
// of the program directory: "host:port SHA-256-fingerprint" per line, "#" lines are comments.
// A line that cannot be read is reported and kept as it is when the file is written again.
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

 private:
  struct TLine {
    std::string text;      // as read (comments and damaged lines are kept)
    std::string hostPort;  // "" for a line that is no entry
    std::string fingerprint;
  };
  std::string path_;
  std::vector<TLine> lines_;
};

}  // namespace kaminex
