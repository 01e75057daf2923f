// Packaged-asset reads of a 64 MB entry, on the main thread (loadZipFile) and
// through the package reader thread (unzip), in MB/s; and the boot's unzip
// of a 2,000-file lua.zip (about 20 MB) on a headless engine, in seconds and
// frames, timed against Info-ZIP's `unzip -q` in the same run.
//
//   package_bench [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "boot/LZMA.h"
#include "package/AndroidZip.h"
#include "platform/Log.h"
#include "platform/android/Android.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "support/ZipFixture.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr size_t kBigEntry = 64u << 20;
constexpr int kLuaFiles = 2000;
constexpr size_t kLuaFileSize = 10u << 10;
// Both targets are only printed beside the measured values; missing one does not change the exit
// status.
constexpr double kTargetRatio = 1.3;
constexpr double kTargetExtraMiB = 16;

// Script-like text: words from a small vocabulary, so that deflate does
// about as well as on real sources.
std::string scriptText(size_t size, uint32_t seed) {
  static const char* words[] = {"local ", "function ", "end\n", "return ", "self.", "if ", "then ", "else ",
                                "nil ", "true ", "= ", "(", ")", ", ", "value", "name", "count", "1", "42", "\n"};
  std::mt19937 random(seed);
  std::string out;
  // The longest word has 9 characters, so the text overshoots size by at most 8 bytes and the 16
  // spare ones avoid a reallocation.
  out.reserve(size + 16);
  while (out.size() < size) out += words[random() % std::size(words)];
  out.resize(size);
  return out;
}

gh::test::TempDir& scratch() {
  static gh::test::TempDir dir;
  return dir;
}

// The lambda runs once, on the first call. PackageFixture makes that call in its constructor, so
// writing the 64 MB package stays outside the timed loops.
const std::string& packagePath() {
  static const std::string path = [] {
    const std::string p = scratch() / "bench.apk";
    gh::test::writeZip(p, {{"assets/big.bin", scriptText(kBigEntry, 1)}});
    return p;
  }();
  return path;
}

const std::string& luaZipPath() {
  static const std::string path = [] {
    std::vector<gh::test::ZipEntry> entries;
    // Spreads the files over 20 directories of 100 each: file 1234 becomes src/Lua/m12/f1234.lua.
    // Each file has its own seed, so their contents differ.
    for (int i = 0; i < kLuaFiles; ++i)
      entries.push_back({"src/Lua/m" + std::to_string(i / 100) + "/f" + std::to_string(i) + ".lua",
                         scriptText(kLuaFileSize, 100 + i)});
    const std::string p = scratch() / "lua.zip";
    gh::test::writeZip(p, entries);
    return p;
  }();
  return path;
}

// The key must include its colon, as in "VmRSS:". atol skips the blanks after it and stops at the
// unit, so "VmRSS:   51200 kB" gives 51200. Returns -1 when no line starts with the key.
long procStatusKiB(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::strlen(key));
  return -1;
}

// Resets the peak resident size so that VmHWM covers only what follows.
void resetPeakRss() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Takes a copy, so sorting leaves the caller's samples in order. Five samples give the third
// smallest, an even count gives the upper of the two middle ones, and an empty list gives 0.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

class PackageFixture {
 public:
  PackageFixture() : activity_(packagePath()) {
    gh::Log::setSink(nullptr);
    gh::android::Activity::setCurrent(&activity_);
    AndroidZip::init(false);
  }
  // Undoes the set-up in reverse. The current activity is cleared while activity_ still exists,
  // since members are destroyed only after this body, so no dangling pointer stays registered.
  ~PackageFixture() {
    AndroidZip::statics().reset();
    gh::android::Activity::setCurrent(nullptr);
    gh::Log::resetSink();
  }

 private:
  gh::android::Activity activity_;
};

void BM_LoadZipFileMainThread(benchmark::State& state) {
  PackageFixture fixture;
  for (auto _ : state) {
    auto stream = AndroidZip::loadZipFile("big.bin", false);
    if (!stream || stream->Length() != static_cast<int64_t>(kBigEntry)) state.SkipWithError("bad read");
    benchmark::DoNotOptimize(stream->base());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBigEntry));
}

