// Opening a 64 MB UnityFS bundle, once with LZ4 blocks and once with LZMA
// blocks, built by the fixture writer: BF over the bytes plus AF over every
// member, next to decompressing the same stored blocks with liblz4 /
// liblzma directly into one buffer of the decoded size. Prints the time
// ratio (target at most 1.3) and the peak heap during an open relative to
// the decoded size (target at most 2.5; the bundle's own bytes count).
// The pure decompressions write into one buffer that is not zero-filled,
// like the container reader's assembled data.
#include <benchmark/benchmark.h>
#include <lz4.h>
#include <lzma.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include "BenchRatios.h"
#include "decode/AF.h"
#include "decode/BF.h"
#include "decode/SevenZipHooks.h"
#include "support/AllocationCounter.h"
#include "support/AssetWriter.h"

namespace {

using gh::Bytes;
using gh::fixtures::Compression;

constexpr size_t kMembers = 16;
constexpr size_t kMemberSize = 4u << 20;  // 16 x 4 MiB = 64 MiB decoded
constexpr size_t kBlockSize = 128u << 10;

// A serialized file of about kMemberSize bytes: one texture and a few
// script objects with type trees.
Bytes memberFile(uint32_t seed) {
  gh::fixtures::SerializedFile f;
  f.generation = 17;
  const bool little = gh::fixtures::objectsLittleEndian(f);
  gh::fixtures::TypeEntry behaviour;
  behaviour.classId = 114;
  behaviour.scriptIndex = 0;
  gh::fixtures::TreeNode root;
  root.type = "MonoBehaviour";
  root.name = "Base";
  for (const char* name : {"m_A", "m_B", "m_C"}) {
    gh::fixtures::TreeNode field;
    field.type = "int";
    field.name = name;
    root.children.push_back(field);
  }
  behaviour.root = root;
  gh::fixtures::TypeEntry texture;
  texture.classId = 28;
  f.types = {behaviour, texture};
  gh::fixtures::TextureObjectFields spec;
  spec.width = 1024;
  spec.height = static_cast<int32_t>((kMemberSize - 4096) / 4096);
  spec.pixels = gh::fixtures::texturePixels(static_cast<size_t>(spec.width) * spec.height * 4, seed);
  gh::fixtures::ObjectEntry tex;
  tex.pathId = 1;
  tex.typeIndex = 1;
  tex.data = gh::fixtures::textureObject(spec, little);
  f.objects.push_back(tex);
  for (int64_t id = 2; id < 34; ++id) {
    gh::fixtures::ObjectEntry o;
    o.pathId = id;
    o.typeIndex = 0;
    o.data = gh::fixtures::ByteWriter(!little).i32(1).i32(2).i32(3).bytes;
    f.objects.push_back(o);
  }
  return gh::fixtures::serializedFile(f);
}

struct Fixture {
  gh::ByteArray bundle;
  std::vector<gh::fixtures::StoredBlock> blocks;
  int64_t decoded = 0;
};

Fixture build(Compression compression) {
  std::vector<gh::fixtures::Member> members;
  for (size_t i = 0; i < kMembers; ++i) members.push_back({"CAB-" + std::to_string(i), memberFile(uint32_t(i))});
  gh::fixtures::BlockLayout layout;
  layout.blockCompression = compression;
  layout.blockSize = kBlockSize;
  layout.lzmaPreset = 1;  // quick to build; decoding speed hardly depends on it
  Fixture f;
  f.bundle = gh::makeByteArray(gh::fixtures::blockContainer(members, layout, &f.blocks));
  for (const auto& m : members) f.decoded += static_cast<int64_t>(m.data.size());
  return f;
}

const Fixture& fixture(Compression compression) {
  static std::map<Compression, Fixture> built;
  auto it = built.find(compression);
  if (it == built.end()) it = built.emplace(compression, build(compression)).first;
  return it->second;
}

// What the decode worker does before reading objects: the container, then
// every member's metadata.
size_t openBundle(const gh::ByteArray& bytes) {
  US::BF bf(bytes);
  size_t objects = 0;
  for (const auto& member : bf.MemoryAssetsFileList) {
    auto reader = std::make_shared<US::EndianBinaryReader>(member.memStream, US::EndianType::BigEndian);
    US::AF af(member.fileName, reader);
    if (!af.valid) throw std::logic_error("member did not parse: " + af.parseError);
    objects += af.preloadTable.size();
  }
  return objects;
}

std::map<std::string, double> peakRatio;

void BM_Open(benchmark::State& state) {
  const Compression compression = static_cast<Compression>(state.range(0));
  const Fixture& f = fixture(compression);
  for (auto _ : state) benchmark::DoNotOptimize(openBundle(f.bundle));
  // One more open, measured for its peak heap above what was live before,
  // plus the bundle's own bytes (the fixture keeps other buffers alive too).
  const int64_t before = gh::test::AllocationCounter::liveBytes();
  gh::test::AllocationCounter::resetPeak();
  openBundle(f.bundle);
  const double ratio = static_cast<double>(gh::test::AllocationCounter::peakBytes() - before + static_cast<int64_t>(f.bundle->size())) /
                       static_cast<double>(f.decoded);
  peakRatio[compression == Compression::Lzma ? "LZMA" : "LZ4"] = ratio;
  state.counters["peak_x_decoded"] = ratio;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * f.decoded);
}

