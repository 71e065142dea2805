// The floor-plan writers' proofs, view index and crop on the real Revit
// 2023 and 2026 projects. No project holds the template the plan closures
// come from, so the table the library ships refuses every one of them; a
// table calibrated from a project itself shows that the proofs accept what
// is unchanged and name what is not. The crop edit and its reader run on
// every floor plan's own viewer record.

#include <array>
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
#include "quelmar/element_index/element_table.hpp"
#include "quelmar/native_plan_copy/plan_calibration_lift.hpp"
#include "quelmar/native_plan_copy/plan_creation.hpp"
#include "quelmar/native_plan_copy/plan_crop.hpp"
#include "quelmar/native_plan_copy/plan_project_check.hpp"
#include "quelmar/native_plan_copy/shipped_plan_calibration.hpp"
#include "quelmar/partitions/frame_layout.hpp"
#include "quelmar/partitions/partition_scan.hpp"
#include "quelmar/schema/basic_file_info.hpp"
#include "quelmar/schema/file_records.hpp"
#include "quelmar/visitors/record_visitors.hpp"
#include "quelmar/visitors/visit_steps.hpp"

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

// The calibration lifted from the project itself, as the calibration tool
// lifts the shipped one from its source.
struct LiftedPlan {
  PlanCalibration calibration;
  std::int64_t level = 0;
  std::int64_t view_type = 0;
};

std::optional<LiftedPlan> lift_plan_closure(const RvtFile& file, const ClassTable&) {
  auto lifted = lift_plan_calibration(file);
  if (!lifted) return std::nullopt;
  const std::int64_t level = lifted->closures.at(0).level_id;
  const std::int64_t type = lifted->plan_view_type_id;
  return LiftedPlan{std::move(*lifted), level, type};
}

std::vector<std::int32_t> entry_owners(const RvtFile& file, std::int64_t from, std::size_t count) {
  auto table = read_element_table(file);
  EXPECT_TRUE(table);
  std::vector<std::int32_t> out(count, 0);
  if (!table) return out;
  for (const ElementTableEntry& e : table->entries())
    if (e.id >= from && e.id < from + static_cast<std::int64_t>(count))
      out[static_cast<std::size_t>(e.id - from)] = static_cast<std::int32_t>(e.slot);
  return out;
}

