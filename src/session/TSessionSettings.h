#pragma once

#include <string>

namespace kaminex {

// Firewall types 8 to 11 go through a SOCKS server, which cannot listen for the client.
inline bool SocksForcesPassive(int fireType) {
  return fireType >= 8 && fireType <= 11;
}

// Everything a session takes from the host record and the options before it connects, in one
// value: the program (from a registered host) and kaminex-cli (from its command line) fill it
// each in their own place, and the session applies it.
struct TSessionSettings {
  std::string HostAddress;
  std::string HostPort = "21";
  std::string UserName, Password;
  bool UseFirewall = false;
  int FireType = 0;
  std::string FireHost, FirePort = "21", FireID, FirePass;
  int NameCode = 0;
  int FileCode = 0;
  int TimeDiff = 0;
  bool Pasv = false;
  bool FollowPasv = false;
  bool UseList = false;
  bool NotFullPath = false;
  bool KeepTimeStamp = false;
  bool IgnoreCase = false;
  std::string ListOption = "-alL";
  std::string AttribCmd;
  int TlsMode = 0;  // TFtpTlsMode
  // A certificate fingerprint the user vouched for on the command line ("" = none).
  std::string TrustedFingerprint;
};

}  // namespace kaminex
