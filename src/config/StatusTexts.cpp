/*
 * Builds the status bar's panel texts from counts, sizes and transfer progress, and reads them
 * back for drawing. A progress panel's text packs kind, percentage and display text as three
 * lines, which ProgressHintText and DescribeProgressPanel split again. TStatusBarModel stores the
 * texts in the shared TAppFlagsRec and reports each change through OnPanelChanged.
 */
#include "config/StatusTexts.h"

#include <algorithm>
#include <cmath>

#include "config/IntText.h"

namespace kaminex {
namespace {

const char* const kSelected = "個選択(";
const char* const kItems = "個";
const char* const kReserved = "予約";
const char* const kCases = "件";
const char* const kUnprocessed = "未処理";
const char* const kDone = "実行済み";
const char* const kSending = "送信：";
const char* const kReceiving = "受信：";
const char* const kHours = "時間";
const char* const kMinutes = "分";
const char* const kSeconds = "秒) ";
constexpr int kProgressPanelWidth = 148;
constexpr int kGripWidth = 18;

}  // namespace

// Examples: 1536 bytes gives 2 KB (1.5 rounded), 500 bytes 1 KB, 0 bytes 0 KB, and 1048576 bytes 1
// MB.
TSizeText FormatSize(std::int64_t bytes) {
  const double k = static_cast<double>(bytes) / 1024.0;
  if (k >= 1024.0) return {std::llround(k / 1024.0), "MB"};
  if (bytes >= 1 && bytes <= 1023) return {1, "KB"};
  return {std::llround(k), "KB"};
}

std::string SelectionSummary(int selectedCount, std::int64_t selectedBytes, int itemCount,
                             const std::string& filter) {
  if (selectedCount > 0) {
    const TSizeText size = FormatSize(selectedBytes);
    return IntText(selectedCount) + kSelected + IntText(size.Number) + size.Unit + ")";
  }
  std::string text;
  // An empty filter is left out, as "*" is.
  if (!filter.empty() && filter != "*") text = "\"" + filter + "\"";
  return text + IntText(itemCount) + kItems;
}

std::string QueueCountsText(int reservations, int unprocessed) {
  std::string text;
  // With both counts 0 the text is empty.
  if (reservations) text += kReserved + IntText(reservations) + kCases;
  if (unprocessed) text += kUnprocessed + IntText(unprocessed) + kCases;
  return text;
}

std::string QueueHintText(int reservations, int done, int unprocessed) {
  return kReserved + IntText(reservations) + kCases + " " + kDone + IntText(done) + kCases + " " +
         kUnprocessed + IntText(unprocessed) + kCases;
}

std::string SpeedText(double bytesPerSecond) {
  // Rounds to tenths of a KB first: 1536 B/s gives 15 tenths, "1.5"; 2048 gives 20, "2" plus the
  // added ".0"; 100 gives 1 tenth, ".1" with no leading zero.
  const long long tenths = std::llround(std::fabs(bytesPerSecond) / 1024.0 * 10.0);
  // A minus sign only when a nonzero figure follows, so a tiny negative speed reads ".0".
  std::string text = bytesPerSecond < 0 && tenths ? "-" : "";
  if (tenths / 10) text += IntText(tenths / 10);
  if (tenths % 10) text += "." + IntText(tenths % 10);
  if (text.find('.') == std::string::npos) text += ".0";
  return text;
}

std::string ProgressText(int percent, const std::string& kind, std::int64_t secondsLeft,
                         double bytesPerSecond, std::int64_t count) {
  std::string text =
      (kind.find("up") != std::string::npos ? kSending : kReceiving) + IntText(count);
  if (percent > 0) text += "(" + IntText(percent) + "%)";
  // Hours and minutes appear only when nonzero, seconds always: 3725 seconds gives 1 hour, 2
  // minutes, 5 seconds; 60 gives 1 minute, 0 seconds.
  if (secondsLeft > 0) {
    const std::int64_t hours = secondsLeft / 3600;
    const std::int64_t minutes = secondsLeft % 3600 / 60;
    text += " (";
    if (hours) text += IntText(hours) + kHours;
    if (minutes) text += IntText(minutes) + kMinutes;
    text += IntText(secondsLeft % 60) + kSeconds;
    // The seconds text closes the parenthesis, so the speed follows outside it.
    if (bytesPerSecond != 0) text += SpeedText(bytesPerSecond) + "KB/s";
  }
  return text;
}

std::string ProgressPanelText(int percent, const std::string& kind, std::int64_t secondsLeft,
                              double bytesPerSecond, std::int64_t count) {
  return kind + "\n" + IntText(percent) + "\n" +
         ProgressText(percent, kind, secondsLeft, bytesPerSecond, count);
}

std::string ProgressHintText(const std::string& panelText) {
  const std::size_t first = panelText.find('\n');
  if (first == std::string::npos) return {};
  const std::size_t second = panelText.find('\n', first + 1);
  // Fewer than two line breaks give no hint text.
  return second == std::string::npos ? std::string() : panelText.substr(second + 1);
}

TProgressDrawing DescribeProgressPanel(const std::string& panelText) {
  TProgressDrawing d;
  if (panelText.empty()) return d;
  d.Empty = false;
  const std::size_t first = panelText.find('\n');
  const std::string kind = panelText.substr(0, first);
  const std::string rest = first == std::string::npos ? std::string() : panelText.substr(first + 1);
  if (kind == "up" || kind == "down") {
    d.Bar = true;
    d.BarColor = kind == "up" ? 0xFF0000u : 0x008000u;
    // A missing or unreadable percentage line counts as 0, and larger values are held to 100.
    d.Percent = std::clamp(ParseIntText(rest.substr(0, rest.find('\n'))).value_or(0), 0, 100);
    d.Text = ProgressHintText(panelText);
  } else {
    d.Text = rest;
  }
  return d;
}

std::array<int, 5> StatusPanelWidths(int barWidth) {
  // Example: a bar of 800 pixels leaves 800 - 18 - 296 = 486, split as 170, 146, 170; a bar
  // narrower than 314 gives the first three panels 0.
  const double free = std::max(0, barWidth - kGripWidth - 2 * kProgressPanelWidth);
  return {static_cast<int>(std::lround(free * 0.35)), static_cast<int>(std::lround(free * 0.30)),
          static_cast<int>(std::lround(free * 0.35)), kProgressPanelWidth, kProgressPanelWidth};
}

void TStatusBarModel::SetPanelText(int index, const std::string& text) {
  // An index outside the stored panels is ignored, without a callback.
  if (index < 0 || index >= static_cast<int>(flags_.PanelTexts.size())) return;
  flags_.PanelTexts[index] = text;
  // Runs after storing, so the handler sees the new text through PanelText.
  if (OnPanelChanged) OnPanelChanged(*this, index);
}

void TStatusBarModel::ShowProgress(bool subSession, int percent, const std::string& kind,
                                   std::int64_t secondsLeft, double bytesPerSecond,
                                   std::int64_t count) {
  SetPanelText(subSession ? 4 : 3,
               ProgressPanelText(percent, kind, secondsLeft, bytesPerSecond, count));
}

}  // namespace kaminex
