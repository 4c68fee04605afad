// A keyring in memory for the password tests: items by their attributes, and a switch that
// makes every call answer as a locked or refusing keyring does.
#pragma once

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "platform/TSecretStore.h"

namespace kaminex::test {

class MemoryKeyring : public TSecretStore {
 public:
  // One stored secret under its full set of attributes.
  struct Item {
    TAttributes attributes;
    std::string secret;
  };
  std::vector<Item> items;
  TResult failWith = TResult::Ok;  // anything else: every call answers this
  // Counts every call, including those answered with failWith.
  int calls = 0;

  // Replaces the secret of an item whose attributes equal these exactly; otherwise adds a new
  // item. The label is ignored.
  TResult Store(const TAttributes& attributes, const std::string&, const std::string& secret,
                std::string& error) override {
    ++calls;
    if (failWith != TResult::Ok) return Fail(error);
    for (Item& item : items)
      if (item.attributes == attributes) return item.secret = secret, TResult::Ok;
    items.push_back({attributes, secret});
    return TResult::Ok;
  }
  // Takes the first item that has every given attribute, so fewer attributes can match several
  // items and the earliest stored wins; on NotFound the secret is left as it was.
  TResult Lookup(const TAttributes& attributes, std::string& secret, std::string& error) override {
    ++calls;
    if (failWith != TResult::Ok) return Fail(error);
    for (const Item& item : items)
      if (Matches(item, attributes)) return secret = item.secret, TResult::Ok;
    return TResult::NotFound;
  }
  // Among the matching items, erases those without key and those whose key value is not in keep:
  // with keep {"a"}, items keyed "b" or without the key go.
  TResult RemoveOthers(const TAttributes& attributes, const std::string& key,
                       const std::vector<std::string>& keep, std::string& error) override {
    ++calls;
    if (failWith != TResult::Ok) return Fail(error);
    std::erase_if(items, [&](const Item& item) {
      if (!Matches(item, attributes)) return false;
      const auto it = item.attributes.find(key);
      return it == item.attributes.end() ||
             std::find(keep.begin(), keep.end(), it->second) == keep.end();
    });
    return TResult::Ok;
  }

 private:
  // Every given attribute must be present with the same value; an empty set matches every item.
  static bool Matches(const Item& item, const TAttributes& attributes) {
    for (const auto& [k, v] : attributes) {
      const auto it = item.attributes.find(k);
      if (it == item.attributes.end() || it->second != v) return false;
    }
    return true;
  }
  // Fills in the error text and returns the configured failure.
  TResult Fail(std::string& error) const {
    error = "test keyring says no";
    return failWith;
  }
};

}  // namespace kaminex::test
