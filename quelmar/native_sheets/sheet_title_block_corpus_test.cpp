// The new-sheet question on real projects. With the calibration the library
// ships (no verified template) every project is refused with the schema
// text before anything is read of its sheets. With a calibration taken from
// a Revit 2023 project itself, that project is offered the title block; a
// required record that differs, or is not there, is refused with its text.

#include <cctype>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "quelmar/archive/decoded_record.hpp"
#include "quelmar/archive/field_values.hpp"
#include "quelmar/container/crc32.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/native_sheets/sheet_creation.hpp"
#include "quelmar/native_sheets/sheet_register.hpp"
#include "quelmar/native_sheets/sheet_title_block.hpp"
#include "quelmar/partitions/partition_scan.hpp"
#include "quelmar/schema/basic_file_info.hpp"
#include "quelmar/schema/file_records.hpp"
#include "quelmar/visitors/record_visitors.hpp"

namespace quelmar {
namespace {

namespace fs = std::filesystem;

std::vector<fs::path> projects() {
  std::vector<fs::path> out;
  for (const fs::path& path : corpus::corpus_paths())
    if (path.extension() == ".rvt" && path.filename().string() >= "2019") out.push_back(path);
  return out;
}

class SheetTitleBlockCorpus : public ::testing::TestWithParam<fs::path> {};

TEST_P(SheetTitleBlockCorpus, TheShippedCalibrationRefusesEveryProject) {
  auto file = RvtFile::open_bytes(corpus::read_file_bytes(GetParam()));
  ASSERT_TRUE(file) << file.error().display();
  auto offer = find_sheet_title_block(*file);
  ASSERT_FALSE(offer);
  EXPECT_EQ(offer.error().text(), "Создание листа требует совместимой схемы RVT 2023.");
}

INSTANTIATE_TEST_SUITE_P(Projects, SheetTitleBlockCorpus, ::testing::ValuesIn(projects()),
                         [](const auto& info) {
                           std::string name =
                               std::to_string(info.index) + "_" + info.param.stem().string();
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

// The first element record of the project: its id and the CRC-32 of its body.
std::pair<std::int64_t, std::uint32_t> first_element_record(const RvtFile& file) {
  auto table = class_table(file);
  EXPECT_TRUE(table);
  const unsigned width = element_id_width(**table);
  std::optional<std::pair<std::int64_t, std::uint32_t>> first;
  (void)scan_every_partition<Found>(
      file, width, kElementFrameKind,
      [&](const RunView& run) {
        for (const RecordSpan& span : batch_records(run, width)) {
          first = {span_element_id(span), crc32(span_body(run.bytes, span))};
          return CollectOutcome::found(Found{});
        }
        return CollectOutcome::not_found();
      },
      true);
  EXPECT_TRUE(first);
  return first.value_or(std::pair<std::int64_t, std::uint32_t>{0, 0});
}

// A calibration of this project's own schema with one set of fifteen
// records from `first_id` on, for title block type 4428.
SheetCalibration one_set_calibration(const std::vector<std::uint8_t>& formats,
                                     std::int64_t first_id) {
  SheetCalibration calibration;
  calibration.schema_check = crc32(formats);
  SheetPrototypeSet& set = calibration.sets.emplace_back();
  set.title_block_type_id = 4428;
  set.record_count = 15;
  set.min_first_id = first_id;
  return calibration;
}

TEST(SheetTitleBlockCorpus, AProjectOfTheCalibratedSchemaIsOfferedItsTitleBlock) {
  int offered = 0;
  for (const char* name : {"2023_empty_doc_2023.rvt", "2023_02-03_OfficeLayout.rvt"}) {
    SCOPED_TRACE(name);
    auto file = RvtFile::open_bytes(corpus::read_file_bytes(corpus::corpus_file(name)));
    ASSERT_TRUE(file);
    auto framed = file->checksum_blocks();
    ASSERT_TRUE(framed);
    auto formats = file->read_payload("Formats/Latest");
    ASSERT_TRUE(formats);
    const auto [id, check] = first_element_record(*file);

    SheetCalibration calibration;
    calibration.source = name;
    calibration.schema_check = crc32(*formats);
    SheetPrototypeSet set;
    set.title_block_type_id = 4428;
    set.required_records = {{id, check}};
    calibration.sets = {set};
    auto offer = find_sheet_title_block(*file, calibration);
    if (!*framed) {
      // Without checksum blocks the file is not of the verified schema.
      ASSERT_FALSE(offer);
      EXPECT_EQ(offer.error().text(), "Создание листа требует совместимой схемы RVT 2023.");
      continue;
    }
    ASSERT_TRUE(offer) << offer.error().display();
    EXPECT_EQ(offer->title_block_type_id, 4428);
    ++offered;

    const std::pair<std::int64_t, std::uint32_t> changed[] = {{id, check ^ 1}};
    auto differs = verify_sheet_prototype_resources(*file, changed);
    ASSERT_FALSE(differs);
    EXPECT_EQ(differs.error().text(), "Запись проекта " + std::to_string(id) +
                                          " отличается от проверенного образца листа.");
    const std::pair<std::int64_t, std::uint32_t> absent[] = {{id, check}, {2147483000, 0}};
    auto missing = verify_sheet_prototype_resources(*file, absent);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().text(),
              "Основная надпись и связанные ресурсы проверенного образца листа в проекте "
              "отсутствуют.");

    // A set that does not verify is not offered; when none does, the
    // refusal does not name the record.
    calibration.sets.front().required_records = {{id, check ^ 1}};
    auto none = find_sheet_title_block(*file, calibration);
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().text(),
              "В проекте нет поддерживаемой основной надписи и связанных ресурсов листа.");
    // Another schema is refused before any record is read.
    calibration.schema_check = crc32(*formats) ^ 1;
    auto schema = find_sheet_title_block(*file, calibration);
    ASSERT_FALSE(schema);
    EXPECT_EQ(schema.error().text(), "Создание листа требует совместимой схемы RVT 2023.");
  }
  EXPECT_GT(offered, 0);
}

// A new sheet is refused in the order of its checks: the texts and the
// title block before the file is read, then the schema, the resources, the
// number already used in any case, the plan and the free ids, and the
// prototype itself.
TEST_P(SheetTitleBlockCorpus, ANewSheetIsRefusedInTheOrderOfItsChecks) {
  const auto bytes = corpus::read_file_bytes(GetParam());
  NativeSheetRequest request{false, 0, "Z-900", "Новый лист", "", 4428};
  struct Early {
    const char* what;
    NativeSheetRequest request;
    std::vector<std::uint8_t> bytes;
    const char* refusal;
  };
  NativeSheetRequest blank = request;
  blank.name = " ";
  NativeSheetRequest control = request;
  control.drawn_by = "a\x01";
  const Early early[] = {
      {"a blank name", blank, bytes, "Укажите номер и название листа."},
      {"a control character", control, bytes,
       "Недопустимые символы или длина текста в реквизитах листа."},
      {"a title block no set names",
       request,
       {1, 2, 3},
       "Этот тип основной надписи не поддерживается."},
  };
  for (const Early& c : early) {
    SCOPED_TRACE(c.what);
    auto refused = create_native_sheet(c.bytes, c.request);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text(), c.refusal);
  }

