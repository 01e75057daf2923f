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
  struct Ratio {
    std::string what, ours, base;
    double target;
  };
  explicit RatioReporter(std::vector<Ratio> ratios) : ratios_(std::move(ratios)) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration) continue;
      std::string name = run.run_name.function_name;
      if (!run.run_name.args.empty()) name += "/" + run.run_name.args;
      times_[name] = run.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const Ratio& r : ratios_)
      if (times_.count(r.ours) && times_.count(r.base))
        std::printf("%s: %.3f (target <= %.1f)\n", r.what.c_str(), times_[r.ours] / times_[r.base], r.target);
  }
  // By benchmark name ("BM_X", or "BM_X/arg").
  const std::map<std::string, double>& times() const { return times_; }

 private:
  std::vector<Ratio> ratios_;
  std::map<std::string, double> times_;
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
