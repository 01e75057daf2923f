// Drives one WebDownload component on a headless engine, frame by frame,
// and records what its callbacks receive.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "net/WebDownload.h"
#include "platform/engine/Engine.h"

namespace gh::test {

struct Completion {
  std::optional<std::string> error;  // none after a success
  int32_t size = 0;
  std::string text() const { return error.value_or(""); }
};

// Polls `condition` until it holds or `seconds` pass; true when it held.
inline bool waitFor(const std::function<bool()>& condition, double seconds = 30) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

class DownloadRunner {
 public:
  DownloadRunner() : component_(engine_.createObject("Net/Download").AddComponent<WebDownload>()) {}

  WebDownload& component() { return *component_; }
  engine::Engine& engine() { return engine_; }

  bool start(const std::string& url, const std::string& path, bool resumeBroken) {
    completions_.clear();
    progress_.clear();
    return component_->Download(
        url, path,
        [this](std::optional<std::string> error, int32_t size) { completions_.push_back({std::move(error), size}); },
        [this](int32_t loaded, int32_t total) { progress_.emplace_back(loaded, total); }, resumeBroken);
  }

  void step() { engine_.step(0.016); }

  // Steps frames until `condition` holds; false at the deadline.
  bool stepUntil(const std::function<bool()>& condition, double seconds = 30) {
    return waitFor([&] {
      step();
      return condition();
    }, seconds);
  }

  // Steps frames until the completion arrives.
  Completion finish(double seconds = 30) {
    if (!stepUntil([&] { return !completions_.empty(); }, seconds))
      throw std::runtime_error("DownloadRunner: no completion within the deadline");
    return completions_.front();
  }

  const std::vector<Completion>& completions() const { return completions_; }
  const std::vector<std::pair<int32_t, int32_t>>& progress() const { return progress_; }

 private:
  engine::Engine engine_;
  std::shared_ptr<WebDownload> component_;
  std::vector<Completion> completions_;
  std::vector<std::pair<int32_t, int32_t>> progress_;
};

// Runs one download to the end: the common case of most tests.
inline Completion download(const std::string& url, const std::string& path, bool resumeBroken) {
  DownloadRunner runner;
  if (!runner.start(url, path, resumeBroken)) throw std::runtime_error("download: Download refused");
  return runner.finish();
}

}  // namespace gh::test
