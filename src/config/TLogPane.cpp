/*
 * Appends or empties the pane's lines, then runs the matching view event if one is set.
 */
#include "config/TLogPane.h"

namespace kaminex {

void TLogPane::Append(const std::string& text, unsigned color) {
  lines_.push_back({text, color});
  if (OnLineAdded) OnLineAdded(*this, lines_.back());
}

void TLogPane::Clear() {
  lines_.clear();
  lines_.shrink_to_fit();
  if (OnCleared) OnCleared(*this);
}

}  // namespace kaminex
