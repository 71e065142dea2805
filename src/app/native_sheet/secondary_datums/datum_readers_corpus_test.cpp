// The grids and levels of every corpus project and their per-view extents,
// read by the datum readers: a level's plane lies flat, a grid's stands
// upright, and every extent a view keeps belongs to a grid, level or
// reference plane of the file. No record reads to a fault.

#include <cctype>
#include <cmath>
#include <cstdio>
#include <set>

#include <gtest/gtest.h>

#include "quelmar/container/reader.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/native_views/sheet_scan.hpp"
#include "quelmar/visitors/record_visitors.hpp"
#include "quelmar/visitors/visit_steps.hpp"
#include "src/app/native_sheet/secondary_datums/datum_readers.hpp"

namespace dorvek::native_sheet {
namespace {

std::vector<std::string> projects() {
  std::vector<std::string> out;
  for (const std::string& name : quelmar::corpus::corpus_files())
    if (name.ends_with(".rvt")) out.push_back(name);
  return out;
}

class DatumReadersCorpus : public ::testing::TestWithParam<std::string> {};

TEST_P(DatumReadersCorpus, LevelsLieFlatGridsStandAndExtentsNameThem) {
  auto file = quelmar::RvtFile::open_bytes(
      quelmar::corpus::read_file_bytes(quelmar::corpus::corpus_file(GetParam())));
  ASSERT_TRUE(file) << file.error().display();
  const auto scan = quelmar::native_sheet::prepare_sheet_scan(*file);
  if (!scan) GTEST_SKIP() << "no class table";
  const quelmar::ClassTable& classes = *scan->classes;
  const auto grid = classes.tag_of("Grid"), level = classes.tag_of("Level"),
             extent = classes.tag_of("ExtentElem");
  // Reference planes are datums too: views keep their extents alike.
  const auto reference_plane = classes.tag_of("RefPlane");
  std::set<std::int64_t> datums;
  std::vector<DatumExtent> extents;
  std::size_t levels = 0, grids = 0, flat = 0, upright = 0;
  quelmar::native_sheet::scan_sheet_partitions(*file, *scan, [&](quelmar::RunBytes batch) {
    for (const quelmar::RecordSpan& span : quelmar::batch_records(batch, scan->id_width)) {
      const auto tag = quelmar::span_class_tag(batch, span);
      if (tag == reference_plane) datums.insert(quelmar::span_id(span));
      if (!tag || (tag != grid && tag != level && tag != extent)) continue;
      const quelmar::DecodedRecord record = quelmar::decode_span(classes, batch, span);
      if (!record.complete() || !quelmar::identified_root(record, quelmar::span_id(span))) continue;
      if (tag == extent) {
        for (DatumExtent& e : read_datum_extents(record, classes)) extents.push_back(std::move(e));
        continue;
      }
      datums.insert(quelmar::span_id(span));
      const auto corners = datum_plane_corners(record, classes);
      (tag == level ? levels : grids) += 1;
      if (!corners) continue;
      for (const DatumPoint& p : *corners)
        for (const double v : p) EXPECT_TRUE(std::isfinite(v)) << quelmar::span_id(span);
      const auto& c = *corners;
      if (tag == level) {
        flat += std::abs(c[0][2] - c[2][2]) < 1e-9 && std::abs(c[1][2] - c[3][2]) < 1e-9;
      } else {
        // One side of the envelope runs up: two corners share their place in plan.
        const auto same_plan = [](const DatumPoint& a, const DatumPoint& b) {
          return std::hypot(a[0] - b[0], a[1] - b[1]) < 1e-9;
        };
        upright += same_plan(c[0], c[3]) || same_plan(c[0], c[1]);
      }
    }
    return false;
  });
  EXPECT_EQ(flat, levels) << "every level's plane is horizontal";
  EXPECT_EQ(upright, grids) << "every grid's plane is vertical";
  for (const DatumExtent& e : extents) EXPECT_TRUE(datums.contains(e.datum_id)) << e.datum_id;
  std::printf("[datums] %s: %zu levels, %zu grids, %zu view extents\n", GetParam().c_str(), levels,
              grids, extents.size());
}

INSTANTIATE_TEST_SUITE_P(Projects, DatumReadersCorpus, ::testing::ValuesIn(projects()),
                         [](const auto& info) {
                           std::string name = std::to_string(info.index) + "_";
                           for (const char c : info.param)
                             name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return name;
                         });

}  // namespace
}  // namespace dorvek::native_sheet