  auto file = RvtFile::open_bytes(bytes);
  ASSERT_TRUE(file);
  auto formats = file->read_payload("Formats/Latest");
  ASSERT_TRUE(formats);
  SheetCalibration calibration = one_set_calibration(*formats, 1);
  auto schema = create_native_sheet(bytes, request, calibration);
  ASSERT_FALSE(schema);
  auto info = basic_file_info(*file);
  ASSERT_TRUE(info);
  auto framed = file->checksum_blocks();
  ASSERT_TRUE(framed);
  if (info->version != 2023 || !*framed) {
    EXPECT_EQ(schema.error().text(), "Создание листа требует совместимой схемы RVT 2023.");
    return;
  }
  // The calibrated schema with an empty prototype: the blob is read last.
  EXPECT_EQ(schema.error().text(), "missing sheet prototype size");

  const auto [id, check] = first_element_record(*file);
  auto sheets = read_native_sheets(*file);
  ASSERT_TRUE(sheets);
  struct Case {
    const char* what;
    std::function<void(NativeSheetRequest&, SheetPrototypeSet&)> change;
    std::string refusal;
  };
  std::vector<Case> cases = {
      {"a resource changed",
       [id, check](NativeSheetRequest&, SheetPrototypeSet& s) {
         s.required_records = {{id, check ^ 1}};
       },
       "Запись проекта " + std::to_string(id) + " отличается от проверенного образца листа."},
      {"a plan the set cannot place",
       [](NativeSheetRequest& r, SheetPrototypeSet&) {
         r.place_plan = true;
         r.plan_view_id = 2147480000;
       },
       "Выберите неразмещённый план этажа масштаба 1:100."},
      {"ids below the set's",
       [](NativeSheetRequest&, SheetPrototypeSet& s) { s.min_first_id = 2147480000; },
       "Невозможно выделить новые идентификаторы для листа."},
      {"a damaged prototype",
       [](NativeSheetRequest&, SheetPrototypeSet& s) {
         s.sheet_records = {200, 0, 0, 0, 1};
       },
       "truncated sheet prototype"},
  };
  for (const auto& [sheet, registered] : *sheets)
    if (!registered.sheet.number.empty()) {
      // The first sheet's number with a blank before it, in capitals.
      std::string taken = " " + registered.sheet.number;
      for (char& c : taken) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      cases.push_back({"a number used already",
                       [taken](NativeSheetRequest& r, SheetPrototypeSet&) { r.number = taken; },
                       "Такой номер листа уже используется."});
      break;
    }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NativeSheetRequest r = request;
    SheetCalibration changed = calibration;
    c.change(r, changed.sets.front());
    auto refused = create_native_sheet(bytes, r, changed);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text(), c.refusal);
  }
}

