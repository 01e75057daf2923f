// The decode worker end to end, frames stepped back to back:
// - Misc.readBuffer of a 64 MiB LZ4 bundle (one 2048 x 2048 RGBA32 texture,
//   1,000 class-213 dictionaries, three 16 MiB other objects) from the
//   request to the callback, next to the US readers doing the same job on the
//   same bytes on one thread (target at most 1.1);
// - the pixel buffers a second identical request allocates: arrays of the
//   decode output's size (2048 x 2048 x 4) for a block-compressed texture
//   through the hook, and for the raw texture (read into the pixels of the
//   last delivery once nobody holds them) (target 0);
// - Misc.readFile of a 256 MiB file next to `cat FILE > /dev/null` (target at
//   most 1.2), and next to one read() of the file into a warm array of its
//   size on this thread: what landing the bytes in memory costs by itself.
//
// On a shared machine run with repetitions interleaved, so that a burst of
// load falls on both sides of a ratio; the ratios then use the medians:
//   taskset -c 6,7 bench_misc --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "BenchRatios.h"
#include "decode/AF.h"
#include "decode/BF.h"
#include "decode/Describe.h"
#include "decode/Misc.h"
#include "decode/T2D.h"
#include "decode/USINIT.h"
#include "platform/Log.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "support/AllocationCounter.h"
#include "support/AssetWriter.h"
#include "support/SampleBundle.h"
#include "support/TempDir.h"

namespace {

using gh::Bytes;
using gh::test::AllocationCounter;

constexpr size_t kPixelBytes = 2048u * 2048u * 4u;  // the decode output's size

constexpr int32_t kEdge = 2048;
constexpr size_t kFillerBytes = 16u << 20;

using gh::fixtures::texturePixels;

// A serialized file holding one object of another class (49) of `size` bytes.
Bytes fillerFile(uint32_t seed) {
  gh::fixtures::SerializedFile f;
  gh::fixtures::TypeEntry other;
  other.classId = 49;
  f.types = {other};
  gh::fixtures::ObjectEntry o;
  o.pathId = 1;
  o.typeIndex = 0;
  o.data = texturePixels(kFillerBytes, seed);
  f.objects = {o};
  return gh::fixtures::serializedFile(f);
}

gh::ByteArray bundleWith(int32_t format, Bytes pixels, int dictionaries, bool fillers) {
  gh::fixtures::SampleBundle sample;
  gh::fixtures::TextureObjectFields spec;
  spec.width = spec.height = kEdge;
  spec.format = format;
  spec.pixels = std::move(pixels);
  sample.textures = {spec};
  for (int i = 0; i < dictionaries; ++i) sample.dictionaries.push_back({"item" + std::to_string(i), i});
  std::vector<gh::fixtures::Member> members = {{"CAB-main", gh::fixtures::sampleSerializedFile(sample)}};
  if (fillers)
    for (uint32_t i = 0; i < 3; ++i) members.push_back({"CAB-other" + std::to_string(i), fillerFile(i)});
  gh::fixtures::BlockLayout layout;
  layout.blockCompression = gh::fixtures::Compression::Lz4HC;
  return gh::makeByteArray(gh::fixtures::blockContainer(members, layout));
}

const gh::ByteArray& rawBundle() {
  static const gh::ByteArray bundle = bundleWith(4, texturePixels(kPixelBytes, 7), 1000, true);
  return bundle;
}

const gh::ByteArray& astcBundle() {
  static const gh::ByteArray bundle = bundleWith(54, texturePixels(size_t(kEdge / 4) * (kEdge / 4) * 16, 9), 0, false);
  return bundle;
}

struct Player {
  gh::engine::Engine engine;
  std::shared_ptr<Misc> misc = engine.createObject("Misc").AddComponent<Misc>();
  Player() { USINIT::init(); }
  ~Player() { Misc::statics().reset(); }

