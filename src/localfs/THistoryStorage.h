#pragma once

#include <string>
#include <vector>

namespace kaminex {

// Where a history keeps its lines between runs (the local folder history: the INI file,
// through an adapter its owner provides).
class THistoryStorage {
 public:
  virtual ~THistoryStorage() = default;
  // The stored lines, in the order they were written; none when nothing is stored.
  virtual std::vector<std::string> ReadLines() const = 0;
  // Replaces the stored lines. Throws (the storage's own error) when they cannot be written;
  // a line the storage cannot give back unchanged is left out.
  virtual void WriteLines(const std::vector<std::string>& lines) = 0;
};

}  // namespace kaminex
