// Every graphics record of every real file goes through the 2D symbol
// readers, as the symbol scans call them: plan lines, circle symbols, tag
// outlines and paper symbols (with the file's graphic styles). A file gives
// a result or a clear error, never a crash; no walk is cut; plan lines and
// tag outlines lie within the box the record stores for its graphics; plan
// lines lie within the symbol's own solid projected to plan, or within a door
// swing's reach of it; and the scans that plans and sheets call find what the
// sweep found. One pass
// per file, files in parallel.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <tbb/parallel_for.h>

#include "quelmar/corpus/corpus.hpp"
#include "quelmar/grep_mesh/graphics_walk.hpp"
#include "quelmar/grep_mesh/symbol_scans.hpp"
#include "quelmar/partitions/partition_scan.hpp"
#include "quelmar/schema/file_records.hpp"
#include "quelmar/visitors/visit_steps.hpp"

namespace quelmar {
namespace {

// Revit's stored boxes are single floats around double graphics.
constexpr double kBoxSlack = 1e-3;

struct SymbolCounts {
  std::uint64_t records = 0, undecoded = 0;
  std::uint64_t with_plan_lines = 0, plan_segments = 0, circles = 0, outlines = 0,
                outline_segments = 0, paper = 0, regions = 0, texts = 0;
  std::uint64_t boxed = 0, outside_box = 0;                // symbols with lines and a stored box
  std::uint64_t outlines_boxed = 0, outlines_outside = 0;  // the same for tag outlines
  // Symbols with plan lines and 3D triangles of their own (no nested
  // instance widens the 3D extent): the plan lines against the 3D extent
  // projected to plan.
  std::uint64_t solid = 0;
  std::uint64_t beyond_solid = 0;   // lines beyond the 3D extent (door swings)
  std::uint64_t outside_solid = 0;  // and beyond the swept extent
  std::string outside_solid_example;
  SymbolWalkCounts cut;
  std::vector<std::int64_t> sample_ids;  // a few records with plan lines, for the scan check
  std::vector<std::int64_t> paper_ids;   // and with paper symbols
  std::string outside_example;
};

struct FileResult {
  std::string name, error;
  SymbolCounts counts;
  double seconds = 0;
};

std::optional<std::array<Vec3, 2>> stored_box(const Object& root) {
  const ArchiveValue* box = root.field("m_tightbBox");
  const auto* list = box ? box->get_if<av::List>() : nullptr;
  if (!list || list->items.size() != 2) return std::nullopt;
  const auto min = list->items[0].xyz(), max = list->items[1].xyz();
  if (!min || !max || (*min)[0] > (*max)[0] || (*min)[1] > (*max)[1]) return std::nullopt;
  return std::array<Vec3, 2>{*min, *max};
}

bool inside(const Vec3& p, const std::array<Vec3, 2>& box) {
  for (int axis = 0; axis < 2; ++axis)
    if (p[axis] < box[0][axis] - kBoxSlack || p[axis] > box[1][axis] + kBoxSlack) return false;
  return true;
}

// The plan box of a record's own triangles, when it has some and places no
// other symbol.
std::optional<std::array<Vec3, 2>> plan_extent(const GrepBuild& build) {
  const GeometryMesh& mesh = build.mesh;
  if (mesh.indices.empty() || !build.instances.empty()) return std::nullopt;
  std::array<Vec3, 2> box{Vec3{HUGE_VAL, HUGE_VAL, 0}, Vec3{-HUGE_VAL, -HUGE_VAL, 0}};
  for (const std::uint32_t index : mesh.indices) {
    if (index >= mesh.vertex_count()) continue;
    for (int axis = 0; axis < 2; ++axis) {
      const double v = mesh.positions[3 * index + static_cast<std::size_t>(axis)];
      box[0][axis] = std::min(box[0][axis], v);
      box[1][axis] = std::max(box[1][axis], v);
    }
  }
  if (!(box[0][0] <= box[1][0])) return std::nullopt;
  return box;
}

// A plan symbol may reach past its solid: a door's swing arc sweeps as far
// from the hinge as the leaf is wide (in the corpus every plan line beyond
// its symbol's solid is such a swing). So the extent widened by its larger
// plan side, and a little: the swing's radius is the leaf's, which can be a
// frame's width wider than the solid's side.
constexpr double kSwingReach = 1.05;
std::array<Vec3, 2> swept(std::array<Vec3, 2> box) {
  const double reach = kSwingReach * std::max(box[1][0] - box[0][0], box[1][1] - box[0][1]);
  for (int axis = 0; axis < 2; ++axis) {
    box[0][axis] -= reach;
    box[1][axis] += reach;
  }
  return box;
}

RvtResult<SymbolCounts> sweep_file(const RvtFile& file) {
  auto table = class_table(file);
  if (!table) return fail(table.error());
  GrepClasses grep = GrepClasses::from_class_table(*table);
  grep.direction = {0, 0, 1};  // as sheets look; plan lines and outlines test no direction
  SymbolCounts c;
  const SymbolGrep symbols{grep, &c.cut};
  const unsigned width = element_id_width(**table);
  StyleTable styles;
  GraphicStyleContext style_ctx = graphic_style_context(
      **table, width, styles.styles, styles.pen_widths, styles.solid_fill_patterns);
  if (auto read = collect_graphic_style_records(file, style_ctx); !read) return fail(read.error());
  ScanOptions options;
  options.frame_kind = kGraphicsFrameKind;
  for (const std::string& stream : partition_stream_names(file)) {
    auto outcome = scan_partitions_with<Found>(
        file, stream, width,
        [&](std::span<const std::uint8_t> run) {
          for (const RecordSpan& span : batch_records(run, width)) {
            ++c.records;
            const DecodedRecord record = decode_span(*grep.table, run, span);
            if (record.error || !record.root()) {
              ++c.undecoded;
              continue;
            }
            const auto lines = symbols.extract_floor_symbols(record);
            if (!lines.empty()) {
              ++c.with_plan_lines;
              c.plan_segments += lines.size();
              if (c.sample_ids.size() < 4) c.sample_ids.push_back(span_id(span));
              if (const auto box = stored_box(*record.root())) {
                ++c.boxed;
                const bool all_inside = std::all_of(lines.begin(), lines.end(), [&](const auto& s) {
                  return inside(s.start, *box) && inside(s.end, *box);
                });
                if (!all_inside && c.outside_example.empty())
                  c.outside_example = std::to_string(span.id);
                c.outside_box += all_inside ? 0 : 1;
              }
              const GrepBuild build = mesh_record_graphics(grep, record);
              if (const auto extent = plan_extent(build)) {
                ++c.solid;
                const auto within = [&](const std::array<Vec3, 2>& box) {
                  return std::all_of(lines.begin(), lines.end(), [&](const auto& s) {
                    return inside(s.start, box) && inside(s.end, box);
                  });
                };
                if (!within(*extent)) {
                  ++c.beyond_solid;
                  if (!within(swept(*extent))) {
                    ++c.outside_solid;
                    if (c.outside_solid_example.empty())
                      c.outside_solid_example = std::to_string(span.id);
                  }
                }
              }
            }
            if (symbols.circle_radius_of_record(record)) ++c.circles;
            if (const auto paper = symbols.extract_paper_symbols(record, styles)) {
              ++c.paper;
              c.regions += paper->regions.size();
              c.texts += paper->texts.size();
              if (c.paper_ids.size() < 4) c.paper_ids.push_back(span_id(span));
            }
            if (const auto outline = symbols.extract_floor_line_graphics(record)) {
              ++c.outlines;
              c.outline_segments += outline->size();
              if (const auto box = stored_box(*record.root()); box && !outline->empty()) {
                ++c.outlines_boxed;
                const bool all_inside =
                    std::all_of(outline->begin(), outline->end(), [&](const PlanSegment& s) {
                      return inside({s[0], s[1], 0}, *box) && inside({s[2], s[3], 0}, *box);
                    });
                c.outlines_outside += all_inside ? 0 : 1;
              }
            }
          }
          return ScanOutcome<Found>::not_found();
        },
        options);
    if (outcome.is_error()) return fail(outcome.error());
  }
  return c;
}

TEST(SymbolsCorpus, EveryGraphicsRecordGoesThroughThe2DSymbolReaders) {
  const auto start = std::chrono::steady_clock::now();
  const auto names = corpus::corpus_files();
  if (names.empty()) GTEST_SKIP() << "no corpus";
  std::vector<FileResult> results(names.size());
  tbb::parallel_for(std::size_t{0}, names.size(), [&](std::size_t i) {
    const auto file_start = std::chrono::steady_clock::now();
    results[i].name = names[i];
    auto file = RvtFile::open_bytes(corpus::read_file_bytes(corpus::corpus_file(names[i])));
    if (!file) {
      results[i].error = file.error().display();
      return;
    }
    auto counts = sweep_file(*file);
    if (!counts) {
      results[i].error = counts.error().display();
      return;
    }
    results[i].counts = std::move(*counts);
    // The scan that plans call finds the same lines for a few of them.
    if (!results[i].counts.sample_ids.empty()) {
      FloorSymbolRequest request;
      request.ids.insert(results[i].counts.sample_ids.begin(), results[i].counts.sample_ids.end());
      auto scan = collect_floor_symbols(*file, request);
      EXPECT_TRUE(scan) << names[i];
      if (scan) {
        EXPECT_EQ(scan->symbols.size(), request.ids.size()) << names[i];
      }
    }
    if (!results[i].counts.paper_ids.empty()) {
      const std::set<std::int64_t> ids(results[i].counts.paper_ids.begin(),
                                       results[i].counts.paper_ids.end());
      auto scan = collect_paper_symbols(*file, ids);
      EXPECT_TRUE(scan) << names[i];
      if (scan) {
        EXPECT_EQ(scan->symbols.size(), ids.size()) << names[i];
      }
    }
    results[i].seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - file_start).count();
  });
  SymbolCounts total;
  for (const FileResult& r : results) {
    if (!r.error.empty()) {
      std::printf("%s: %s\n", r.name.c_str(), r.error.c_str());
      continue;
    }
    const SymbolCounts& c = r.counts;
    EXPECT_EQ(c.cut, SymbolWalkCounts{}) << r.name;
    if (c.outside_box != 0)
      std::printf("%s: %llu of %llu symbols outside their box (e.g. %s)\n", r.name.c_str(),
                  static_cast<unsigned long long>(c.outside_box),
                  static_cast<unsigned long long>(c.boxed), c.outside_example.c_str());
    total.records += c.records;
    total.undecoded += c.undecoded;
    total.with_plan_lines += c.with_plan_lines;
    total.plan_segments += c.plan_segments;
    total.circles += c.circles;
    total.outlines += c.outlines;
    total.outline_segments += c.outline_segments;
    total.paper += c.paper;
    total.regions += c.regions;
    total.texts += c.texts;
    total.boxed += c.boxed;
    total.outside_box += c.outside_box;
    total.outlines_boxed += c.outlines_boxed;
    total.outlines_outside += c.outlines_outside;
    total.solid += c.solid;
    total.beyond_solid += c.beyond_solid;
    total.outside_solid += c.outside_solid;
    if (c.outside_solid != 0)
      std::printf("%s: %llu of %llu symbols' plan lines outside their swept 3D extent (e.g. %s)\n",
                  r.name.c_str(), static_cast<unsigned long long>(c.outside_solid),
                  static_cast<unsigned long long>(c.solid), c.outside_solid_example.c_str());
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf(
      "symbols corpus: %llu graphics records (%llu undecoded); %llu with plan lines (%llu "
      "segments), %llu circles, %llu tag outlines (%llu segments), %llu paper symbols (%llu "
      "regions, %llu texts); %llu/%llu symbols and %llu/%llu tag outlines inside their box; %.1f "
      "s\n",
      static_cast<unsigned long long>(total.records),
      static_cast<unsigned long long>(total.undecoded),
      static_cast<unsigned long long>(total.with_plan_lines),
      static_cast<unsigned long long>(total.plan_segments),
      static_cast<unsigned long long>(total.circles),
      static_cast<unsigned long long>(total.outlines),
      static_cast<unsigned long long>(total.outline_segments),
      static_cast<unsigned long long>(total.paper), static_cast<unsigned long long>(total.regions),
      static_cast<unsigned long long>(total.texts),
      static_cast<unsigned long long>(total.boxed - total.outside_box),
      static_cast<unsigned long long>(total.boxed),
      static_cast<unsigned long long>(total.outlines_boxed - total.outlines_outside),
      static_cast<unsigned long long>(total.outlines_boxed), seconds);
  // Revit's stored box of a symbol's graphics holds its plan lines and
  // outlines (every one of the corpus does).
  EXPECT_EQ(total.outside_box, 0u);
  EXPECT_EQ(total.outlines_outside, 0u);
  // Every symbol with a solid of its own draws its plan within that solid
  // projected to plan, or within the reach of a door swing from it.
  std::printf(
      "symbols corpus: of %llu symbols with a solid of their own, %llu draw their plan lines "
      "within its plan extent, %llu beyond it within a swing's reach, %llu farther\n",
      static_cast<unsigned long long>(total.solid),
      static_cast<unsigned long long>(total.solid - total.beyond_solid),
      static_cast<unsigned long long>(total.beyond_solid - total.outside_solid),
      static_cast<unsigned long long>(total.outside_solid));
  EXPECT_GT(total.solid, 0u);
  EXPECT_EQ(total.outside_solid, 0u);
}

}  // namespace
}  // namespace quelmar
