// The 2D symbol readers (plan lines, circle symbols, tag outlines, paper
// symbols) over every graphics record of the corpus (records per second), and over the largest
// project beside meshing the same records in 3D: all of a project's symbols must take less time
// than its meshing. Records are decoded once beforehand; both sides run on one thread. Then the
// scans plans and sheets call (which find, decode and read the records themselves, current copies
// only) for every graphics record of the largest project, beside extracting its 3D geometry.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "quelmar/archive/record_decoder.hpp"
#include "quelmar/base/endian.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/grep_mesh/graphics_records.hpp"
#include "quelmar/grep_mesh/graphics_walk.hpp"
#include "quelmar/grep_mesh/partition_feed.hpp"
#include "quelmar/grep_mesh/symbol_scans.hpp"
#include "quelmar/partitions/partition_scan.hpp"
#include "quelmar/schema/file_records.hpp"

namespace {

using namespace quelmar;

struct FileRecords {
  std::string name;
  std::uint64_t size = 0;
  std::unique_ptr<GrepClasses> grep;        // as meshing sets it up
  std::unique_ptr<GrepClasses> sheet_grep;  // looking along (0, 0, 1), as sheets do
  StyleTable styles;
  std::vector<DecodedRecord> records;
  std::set<std::int64_t> ids;  // of the graphics records
};

const std::vector<FileRecords>& corpus_records() {
  static const std::vector<FileRecords> files = [] {
    std::vector<FileRecords> out;
    const OverrideLengths none;
    for (const auto& name : corpus::corpus_files()) {
      auto bytes = corpus::read_file_bytes(corpus::corpus_file(name));
      const std::uint64_t size = bytes.size();
      auto file = RvtFile::open_bytes(std::move(bytes));
      if (!file) continue;
      auto table = class_table(*file);
      if (!table) continue;
      FileRecords f;
      f.name = name;
      f.size = size;
      f.grep = std::make_unique<GrepClasses>(GrepClasses::from_class_table(*table));
      f.sheet_grep = std::make_unique<GrepClasses>(*f.grep);
      f.sheet_grep->direction = {0, 0, 1};
      GraphicStyleContext styles =
          graphic_style_context(**table, element_id_width(**table), f.styles.styles,
                                f.styles.pen_widths, f.styles.solid_fill_patterns);
      if (!collect_graphic_style_records(*file, styles)) continue;
      (void)for_each_graphics_batch(
          *file, element_id_width(**table),
          [&](std::span<const std::uint8_t> run, std::span<const RecordSpan> spans) {
            for (const RecordSpan& s : spans) {
              f.ids.insert(static_cast<std::int64_t>(s.id));
              if (s.len < 2) continue;
              const std::span<const std::uint8_t> body = run.subspan(s.offset, s.len);
              f.records.push_back(decode_record(**table, none, body, 2, load_u16le(body.data()),
                                                kElementRootIndex));
            }
          });
      out.push_back(std::move(f));
    }
    return out;
  }();
  return files;
}

// Every reader the plan, tag and sheet scans call on one record.
std::uint64_t read_symbols(const FileRecords& f, const DecodedRecord& record) {
  const SymbolGrep symbols{*f.sheet_grep};
  std::uint64_t found = symbols.extract_floor_symbols(record).size();
  found += symbols.circle_radius_of_record(record) ? 1 : 0;
  if (const auto outline = symbols.extract_floor_line_graphics(record)) found += outline->size();
  if (const auto paper = symbols.extract_paper_symbols(record, f.styles))
    found += paper->regions.size() + paper->texts.size();
  return found;
}

void BM_SymbolsOfCorpus(benchmark::State& state) {
  const auto& files = corpus_records();
  std::uint64_t records = 0;
  for (const auto& f : files) records += f.records.size();
  for (auto _ : state) {
    std::uint64_t found = 0;
    for (const auto& f : files)
      for (const DecodedRecord& r : f.records) found += read_symbols(f, r);
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * records));
  state.counters["records"] = static_cast<double>(records);
}

const FileRecords* largest_project() {
  const FileRecords* best = nullptr;
  for (const auto& f : corpus_records())
    if (std::filesystem::path(f.name).extension() == ".rvt" && (!best || f.size > best->size))
      best = &f;
  return best;
}

// Argument 0: the symbols of the largest project; 1: its 3D meshing, the limit.
void BM_LargestProject(benchmark::State& state) {
  const FileRecords* f = largest_project();
  if (!f) {
    state.SkipWithError("no corpus project");
    return;
  }
  const bool meshing = state.range(0) == 1;
  for (auto _ : state) {
    std::uint64_t n = 0;
    for (const DecodedRecord& r : f->records)
      n += meshing ? mesh_record_graphics(*f->grep, r).diagnostics.triangles : read_symbols(*f, r);
    benchmark::DoNotOptimize(n);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * f->records.size()));
  state.SetLabel(f->name + (meshing ? " meshing (limit)" : " symbols"));
}

// Argument 0: the floor symbol, tag outline and paper symbol scans of every graphics record of the
// largest project; 1: the extraction of its geometry, the limit; 2, 3, 4: each of the three scans
// alone. Each opens the file afresh, so none finds another's cached record locations.
void BM_LargestProjectScans(benchmark::State& state) {
  const FileRecords* f = largest_project();
  if (!f) {
    state.SkipWithError("no corpus project");
    return;
  }
  const auto bytes = corpus::read_file_bytes(corpus::corpus_file(f->name));
  const auto which = state.range(0);
  FloorSymbolRequest request;
  request.ids = f->ids;
  for (auto _ : state) {
    auto file = RvtFile::open_bytes(bytes);
    if (!file) {
      state.SkipWithError("the project does not open");
      return;
    }
    std::uint64_t n = 0;
    if (which == 1) {
      if (auto geometry = extract_file_geometry(*file)) n = geometry->model.meshes.size();
    }
    if (which == 0 || which == 2) {
      if (auto plan = collect_floor_symbols(*file, request)) n += plan->symbols.size();
    }
    if (which == 0 || which == 3) {
      if (auto tags = collect_plan_tag_outlines(*file, f->ids)) n += tags->outlines.size();
    }
    if (which == 0 || which == 4) {
      if (auto paper = collect_paper_symbols(*file, f->ids)) n += paper->symbols.size();
    }
    benchmark::DoNotOptimize(n);
  }
  constexpr const char* kLabels[] = {" symbol scans", " extraction (limit)", " floor symbols",
                                     " tag outlines", " paper symbols"};
  state.SetLabel(f->name + kLabels[which]);
}

BENCHMARK(BM_SymbolsOfCorpus)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LargestProject)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LargestProjectScans)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