// A floor plan's facts as its record holds them.
struct PlanRecord {
  std::int64_t view_type = 0;
  std::int64_t level = 0;
  double scale = 0;
};

// Every floor plan record of the project by id (its last stored copy).
std::map<std::int64_t, PlanRecord> plan_records(const RvtFile& file) {
  std::map<std::int64_t, PlanRecord> out;
  auto table = class_table(file);
  EXPECT_TRUE(table);
  const ClassTable& classes = **table;
  const auto tag = classes.tag_of("DBViewPlan");
  if (!tag) return out;
  (void)scan_every_partition<Found>(
      file, element_id_width(classes), kElementFrameKind,
      [&](const RunView& run) {
        for (const RecordSpan& span : batch_records(run, element_id_width(classes))) {
          if (span_class_of(classes, run.bytes, span) != tag) continue;
          const DecodedRecord record = decode_span_root(classes, run.bytes, span);
          const Object* root = record.root();
          if (root == nullptr) continue;
          const ArchiveValue* scale = root->field("m_scale");
          const auto* value = scale ? scale->get_if<av::F64>() : nullptr;
          const auto type = field_element_id(*root, "m_dbViewTypeId");
          const auto level = field_element_id(*root, "m_genElemId");
          if (value && type && level)
            out.insert_or_assign(span_element_id(span), PlanRecord{*type, *level, value->value});
        }
        return CollectOutcome::not_found();
      },
      true);
  return out;
}

