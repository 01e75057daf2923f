// Downloads one URL into one file with WebDownload, the way a script would:
// a WebDownload component on the headless engine, frames stepped every
// millisecond until the completion arrives. Prints the wall time of the
// download and the process's peak resident memory.
//
//   download_bench_driver URL FILE
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>

#include "net/WebDownload.h"
#include "platform/Log.h"
#include "platform/engine/Engine.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s URL FILE\n", argv[0]);
    return 2;
  }
  gh::Log::setSink(nullptr);
  gh::engine::Engine engine;
  auto download = engine.createObject("Bench/Download").AddComponent<WebDownload>();
  bool finished = false;
  std::optional<std::string> error;
  int32_t size = 0;
  const auto start = std::chrono::steady_clock::now();
  const bool started = download->Download(
      argv[1], argv[2],
      [&](std::optional<std::string> e, int32_t s) {
        finished = true;
        error = std::move(e);
        size = s;
      },
      nullptr, false);
  if (!started) return 1;
  while (!finished) {
    engine.step(0.001);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  WebDownload::reset();
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  if (error) {
    std::fprintf(stderr, "download failed: %s\n", error->c_str());
    return 1;
  }
  std::printf("seconds=%.3f size=%d peak_rss_kb=%ld\n", seconds, size, usage.ru_maxrss);
  return 0;
}
