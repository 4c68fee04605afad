#pragma once

#include <string>

namespace kaminex {

// Firewall types 8 to 11 go through a SOCKS server, which cannot listen for the client.
inline bool SocksForcesPassive(int fireType) {
  return fireType >= 8 && fireType <= 11;
}

// Everything a session takes from the host record and the options before it connects, in one
// value: the program (from a registered host) and kaminex-cli (from its command line) fill it
// each in their own place, and the session holds it as it was applied.
struct TSessionSettings {
  std::string HostAddress;
  std::string HostPort = "21";
  std::string UserName, Password;
  bool UseFirewall = false;
  int FireType = 0;
  std::string FireHost, FirePort = "21", FireID, FirePass;
  int NameCode = 0;  // kNameCodeAuto: decided after the log-in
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
  // List by MLSD where FEAT offers MLST (exact sizes and times; most servers give no link
  // targets there).
  bool UseMlsd = true;
  // Passive mode asks EPSV first (PASV once the server refuses it).
  bool UseEpsv = true;
  // Ask FEAT after the log-in (for the automatic name code and MLSD). Scripted test servers
  // that play a fixed dialogue turn this and EPSV off.
  bool LearnFeatures = true;

  // Passive data connections: asked for, or forced by a SOCKS type anywhere in the options,
  // firewall in use or not.
  bool Passive() const { return Pasv || SocksForcesPassive(FireType); }
};

}  // namespace kaminex
