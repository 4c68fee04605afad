/*
 * Moves host passwords between the host tree and a TSecretStore keyring. Each item is found by the
 * attributes application, profile and entry, where entry is the random key a host keeps in
 * KeyringEntry. Load fills Pass from those items after the tree is read. Save stores each kept
 * password before the tree is written, then removes the profile's items that no host names. Both
 * stop using the keyring at its first failure other than a missing item, and every message line
 * starts with kKeyringPrefix.
 */
#include "config/THostPasswords.h"

#include <random>

namespace kaminex {
namespace {

constexpr const char* kKeyringPrefix = "キーリング： ";

// Locked, Unavailable and NotFound have fixed texts; any other result shows the store's own error
// text in parentheses.
std::string Why(TSecretStore::TResult result, const std::string& error) {
  using R = TSecretStore::TResult;
  switch (result) {
    case R::Locked:
      return "キーリングがロックされています";
    case R::Unavailable:
      return "キーリングが応答しません";
    case R::NotFound:
      return "キーリングに項目がありません";
    default:
      return "キーリングが拒否しました (" + error + ")";
  }
}

std::string HostText(const THost& h) {
  return h.HostName + " (" + h.User + "@" + h.Host + ")";
}

}  // namespace

THostPasswords::THostPasswords(TSecretStore* keyring, std::string profile)
    : keyring_(keyring), profile_(std::move(profile)) {}

// With an empty entry the set matches every item of this profile, which is the set RemoveOthers
// filters.
TSecretStore::TAttributes THostPasswords::Attributes(const std::string& entry) const {
  TSecretStore::TAttributes a = {{"application", "kaminex"}, {"profile", profile_}};
  if (!entry.empty()) a["entry"] = entry;
  return a;
}

std::string THostPasswords::NewEntryKey() {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::random_device device;
  std::string key;
  for (int i = 0; i < 24; ++i)
    key += kDigits[device() % 16];
  return key;
}

// After the first failure the rest is not asked: each call could wait for the time-out.
void THostPasswords::Load(THostTree& tree, std::vector<std::string>& messages) {
  bool usable = keyring_ != nullptr;
  for (THostNode* node : tree.Nodes()) {
    THost& h = node->Host;
    if (node->IsGroup || h.KeyringEntry.empty()) continue;
    // Set before the attempt, so it stays true for a host that is skipped or fails here, and Save
    // then keeps its item.
    h.KeyringUnread = true;
    if (!usable) {
      if (!keyring_)
        messages.push_back(kKeyringPrefix + std::string("キーリングがないため、") + HostText(h) +
                           " のパスワードを読めません。保存されたパスワードはそのまま残ります");
      continue;
    }
    std::string secret, error;
    const TSecretStore::TResult r = keyring_->Lookup(Attributes(h.KeyringEntry), secret, error);
    if (r == TSecretStore::TResult::Ok) {
      h.Pass = secret;
      h.KeyringUnread = false;
      continue;
    }
    // A missing item clears only this host's entry; the keyring stays in use for the hosts after
    // it.
    if (r == TSecretStore::TResult::NotFound) {
      // Nothing to keep: the item was deleted outside the program.
      h.KeyringEntry.clear();
      h.KeyringUnread = false;
      messages.push_back(kKeyringPrefix + HostText(h) + " のパスワードがキーリングにありません");
      continue;
    }
    // From here on, later hosts are skipped without a message of their own; only a null keyring
    // reports each host.
    usable = false;
    messages.push_back(kKeyringPrefix + Why(r, error) + "。" + HostText(h) +
                       " などのパスワードを読めません。保存されたパスワードはそのまま残ります");
  }
}

void THostPasswords::Save(THostTree& tree, std::vector<std::string>& messages) {
  bool usable = keyring_ != nullptr;
  std::vector<std::string> keep;
  for (THostNode* node : tree.Nodes()) {
    THost& h = node->Host;
    if (node->IsGroup) continue;
    // Without SavePass the entry is dropped, so the item is absent from keep and RemoveOthers
    // deletes it.
    if (!h.SavePass) {
      h.KeyringEntry.clear();
      h.KeyringUnread = false;
      continue;
    }
    // An item never read stays as it is, in the keyring and in the line.
    if (h.KeyringUnread && h.Pass.empty() && !h.KeyringEntry.empty()) {
      keep.push_back(h.KeyringEntry);
      continue;
    }
    h.KeyringUnread = false;
    // An empty password, or a keyring already given up on, leaves no entry, so nothing in the
    // keyring names this host.
    if (h.Pass.empty() || !usable) {
      h.KeyringEntry.clear();
      continue;
    }
    // An existing entry is reused, so the store overwrites the same item instead of adding a
    // second one.
    const std::string entry = h.KeyringEntry.empty() ? NewEntryKey() : h.KeyringEntry;
    TSecretStore::TAttributes attributes = Attributes(entry);
    attributes["host"] = h.Host;
    attributes["user"] = h.User;
    std::string error;
    const TSecretStore::TResult r =
        keyring_->Store(attributes, "Kaminex: " + HostText(h), h.Pass, error);
    if (r == TSecretStore::TResult::Ok) {
      h.KeyringEntry = entry;
      keep.push_back(entry);
      continue;
    }
    // After a failed store no later host tries the keyring, and the early return below skips
    // RemoveOthers.
    usable = false;
    h.KeyringEntry.clear();
    messages.push_back(kKeyringPrefix + Why(r, error) +
                       "。パスワードはINIファイルにスクランブルして保存します");
  }
  // Items of hosts that were deleted or no longer keep a password; only when every store
  // worked, so that an item a failed save still names is never removed.
  if (!usable) return;
  std::string error;
  const TSecretStore::TResult r = keyring_->RemoveOthers(Attributes(""), "entry", keep, error);
  if (r != TSecretStore::TResult::Ok)
    messages.push_back(std::string(kKeyringPrefix) +
                       "古いパスワードを消せません: " + Why(r, error));
}

}  // namespace kaminex
