#pragma once

#include <string>

#include "transfer/TSessionEvent.h"

namespace kaminex {

class TSessionHub;

// How a role's connection is protected right now, as the status bar and the title show it.
struct TConnectionSecurity {
  bool Connected = false;
  bool ControlTls = false;     // the control connection runs over TLS
  bool DataProtected = false;  // PROT P: data connections run over TLS too
  std::string Protocol;        // "TLSv1.3"
  std::string Cipher;
};

TConnectionSecurity SecurityOf(const TSessionHub& hub, TSessionRole role);

// The status bar's panel: "" while not connected, "暗号化なし" in the clear, else the protocol
// and whether the data connections are protected.
std::string SecurityPanelText(const TConnectionSecurity& security);
// The panel's hint: the main and the sub connection, with the cipher.
std::string SecurityHintText(const TConnectionSecurity& main, const TConnectionSecurity& sub);
// The mark the window title carries for a connection over TLS ("" for none).
std::string SecurityTitleMark(const TConnectionSecurity& security);

}  // namespace kaminex
