/*
 * Forwards certificate trust lookups and remembered fingerprints by host and port to the trust
 * store it refers to, returning its answers and errors unchanged.
 */
#include "transfer/TStoredCertificateTrust.h"

namespace kaminex {

std::optional<std::string> TStoredCertificateTrust::Trusted(const std::string& hostPort) const {
  return store_.Find(hostPort);
}

bool TStoredCertificateTrust::Remember(const std::string& hostPort, const std::string& fingerprint,
                                       std::string& error) {
  return store_.Remember(hostPort, fingerprint, error);
}

}  // namespace kaminex
