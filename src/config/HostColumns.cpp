/*
 * Converts lvHostColumnProp items of the form "position,visible,width" into seven THostColumn
 * records and back, and orders the visible kinds for display. Each field of a stored item falls
 * back on its own to the matching field of kDefaultHostColumnProp, which is itself parsed against
 * a plain THostColumn.
 */
#include "config/HostColumns.h"

#include <algorithm>
#include <charconv>
#include <string_view>

namespace kaminex {
namespace {

bool ReadInt(std::string_view text, int& value) {
  int v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // Trailing text is rejected: "12px" and "" both fail and leave the fallback value.
  if (ec != std::errc() || end != text.data() + text.size()) return false;
  value = v;
  return true;
}

THostColumn Parse(const std::string& item, int kind, const THostColumn& fallback) {
  THostColumn c = fallback;
  c.Kind = kind;
  std::string_view rest = item;
  std::array<std::string_view, 3> fields{};
  // At most three fields are taken. Missing ones are empty views that fail ReadInt, and text after
  // a third comma is ignored. Example: "3,1" gives Position 3, Visible true and the fallback
  // Width.
  for (auto& f : fields) {
    const std::size_t comma = rest.find(',');
    f = rest.substr(0, comma);
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
  }
  int v = 0;
  // Position must lie in 0..6 and Width in 0..4000; Visible accepts any integer, with non-zero
  // meaning shown.
  if (ReadInt(fields[0], v) && v >= 0 && v < 7) c.Position = v;
  if (ReadInt(fields[1], v)) c.Visible = v != 0;
  if (ReadInt(fields[2], v) && v >= 0 && v <= 4000) c.Width = v;
  return c;
}

}  // namespace

std::array<THostColumn, 7> HostColumnsOf(const TStringList& items) {
  const TStringList effective = EffectiveHostColumnProp(items);
  std::array<THostColumn, 7> columns;
  for (int kind = 0; kind < 7; ++kind) {
    // The default item is parsed against a plain THostColumn, so even a default field that fails
    // its check ends at THostColumn's values.
    const THostColumn fallback =
        Parse(kDefaultHostColumnProp[static_cast<std::size_t>(kind)], kind, THostColumn{});
    columns[static_cast<std::size_t>(kind)] =
        Parse(effective[static_cast<std::size_t>(kind)], kind, fallback);
  }
  // The name column is forced shown at position 0, whatever the stored item says.
  columns[0].Position = 0;
  columns[0].Visible = true;
  return columns;
}

std::vector<int> VisibleHostColumns(const std::array<THostColumn, 7>& columns) {
  std::vector<THostColumn> shown;
  for (const THostColumn& c : columns)
    if (c.Visible) shown.push_back(c);
  // The name column first; ties keep the kind order.
  std::stable_sort(shown.begin(), shown.end(), [](const THostColumn& a, const THostColumn& b) {
    // Example: kind 0 at position 5, kind 3 at 1 and kind 2 at 1 give 0, 2, 3. The name column
    // comes first, and the tie keeps kind order because the sort is stable.
    if ((a.Kind == 0) != (b.Kind == 0)) return a.Kind == 0;
    return a.Position < b.Position;
  });
  std::vector<int> kinds;
  for (const THostColumn& c : shown)
    kinds.push_back(c.Kind);
  return kinds;
}

TStringList HostColumnItems(const std::array<THostColumn, 7>& columns) {
  TStringList items;
  for (const THostColumn& c : columns)
    items.push_back(std::to_string(c.Position) + "," + (c.Visible ? "1" : "0") + "," +
                    std::to_string(c.Width));
  return items;
}

}  // namespace kaminex
