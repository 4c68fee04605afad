#include "transfer/CertificateFacts.h"

#include <cstdio>

#include "textconv/SjisUnicode.h"

namespace kaminex {
namespace {

constexpr const char* kUnknown = "(不明)";

// U+200E, U+200F, U+202A to U+202E and U+2066 to U+2069, as UTF-8 (E2 80 8E ...).
bool IsDirectionControl(const std::string& s, std::size_t i) {
  // All three bytes must lie inside the string; a lead 0xE2 too near the end is copied unchanged.
  if (i + 2 >= s.size() || static_cast<unsigned char>(s[i]) != 0xE2) return false;
  const auto b1 = static_cast<unsigned char>(s[i + 1]);
  const auto b2 = static_cast<unsigned char>(s[i + 2]);
  if (b1 == 0x80) return b2 == 0x8E || b2 == 0x8F || (b2 >= 0xAA && b2 <= 0xAE);
  if (b1 == 0x81) return b2 >= 0xA6 && b2 <= 0xA9;
  return false;
}

std::string OrUnknown(const std::string& text) {
  return text.empty() ? kUnknown : CertificateText(text);
}

}  // namespace

std::string CertificateText(const std::string& text) {
  const std::string shown = DisplayText(text);
  std::string out;
  out.reserve(shown.size());
  for (std::size_t i = 0; i < shown.size(); ++i) {
    if (!IsDirectionControl(shown, i)) {
      out += shown[i];
      continue;
    }
    const unsigned code = ((static_cast<unsigned char>(shown[i]) & 0x0Fu) << 12) |
                          ((static_cast<unsigned char>(shown[i + 1]) & 0x3Fu) << 6) |
                          (static_cast<unsigned char>(shown[i + 2]) & 0x3Fu);
    char escaped[16];
    std::snprintf(escaped, sizeof escaped, "\\u%04X", code);
    out += escaped;
    // Skips the two continuation bytes that the escape already stands for.
    i += 2;
  }
  return out;
}

std::vector<TCertificateFact> CertificateFacts(const std::string& hostPort,
                                               const TTlsPeerInfo& peer) {
  // The whole period shows as unknown only when both dates are missing; a single missing side
  // shows the marker in its own place.
  std::string validity = kUnknown;
  if (!peer.NotBefore.empty() || !peer.NotAfter.empty())
    validity = OrUnknown(peer.NotBefore) + " から " + OrUnknown(peer.NotAfter) + " まで";
  return {
      {"サーバー", CertificateText(hostPort)},
      {"発行先", OrUnknown(peer.Subject)},
      {"発行者", OrUnknown(peer.Issuer)},
      {"有効期間", validity},
      {"SHA-256 指紋", OrUnknown(peer.Fingerprint)},
      {"信頼できない理由", OrUnknown(peer.VerifyText)},
  };
}

}  // namespace kaminex
