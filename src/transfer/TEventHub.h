#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "transfer/TSubscription.h"

namespace kaminex {

// One typed dispatcher with any number of subscribers. Publish calls them in the order they
// subscribed; a handler may subscribe, unsubscribe (itself too) or publish again while it runs:
// a subscriber that left is not called after it left, one that joined hears the next event.
template <typename TEvent>
class TEventHub {
 public:
  using THandler = std::function<void(const TEvent& event)>;

  TEventHub() = default;
  TEventHub(const TEventHub&) = delete;
  TEventHub& operator=(const TEventHub&) = delete;

  [[nodiscard]] TSubscription Subscribe(THandler handler) {
    auto entry = std::make_shared<TEntry>(TEntry{std::move(handler), true});
    entries_->push_back(entry);
    std::weak_ptr<TEntries> entries = entries_;
    std::weak_ptr<TEntry> weakEntry = entry;
    return TSubscription([entries, weakEntry] {
      const auto list = entries.lock();
      const auto target = weakEntry.lock();
      if (!target) return;
      target->Active = false;
      if (!list) return;
      std::erase(*list, target);
    });
  }

  void Publish(const TEvent& event) const {
    // A copy: handlers may change the list while it is walked.
    const TEntries snapshot = *entries_;
    for (const auto& entry : snapshot)
      if (entry->Active) entry->Handler(event);
  }

  std::size_t SubscriberCount() const { return entries_->size(); }

 private:
  struct TEntry {
    THandler Handler;
    bool Active;
  };
  using TEntries = std::vector<std::shared_ptr<TEntry>>;
  std::shared_ptr<TEntries> entries_ = std::make_shared<TEntries>();
};

}  // namespace kaminex
