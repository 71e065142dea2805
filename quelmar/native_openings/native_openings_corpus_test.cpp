// Every door and window of the corpus projects through the readers that
// need no gate: the component table and graphics of windows, the position
// of the opening on its host wall's axis (inside the opening's own box
// along the wall), and the joins at the host's ends. The counts are
// reported; every reader gives an answer or a refusal text, never a crash.
// And every such project, none of them a Revit 2023 one, is refused by each
// native writer's gate with that writer's text, its bytes untouched.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "quelmar/access/record_values.hpp"
#include "quelmar/archive/field_values.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/grep_mesh/wall_record_readers.hpp"
#include "quelmar/native_openings/hosted_opening.hpp"
#include "quelmar/native_openings/native_2023_gate.hpp"
#include "quelmar/native_openings/nested_components.hpp"
#include "quelmar/native_openings/opening_position.hpp"
#include "quelmar/native_openings/opening_sweep.hpp"
#include "quelmar/native_rect_openings/native_element_record.hpp"
#include "quelmar/schema/file_records.hpp"
#include "quelmar/visitors/record_visitors.hpp"

namespace quelmar {
namespace {

constexpr std::int64_t kDoors = kDoorsCategory;
constexpr std::int64_t kWindows = kWindowsCategory;

struct Opening {
  std::int64_t id = 0;
  bool window = false;
  DecodedRecord header;    // kind 101
  DecodedRecord graphics;  // kind 103
  bool has_graphics = false;
};

// The doors and windows of the file by their header records' category,
// with their header and graphics records (the first of each id); the
// header records of walls go to `wall_headers`.
std::map<std::int64_t, Opening> openings_of(const RvtFile& file, const ClassTable& table,
                                            std::map<std::int64_t, DecodedRecord>& wall_headers) {
  std::map<std::int64_t, Opening> out;
  const unsigned width = element_id_width(table);
  auto headers = scan_every_partition<Found>(
      file, width, kPlainFrameKind,
      [&](const RunView& run) {
        for (const RecordSpan& span : batch_records(run, width)) {
          const std::int64_t id = span_element_id(span);
          if (out.contains(id)) continue;
          DecodedRecord d = decode_span(table, run.bytes, span);
          const auto category = record_category_id(d);
          if (category == kWallsCategory && !wall_headers.contains(id))
            wall_headers.emplace(id, std::move(d));
          if (category != kDoors && category != kWindows) continue;
          out[id] = Opening{id, category == kWindows, std::move(d), {}, false};
        }
        return CollectOutcome::not_found();
      },
      true);
  EXPECT_FALSE(headers.is_error()) << headers.error().display();
  auto graphics = scan_every_partition<Found>(
      file, width, kGraphicsFrameKind,
      [&](const RunView& run) {
        for (const RecordSpan& span : batch_records(run, width)) {
          auto it = out.find(span_element_id(span));
          if (it == out.end() || it->second.has_graphics) continue;
          it->second.graphics = decode_span(table, run.bytes, span);
          it->second.has_graphics = true;
        }
        return CollectOutcome::not_found();
      },
      true);
  EXPECT_FALSE(graphics.is_error()) << graphics.error().display();
  return out;
}

// Along the wall, the range the box's corners span.
std::pair<double, double> box_along(const Box& box, const WallLine& line) {
  double lo = INFINITY, hi = -INFINITY;
  for (int corner = 0; corner < 8; ++corner) {
    double along = 0;
    for (int c = 0; c < 3; ++c) {
      const double v = (corner >> c) & 1 ? box[3 + c] : box[c];
      along += (v - line.origin[c]) * line.direction[c];
    }
    lo = std::min(lo, along);
    hi = std::max(hi, along);
  }
  return {lo, hi};
}

struct Tally {
  int doors = 0, windows = 0, projects = 0;
  int positioned = 0, on_axis = 0, off_wall = 0, inside_box = 0, transform_on_axis = 0;
  int with_pair = 0, closure_ok = 0;
  int ends_read = 0;
  int hosted_ok = 0;
  std::map<std::string, int> refusals;  // reader: text → count
};

TEST(NativeOpeningsCorpus, EveryDoorAndWindowReadsOrIsRefusedWithItsText) {
  Tally t;
  for (const auto& path : corpus::corpus_paths()) {
    if (path.extension() != ".rvt") continue;
    const std::vector<std::uint8_t> bytes = corpus::read_file_bytes(path);
    const std::vector<std::uint8_t> kept = bytes;
    auto file = RvtFile::open_bytes(bytes);
    if (!file) continue;
    auto classes = class_table(*file);
    if (!classes) continue;
    const ClassTable& table = **classes;
    std::map<std::int64_t, DecodedRecord> wall_headers;
    const auto openings = openings_of(*file, table, wall_headers);
    if (openings.empty()) continue;
    const std::string name = path.filename().string();
    int placed = 0;

    // The gates: no corpus project with doors or windows (or their types)
    // is a Revit 2023 one.
    const auto info = basic_file_info(*file);
    ASSERT_TRUE(info.has_value());
    EXPECT_NE(info->version, kNativeOpeningRelease) << name;
    for (const std::string_view gate :
         {kOpeningCreationGate, kOpeningPlacementGate, kDoorTransferGate}) {
      auto r = require_native_2023_project(*file, gate);
      ASSERT_FALSE(r.has_value()) << name;
      EXPECT_EQ(r.error(), RvtError::malformed(std::string(gate))) << name;
    }
    EXPECT_EQ(check_native_opening_file(*file).error().text(), kOpeningCreationGate);
    EXPECT_TRUE(bytes == kept) << name;

    for (const auto& [id, opening] : openings) {
      SCOPED_TRACE(fmt::format("{} {} {}", name, opening.window ? "window" : "door", id));
      auto record = read_native_element_record(*file, table, id);
      if (!record) {
        ++t.refusals["element record: " + record.error().text()];
        continue;
      }
      // The categories' types and symbols are no openings.
      const ClassDef* root_class = table.class_def(record->root()->tag);
      if (!root_class || root_class->name != "FamilyInstance") continue;
      ++(opening.window ? t.windows : t.doors);
      ++placed;
      const auto host = field_element_id(*record->root(), "m_hostId");
      auto wall = host && *host > 0
                      ? read_native_element_record(*file, table, *host)
                      : RvtResult<DecodedRecord>(std::unexpected(RvtError::malformed("no host")));
      if (!wall) {
        ++t.refusals["host record: " + wall.error().text()];
        continue;
      }
      if (wall_join_partners_by_end(*wall)) ++t.ends_read;

      // The component table, and for a pair the window's graphics.
      auto pair = direct_component_pair(*record, *host, id);
      if (!pair) {
        ++t.refusals["components: " + pair.error()];
      } else if (*pair) {
        ++t.with_pair;
        const auto info_at = record->single_field_pointer_target(0, "m_pInstanceInfo");
        ASSERT_TRUE(opening.has_graphics);
        ASSERT_TRUE(info_at.has_value());
        auto closure = verify_window_graphics_closure(
            table, opening.graphics, record->objects[*info_at].object.fields, **pair);
        if (closure)
          ++t.closure_ok;
        else
          ++t.refusals["graphics closure: " + closure.error()];
      }

      // The whole hosted-opening check, with the pair the table gave.
      if (pair && wall_headers.contains(*host) && opening.has_graphics) {
        NativeRecordMap records;
        records.emplace(std::pair(*host, kElementFrameKind), *wall);
        records.emplace(std::pair(*host, kPlainFrameKind), wall_headers.at(*host));
        records.emplace(std::pair(id, kElementFrameKind), *record);
        records.emplace(std::pair(id, kPlainFrameKind), opening.header);
        records.emplace(std::pair(id, kGraphicsFrameKind), opening.graphics);
        auto hosted = read_hosted_opening(table, records, *host, id, *pair);
        if (hosted) {
          ++t.hosted_ok;
          EXPECT_EQ(hosted->is_window, opening.window);
        } else {
          ++t.refusals["hosted opening: " + hosted.error()];
        }
      }

      // The position on the wall's axis lies inside the opening's box along
      // the wall.
      auto line = wall_line_of(table, *wall);
      if (!line) {
        ++t.refusals["wall line: " + line.error().text()];
        continue;
      }
      auto position = opening_position_on_wall(*line, *record);
      if (position)
        ++t.positioned;
      else
        ++t.refusals["position: " + position.error().text()];
      // The parameter along the host, put on the wall's axis, lies inside
      // the opening's box along the wall, and the instance transform's
      // origin is that point of the axis in plan.
      auto param = read_host_param(record->root()->fields);
      auto box = opening_record_bounds(opening.header, kPlainFrameKind);
      if (!param || !box) {
        ++t.refusals["parameter or header box: " + (param ? box.error() : param.error()).text()];
        continue;
      }
      // A parameter outside the wall's own range names no point of it.
      if (*param < line->start - kOpeningPlacementToleranceFt ||
          *param > line->end + kOpeningPlacementToleranceFt) {
        ++t.off_wall;
        continue;
      }
      ++t.on_axis;
      const auto [lo, hi] = box_along(*box, *line);
      EXPECT_LE(lo - 1e-6, *param);
      EXPECT_GE(hi + 1e-6, *param);
      if (lo - 1e-6 <= *param && *param <= hi + 1e-6) ++t.inside_box;
      const auto info_at = record->single_field_pointer_target(0, "m_pInstanceInfo");
      const ArchiveValue* trf = info_at ? record->objects[*info_at].object.field("m_Trf") : nullptr;
      const auto* transform = trf ? trf->get_if<av::Obj>() : nullptr;
      if (auto q =
              transform ? read_xyz_field(transform->fields, "m_or") : read_xyz_field({}, "m_or")) {
        const double x = line->origin[0] + line->direction[0] * *param;
        const double y = line->origin[1] + line->direction[1] * *param;
        if (std::hypot((*q)[0] - x, (*q)[1] - y) <= 1e-6) ++t.transform_on_axis;
      }
    }
    if (placed > 0) ++t.projects;
  }
  std::printf("%d doors and %d windows in %d projects\n", t.doors, t.windows, t.projects);
  std::printf(
      "positions accepted by the placement check: %d; parameters put on the host axis: %d, inside "
      "their box along the wall: %d, transform origin at that point: %d; parameters outside "
      "their wall: %d\n",
      t.positioned, t.on_axis, t.inside_box, t.transform_on_axis, t.off_wall);
  std::printf("windows with two nested components: %d, graphics closure accepted: %d\n",
              t.with_pair, t.closure_ok);
  std::printf("hosts whose end joins read: %d; pairs the hosted-opening check accepts: %d\n",
              t.ends_read, t.hosted_ok);
  for (const auto& [text, n] : t.refusals) std::printf("  %d x %s\n", n, text.c_str());
  RecordProperty("doors", t.doors);
  RecordProperty("windows", t.windows);
  EXPECT_GT(t.doors + t.windows, 0);
  EXPECT_GT(t.on_axis, 0);
  EXPECT_EQ(t.inside_box, t.on_axis);
}

// The one-pass sweep of the same readers answers for every corpus file
// that opens, and finds the doors and windows the category walk finds.
TEST(NativeOpeningSweepCorpus, EveryFileGivesItsOpeningsOrAnError) {
  std::size_t openings = 0, hosted = 0, positioned = 0, files = 0;
  for (const auto& path : corpus::corpus_paths()) {
    auto file = RvtFile::open_bytes(corpus::read_file_bytes(path));
    if (!file) continue;
    ++files;
    auto read = read_native_openings(*file);
    if (!read) {
      EXPECT_FALSE(read.error().text().empty()) << path.filename();
      continue;
    }
    for (const OpeningReading& r : *read) {
      ++openings;
      hosted += r.hosted.has_value() ? 1 : 0;
      positioned += r.position.has_value() ? 1 : 0;
      EXPECT_TRUE(r.components.has_value() || !r.components.error().empty());
    }
  }
  std::printf(
      "%zu files: %zu doors and windows, %zu pass the hosted-opening check, %zu the "
      "placement check\n",
      files, openings, hosted, positioned);
  EXPECT_GE(openings, 20u);
}

// The gate takes a Revit 2023 project with checksum blocks, and another
// release whatever it holds, with the writer's own text.
TEST(NativeGateCorpus, OnlyRevit2023ProjectsPass) {
  struct Case {
    const char* file;
    bool passes;
  };
  const Case cases[] = {
      {"2023_Revit_2023.rvt", true},      {"2023_empty_doc_2023.rvt", true},
      {"2022_empty_doc_2022.rvt", false}, {"2024_empty_doc_2024.rvt", false},
      {"2026_empty_doc_2026.rvt", false}, {"2019_LittleHouse.rvt", false},
  };
  for (const Case& c : cases) {
    const std::vector<std::uint8_t> bytes = corpus::read_file_bytes(corpus::corpus_file(c.file));
    auto file = RvtFile::open_bytes(bytes);
    ASSERT_TRUE(file.has_value()) << c.file;
    auto r = require_native_2023_project(*file, kDoorTransferGate);
    EXPECT_EQ(r.has_value(), c.passes) << c.file;
    if (!r) {
      EXPECT_EQ(r.error().text(), kDoorTransferGate) << c.file;
    }
  }
}

}  // namespace
}  // namespace quelmar
