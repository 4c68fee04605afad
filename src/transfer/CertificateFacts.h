#pragma once

#include <string>
#include <vector>

#include "engine/TTlsStream.h"

namespace kaminex {

// One line of what the certificate dialog shows: a caption and its text.
struct TCertificateFact {
  std::string Caption;
  std::string Text;
};

// What the user is shown of a server's certificate, every text of the server made safe to show
// (control characters and direction overrides escaped, so that a subject can neither break
// lines nor turn text around). A field the certificate did not give shows as "(不明)"; the
// fingerprint is always there, as the TLS layer computes it from the bytes.
std::vector<TCertificateFact> CertificateFacts(const std::string& hostPort,
                                               const TTlsPeerInfo& peer);

// A server's text for the screen: DisplayText, plus the Unicode direction controls escaped.
std::string CertificateText(const std::string& text);

}  // namespace kaminex
