#pragma once

#include <optional>
#include <string>

namespace kaminex {

// Server certificates the user chose to trust always, as the log-in asks about them; the
// owner provides the store behind it.
class TCertificateTrust {
 public:
  virtual ~TCertificateTrust() = default;
  // The fingerprint trusted for hostPort ("host:port", an IPv6 host in brackets), if any.
  virtual std::optional<std::string> Trusted(const std::string& hostPort) const = 0;
  // Trusts fingerprint for hostPort from now on; false with the reason in error.
  virtual bool Remember(const std::string& hostPort, const std::string& fingerprint,
                        std::string& error) = 0;
};

}  // namespace kaminex