// The plans a new sheet may take, on every project: a prototype is made
// for the view type, level and scale of each plan the project holds, so
// that only what the plan is, and not its kind, keeps it off the list. A
// plan a sheet of the project places is never offered, nor asked for; an
// unplaced plan is offered, and a new sheet placing it passes to the next
// check.
TEST(SheetTitleBlockCorpusPlans, APlacedPlanIsNeverOffered) {
  int placed_seen = 0, offered_seen = 0, offered_asked = 0;
  for (const fs::path& path : projects()) {
    SCOPED_TRACE(path.filename().string());
    const auto bytes = corpus::read_file_bytes(path);
    auto file = RvtFile::open_bytes(bytes);
    if (!file) continue;
    const std::map<std::int64_t, PlanRecord> plans = plan_records(*file);
    if (plans.empty()) continue;
    auto sheets = read_native_sheets(*file);
    ASSERT_TRUE(sheets) << sheets.error().display();
    std::set<std::int64_t> placed;
    for (const auto& [id, sheet] : *sheets)
      for (const SheetPlacedView& view : sheet.layout.viewports)
        if (plans.contains(view.view)) placed.insert(view.view);

    std::set<std::tuple<std::int64_t, std::int64_t, double>> kinds;
    std::vector<PlanViewportPrototype> prototypes;
    for (const auto& [id, plan] : plans)
      if (kinds.insert({plan.view_type, plan.level, plan.scale}).second) {
        PlanViewportPrototype& p = prototypes.emplace_back();
        p.view_type_id = plan.view_type;
        p.level_id = plan.level;
        p.scale = plan.scale;
      }
    auto offered = find_unplaced_floor_plans(*file, prototypes);
    ASSERT_TRUE(offered) << offered.error().display();
    std::int64_t last = 0;
    for (const FloorPlanCandidate& c : *offered) {
      EXPECT_GT(c.view_id, last) << "ascending by id, each once";
      last = c.view_id;
      EXPECT_FALSE(placed.contains(c.view_id)) << c.view_id << " is on a sheet";
      ASSERT_TRUE(plans.contains(c.view_id)) << c.view_id;
      const PlanRecord& plan = plans.at(c.view_id);
      EXPECT_EQ(c.level_id, plan.level);
      EXPECT_EQ(c.prototype.level_id, plan.level);
      EXPECT_EQ(c.prototype.view_type_id, plan.view_type);
      EXPECT_EQ(c.prototype.scale, plan.scale);
      EXPECT_FALSE(c.name.empty());
      EXPECT_GT(c.viewer_id, 0);
    }
    placed_seen += static_cast<int>(placed.size());
    offered_seen += static_cast<int>(offered->size());

    // Asked to place a plan a sheet holds, a new sheet is refused by the
    // plan; one offered goes on to the ids, which this set puts out of
    // reach, so nothing is written either way. (No Revit 2023 project of
    // the corpus places a floor plan on a sheet.)
    const auto info = basic_file_info(*file);
    const auto framed = file->checksum_blocks();
    if (!info || info->version != 2023 || !framed || !*framed) continue;
    auto formats = file->read_payload("Formats/Latest");
    ASSERT_TRUE(formats);
    SheetCalibration calibration = one_set_calibration(*formats, 2147480000);
    SheetPrototypeSet& set = calibration.sets.front();
    set.plan_viewports = prototypes;
    const auto asked = [&](std::int64_t plan) {
      NativeSheetRequest request{true, plan, "Z-900", "Новый лист", "", 4428};
      auto made = create_native_sheet(bytes, request, calibration);
      EXPECT_FALSE(made) << plan;
      return made ? std::string() : made.error().text();
    };
    for (std::int64_t plan : placed)
      EXPECT_EQ(asked(plan), "Выберите неразмещённый план этажа масштаба 1:100.");
    if (!offered->empty()) {
      EXPECT_EQ(asked(offered->front().view_id),
                "Невозможно выделить новые идентификаторы для листа.");
      ++offered_asked;
    }
  }
  EXPECT_GT(placed_seen, 0);
  EXPECT_GT(offered_seen, 0);
  EXPECT_GT(offered_asked, 0);
}

}  // namespace
}  // namespace quelmar
