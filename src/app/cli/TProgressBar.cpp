/*
 * Draws a one-line transfer progress display on standard error and formats the sizes and times it
 * shows. Start records the label, the total and the start time, then draws. Update redraws from
 * the new byte count and the time elapsed on the steady clock. Finish draws the last state and
 * ends the line, and Clear erases a shown line so other output can be printed. Line builds the
 * text from the right side first and cuts the label to whatever width is left.
 */
#include "app/cli/TProgressBar.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "textconv/SjisUnicode.h"

namespace kaminex::cli {
namespace {

int TerminalWidth() {
  winsize size{};
  // The width falls back to 80 when standard error is not a terminal or reports fewer than 20
  // columns.
  if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col >= 20) return size.ws_col;
  return 80;
}

// Hours appear only from one hour up. For example, 3725 seconds gives "1:02:05" and 125 gives
// "2:05".
std::string TimeText(std::int64_t seconds) {
  char text[32];
  if (seconds >= 3600)
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                  static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
  else
    std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(seconds / 60),
                  static_cast<long long>(seconds % 60));
  return text;
}

// The character is decoded from its byte count alone. A single byte, or any other length, gives
// the first byte's value.
std::uint32_t CodePoint(std::string_view c) {
  const auto b = [&](std::size_t i) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(c[i]));
  };
  switch (c.size()) {
    case 2:
      return (b(0) & 0x1F) << 6 | (b(1) & 0x3F);
    case 3:
      return (b(0) & 0x0F) << 12 | (b(1) & 0x3F) << 6 | (b(2) & 0x3F);
    case 4:
      return (b(0) & 0x07) << 18 | (b(1) & 0x3F) << 12 | (b(2) & 0x3F) << 6 | (b(3) & 0x3F);
    default:
      return b(0);
  }
}

// Terminal columns of a character: two for the wide (full-width) East Asian ranges.
int Columns(std::uint32_t cp) {
  const bool wide = (cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0xA4CF) ||
                    (cp >= 0xAC00 && cp <= 0xD7A3) || (cp >= 0xF900 && cp <= 0xFAFF) ||
                    (cp >= 0xFE30 && cp <= 0xFE4F) || (cp >= 0xFF00 && cp <= 0xFF60) ||
                    (cp >= 0xFFE0 && cp <= 0xFFE6) || (cp >= 0x1F300 && cp <= 0x1F64F) ||
                    (cp >= 0x1F900 && cp <= 0x1F9FF) || (cp >= 0x20000 && cp <= 0x3FFFD);
  return wide ? 2 : 1;
}

// Cuts a UTF-8 text to at most columns terminal columns, never inside a character.
std::string Cut(const std::string& text, int columns) {
  std::size_t at = 0;
  for (int used = 0; at < text.size();) {
    std::size_t len = Utf8CharLength(std::string_view(text).substr(at));
    // A length of 0 is treated as one byte, so the loop always moves forward.
    if (len == 0) len = 1;
    const int width = Columns(CodePoint(std::string_view(text).substr(at, len)));
    // The cut stops before the first character that would overflow. For example, with 5 columns,
    // three wide characters use 2 and then 4, and the third would reach 6, so two are kept.
    if (used + width > columns) break;
    used += width;
    at += len;
  }
  return text.substr(0, at);
}

}  // namespace

std::string SizeText(std::int64_t bytes) {
  static const char* const units[] = {"KiB", "MiB", "GiB", "TiB"};
  if (bytes < 1024) return std::to_string(bytes) + " B";
  double value = static_cast<double>(bytes) / 1024;
  int unit = 0;
  while (value >= 1024 && unit < 3) {
    value /= 1024;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.1f %s", value, units[unit]);
  return text;
}

std::string TProgressBar::Line(const std::string& label, std::int64_t bytes, std::int64_t total,
                               double seconds, int width) {
  // No elapsed time gives a rate of 0. That leaves out the speed and the remaining time.
  const double rate = seconds > 0 ? static_cast<double>(bytes) / seconds : 0;
  std::string right;
  if (total >= 0) {
    // A negative total means the size is unknown, and only the bytes are shown. A zero total
    // counts as 100%, and the percentage is capped at 100. For example, 512 of 2048 gives 25%.
    const std::int64_t percent =
        total == 0 ? 100 : std::min<std::int64_t>(bytes * 100 / total, 100);
    char text[24];
    std::snprintf(text, sizeof text, "%3lld%%", static_cast<long long>(percent));
    right = std::string(text) + "  " + SizeText(bytes) + " / " + SizeText(total);
  } else {
    right = SizeText(bytes);
  }
  if (rate > 0) {
    right += "  " + SizeText(static_cast<std::int64_t>(rate)) + "/s";
    // The remaining time is shown only while bytes are still expected, and is computed from the
    // average rate so far.
    if (total > bytes) right += "  " + TimeText(static_cast<std::int64_t>((total - bytes) / rate));
  }
  // Room is measured in bytes of the right side, minus the two-space separator and one column kept
  // free at the end. For example, width 80 with a right side of 40 leaves 37 columns for the
  // label. With no room, the label is left out.
  const int room = width - 1 - static_cast<int>(right.size()) - 2;
  return (room > 0 ? Cut(label, room) + "  " : std::string()) + right;
}

void TProgressBar::Start(const std::string& label, std::int64_t total) {
  // The label is made displayable once here, rather than at each update.
  label_ = DisplayText(label);
  total_ = total;
  bytes_ = 0;
  start_ = std::chrono::steady_clock::now();
  started_ = true;
  Update(0);
}

void TProgressBar::Update(std::int64_t bytes) {
  // Nothing is drawn when the bar is disabled or no Start has come first.
  if (!enabled_ || !started_) return;
  bytes_ = bytes;
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  const std::string line = Line(label_, bytes_, total_, seconds, TerminalWidth());
  // "\r" and erase-to-end keep it on one line however its length changes.
  std::fprintf(stderr, "\r%s\x1b[K", line.c_str());
  std::fflush(stderr);
  shown_ = true;
}

void TProgressBar::Finish() {
  if (!enabled_ || !started_) return;
  // The final state is drawn before the newline. shown_ is then false, so a later Clear does not
  // erase the finished line.
  Update(bytes_);
  std::fprintf(stderr, "\n");
  std::fflush(stderr);
  shown_ = false;
  started_ = false;
}

void TProgressBar::Clear() {
  // Erasing only a shown line means Clear writes nothing when no progress is on screen.
  if (!shown_) return;
  std::fprintf(stderr, "\r\x1b[K");
  std::fflush(stderr);
  shown_ = false;
}

}  // namespace kaminex::cli
