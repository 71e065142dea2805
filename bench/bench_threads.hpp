#pragma once

// What the benchmarks that measure scaling over thread counts share: the
// pool held to a number of threads for the whole process (every arena, the
// nested loops of a stage included) and the CPU time of every thread of the
// process. The heap a job holds at its peak is heap_counter.hpp's.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <type_traits>
#include <utility>

#include <benchmark/benchmark.h>
#include <oneapi/tbb/global_control.h>
#include <sys/resource.h>

namespace bench_threads {

// CPU seconds of the whole process. On a shared machine real time at many
// threads partly measures the wait for cores; CPU over real time says how
// many cores a run actually had.
inline double process_cpu_seconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Runs `job` once per benchmark iteration with the pool held to `threads`
// and sets the counters every scaling benchmark gives: threads, process CPU
// per run and cores_busy. Returns the real seconds of one run.
//
// What a job returns is dropped after the clocks stop, outside the timed
// region: a caller keeps what it made (the editor keeps an extracted model
// for as long as the file is open), so freeing it is no part of the work
// measured, and on one thread it would add a serial tail to every run.
template <class Job>
double timed_runs(benchmark::State& state, int threads, Job&& job) {
  const tbb::global_control limit(tbb::global_control::max_allowed_parallelism,
                                  static_cast<std::size_t>(threads));
  double total = 0;
  double cpu = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const double cpu_start = process_cpu_seconds();
    const auto stop = [&] {
      cpu += process_cpu_seconds() - cpu_start;
      total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    if constexpr (std::is_void_v<std::invoke_result_t<Job&>>) {
      job();
      stop();
    } else {
      auto made = job();
      stop();
      state.PauseTiming();
      { [[maybe_unused]] const auto dropped = std::move(made); }
      state.ResumeTiming();
    }
  }
  const auto runs = static_cast<double>(state.iterations());
  state.counters["threads"] = threads;
  state.counters["process_cpu_ms"] = cpu / runs * 1e3;
  if (total > 0) state.counters["cores_busy"] = cpu / total;
  return total / runs;
}

// Seconds of one run of a named job at one thread, kept so that the runs at
// more threads (registered after it) report their speed-up over it.
class SpeedUps {
 public:
  void add(benchmark::State& state, const std::string& job, int threads, double seconds,
           const char* counter = "speedup") {
    if (threads == 1) one_[job] = seconds;
    if (const auto it = one_.find(job); it != one_.end() && seconds > 0)
      state.counters[counter] = it->second / seconds;
  }

 private:
  std::map<std::string, double> one_;
};

// One piece of the ceiling benchmarks' work: `steps` dependent steps of
// arithmetic that touch no memory, so that pieces run side by side share
// nothing. What such pieces gain on many threads is what the machine gives
// work of that length at all.
inline double ceiling_piece(std::uint64_t steps) {
  double x = 1.0;
  for (std::uint64_t i = 0; i < steps; ++i) x = x * 1.0000001 + 1e-9;
  return x;
}

// The fastest of `runs` runs of `work`, in seconds.
template <class Work>
double fastest_seconds(int runs, Work&& work) {
  double best = 1e9;
  for (int k = 0; k < runs; ++k) {
    const auto t0 = std::chrono::steady_clock::now();
    work();
    best = std::min(best,
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  return best;
}

}  // namespace bench_threads
