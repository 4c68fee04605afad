#pragma once

#include <map>
#include <string>
#include <vector>

namespace kaminex {

// A keyring for passwords: items found by a few text attributes. The desktop's keyring (the
// freedesktop Secret Service) is one; tests may bring their own. Each call may block for a
// bounded short while (one D-Bus round trip with a time-out of a few seconds), so callers make
// them at load and save time only, never per event.
class TSecretStore {
 public:
  using TAttributes = std::map<std::string, std::string>;
  enum class TResult {
    Ok,
    NotFound,
    Locked,       // the keyring holds it but is locked; nothing was changed
    Unavailable,  // no keyring answers
    Failed,       // the keyring refused; error says why
  };

  virtual ~TSecretStore() = default;
  // Stores (or replaces) the item with exactly these attributes.
  virtual TResult Store(const TAttributes& attributes, const std::string& label,
                        const std::string& secret, std::string& error) = 0;
  virtual TResult Lookup(const TAttributes& attributes, std::string& secret,
                         std::string& error) = 0;
  // Deletes the items that carry these attributes and whose attribute key is none of keep.
  virtual TResult RemoveOthers(const TAttributes& attributes, const std::string& key,
                               const std::vector<std::string>& keep, std::string& error) = 0;
};

}  // namespace kaminex
