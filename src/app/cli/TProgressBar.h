// The progress line of get and put on a terminal: percent (when the size is known), bytes,
// rate and time left, redrawn in place on stderr.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace kaminex::cli {

class TProgressBar {
 public:
  // Draws only when enabled (stderr is a terminal and the user did not turn it off).
  explicit TProgressBar(bool enabled) : enabled_(enabled) {}
  ~TProgressBar() { Clear(); }

  bool Enabled() const { return enabled_; }
  // total < 0: unknown size. A later SetTotal may name it (the server's "150 … (N bytes)").
  void Start(const std::string& label, std::int64_t total);
  void SetTotal(std::int64_t total) { total_ = total; }
  void Update(std::int64_t bytes);
  // The last state stays on its own line.
  void Finish();
  // Takes the line away so that another message can be written; the next Update redraws.
  void Clear();

  // The line as drawn for a terminal of width columns.
  static std::string Line(const std::string& label, std::int64_t bytes, std::int64_t total,
                          double seconds, int width);

 private:
  bool enabled_;
  bool shown_ = false;
  bool started_ = false;
  std::string label_;
  std::int64_t total_ = -1;
  std::int64_t bytes_ = 0;
  std::chrono::steady_clock::time_point start_{};
};

// 1536 -> "1.5 KiB"; below 1024 in bytes.
std::string SizeText(std::int64_t bytes);

}  // namespace kaminex::cli