// A copy of the project's own plan closure goes in as the template's would:
// ten new elements from the next free id, the plan indexed as a new
// independent plan whose viewer takes a crop, every other view unchanged;
// the name again, in other letters' case, is refused.
void copy_a_plan_of_the_project(const fs::path& path, bool required) {
  auto bytes = corpus::read_file_bytes(path);
  auto file = RvtFile::open_bytes(bytes);
  ASSERT_TRUE(file);
  auto info = basic_file_info(*file);
  ASSERT_TRUE(info);
  auto framed = file->checksum_blocks();
  ASSERT_TRUE(framed);
  if (info->version != 2023 || !*framed) return;
  auto classes = class_table(*file);
  ASSERT_TRUE(classes);
  const auto lifted = lift_plan_closure(*file, **classes);
  if (required) {
    ASSERT_TRUE(lifted) << "no plan closure lifted from " << path;
  }
  if (!lifted) return;
  auto next = next_free_element_id(*file);
  ASSERT_TRUE(next);
  auto before = build_plan_view_index(*file, **classes, lifted->calibration);
  ASSERT_TRUE(before) << before.error().display();
  const PlanCalibration& calibration = lifted->calibration;

  auto made = create_floor_plan_view(bytes, lifted->view_type, lifted->level, "  Новый план «1» ",
                                     calibration);
  ASSERT_TRUE(made) << made.error().display();
  const std::int64_t base = *next;
  EXPECT_EQ(made->plan,
            (PlanViewData{"Новый план «1»", base, lifted->view_type, lifted->level, 100}));
  auto written = RvtFile::open_bytes(made->bytes);
  ASSERT_TRUE(written);
  auto after = build_plan_view_index(*written, **classes, calibration);
  ASSERT_TRUE(after) << after.error().display();
  ASSERT_TRUE(after->contains(base));
  EXPECT_TRUE(after->at(base).independent_new_plan);
  EXPECT_EQ(after->at(base).viewer_id, base + 2);
  after->erase(base);
  EXPECT_EQ(*after, *before);
  EXPECT_EQ(entry_owners(*written, base, kPlanClosureSize),
            (std::vector<std::int32_t>{
                -1, -1, -1, static_cast<std::int32_t>(base), static_cast<std::int32_t>(base), -1,
                static_cast<std::int32_t>(base + 6), static_cast<std::int32_t>(base),
                static_cast<std::int32_t>(base), -1}));
  std::printf("[plan copy] %s: plan %lld of level %lld copied as %lld\n",
              path.filename().string().c_str(),
              static_cast<long long>(calibration.template_first_id),
              static_cast<long long>(lifted->level), static_cast<long long>(base));

  // The new plan, and it alone, takes a crop.
  auto cropped = crop_floor_plan_view(made->bytes, base, {10, 20}, {0, 5}, calibration);
  ASSERT_TRUE(cropped) << cropped.error().display();
  auto reopened = RvtFile::open_bytes(*cropped);
  ASSERT_TRUE(reopened);
  const auto viewers = decoded_records(*reopened, **classes, "Viewer");
  ASSERT_TRUE(viewers.contains(base + 2));
  const auto crop = read_plan_crop(viewers.at(base + 2), **classes, base + 2, base);
  ASSERT_TRUE(crop);
  EXPECT_NEAR(crop->x_range[0] + crop->origin[0], 0, 1e-9);
  EXPECT_NEAR(crop->x_range[1] + crop->origin[0], 10, 1e-9);
  EXPECT_NEAR(crop->y_range[0] + crop->origin[1], 5, 1e-9);
  EXPECT_NEAR(crop->y_range[1] + crop->origin[1], 20, 1e-9);
  // A view the writers did not lay out is not cropped.
  const auto other = std::find_if(before->begin(), before->end(), [](const auto& view) {
    return !view.second.independent_new_plan;
  });
  ASSERT_NE(other, before->end());
  auto other_crop = crop_floor_plan_view(made->bytes, other->first, {0, 0}, {1, 1}, calibration);
  ASSERT_FALSE(other_crop);
  EXPECT_EQ(other_crop.error().text(), "Подрезка доступна для нового независимого плана проекта.");

  // The same name in other letters' case is taken; another name gets the
  // next ten ids.
  auto again = create_floor_plan_view(made->bytes, lifted->view_type, lifted->level,
                                      "новый ПЛАН «1»", calibration);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().text(), "Название плана уже используется в проекте.");
  auto second =
      create_floor_plan_view(*cropped, lifted->view_type, lifted->level, "План 2", calibration);
  ASSERT_TRUE(second) << second.error().display();
  EXPECT_EQ(second->plan.view_id, base + static_cast<std::int64_t>(kPlanClosureSize));
}

TEST_P(PlanCopyCorpus, APlanOfTheProjectIsCopiedFromItsOwnClosure) {
  copy_a_plan_of_the_project(GetParam(), false);
}

// The built-in 2023 template lays out its plans as the closure does.
TEST(PlanCopyTemplateCorpus, APlanOfTheBuiltInTemplateIsCopied) {
  for (const fs::path& path : projects())
    if (path.filename() == "2023_empty_doc_2023.rvt") return copy_a_plan_of_the_project(path, true);
  GTEST_SKIP() << "the built-in 2023 template is not in the corpus";
}

