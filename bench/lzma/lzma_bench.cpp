// LZMA codec throughput: Compress and Decompress in both profiles on 1 MB
// of script-like text, and the codec next to liblzma driven directly (the
// same raw encoder settings; liblzma's own .lzma decoder into a buffer of
// the final size), with the ratios printed at the end.
#include <benchmark/benchmark.h>
#include <lzma.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <stdexcept>
#include <string>

#include "boot/SevenZipHelper.h"

using SevenZip::Compression::LZMA::SevenZipHelper;

namespace {

// Lua-looking source with a realistic mix of repetition and variety.
gh::Bytes scriptText(size_t size) {
  // Words are drawn uniformly from this list, so an entry listed twice would simply come up twice
  // as often.
  static const char* words[] = {"local", "function", "end", "if", "then", "else", "return", "for", "in", "pairs",
                                "self", "nil", "true", "false", "and", "or", "not", "while", "do", "table.insert"};
  static const char* names[] = {"player", "item", "count", "index", "name", "value", "config", "socket", "buffer",
                                "panel", "button", "onClick", "level", "score", "target", "result"};
  // The seed is fixed and the draws use rng() % n rather than a library distribution, so every run
  // packs the same text and results stay comparable.
  std::mt19937 rng(12345);
  std::string text;
  // Lines are appended whole, so the text can overshoot size. The longest line is 167 bytes (6 of
  // indent, ten tokens of at most 16 with their separator, one newline), so 256 spare bytes rule
  // out a reallocation.
  text.reserve(size + 256);
  while (text.size() < size) {
    const int indent = static_cast<int>(rng() % 4) * 2;
    text.append(indent, ' ');
    const int tokens = 3 + static_cast<int>(rng() % 8);
    for (int t = 0; t < tokens; ++t) {
      // Two in five tokens are keywords, two in five are identifiers, and one in five is a quoted
      // string such as "panel_417".
      switch (rng() % 5) {
        case 0:
        case 1:
          text += words[rng() % std::size(words)];
          break;
        case 2:
        case 3:
          text += names[rng() % std::size(names)];
          if (rng() % 3 == 0) text += std::to_string(rng() % 100);
          break;
        default: {
          // Appended piece by piece (GCC 12 at -O3 warns falsely, -Wrestrict,
          // on "\"" + text); the number is drawn first, as the text has always
          // been made.
          const std::string number = std::to_string(rng() % 1000);
          text += '"';
          text += names[rng() % std::size(names)];
          text += '_';
          text += number;
          text += '"';
        }
      }
      text += (rng() % 4 == 0) ? " = " : " ";
    }
    text += "\n";
  }
  // Cuts the overshoot, possibly in the middle of a line, so the input has exactly the requested
  // number of bytes.
  text.resize(size);
  return gh::Bytes(text.begin(), text.end());
}

// Built on the first call and shared afterwards. Callers fetch it before their timed loop, so the
// generation is not measured.
const gh::Bytes& text1MB() {
  static const gh::Bytes text = scriptText(1 << 20);
  return text;
}

const gh::Bytes& text32MB() {
  static const gh::Bytes text = scriptText(32u << 20);
  return text;
}

// Maps a benchmark argument to a profile: 0 is the memory profile and any other value the file
// profile. profileName must follow the same mapping, or the labels would name the wrong profile.
const gh::lzma::Profile& profileOf(int64_t index) {
  return index == 0 ? gh::lzma::kMemoryProfile : gh::lzma::kFileProfile;
}

const char* profileName(int64_t index) { return index == 0 ? "memory" : "file"; }

void BM_Compress(benchmark::State& state) {
  const gh::Bytes& input = text1MB();
  const gh::lzma::Profile& profile = profileOf(state.range(0));
  size_t packed = 0;
  for (auto _ : state) {
    const gh::Bytes out = gh::lzma::encode(input, profile);
    packed = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  // Counts uncompressed bytes, not packed ones, so compression and decompression speeds share one
  // unit and do not depend on the ratio reached.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.size()));
  // The ratio is input size over packed size, cut to four characters without rounding: 5.987654
  // shows as 5.98 and 12.345678 as 12.3.
  state.SetLabel(std::string(profileName(state.range(0))) + " profile, ratio " +
                 std::to_string(static_cast<double>(input.size()) / static_cast<double>(packed)).substr(0, 4));
}

void BM_Decompress(benchmark::State& state) {
  const gh::Bytes& input = text1MB();
  // Packed once, outside the loop, so only decoding is timed.
  const gh::ByteArray packed = gh::makeByteArray(gh::lzma::encode(input, profileOf(state.range(0))));
  for (auto _ : state) {
    const gh::ByteArray out = SevenZipHelper::Decompress(packed);
    if (out->size() != input.size()) throw std::logic_error("decoded size differs");
    benchmark::DoNotOptimize(out->data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.size()));
  state.SetLabel(std::string(profileName(state.range(0))) + " profile");
}

// liblzma's raw encoder with exactly the options the codec uses for this
// input, output into a buffer allocated once.
void BM_LiblzmaCompress(benchmark::State& state) {
  const gh::Bytes& input = text1MB();
  lzma_options_lzma opt;
  std::memset(&opt, 0, sizeof opt);
  // The preset fills every field with a valid default; the lines below then override those that
  // have to match the codec.
  lzma_lzma_preset(&opt, LZMA_PRESET_DEFAULT);
  // A dictionary larger than the input cannot find further matches, so it is capped at the input's
  // 1,048,576 bytes.
  opt.dict_size = std::min<uint32_t>(gh::lzma::kMemoryProfile.dictionarySize, static_cast<uint32_t>(input.size()));
  opt.lc = 3, opt.lp = 0, opt.pb = 2;
  opt.mode = LZMA_MODE_NORMAL;
  opt.nice_len = gh::lzma::kMemoryProfile.niceLength;
  opt.mf = LZMA_MF_BT4;
  // Zero lets liblzma derive the search depth from the match finder and nice_len.
  opt.depth = 0;
  // With no flags set, LZMA1EXT writes no end marker; the plain LZMA1 filter would add one.
  opt.ext_flags = 0;
  const lzma_filter filters[] = {{LZMA_FILTER_LZMA1EXT, &opt}, {LZMA_VLI_UNKNOWN, nullptr}};
  // Half as much again plus 1,024 bytes (1,573,888 in all) leaves room for poorly compressible
  // input, so one lzma_code call can finish the stream.
  gh::Bytes out(input.size() + input.size() / 2 + 1024);
  for (auto _ : state) {
    lzma_stream strm = LZMA_STREAM_INIT;
    if (lzma_raw_encoder(&strm, filters) != LZMA_OK) throw std::runtime_error("lzma_raw_encoder");
    strm.next_in = input.data();
    strm.avail_in = input.size();
    strm.next_out = out.data();
    strm.avail_out = out.size();
    // All input and enough output space are supplied at once, so anything but LZMA_STREAM_END,
    // even LZMA_OK, means the stream was not completed.
    if (lzma_code(&strm, LZMA_FINISH) != LZMA_STREAM_END) throw std::runtime_error("lzma_code");
    lzma_end(&strm);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.size()));
  state.SetLabel("memory profile settings");
}

// Both 32 MB decoders read this one stream, which keeps their ratio a comparison of decoders and
// not of inputs.
const gh::ByteArray& packed32MB() {
  static const gh::ByteArray packed = SevenZipHelper::Compress(gh::makeByteArray(text32MB()));
  return packed;
}

void BM_Decompress32MB(benchmark::State& state) {
  const gh::ByteArray& packed = packed32MB();
  for (auto _ : state) {
    const gh::ByteArray out = SevenZipHelper::Decompress(packed);
    if (out->size() != text32MB().size()) throw std::logic_error("decoded size differs");
    benchmark::DoNotOptimize(out->data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text32MB().size()));
}

// liblzma's .lzma decoder over the same stream into a buffer of the final
// size, allocated inside the loop as the codec must.
void BM_LiblzmaDecompress32MB(benchmark::State& state) {
  const gh::ByteArray& packed = packed32MB();
  for (auto _ : state) {
    gh::Bytes out(text32MB().size());
    lzma_stream strm = LZMA_STREAM_INIT;
    // UINT64_MAX lifts the decoder's memory limit, so the dictionary size in the header cannot
    // make it refuse the stream.
    if (lzma_alone_decoder(&strm, UINT64_MAX) != LZMA_OK) throw std::runtime_error("lzma_alone_decoder");
    strm.next_in = packed->data();
    strm.avail_in = packed->size();
    strm.next_out = out.data();
    strm.avail_out = out.size();
    const lzma_ret ret = lzma_code(&strm, LZMA_FINISH);
    // Freed before the result is checked, so the throw below does not leak the decoder. lzma_end
    // leaves avail_out as it was, and a value above zero there means fewer bytes than expected
    // came out.
    lzma_end(&strm);
    if (ret != LZMA_STREAM_END || strm.avail_out != 0) throw std::runtime_error("liblzma decode");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text32MB().size()));
}

