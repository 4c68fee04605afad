#pragma once

#include <compare>
#include <cstdint>
#include <functional>

namespace kaminex {

// A number that names one thing of one kind: reservations, connection rows and requests are
// resolved by the model that owns them, so an id of something removed resolves to nothing.
template <typename TTag>
struct TStrongId {
  std::uint64_t Value = 0;  // 0: none

  constexpr TStrongId() = default;
  constexpr explicit TStrongId(std::uint64_t value) : Value(value) {}
  constexpr explicit operator bool() const { return Value != 0; }
  friend constexpr auto operator<=>(TStrongId, TStrongId) = default;
};

using TReservationId = TStrongId<struct TReservationTag>;
using TConnectionId = TStrongId<struct TConnectionTag>;
using TRequestId = TStrongId<struct TRequestTag>;

}  // namespace kaminex

template <typename TTag>
struct std::hash<kaminex::TStrongId<TTag>> {
  std::size_t operator()(kaminex::TStrongId<TTag> id) const noexcept {
    return std::hash<std::uint64_t>{}(id.Value);
  }
};
