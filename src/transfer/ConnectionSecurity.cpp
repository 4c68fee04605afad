/*
 * Reads how a session role's connection is protected and renders that state as the status bar
 * panel, its hint and the window title mark. SecurityOf fills a TConnectionSecurity, and the three
 * text functions only read it.
 */
#include "transfer/ConnectionSecurity.h"

#include "transfer/TSessionHub.h"

namespace kaminex {

TConnectionSecurity SecurityOf(const TSessionHub& hub, TSessionRole role) {
  TConnectionSecurity s;
  s.Connected = hub.Connected(role);
  // Each early return leaves the later fields at their defaults, so a plain connection carries no
  // protocol or cipher.
  if (!s.Connected) return s;
  const TFtpClient& engine = hub.Session(role).Engine();
  s.ControlTls = engine.ControlSecure();
  if (!s.ControlTls) return s;
  s.DataProtected = engine.DataProtected();
  s.Protocol = engine.PeerCertificate().Protocol;
  s.Cipher = engine.PeerCertificate().Cipher;
  return s;
}

std::string SecurityPanelText(const TConnectionSecurity& s) {
  if (!s.Connected) return "";
  if (!s.ControlTls) return "暗号化なし";
  // A TLS connection whose engine reported no protocol name still shows as TLS.
  const std::string protocol = s.Protocol.empty() ? "TLS" : s.Protocol;
  return protocol + (s.DataProtected ? " データも暗号化" : " データは平文");
}

namespace {

std::string HintLine(const char* who, const TConnectionSecurity& s) {
  std::string line = std::string(who) + ": ";
  if (!s.Connected) return line + "未接続";
  if (!s.ControlTls) return line + "暗号化なし";
  line += (s.Protocol.empty() ? "TLS" : s.Protocol);
  if (!s.Cipher.empty()) line += " (" + s.Cipher + ")";
  return line + (s.DataProtected ? "、データ接続も暗号化" : "、データ接続は平文");
}

}  // namespace

std::string SecurityHintText(const TConnectionSecurity& main, const TConnectionSecurity& sub) {
  return HintLine("主接続", main) + "\n" + HintLine("副接続", sub);
}

std::string SecurityTitleMark(const TConnectionSecurity& s) {
  return s.Connected && s.ControlTls ? " [TLS]" : "";
}

}  // namespace kaminex
