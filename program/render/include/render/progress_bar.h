// A one-line progress bar on a terminal for long work: frames done, speed and
// time left. It shows only on a terminal, and only once the work has taken a
// second, so quick jobs and redirected output stay quiet.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

namespace kelvane::program {

// The bar's text for done of total frames after `seconds`, fitted to columns;
// a total of 0 or less is not known.
std::string FormatProgress(std::int64_t done, std::int64_t total, double seconds, int columns);

class ProgressBar {
 public:
  // Draws on `to` when enabled and `to` is a terminal.
  ProgressBar(std::int64_t total, bool enabled, std::FILE* to);
  ~ProgressBar();  // ends the line if one was drawn

  void Update(std::int64_t done);

 private:
  using Clock = std::chrono::steady_clock;
  void Draw(std::int64_t done);

  std::int64_t total_;
  bool enabled_;
  std::FILE* to_;
  Clock::time_point start_, lastDraw_;
  bool drawn_ = false;
};

}  // namespace kelvane::program