// Before any record is read: the level and view type the table has no
// closure for, then the name; then the project's proofs, the source plan
// and the free ids.
TEST_P(PlanCopyCorpus, ACreationIsRefusedInTheOrderOfItsChecks) {
  const auto bytes = corpus::read_file_bytes(GetParam());
  const PlanCalibration shipped;
  auto unsupported = create_floor_plan_view(bytes, 49552, 311, "", shipped);
  ASSERT_FALSE(unsupported);
  EXPECT_EQ(unsupported.error().text(),
            "Этот уровень и тип плана не поддерживаются для создания вида.");

  PlanCalibration table;
  table.plan_view_type_id = 49552;
  table.closures.push_back({311, 312, 311, {}});
  auto other_type = create_floor_plan_view(bytes, 49553, 311, "План", table);
  ASSERT_FALSE(other_type);
  EXPECT_EQ(other_type.error().text(),
            "Этот уровень и тип плана не поддерживаются для создания вида.");
  for (const char* name : {"", "План?", "a\nb"}) {
    auto refused = create_floor_plan_view(bytes, 49552, 311, name, table);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text(), "Укажите допустимое название плана этажа.");
  }
  auto project = create_floor_plan_view(bytes, 49552, 311, "План", table);
  ASSERT_FALSE(project);
  EXPECT_EQ(project.error().text(), kProjectRefusal);

  auto file = RvtFile::open_bytes(bytes);
  ASSERT_TRUE(file);
  auto info = basic_file_info(*file);
  ASSERT_TRUE(info);
  auto classes = class_table(*file);
  ASSERT_TRUE(classes);
  const auto lifted = lift_plan_closure(*file, **classes);
  if (!lifted || info->version != 2023) return;
  struct Case {
    const char* what;
    std::function<void(PlanCalibration&)> change;
    std::string refusal;
  };
  const std::int64_t source = lifted->calibration.template_first_id;
  const Case cases[] = {
      {"no source plan", [](PlanCalibration& c) { c.closures[0].source_view_id = 2147480000; },
       "В проекте отсутствует совместимый исходный вид этого уровня."},
      {"a source of another level",
       [source](PlanCalibration& c) {
         c.closures[0].level_id = source;
         c.closures[0].source_view_id = source;
       },
       "В проекте отсутствует совместимый исходный вид этого уровня."},
      {"ids below the template's", [](PlanCalibration& c) { c.template_first_id = 2147480000; },
       "Невозможно выделить идентификаторы нового плана."},
      {"a closure cut short", [](PlanCalibration& c) { c.closures[0].witness_records.resize(40); },
       "incomplete floor plan witness"},
      {"a closure with more",
       [](PlanCalibration& c) { c.closures[0].witness_records.push_back(0); },
       "unexpected trailing data in the calibrated view closure"},
      {"a level changed since",
       [level = lifted->level](PlanCalibration& c) {
         // The plan's level is among what the closure refers to.
         for (auto& [id, check] : c.dependencies)
           if (id == level) check ^= 1;
       },
       "Исходная зависимость №" + std::to_string(lifted->level) + " изменена."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PlanCalibration changed = lifted->calibration;
    c.change(changed);
    const std::int64_t level = changed.closures[0].level_id;
    auto refused = create_floor_plan_view(bytes, lifted->view_type, level, "План X", changed);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().text().starts_with(c.refusal)) << refused.error().text();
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

namespace quelmar {
namespace {

// The table the library ships, lifted from the built-in 2023 template:
// that template takes a new plan of its level and the plan's crop; every
// other project is refused with one of the writers' texts, the 2023 ones
// for the template's elements they lack or hold changed.
TEST_P(PlanCopyCorpus, TheShippedTableTakesTheBuiltInTemplateAlone) {
  const PlanCalibration& shipped = shipped_plan_calibration();
  ASSERT_EQ(shipped.closures.size(), 1u);
  EXPECT_FALSE(shipped.source.empty());
  EXPECT_EQ(shipped.licence, "MIT");
  const auto bytes = corpus::read_file_bytes(GetParam());
  const std::int64_t level = shipped.closures[0].level_id;
  auto made =
      create_floor_plan_view(bytes, shipped.plan_view_type_id, level, "Новый план", shipped);
  if (GetParam().filename() == "2023_empty_doc_2023.rvt") {
    ASSERT_TRUE(made) << made.error().display();
    EXPECT_EQ(made->plan.level_id, level);
    auto cropped = crop_floor_plan_view(std::move(made->bytes), made->plan.view_id, {-10, -10},
                                        {30, 20}, shipped);
    ASSERT_TRUE(cropped) << cropped.error().display();
    return;
  }
  ASSERT_FALSE(made);
  const std::string& text = made.error().text();
  EXPECT_TRUE(text == kProjectRefusal || text.starts_with("Исходная зависимость №") ||
              text.starts_with("В проекте отсутствуют зависимости плана этажа [") ||
              text == "В проекте отсутствует совместимый исходный вид этого уровня." ||
              text == "Неизвестный каталог элементов проекта.")
      << text;
  std::printf("[shipped plans] %s: %s\n", GetParam().filename().string().c_str(), text.c_str());
}

}  // namespace
}  // namespace quelmar
