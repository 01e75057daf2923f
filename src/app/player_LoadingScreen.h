// The loading screen on a terminal: the status line and the progress bar of
// the boot's widgets, and the engine log, printed to stderr.
//
// On a terminal the bar is one line redrawn in place below the log; otherwise
// every new status (or a bar that moved) is one plain line, so piped output
// stays readable and can be checked by scripts.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

#include "platform/Log.h"
#include "platform/engine/Ui.h"

namespace gh::app {

class LoadingScreenPrinter {
 public:
  explicit LoadingScreenPrinter(std::FILE* out);
  ~LoadingScreenPrinter();
  LoadingScreenPrinter(const LoadingScreenPrinter&) = delete;
  LoadingScreenPrinter& operator=(const LoadingScreenPrinter&) = delete;

  // Makes this printer the log's sink until it is destroyed.
  void installLogSink();
  // Prefixes every log line with `frame`'s value: "[Info] [f 42] ...".
  void stampFrames(const std::atomic<int64_t>& frame) { frame_ = &frame; }
  // Follows the status text; the bar is sampled with every status change and
  // every frame (`frame`).
  void watch(const std::shared_ptr<engine::Text>& text, const std::shared_ptr<engine::Image>& bar);
  // Called once per frame: redraws the bar when its fill changed.
  void frame();
  // The loading screen is gone (the game runs): stop drawing the bar.
  void finish();

 private:
  void onStatus(const std::string& status);
  void onLog(const std::string& message, const std::string& stack, LogType type);
  void drawLocked();
  void clearBarLocked();
  int percent() const;

  std::FILE* out_;
  const bool terminal_;
  std::recursive_mutex mutex_;
  std::shared_ptr<engine::Image> bar_;
  std::string status_;
  int drawnPercent_ = -1;
  bool barShown_ = false;
  bool finished_ = false;
  bool sinkInstalled_ = false;
  const std::atomic<int64_t>* frame_ = nullptr;
};

}  // namespace gh::app
