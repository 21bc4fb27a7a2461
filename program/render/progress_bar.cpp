/*
 * Formats progress as one line of text and redraws it in place on a terminal. Update decides
 * whether a draw is due, Draw measures the elapsed time and the terminal's width, and
 * FormatProgress fits the text to them. The clock starts in the constructor, so speed and time
 * left count from there.
 */
#include "render/progress_bar.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

#include "common/counted.h"

namespace kelvane::program {
namespace {

std::string MinutesSeconds(double seconds) {
  // Written as a negation so that NaN is caught along with the -1 that stands for an unknown time.
  // The upper limit is 99:59:59; 3725 seconds give 1:02:05.
  if (!(seconds >= 0.0) || seconds > 359999.0) return "--:--";
  const auto whole = static_cast<long>(std::lround(seconds));
  char text[32];
  if (whole >= 3600)
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", whole / 3600, whole / 60 % 60, whole % 60);
  else
    std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
  return text;
}

int TerminalColumns(std::FILE* to) {
  winsize size{};
  if (ioctl(fileno(to), TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

}  // namespace

std::string FormatProgress(std::int64_t done, std::int64_t total, double seconds, int columns) {
  if (total <= 0) {
    // Audio read once has no total until its end: frames and speed only.
    char figures[96];
    std::snprintf(figures, sizeof figures, " %s  %.1f fps", Counted(done, "frame").c_str(),
                  seconds > 0.0 ? done / seconds : 0.0);
    std::string line(figures);
    // The last column stays free so that the line does not wrap, as a carriage return could not go
    // back over a wrapped line.
    if (static_cast<int>(line.size()) > columns - 1) line.resize(static_cast<std::size_t>(std::max(0, columns - 1)));
    return line;
  }
  const double fraction = total > 0 ? std::clamp(static_cast<double>(done) / total, 0.0, 1.0) : 1.0;
  const double speed = seconds > 0.0 ? done / seconds : 0.0;
  const double left = speed > 0.0 ? (total - done) / speed : -1.0;
  char figures[160];
  std::snprintf(figures, sizeof figures, " %3d%%  %lld/%lld frames  %.1f fps  %s left",
                static_cast<int>(fraction * 100.0), static_cast<long long>(done),
                static_cast<long long>(total), speed, MinutesSeconds(left).c_str());
  std::string line(figures);
  // The bar takes what the figures leave, within reason; none on a narrow terminal.
  const int barWidth = std::min(40, columns - 1 - static_cast<int>(line.size()) - 2);
  if (barWidth >= 10) {
    const int filled = static_cast<int>(fraction * barWidth);
    std::string bar(static_cast<std::size_t>(barWidth) + 2, ' ');
    bar.front() = '[';
    bar.back() = ']';
    std::fill_n(bar.begin() + 1, filled, '#');
    line.insert(0, bar);
  }
  if (static_cast<int>(line.size()) > columns - 1) line.resize(static_cast<std::size_t>(std::max(0, columns - 1)));
  return line;
}

ProgressBar::ProgressBar(std::int64_t total, bool enabled, std::FILE* to)
    : total_(total), enabled_(enabled && isatty(fileno(to))), to_(to), start_(Clock::now()) {}

ProgressBar::~ProgressBar() {
  if (drawn_) std::fputc('\n', to_);
}

void ProgressBar::Update(std::int64_t done) {
  if (!enabled_) return;
  const auto now = Clock::now();
  if (now - start_ < std::chrono::seconds(1)) return;
  // The last frame skips the limit of ten draws a second, so the bar can end at 100%. With no
  // known total there is no last frame to tell, and the limit holds throughout.
  if (drawn_ && (total_ <= 0 || done < total_) && now - lastDraw_ < std::chrono::milliseconds(100)) return;
  lastDraw_ = now;
  Draw(done);
}

void ProgressBar::Draw(std::int64_t done) {
  const double seconds = std::chrono::duration<double>(Clock::now() - start_).count();
  // Clearing to the end of the line removes what a longer earlier text left behind.
  std::fprintf(to_, "\r%s\033[K", FormatProgress(done, total_, seconds, TerminalColumns(to_)).c_str());
  // No newline is sent, so a buffered stream could hold the text back without this.
  std::fflush(to_);
  drawn_ = true;
}

}  // namespace kelvane::program
