// The floor-plan writers' proofs, view index and crop on the real Revit
// 2023 and 2026 projects. No project holds the template the plan closures
// come from, so the table the library ships refuses every one of them; a
// table calibrated from a project itself shows that the proofs accept what
// is unchanged and name what is not. The crop edit and its reader run on
// every floor plan's own viewer record.

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quelmar/archive/field_values.hpp"
#include "quelmar/container/crc32.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/native_plan_copy/plan_crop.hpp"
#include "quelmar/native_plan_copy/plan_project_check.hpp"
#include "quelmar/partitions/frame_layout.hpp"
#include "quelmar/partitions/partition_scan.hpp"
#include "quelmar/schema/basic_file_info.hpp"
#include "quelmar/schema/file_records.hpp"
#include "quelmar/visitors/record_visitors.hpp"

namespace quelmar {
namespace {

namespace fs = std::filesystem;

constexpr const char* kProjectRefusal =
    "Операция с нативным планом требует совместимого проекта RVT 2023.";

std::vector<fs::path> projects() {
  std::vector<fs::path> out;
  for (const fs::path& path : corpus::corpus_paths()) {
    const std::string name = path.filename().string();
    if ((name.starts_with("2023_") || name.starts_with("2026_")) && path.extension() == ".rvt")
      out.push_back(path);
  }
  return out;
}

// The first element records of the project: ids and CRC-32 of their bodies.
std::vector<std::pair<std::int64_t, std::uint32_t>> first_records(const RvtFile& file,
                                                                  std::size_t count) {
  auto table = class_table(file);
  EXPECT_TRUE(table);
  const unsigned width = element_id_width(**table);
  std::vector<std::pair<std::int64_t, std::uint32_t>> out;
  (void)scan_every_partition<Found>(
      file, width, kElementFrameKind,
      [&](const RunView& run) {
        for (const RecordSpan& span : batch_records(run, width)) {
          out.push_back({span_element_id(span), crc32(span_body(run.bytes, span))});
          if (out.size() == count) return CollectOutcome::found(Found{});
        }
        return CollectOutcome::not_found();
      },
      true);
  return out;
}

// The element part of every record of the wanted classes, decoded, by id
// (the last stored copy).
std::map<std::int64_t, DecodedRecord> decoded_records(const RvtFile& file,
                                                      const ClassTable& classes,
                                                      std::string_view class_name) {
  const auto tag = classes.tag_of(class_name);
  std::map<std::int64_t, DecodedRecord> out;
  if (!tag) return out;
  const unsigned width = element_id_width(classes);
  (void)scan_every_partition<Found>(
      file, width, kElementFrameKind,
      [&](const RunView& run) {
        for (const RecordSpan& span : batch_records(run, width))
          if (span_class_of(classes, run.bytes, span) == tag)
            out.insert_or_assign(span_element_id(span), decode_span(classes, run.bytes, span));
        return CollectOutcome::not_found();
      },
      true);
  return out;
}

class PlanCopyCorpus : public ::testing::TestWithParam<fs::path> {};

TEST_P(PlanCopyCorpus, TheProofsRefuseWhatIsNotTheCalibratedProject) {
  auto file = RvtFile::open_bytes(corpus::read_file_bytes(GetParam()));
  ASSERT_TRUE(file) << file.error().display();
  // The shipped table names no schema: every project is refused first.
  const PlanCalibration shipped;
  auto refused = require_native_plan_project(*file, shipped);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), kProjectRefusal);

  auto info = basic_file_info(*file);
  ASSERT_TRUE(info);
  auto framed = file->checksum_blocks();
  ASSERT_TRUE(framed);
  auto formats = file->read_payload("Formats/Latest");
  ASSERT_TRUE(formats);
  PlanCalibration own;
  own.schema_check = crc32(*formats);
  auto classes = require_native_plan_project(*file, own);
  if (info->version != 2023 || !*framed) {
    ASSERT_FALSE(classes);
    EXPECT_EQ(classes.error().text(), kProjectRefusal);
    return;
  }
  ASSERT_TRUE(classes) << classes.error().display();
  std::printf("[plan schema] %s: %08x\n", GetParam().filename().string().c_str(),
              *own.schema_check);
  own.schema_check = *own.schema_check ^ 1;
  auto other_schema = require_native_plan_project(*file, own);
  ASSERT_FALSE(other_schema);
  EXPECT_EQ(other_schema.error().text(), kProjectRefusal);

