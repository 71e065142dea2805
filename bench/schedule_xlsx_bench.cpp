// A schedule workbook of 100,000 rows (the seven default columns: four
// texts, three quantities, and the count) written by our XLSX writer, side
// by side with openpyxl writing the same cells in its fastest, write-only
// mode (bench/peer/write_schedule_xlsx.py with the system's python3 and
// python3-openpyxl, fed the schedule's CSV). The target is at least 3 times
// the peer's speed ("x_peer" >= 3, the fastest pass of each). Beside it the
// CSV of the same table, the floor of writing these cells at all.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <unistd.h>

#include "peer_output.hpp"
#include "src/export/schedules/schedule_csv.hpp"
#include "src/export/schedules/schedule_xlsx.hpp"
#include "src/i18n/language.hpp"
#include "tests/support/test_paths.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace dorvek;

constexpr std::size_t kRows = 100'000;

// Built on the first call and shared by both benchmarks and the peer, so that all of them write
// the same cells.
const ScheduleTable& table() {
  static const ScheduleTable t = [] {
    set_current_language(Language::Russian);
    ScheduleTable out;
    out.category = "Стены";
    out.columns = default_schedule_config().fields;
    out.units = {"м²", "м³", 2};
    out.rows.reserve(kRows);
    for (std::size_t i = 0; i < kRows; ++i) {
      // Lengths run from 0.5 to 13.188 and repeat after 977 rows; area and volume follow from the
      // length, so row 0 has 0.5, 1.55 and 0.3875.
      const double length = 0.5 + static_cast<double>(i % 977) * 0.013;
      const double area = length * 3.1;
      const double volume = area * 0.25;
      // The initialisers are positional: seven cell texts in column order, the element id, the
      // count, then the unrounded quantities. The first three texts repeat every 13, 40 and 25
      // rows while the W- mark is unique, so the writers meet both repeated and distinct strings.
      out.rows.push_back(
          {{fmt::format("Базовая стена {}", i % 13), fmt::format("Наружная {} мм", 100 + i % 40),
            fmt::format("Этаж {}", 1 + i % 25), fmt::format("W-{}", i),
            schedule_quantity_text(length, 2), schedule_quantity_text(area, 2),
            schedule_quantity_text(volume, 2)},
           {static_cast<ElementId>(i)},
           1,
           length,
           area,
           volume});
      // The totals add the raw values, not the two-decimal texts in the cells.
      out.total_count += 1;
      out.total_length_m += length;
      out.total_area_m2 += area;
      out.total_volume_m3 += volume;
    }
    return out;
  }();
  return t;
}

struct PeerPass {
  double best_ms = 0;
  double median_ms = 0;
};

// Runs the Python writer on the same table and returns its times, or nothing when it gives no
// usable output.
std::optional<PeerPass> run_peer() {
  // The process id keeps benchmark processes running at the same time out of each other's folder.
  const fs::path dir = fs::temp_directory_path() / fmt::format("dorvek_xlsx_peer_{}", ::getpid());
  fs::create_directories(dir);
  const std::string csv = write_schedule_csv(table());
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before the script reads it.
  std::ofstream(dir / "schedule.csv", std::ios::binary)
      .write(csv.data(), static_cast<std::streamsize>(csv.size()));
  const fs::path script = test_paths::source_dir() / "bench/peer/write_schedule_xlsx.py";
  const std::string command =
      fmt::format("/usr/bin/python3 '{}' '{}' '{}' 3 2>/dev/null", script.string(),
                  (dir / "schedule.csv").string(), (dir / "peer.xlsx").string());
  const std::optional<std::string> out = bench::peer_output(command);
  // Removed before the result is looked at, so a failed run leaves no folder behind either; the
  // output is already in memory.
  fs::remove_all(dir);
  if (!out) return std::nullopt;
  PeerPass pass;
  long long rows = 0;
  // All three numbers must be read, in this order and with these key names; a change to the
  // script's output line has to be repeated here.
  if (std::sscanf(out->c_str(), R"({"rows": %lld, "best_ms": %lf, "median_ms": %lf})", &rows,
                  &pass.best_ms, &pass.median_ms) != 3)
    return std::nullopt;
  return pass;
}

const std::optional<PeerPass>& peer() {
  // A failed run is remembered too, so the script is started at most once per process.
  static const std::optional<PeerPass> p = run_peer();
  return p;
}

void BM_ScheduleXlsx100k(benchmark::State& state) {
  // The table and the peer's run are obtained before the loop, which keeps their cost out of the
  // measured time.
  const ScheduleTable& t = table();
  const std::optional<PeerPass>& p = peer();
  double best_ms = 1e300;
  std::size_t bytes = 0;
  for (auto _ : state) {
    // Each pass is timed by hand because the comparison needs the fastest one, while the framework
    // reports an average over the iterations.
    const auto start = Clock::now();
    auto xlsx = write_schedule_xlsx(t);
    best_ms =
        std::min(best_ms, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    if (!xlsx) return state.SkipWithError(xlsx.error().c_str());
    bytes = xlsx->size();
    benchmark::DoNotOptimize(xlsx->data());
  }
  state.counters["rows"] = static_cast<double>(t.rows.size());
  state.counters["xlsx_bytes"] = static_cast<double>(bytes);
  state.counters["best_ms"] = best_ms;
  if (p) {
    state.counters["peer_ms"] = p->best_ms;
    // Above 1 means our writer is faster: a peer best of 1200 ms against our 300 ms gives 4. The
    // limit is only reported beside it; a lower ratio does not fail the run.
    state.counters["x_peer"] = p->best_ms / best_ms;
    state.counters["x_peer_limit"] = 3;
  } else {
    state.SetLabel("openpyxl did not run (python3-openpyxl installed?)");
  }
}
BENCHMARK(BM_ScheduleXlsx100k)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_ScheduleCsv100k(benchmark::State& state) {
  const ScheduleTable& t = table();
  for (auto _ : state) {
    std::string csv = write_schedule_csv(t);
    benchmark::DoNotOptimize(csv.data());
    // SetBytesProcessed replaces the total, so each pass adds its size to what is already there.
    state.SetBytesProcessed(state.bytes_processed() + static_cast<std::int64_t>(csv.size()));
  }
}
BENCHMARK(BM_ScheduleCsv100k)->Unit(benchmark::kMillisecond);

}  // namespace