void BM_PureLz4(benchmark::State& state) {
  const Fixture& f = fixture(Compression::Lz4HC);
  for (auto _ : state) {
    // Not zero-filled: every byte is written by a block, as in BF.
    auto out = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(f.decoded));
    size_t at = 0;
    for (const auto& b : f.blocks) {
      const int n = LZ4_decompress_safe(reinterpret_cast<const char*>(b.bytes.data()),
                                        reinterpret_cast<char*>(out.get() + at), static_cast<int>(b.bytes.size()),
                                        b.decodedSize);
      if (n != b.decodedSize) throw std::runtime_error("LZ4 block");
      at += static_cast<size_t>(n);
    }
    benchmark::DoNotOptimize(out.get());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * f.decoded);
}

void BM_PureLzma(benchmark::State& state) {
  const Fixture& f = fixture(Compression::Lzma);
  for (auto _ : state) {
    // Not zero-filled: every byte is written by a block, as in BF.
    auto out = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(f.decoded));
    size_t at = 0;
    for (const auto& b : f.blocks) {
      lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
      if (lzma_properties_decode(&filters[0], nullptr, b.bytes.data(), 5) != LZMA_OK)
        throw std::runtime_error("LZMA properties");
      lzma_stream strm = LZMA_STREAM_INIT;
      const lzma_ret init = lzma_raw_decoder(&strm, filters);
      std::free(filters[0].options);
      if (init != LZMA_OK) throw std::runtime_error("lzma_raw_decoder");
      strm.next_in = b.bytes.data() + 5;
      strm.avail_in = b.bytes.size() - 5;
      strm.next_out = out.get() + at;
      strm.avail_out = static_cast<size_t>(b.decodedSize);
      const lzma_ret ret = lzma_code(&strm, LZMA_RUN);
      lzma_end(&strm);
      if ((ret != LZMA_OK && ret != LZMA_STREAM_END) || strm.avail_out != 0) throw std::runtime_error("LZMA block");
      at += static_cast<size_t>(b.decodedSize);
    }
    benchmark::DoNotOptimize(out.get());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * f.decoded);
}

BENCHMARK(BM_Open)->Arg(static_cast<int>(Compression::Lz4HC))->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_PureLz4)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Open)->Arg(static_cast<int>(Compression::Lzma))->Unit(benchmark::kMillisecond)->MinTime(5.0);
BENCHMARK(BM_PureLzma)->Unit(benchmark::kMillisecond)->MinTime(5.0);

}  // namespace

int main(int argc, char** argv) {
  US::installSevenZipHooks();
  const std::string lz4 = "BM_Open/" + std::to_string(static_cast<int>(Compression::Lz4HC));
  const std::string lzma = "BM_Open/" + std::to_string(static_cast<int>(Compression::Lzma));
  gh::bench::RatioReporter reporter({
      {"LZ4: BF + AF vs decompression only", lz4, "BM_PureLz4", 1.3},
      {"LZMA: BF + AF vs decompression only", lzma, "BM_PureLzma", 1.3},
  });
  const int status = gh::bench::runBenchmarks(argc, argv, reporter);
  std::printf("64 MiB of serialized files in 128 KiB blocks, %zu members; peak heap during an open (target <= 2.5):\n",
              kMembers);
  for (const auto& [what, ratio] : peakRatio) std::printf("  %s: %.2f x decoded\n", what.c_str(), ratio);
  return status;
}