BENCHMARK(BM_Compress)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LiblzmaCompress)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Decompress)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
// A 32 MB pass is long, so at least two seconds per run gives several iterations to average.
BENCHMARK(BM_Decompress32MB)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_LiblzmaDecompress32MB)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Prints the usual table, then MB/s per benchmark and the two ratios
// against liblzma.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const auto it = run.counters.find("bytes_per_second");
      // Skips aggregates such as mean and median. With repetitions, each run overwrites the one
      // before, so the last repetition is what the ratios use.
      if (run.run_type != Run::RT_Iteration || it == run.counters.end()) continue;
      // The key is built from function name and arguments only, giving "BM_Compress/0" or
      // "BM_Decompress32MB". The full run name would also carry the min_time setting, and the
      // lookups in Finalize would miss it.
      std::string name = run.run_name.function_name;
      if (!run.run_name.args.empty()) name += "/" + run.run_name.args;
      throughput_[name] = it->second.value / 1e6;
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\nThroughput (MB/s, 1 MB = 10^6 bytes of uncompressed text):\n");
    for (const auto& [name, mbs] : throughput_) std::printf("  %-32s %8.2f MB/s\n", name.c_str(), mbs);
    // Only argument 0 is compared, because the liblzma benchmark is set up with the memory
    // profile's values.
    ratio("Compress (memory profile, 1 MB) vs liblzma", "BM_Compress/0", "BM_LiblzmaCompress");
    ratio("Decompress (32 MB) vs liblzma", "BM_Decompress32MB", "BM_LiblzmaDecompress32MB");
  }

 private:
  void ratio(const char* what, const std::string& ours, const std::string& theirs) {
    // A benchmark left out by --benchmark_filter has no entry, and its ratio is then omitted.
    if (!throughput_.count(ours) || !throughput_.count(theirs)) return;
    // Higher is better here: 90 MB/s against liblzma's 100 gives 0.900, which just meets the
    // target.
    std::printf("%s: %.3f (target >= 0.9)\n", what, throughput_[ours] / throughput_[theirs]);
  }

  std::map<std::string, double> throughput_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
