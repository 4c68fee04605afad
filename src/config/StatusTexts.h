#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "config/TAppFlagsRec.h"

namespace kaminex {

// The status bar's texts and sizes, for the window to draw.

struct TSizeText {
  std::int64_t Number = 0;
  std::string Unit;  // "KB" or "MB"
  bool operator==(const TSizeText&) const = default;
};
// Kilobytes rounded, any size from 1 to 1023 bytes counting as 1; megabytes from 1024 KB on.
TSizeText FormatSize(std::int64_t bytes);

// Panels 0 and 1: "3個選択(12KB)" with a selection, else "12個"; a remote filter other than
// "*" stands in double quotes in front of the count (pass "*" for the local list).
std::string SelectionSummary(int selectedCount, std::int64_t selectedBytes, int itemCount,
                             const std::string& filter);
// Panel 2: "予約3件未処理5件", each part only when its count is not 0.
std::string QueueCountsText(int reservations, int unprocessed);
// Panel 2's hint: "予約3件 実行済み2件 未処理5件".
std::string QueueHintText(int reservations, int done, int unprocessed);

// Panels 3 and 4: three lines (kind, percentage, progress text). kind is "down", "up" or
// "list"; secondsLeft <= 0 leaves out the time and the speed.
std::string ProgressPanelText(int percent, const std::string& kind, std::int64_t secondsLeft,
                              double bytesPerSecond, std::int64_t count);
std::string ProgressText(int percent, const std::string& kind, std::int64_t secondsLeft,
                         double bytesPerSecond, std::int64_t count);
// Kilobytes per second by the pattern "############.#", ".0" added to a whole number.
std::string SpeedText(double bytesPerSecond);
// The panel text without its first two lines (the hints of panels 3 and 4).
std::string ProgressHintText(const std::string& panelText);

// How a progress panel is drawn: "up" and "down" as a bar over Percent of the width (blue for
// up, green for down) under Text; "list" as Text alone; nothing for an empty panel.
struct TProgressDrawing {
  bool Empty = true;
  bool Bar = false;
  unsigned BarColor = 0;
  int Percent = 0;
  std::string Text;
};
TProgressDrawing DescribeProgressPanel(const std::string& panelText);

// Panel widths for a bar of the given width: 35 %, 30 %, 35 % of what the two 148-pixel
// panels and the grip leave, then 148 and 148.
std::array<int, 5> StatusPanelWidths(int barWidth);

// The five panel texts, kept in TAppFlagsRec; setting one redraws it.
class TStatusBarModel {
 public:
  explicit TStatusBarModel(TAppFlagsRec& flags) : flags_(flags) {}
  void SetPanelText(int index, const std::string& text);
  const std::string& PanelText(int index) const { return flags_.PanelTexts.at(index); }
  // A session's OnTransferProgress: panel 3 for the main session, 4 for the sub session.
  void ShowProgress(bool subSession, int percent, const std::string& kind, std::int64_t secondsLeft,
                    double bytesPerSecond, std::int64_t count);

  std::function<void(TStatusBarModel&, int)> OnPanelChanged;

 private:
  TAppFlagsRec& flags_;
};

}  // namespace kaminex
