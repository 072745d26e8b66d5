// Two pieces of work timed in turns, a slice each, over and over. On a
// shared virtual machine one core's speed can change by up to 1.8 times
// from one second to the next, with whatever the host runs beside it: two
// benchmarks run one after the other then each see another machine, and
// their ratio says more about the machine than about the code. Slices a
// millisecond apart see the same one.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "bench/probe_runtime.h"

namespace sparkvale::bench {

// Each benchmark iteration times one call of `program` and one of
// `reference`, in alternating order. Counters: the median time of a call of
// each (program_ns, reference_ns) and the median of the iterations' ratios
// program / reference (time_ratio).
template <typename Program, typename Reference>
void MeasureInTurns(benchmark::State& state, const Program& program, const Reference& reference) {
  std::vector<double> programNs;
  std::vector<double> referenceNs;
  std::vector<double> ratios;
  const auto timed = [](const auto& work) {
    const long long start = MonotonicNs();
    work();
    return static_cast<double>(MonotonicNs() - start);
  };
  bool programFirst = true;
  for (auto _ : state) {
    double p = 0;
    double r = 0;
    if (programFirst) {
      p = timed(program);
      r = timed(reference);
    } else {
      r = timed(reference);
      p = timed(program);
    }
    programFirst = !programFirst;
    programNs.push_back(p);
    referenceNs.push_back(r);
    if (r > 0) ratios.push_back(p / r);
  }
  const auto median = [](std::vector<double>& values) {
    if (values.empty()) return 0.0;
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2), values.end());
    return values[values.size() / 2];
  };
  state.counters["program_ns"] = median(programNs);
  state.counters["reference_ns"] = median(referenceNs);
  state.counters["time_ratio"] = median(ratios);
}

}  // namespace sparkvale::bench