  // One request, then frames back to back until its callback ran.
  template <class Request>
  void serve(Request request) {
    bool done = false;
    std::optional<std::string> error;
    request([&](std::optional<std::string> e) {
      error = std::move(e);
      done = true;
    });
    while (!done) engine.step(0);
    if (error) throw std::runtime_error(*error);
  }
  void decode(const gh::ByteArray& bundle) {
    serve([&](auto finished) {
      misc->readBuffer(bundle, "bench", std::nullopt, false, 4,
                       [finished](std::optional<std::string> e, std::string, std::shared_ptr<Misc::INFO>) {
                         finished(std::move(e));
                       });
    });
  }
};

// The decode job's reads on this thread: container, files, texture, dictionaries.
size_t readersAlone(const gh::ByteArray& bytes) {
  US::BF bf(bytes);
  size_t found = 0;
  std::vector<std::unique_ptr<US::AF>> files;
  for (const auto& member : bf.MemoryAssetsFileList) {
    auto reader = std::make_shared<US::EndianBinaryReader>(member.memStream, US::EndianType::BigEndian);
    auto af = std::make_unique<US::AF>(member.fileName, reader);
    if (af->valid) files.push_back(std::move(af));
  }
  for (const auto& af : files) {
    for (const auto& [id, object] : af->preloadTable) {
      if (object.Type2 == 213) {
        US::ObjectDictionary dictionary;
        US::Describe::collect(object, dictionary);
        found += dictionary.size();
      } else if (object.Type2 == 28) {
        found += US::T2D(object, true).d->size();
      }
    }
  }
  return found;
}

std::map<std::string, int64_t> secondRequestAllocations;

void BM_MiscReadBuffer(benchmark::State& state) {
  Player player;
  player.decode(rawBundle());
  for (auto _ : state) player.decode(rawBundle());
  AllocationCounter::watchSize(kPixelBytes);
  player.decode(rawBundle());
  secondRequestAllocations["raw RGBA32"] = static_cast<int64_t>(AllocationCounter::sizeCount());
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(rawBundle()->size()));
}

void BM_ReadersAlone(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(readersAlone(rawBundle()));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(rawBundle()->size()));
}

// Only the allocation count matters here; the do-nothing hook decodes nothing.
void BM_MiscReadBufferThroughHook(benchmark::State& state) {
  Player player;
  player.decode(astcBundle());
  for (auto _ : state) {
    AllocationCounter::watchSize(kPixelBytes);
    player.decode(astcBundle());
    secondRequestAllocations["ASTC through the hook"] = static_cast<int64_t>(AllocationCounter::sizeCount());
  }
}

struct BigFile {
  gh::test::TempDir dir;
  std::string path = dir / "big.bin";
  BigFile() {
    const Bytes chunk = texturePixels(1u << 20, 3);
    std::ofstream out(path, std::ios::binary);
    for (int i = 0; i < 256; ++i) out.write(reinterpret_cast<const char*>(chunk.data()), std::streamsize(chunk.size()));
  }
};
BigFile& bigFile() {
  static BigFile file;
  return file;
}

void BM_MiscReadFile(benchmark::State& state) {
  Player player;
  const std::string& path = bigFile().path;
  auto read = [&] {
    player.serve([&](auto finished) {
      player.misc->readFile(path, "bench", [finished](std::optional<std::string> e, std::string, gh::ByteArray) {
        finished(std::move(e));
      });
    });
  };
  read();  // the buffer grows to the file once
  for (auto _ : state) read();
  state.SetBytesProcessed(int64_t(state.iterations()) << 28);
}

void BM_ReadIntoWarmArray(benchmark::State& state) {
  const std::string& path = bigFile().path;
  Bytes array(size_t(1) << 28);
  for (auto _ : state) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file || std::fread(array.data(), 1, array.size(), file) != array.size()) state.SkipWithError("read failed");
    if (file) std::fclose(file);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) << 28);
}

void BM_Cat(benchmark::State& state) {
  const std::string command = "cat '" + bigFile().path + "' > /dev/null";
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) state.SkipWithError("cat failed");
  state.SetBytesProcessed(int64_t(state.iterations()) << 28);
}

BENCHMARK(BM_MiscReadBuffer)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();
BENCHMARK(BM_ReadersAlone)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();
BENCHMARK(BM_MiscReadBufferThroughHook)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_MiscReadFile)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();
BENCHMARK(BM_ReadIntoWarmArray)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();
BENCHMARK(BM_Cat)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  gh::bench::RatioReporter reporter({
      {"Misc.readBuffer, 64 MiB LZ4 bundle", "BM_MiscReadBuffer", "BM_ReadersAlone", 1.1},
      {"Misc.readFile, 256 MiB file", "BM_MiscReadFile", "BM_Cat", 1.2},
      {"Misc.readFile, 256 MiB file, against a read into a warm array", "BM_MiscReadFile", "BM_ReadIntoWarmArray", 0},
      {"a read into a warm array, 256 MiB file", "BM_ReadIntoWarmArray", "BM_Cat", 0},
  });
  const int status = gh::bench::runBenchmarks(argc, argv, reporter);
  for (const auto& [what, count] : secondRequestAllocations)
    std::printf("%s: %lld arrays of %zu bytes allocated by a second identical request (target 0)\n", what.c_str(),
                static_cast<long long>(count), kPixelBytes);
  return status;
}