void BM_UnzipReaderThread(benchmark::State& state) {
  PackageFixture fixture;
  // Declared after the fixture and therefore destroyed before it, while the activity is still
  // current.
  gh::engine::Engine engine;
  auto zip = engine.createObject("AndroidZip").AddComponent<AndroidZip>();
  int64_t frames = 0;
  for (auto _ : state) {
    bool delivered = false;
    // The callback writes to locals by reference. That holds because the stepping loop below does
    // not leave this iteration until the callback has run.
    zip->unzip("big.bin", false, "", [&](std::string, std::string error, std::shared_ptr<MemoryRegionStream> data) {
      delivered = true;
      if (!error.empty() || !data || data->Length() != static_cast<int64_t>(kBigEntry)) state.SkipWithError("bad read");
    });
    // Counted per read, because one engine serves all iterations and its frame count keeps
    // growing.
    const int64_t start = engine.frameCount();
    while (!delivered) engine.step(1.0 / 60);
    frames += engine.frameCount() - start;
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBigEntry));
  state.counters["frames_per_read"] = static_cast<double>(frames) / static_cast<double>(state.iterations());
}

// One unpack with LZMA.unzip as the boot runs it: the archive through a URL,
// frames back to back (the player's --fps 0).
void unpackWithTask(const std::string& zip, const std::string& dir, int64_t& frames, bool& ok) {
  gh::engine::Engine engine;
  auto owner = engine.createObject("Main").AddComponent<gh::engine::Component>();
  // Empty means still running, so a finished but failed unpack (false) also ends the loop.
  std::optional<bool> result;
  owner->StartCoroutine(LZMA::unzip("file://" + zip, dir, "", [&](bool r, std::string) { result = r; }, nullptr));
  while (!result) engine.step(1.0 / 60);
  // The engine is new for each unpack, so its count covers this one alone.
  frames = engine.frameCount();
  ok = *result;
}

void BM_UnzipLuaZipAgainstInfoZip(benchmark::State& state) {
  const std::string zip = luaZipPath();
  const double archiveMiB = static_cast<double>(fs::file_size(zip)) / (1 << 20);
  std::vector<double> ours, infoZip, extraMiB;
  int64_t frames = 0;
  for (auto _ : state) {
    const std::string dir = scratch() / "out";
    fs::remove_all(dir);
    // The order matters: the current size is read first, then the peak is reset, then the work
    // runs. A peak of 80,000 KiB after a start at 48,000 counts as 31.25 MiB of growth.
    const long rssBefore = procStatusKiB("VmRSS:");
    resetPeakRss();
    const auto start = Clock::now();
    bool ok = false;
    unpackWithTask(zip, dir, frames, ok);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    extraMiB.push_back(static_cast<double>(procStatusKiB("VmHWM:") - rssBefore) / 1024);
    if (!ok) state.SkipWithError("unzip failed");
    // The benchmark is registered with UseManualTime, so this value is the reported time, and
    // clearing the directory above stays out of it.
    state.SetIterationTime(seconds);
    ours.push_back(seconds);

    state.PauseTiming();
    // Info-ZIP gets the same empty target directory, so neither side pays for overwriting existing
    // files.
    fs::remove_all(dir);
    const std::string command = "unzip -q -o '" + zip + "' -d '" + dir + "'";
    const auto infoStart = Clock::now();
    // The measured time includes starting the shell and the process. Any non-zero exit status
    // counts as a failure, even Info-ZIP's warnings.
    if (std::system(command.c_str()) != 0) state.SkipWithError("Info-ZIP unzip failed");
    infoZip.push_back(std::chrono::duration<double>(Clock::now() - infoStart).count());
    state.ResumeTiming();
  }
  // Lower is better: 0.65 s against 0.50 s gives 1.30, exactly the target.
  const double ratio = median(ours) / median(infoZip);
  state.counters["seconds"] = median(ours);
  state.counters["frames"] = static_cast<double>(frames);
  state.counters["infozip_seconds"] = median(infoZip);
  state.counters["ratio"] = ratio;
  state.counters["peak_extra_MiB"] = median(extraMiB);
  std::printf("lua.zip (%d files, %.1f MiB): unzip task %.3f s in %lld frames, Info-ZIP %.3f s, ratio %.2f "
              "(target <= %.1f); peak RSS growth %.1f MiB (target <= archive + %.0f = %.1f MiB)\n",
              kLuaFiles, archiveMiB, median(ours), static_cast<long long>(frames), median(infoZip), ratio,
              kTargetRatio, median(extraMiB), kTargetExtraMiB, archiveMiB + kTargetExtraMiB);
}

// The count is fixed at five, so each median comes from five samples however long an unpack takes.
BENCHMARK(BM_UnzipLuaZipAgainstInfoZip)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadZipFileMainThread)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnzipReaderThread)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
