#pragma once

#include <string>

namespace kaminex {

// The host's TLS setting by the index it stores (kTlsModeCaptions).
inline constexpr int kTlsModeNone = 0;
inline constexpr int kTlsModeIfAvailable = 1;
inline constexpr int kTlsModeExplicit = 2;
inline constexpr int kTlsModeImplicit = 3;

inline constexpr int kFtpPort = 21;
inline constexpr int kFtpsPort = 990;

// The port box after the TLS choice changed from oldMode to newMode: implicit TLS proposes 990
// while the box still holds the plain default 21 (or nothing), and leaving implicit TLS gives
// 21 back while the box holds 990. A port the user chose stays.
std::string ProposedTlsPort(const std::string& port, int oldMode, int newMode);

}  // namespace kaminex
