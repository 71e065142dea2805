// Every real file's floor plans against their levels: the sketch plane a
// floor plan keeps for its new lines lies at the elevation of the plan's
// level, read from the level's own datum plane, and belongs to a floor plan
// of that level (itself, or the plan a duplicate was copied from); and how
// many of the detail lines the views own are plain, the ones a writer may
// copy.

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <unordered_set>

#include <gtest/gtest.h>

#include "quelmar/container/reader.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/element_index/element_id_set.hpp"
#include "quelmar/native_records/detail_line_plainness.hpp"
#include "quelmar/native_records/linear_dimension_record.hpp"
#include "quelmar/native_records/native_detail_lines.hpp"
#include "quelmar/native_records/native_levels.hpp"
#include "quelmar/partitions/partition_scan.hpp"
#include "quelmar/schema/class_table.hpp"
#include "quelmar/schema/file_records.hpp"
#include "quelmar/visitors/record_visitors.hpp"
#include "quelmar/visitors/visit_steps.hpp"

namespace quelmar {
namespace {

// Detail curves owned by a view, and how many of them are plain.
std::pair<std::size_t, std::size_t> plain_lines(const RvtFile& file, const ClassTable& table) {
  std::size_t lines = 0, plain = 0;
  const unsigned id_width = element_id_width(table);
  for (const std::string& stream : partition_stream_names(file)) {
    auto outcome =
        scan_partitions_with<Found>(file, stream, id_width, [&](std::span<const std::uint8_t> run) {
          for (const RecordSpan& span : scan_tagged_records(run, id_width)) {
            const ClassDef* def = span_class(table, run, span);
            if (def == nullptr || def->name != "CurveElem") continue;
            const DecodedRecord record = decode_span(table, run, span);
            const Object* root = record.root();
            if (root == nullptr || field_element_id(*root, "m_ownerDBViewId").value_or(-1) <= 0 ||
                !detail_curve_line(table, record))
              continue;
            const auto driver = single_target(record, 0, "m_pCurveDriver");
            const Object* driven = driver ? object_at(record, *driver) : nullptr;
            if (driven == nullptr) continue;
            ++lines;
            plain += is_plain_detail_line(*root, *driven);
          }
          return ScanOutcome<Found>::not_found();
        });
    EXPECT_FALSE(outcome.is_error()) << outcome.error().display();
  }
  return {lines, plain};
}

TEST(DetailLinePlainnessCorpus, AFloorPlansSketchPlaneLiesAtItsLevel) {
  std::size_t planes = 0, at_level = 0, shared = 0, lines = 0, plain = 0;
  for (const std::filesystem::path& path : corpus::corpus_paths()) {
    SCOPED_TRACE(path.filename().string());
    auto file = RvtFile::open_path(path.string());
    if (!file) continue;
    const auto classes = class_table(*file);
    const auto ids = element_id_set(*file);
    const auto levels = collect_level_datum_records(*file);
    if (!classes || !ids || !levels) continue;
    std::unordered_set<std::uint64_t> live;
    for (const std::int64_t id : (*ids)->ordered) live.insert(static_cast<std::uint64_t>(id));
    DetailLineContextOutputs out;
    DetailLineContext ctx{element_id_width(**classes),
                          live,
                          **classes,
                          true,
                          {detail_curve_line, {}, read_sketch_plane_elevation},
                          out};
    ASSERT_TRUE(collect_detail_line_records(*file, ctx));
    std::map<std::int64_t, double> elevation;
    for (const LevelElevation& level : *levels) elevation[level.id] = level.elevation_ft;
    for (const auto& [plan, data] : out.plan_view_data) {
      const auto& [level, plane] = data;
      const auto found = out.sketch_planes.find(plane);
      const auto height = elevation.find(level);
      if (found == out.sketch_planes.end() || height == elevation.end()) continue;
      ++planes;
      // A duplicated plan keeps the plane of the plan it was copied from:
      // a floor plan of the same level.
      const auto owner = out.plan_view_data.find(found->second.first);
      ASSERT_NE(owner, out.plan_view_data.end()) << "plane " << plane << " of plan " << plan;
      EXPECT_EQ(owner->second.first, level) << "plane " << plane << " of plan " << plan;
      shared += owner->first != plan;
      EXPECT_NEAR(found->second.second, height->second, 1e-6) << "plan " << plan;
      at_level += std::abs(found->second.second - height->second) <= 1e-6;
    }
    const auto [file_lines, file_plain] = plain_lines(*file, **classes);
    lines += file_lines;
    plain += file_plain;
  }
  std::printf(
      "floor plan sketch planes: %zu read, %zu at their level, %zu another plan's; detail lines of "
      "views: %zu, %zu plain\n",
      planes, at_level, shared, lines, plain);
}

}  // namespace
}  // namespace quelmar
