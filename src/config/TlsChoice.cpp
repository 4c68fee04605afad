/*
 * Only a change into or out of implicit TLS touches the port; any other port, or a switch between
 * non-implicit modes, leaves the box as typed.
 */
#include "config/TlsChoice.h"

#include "config/IntText.h"

namespace kaminex {

std::string ProposedTlsPort(const std::string& port, int oldMode, int newMode) {
  const bool wasImplicit = oldMode == kTlsModeImplicit;
  const bool isImplicit = newMode == kTlsModeImplicit;
  if (wasImplicit == isImplicit) return port;
  const std::optional<int> number = ParseIntText(port);
  const bool blank = port.find_first_not_of(" \t") == std::string::npos;
  if (isImplicit && (blank || number == kFtpPort)) return std::to_string(kFtpsPort);
  if (!isImplicit && number == kFtpsPort) return std::to_string(kFtpPort);
  return port;
}

}  // namespace kaminex
