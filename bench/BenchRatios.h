// What every benchmark program here prints after its table: the ratio of
// one run's time to a baseline's, next to its target. Times are the runs'
// adjusted real times in their own units, so a pair must share a unit.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/Log.h"

namespace gh::bench {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // `target` 0: the ratio is printed for information, with no target.
  struct Ratio {
    std::string what, ours, base;
    double target;
  };
  // A run's time in its own unit ("ms", "us", ...).
  struct Time {
    double value;
    const char* unit;
  };
  explicit RatioReporter(std::vector<Ratio> ratios) : ratios_(std::move(ratios)) {}

  // Keeps each run's time, and the median of repeated runs
  // (--benchmark_repetitions): on a shared machine the medians are what
  // the ratios use.
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      std::string name = run.run_name.function_name;
      if (!run.run_name.args.empty()) name += "/" + run.run_name.args;
      const Time time{run.GetAdjustedRealTime(), benchmark::GetTimeUnitString(run.time_unit)};
      if (run.run_type == Run::RT_Iteration) {
        times_[name] = time;
      } else if (run.aggregate_name == "median") {
        medians_[name] = time;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    const auto& times = medians_.empty() ? times_ : medians_;
    for (const Ratio& r : ratios_) {
      const auto ours = times.find(r.ours), base = times.find(r.base);
      if (ours == times.end() || base == times.end()) continue;
      std::printf("%s: %.2f %s vs %.2f %s: %.3f", r.what.c_str(), ours->second.value, ours->second.unit,
                  base->second.value, base->second.unit, ours->second.value / base->second.value);
      if (r.target > 0) std::printf(" (target <= %.1f)", r.target);
      std::printf("%s\n", medians_.empty() ? "" : " (medians)");
    }
  }

  // Each run's time, by benchmark name ("BM_X", or "BM_X/arg").
  const std::map<std::string, Time>& times() const { return times_; }

 private:
  std::vector<Ratio> ratios_;
  std::map<std::string, Time> times_;
  std::map<std::string, Time> medians_;
};

// main() of a benchmark program: the log quiet, the arguments checked, every
// benchmark run through `reporter`.
inline int runBenchmarks(int argc, char** argv, benchmark::BenchmarkReporter& reporter) {
  gh::Log::setSink({});
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

}  // namespace gh::bench
