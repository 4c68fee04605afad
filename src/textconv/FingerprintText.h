#pragma once

#include <string>

namespace kaminex {

// A SHA-256 certificate fingerprint as the TLS layer writes it: "ab:cd..." and "ABCD..." alike
// become "AB:CD:..."; "" when the text is no SHA-256 fingerprint.
std::string NormalFingerprint(const std::string& text);

}  // namespace kaminex