  // Calibrated on its own first records, the project is indexed as it is
  // without any; a changed check value, a missing dependency or reference
  // view is named.
  PlanCalibration none;
  auto plain = build_plan_view_index(*file, **classes, none);
  ASSERT_TRUE(plain) << plain.error().display();
  EXPECT_FALSE(plain->empty());
  for (const auto& [id, view] : *plain) {
    EXPECT_FALSE(view.plan) << id << ": no view type is calibrated";
    EXPECT_FALSE(view.independent_new_plan) << id;
  }
  PlanCalibration calibrated;
  calibrated.schema_check = crc32(*formats);
  calibrated.dependencies = first_records(*file, 3);
  ASSERT_EQ(calibrated.dependencies.size(), 3u);
  calibrated.view_references = {0, plain->begin()->first, plain->rbegin()->first};
  auto index = build_plan_view_index(*file, **classes, calibrated);
  ASSERT_TRUE(index) << index.error().display();
  EXPECT_EQ(*index, *plain);

  struct Case {
    const char* what;
    std::function<void(PlanCalibration&)> change;
    std::string refusal;
  };
  const std::int64_t first = calibrated.dependencies[0].first;
  const Case cases[] = {
      {"a changed record", [](PlanCalibration& c) { c.dependencies[0].second ^= 1; },
       "Исходная зависимость №" + std::to_string(first) + " изменена."},
      {"two records missing",
       [](PlanCalibration& c) {
         c.dependencies.push_back({2147480002, 0});
         c.dependencies.push_back({2147480001, 0});
       },
       "В проекте отсутствуют зависимости плана этажа [2147480001, 2147480002]."},
      {"a reference view missing",
       [](PlanCalibration& c) { c.view_references.reference_sheet_id = 2147480003; },
       "В проекте отсутствуют исходные зависимости плана этажа."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PlanCalibration changed = calibrated;
    c.change(changed);
    auto refusal = build_plan_view_index(*file, **classes, changed);
    ASSERT_FALSE(refusal);
    EXPECT_EQ(refusal.error().text(), c.refusal);
  }

  // With the project's own view type calibrated, its unplaced 1:100 floor
  // plans carry plan data; a plan of the project is never taken for one a
  // writer laid out, and cropping it is refused.
  const auto plans = decoded_records(*file, **classes, "DBViewPlan");
  std::size_t with_data = 0;
  for (const auto& [id, record] : plans) {
    const Object* root = record.root();
    if (!root) continue;
    const auto type = field_element_id(*root, "m_dbViewTypeId");
    const auto at = plain->find(id);
    if (!type || at == plain->end()) continue;
    const auto data = read_plan_data(*root, id, at->second.name, *type);
    with_data += data.has_value();
    if (data) {
      EXPECT_EQ(data->view_id, id);
    }
  }
  std::printf("[plan index] %s: %zu views, %zu plans, %zu unplaced at 1:100\n",
              GetParam().filename().string().c_str(), plain->size(), plans.size(), with_data);
  if (!plans.empty()) {
    const std::int64_t plan = plans.begin()->first;
    auto crop = crop_floor_plan_view(corpus::read_file_bytes(GetParam()), plan, {0, 0}, {10, 10},
                                     calibrated);
    ASSERT_FALSE(crop);
    EXPECT_EQ(crop.error().text(), "Подрезка доступна для нового независимого плана проекта.");
  }
}

// The crop's own checks come before the project's: corners that span no
// rectangle are refused for any file, and the shipped table refuses the
// project.
TEST_P(PlanCopyCorpus, ACropIsRefusedBeforeTheProjectIsRead) {
  const double nan = std::nan("");
  const std::array<double, 2> corners[][2] = {
      {{0, 0}, {10, 0}}, {{0, 0}, {0, 10}}, {{nan, 0}, {10, 10}}, {{-1e308, 0}, {1e308, 10}}};
  for (const auto& c : corners) {
    auto refused = crop_floor_plan_view(corpus::read_file_bytes(GetParam()), 1, c[0], c[1], {});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text(),
              "Задайте две разные конечные точки прямоугольной области плана.");
  }
  auto refused = crop_floor_plan_view(corpus::read_file_bytes(GetParam()), 1, {10, 20}, {0, 5}, {});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), kProjectRefusal);
}

