#pragma once

#include <string>

#include "config/DialogSettings.h"
#include "config/THost.h"
#include "config/THostTree.h"
#include "config/TIniGT.h"

namespace kaminex {

// The host tree in the INI file: section Hosts (list Host, one item per node in absolute
// order: a group's caption, or a host line of comma-separated fields (29 of the original, then
// FollowPasv, TlsMode and the key of the password's keyring item); Parent and Expanded,
// one comma-separated number per node) and Connect/Selected.

// A host line; the password is scrambled, and left empty unless SavePass is set or when it
// lives in the keyring (KeyringEntry). Commas in
// the text fields become "，" since the line has no escape for them. Throws EConfigError for a
// password character the scrambling cannot encode.
std::string HostToLine(const THost& host);
// A stored host line of the given file version. Missing fields read as empty; values that do
// not parse take safe defaults (TimeDiff 0 and within -1440..1440, AfterQueue by the
// RasDisconnect rule, kanji codes 0).
THost HostFromLine(const std::string& line, int version);

// Replaces the tree by the stored one (file version from Version/IniVersion) and makes the
// stored selection current.
void LoadHostTree(const TIniGT& ini, THostTree& tree);
// Builds every line first, so that a password that cannot be stored stops the save (throws
// EConfigError) before the stored hosts are erased.
void SaveHostTree(TIniGT& ini, const THostTree& tree);

// The host manager's part of the file: the tree and the manager's position. The owner writes it
// after the options, which mark the file's version that the host lines are read by.
void LoadHostManager(const TIniGT& ini, THostTree& tree, TDialogPosRec& pos);
void SaveHostManager(TIniGT& ini, const THostTree& tree, const TDialogPosRec& pos);

// Section Connect: the host manager's position.
inline TDialogPosRec LoadHostManagerPos(const TIniGT& ini) {
  return LoadDialogPos(ini, "Connect");
}
inline void SaveHostManagerPos(TIniGT& ini, const TDialogPosRec& pos) {
  SaveDialogPos(ini, "Connect", pos);
}

}  // namespace kaminex
