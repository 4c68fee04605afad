#pragma once

#include <string>

namespace kaminex {

// Whether an action string holds a marker word ("DeleDir", "FirePass", ...).
inline bool Contains(const std::string& text, const char* word) {
  return text.find(word) != std::string::npos;
}

}  // namespace kaminex