// Every floor plan's working plane reads, and its viewer takes the crop
// edit: read back, the crop is the rectangle asked for about the crop's
// own origin, upper offsets first, the depth ±1000 ft; a viewer whose
// visibility settings the edit does not know is refused untouched.
TEST_P(PlanCopyCorpus, EveryPlansViewerTakesARectangularCrop) {
  auto file = RvtFile::open_bytes(corpus::read_file_bytes(GetParam()));
  ASSERT_TRUE(file);
  auto classes = class_table(*file);
  ASSERT_TRUE(classes);
  const auto plans = decoded_records(*file, **classes, "DBViewPlan");
  auto viewers = decoded_records(*file, **classes, "Viewer");
  std::size_t oriented = 0, cropped = 0;
  std::map<std::string, std::size_t> refusals;
  for (const auto& [id, plan] : plans) {
    const Object* root = plan.root();
    if (!root || !text_field(*root, "m_viewName")) continue;
    const auto orientation = read_view_orientation(*root);
    if (!orientation) continue;
    ++oriented;
    const auto found = viewers.find(orientation->viewer_id);
    ASSERT_NE(found, viewers.end()) << "plan " << id << " names no viewer";
    DecodedRecord viewer = found->second;
    const CropRequest request{-12.5, 3, 40, 27.25, id, orientation->viewer_id};
    auto changed = apply_plan_crop(**classes, viewer, request);
    if (!changed) {
      ++refusals[changed.error()];
      // A refused edit leaves the record as it was.
      EXPECT_TRUE(ArchiveValue(viewer.objects[0].object) ==
                  ArchiveValue(found->second.objects[0].object));
      continue;
    }
    ++cropped;
    EXPECT_EQ(*changed, std::vector<std::uint64_t>{0});
    const auto crop = read_plan_crop(viewer, **classes, orientation->viewer_id, id);
    ASSERT_TRUE(crop) << "plan " << id;
    EXPECT_NEAR(crop->x_range[0], -12.5 - crop->origin[0], 1e-12);
    EXPECT_NEAR(crop->x_range[1], 40 - crop->origin[0], 1e-12);
    EXPECT_NEAR(crop->y_range[0], 3 - crop->origin[1], 1e-12);
    EXPECT_NEAR(crop->y_range[1], 27.25 - crop->origin[1], 1e-12);
    EXPECT_TRUE(crop->rectangular);
    const Object* space = viewer.root()->field("m_boundedSpace")->get_if<av::Obj>();
    const auto& offsets = space->field("m_boundOffset")->get_if<av::List>()->items;
    EXPECT_EQ(offsets[0].collect_numbers(),
              (std::vector<double>{40 - crop->origin[0], -12.5 - crop->origin[0]}));
    EXPECT_EQ(offsets[2].collect_numbers(), (std::vector<double>{1000, -1000}));
    // Cropping again replaces the rectangle.
    ASSERT_TRUE(apply_plan_crop(**classes, viewer, {0, 0, 1, 1, id, orientation->viewer_id}));
    EXPECT_NEAR(read_plan_crop(viewer, **classes, orientation->viewer_id, id)->x_range[1],
                1 - crop->origin[0], 1e-12);
    // Another plan's viewer, and visibility settings the edit does not know.
    DecodedRecord other = found->second;
    EXPECT_EQ(
        apply_plan_crop(**classes, other, {0, 0, 1, 1, id + 1, orientation->viewer_id}).error(),
        "the view has no compatible rectangular crop");
    *other.objects[0].object.field("m_viewerFlags") = av::Int{3};
    EXPECT_EQ(apply_plan_crop(**classes, other, request).error(),
              "unsupported crop visibility settings");
    EXPECT_EQ(apply_plan_crop(**classes, other, {5, 0, 5, 1, id, orientation->viewer_id}).error(),
              "crop coordinates are out of range");
  }
  std::string why;
  for (const auto& [text, count] : refusals) why += " " + text + " (" + std::to_string(count) + ")";
  std::printf("[plan crop] %s: %zu plans, %zu oriented, %zu cropped;%s\n",
              GetParam().filename().string().c_str(), plans.size(), oriented, cropped, why.c_str());
  if (oriented > 0) {
    EXPECT_GT(cropped, 0u) << why;
  }
}

INSTANTIATE_TEST_SUITE_P(Projects, PlanCopyCorpus, ::testing::ValuesIn(projects()),
                         [](const auto& info) {
                           std::string name =
                               std::to_string(info.index) + "_" + info.param.stem().string();
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

}  // namespace
}  // namespace quelmar
