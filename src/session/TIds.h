#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace kaminex {

// An identity handed through the event loop as a number: whoever owns the thing resolves it,
// and an id whose thing is gone resolves to nothing instead of pointing into freed memory.
// 0 is no id. The tag keeps ids of different things from mixing.
template <typename Tag>
class TId {
 public:
  constexpr TId() = default;
  constexpr explicit TId(std::uint64_t value) : value_(value) {}
  constexpr std::uint64_t Value() const { return value_; }
  constexpr explicit operator bool() const { return value_ != 0; }
  friend constexpr bool operator==(TId, TId) = default;
  friend constexpr auto operator<=>(TId, TId) = default;

 private:
  std::uint64_t value_ = 0;
};

// Hands out fresh ids of one kind, starting at 1.
template <typename Id>
class TIdCounter {
 public:
  Id Next() { return Id(++last_); }

 private:
  std::uint64_t last_ = 0;
};

// A reservation of the queue.
using TReservationId = TId<struct TReservationTag>;
// A connection row of the queue (the host a reservation connects to).
using TConnectionId = TId<struct TConnectionTag>;
// One request of an owner to a session: its completion events carry the id back, so that the
// owner keeps its purpose for the request on its own side.
using TRequestId = TId<struct TRequestTag>;

}  // namespace kaminex

template <typename Tag>
struct std::hash<kaminex::TId<Tag>> {
  std::size_t operator()(kaminex::TId<Tag> id) const noexcept {
    return std::hash<std::uint64_t>()(id.Value());
  }
};
