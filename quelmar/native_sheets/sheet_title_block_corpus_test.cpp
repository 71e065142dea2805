// The new-sheet question on real projects. With the calibration the library
// ships (no verified template) every project is refused with the schema
// text before anything is read of its sheets. With a calibration taken from
// a Revit 2023 project itself, that project is offered the title block; a
// required record that differs, or is not there, is refused with its text.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quelmar/container/crc32.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/corpus/corpus.hpp"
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

}  // namespace
}  // namespace quelmar
