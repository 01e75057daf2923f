/*
 * Prints a progress bar and log lines to one stream without letting them garble each other. Status
 * changes, log messages and frame ticks all take mutex_ and then go through drawLocked and
 * clearBarLocked, which expect it to be held. After finish() the bar stays gone, while log lines
 * continue.
 */
#include "app/player_LoadingScreen.h"

#include <unistd.h>

#include <cmath>

namespace gh::app {
namespace {
constexpr int kBarWidth = 30;
}

LoadingScreenPrinter::LoadingScreenPrinter(std::FILE* out) : out_(out), terminal_(::isatty(::fileno(out)) == 1) {}

LoadingScreenPrinter::~LoadingScreenPrinter() {
  // The installed sink holds a bare `this`, so it is removed before the members go away.
  if (sinkInstalled_) Log::resetSink();
  std::lock_guard lock(mutex_);
  clearBarLocked();
}

void LoadingScreenPrinter::installLogSink() {
  Log::setSink([this](const std::string& message, const std::string& stack, LogType type) {
    onLog(message, stack, type);
  });
  sinkInstalled_ = true;
}

void LoadingScreenPrinter::watch(const std::shared_ptr<engine::Text>& text,
                                 const std::shared_ptr<engine::Image>& bar) {
  bar_ = bar;
  if (text) text->onChanged = [this](const std::string& status) { onStatus(status); };
}

void LoadingScreenPrinter::frame() {
  std::lock_guard lock(mutex_);
  // Off a terminal each draw is a new line, so comparing percentages avoids printing one per
  // frame.
  if (!finished_ && percent() != drawnPercent_ && !status_.empty()) drawLocked();
}

void LoadingScreenPrinter::finish() {
  std::lock_guard lock(mutex_);
  clearBarLocked();
  finished_ = true;
}

void LoadingScreenPrinter::onStatus(const std::string& status) {
  std::lock_guard lock(mutex_);
  status_ = status;
  if (!finished_) drawLocked();
}

void LoadingScreenPrinter::onLog(const std::string& message, const std::string& stack, LogType type) {
  std::lock_guard lock(mutex_);
  // Saved first because clearing resets the flag. Off a terminal it is never set, so log lines
  // trigger no redraw there.
  const bool redraw = barShown_;
  clearBarLocked();
  const std::string_view label = logTypeLabel(type);
  const std::string stamp =
      frame_ ? "[f " + std::to_string(frame_->load(std::memory_order_relaxed)) + "] " : std::string();
  std::fprintf(out_, "[%.*s] %s%s\n", static_cast<int>(label.size()), label.data(), stamp.c_str(), message.c_str());
  if (!stack.empty()) std::fprintf(out_, "%s\n", stack.c_str());
  if (redraw) drawLocked();
  std::fflush(out_);
}

int LoadingScreenPrinter::percent() const {
  // Rounds down, so a fill of 0.999 shows 99%, not 100%.
  return bar_ ? static_cast<int>(std::floor(bar_->fillAmount() * 100.0f)) : 0;
}

void LoadingScreenPrinter::drawLocked() {
  const int pct = percent();
  // Integer division: 50% fills 15 of 30 cells, 99% fills 29.
  const int filled = pct * kBarWidth / 100;
  const std::string bar = std::string(filled, '#') + std::string(kBarWidth - filled, '.');
  if (terminal_) {
    // Returns to the line's start and erases it; without a newline, the next draw overwrites this
    // one.
    std::fprintf(out_, "\r\033[K[Loading] [%s] %3d%%  %s", bar.c_str(), pct, status_.c_str());
    barShown_ = true;
  } else {
    std::fprintf(out_, "[Loading] [%s] %3d%%  %s\n", bar.c_str(), pct, status_.c_str());
  }
  drawnPercent_ = pct;
  std::fflush(out_);
}

void LoadingScreenPrinter::clearBarLocked() {
  if (!barShown_) return;
  std::fprintf(out_, "\r\033[K");
  barShown_ = false;
}

}  // namespace gh::app
