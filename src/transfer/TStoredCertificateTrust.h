#pragma once

#include "config/TCertTrustStore.h"
#include "session/TCertificateTrust.h"

namespace kaminex {

// The sessions' certificate trust kept in the trust file of the program directory.
class TStoredCertificateTrust : public TCertificateTrust {
 public:
  explicit TStoredCertificateTrust(TCertTrustStore& store) : store_(store) {}
  std::optional<std::string> Trusted(const std::string& hostPort) const override;
  bool Remember(const std::string& hostPort, const std::string& fingerprint,
                std::string& error) override;

 private:
  TCertTrustStore& store_;
};

}  // namespace kaminex
