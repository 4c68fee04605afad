#pragma once

#include <functional>
#include <string>
#include <vector>

namespace kaminex {

// Log colours, Windows colour values 0x00BBGGRR.
enum : unsigned {
  clLogBlack = 0x000000,  // ordinary lines of the main connection
  clLogBlue = 0xFF0000,   // lines of the sub-connection
  clLogRed = 0x0000FF,    // errors
  clLogGreen = 0x008000,  // trace lines
};

struct TLogLine {
  std::string Text;  // UTF-8
  unsigned Color = clLogBlack;
  bool operator==(const TLogLine&) const = default;
};

// One log pane's lines, in order; the window shows them. The view's events run on every
// change; OnLineAdded may throw to say the view can hold no more, and the line's adder then
// empties the pane.
class TLogPane {
 public:
  explicit TLogPane(std::string name) : name_(std::move(name)) {}
  const std::string& Name() const { return name_; }
  const std::vector<TLogLine>& Lines() const { return lines_; }
  void Append(const std::string& text, unsigned color);
  void Clear();

  std::function<void(TLogPane&, const TLogLine&)> OnLineAdded;
  std::function<void(TLogPane&)> OnCleared;

 private:
  std::string name_;
  std::vector<TLogLine> lines_;
};

}  // namespace kaminex
