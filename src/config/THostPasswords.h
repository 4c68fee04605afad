#pragma once

#include <string>
#include <vector>

#include "config/THostTree.h"
#include "platform/TSecretStore.h"

namespace kaminex {

// The registered hosts' passwords in the desktop keyring. After the host tree is read, Load
// fills in the passwords whose host line names a keyring item; before the tree is written,
// Save moves every password to be kept into the keyring, so that the INI file holds none. With
// no keyring, or one that is locked or refuses, the passwords stay in the INI's scrambled form
// and nothing stored is lost: an item that could not be read is kept for a later run.
class THostPasswords {
 public:
  // keyring may be null; profile (the INI file's path) groups this file's items.
  THostPasswords(TSecretStore* keyring, std::string profile);

  // The lines for the message log go to messages.
  void Load(THostTree& tree, std::vector<std::string>& messages);
  void Save(THostTree& tree, std::vector<std::string>& messages);

 private:
  TSecretStore::TAttributes Attributes(const std::string& entry) const;
  static std::string NewEntryKey();

  TSecretStore* keyring_;
  std::string profile_;
};

}  // namespace kaminex
