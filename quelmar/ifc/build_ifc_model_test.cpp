// The conversion of whole files built here: a project without partitions, a
// damaged partition beside good ones, and a real project one of whose
// partitions is overwritten with noise (and keeps no captured copy).

#include "quelmar/ifc/build_ifc_model.hpp"

#include <bit>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quelmar/arc_wall_record/arc_wall_record.hpp"
#include "quelmar/cfb/compound_file_writer.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/partitions/partition_scan.hpp"
#include "quelmar/partitions/record_capture.hpp"
#include "quelmar/partitions/test_support.hpp"
#include "quelmar/schema/file_records.hpp"

namespace quelmar {
namespace {

std::vector<std::uint8_t> utf16le(std::string_view text) {
  std::vector<std::uint8_t> out = {0xFF, 0xFE};
  for (const char c : text) {
    out.push_back(static_cast<std::uint8_t>(c));
    out.push_back(0);
  }
  return out;
}

std::vector<std::uint8_t> small_project(bool with_damaged_partition) {
  cfb::CompoundFileWriter writer(3);
  const auto info = utf16le(
      "Worksharing: Not enabled\r\nFormat: 2024\r\nBuild: 20230308_1635(x64)\r\n"
      "Last Save Path: C:\\Users\\jane.doe\\Documents\\House.rvt\r\n");
  EXPECT_TRUE(writer.write_stream("BasicFileInfo", info));
  if (with_damaged_partition) {
    EXPECT_TRUE(writer.create_storage("Partitions"));
    const std::vector<std::uint8_t> noise(300, 0x5A);
    EXPECT_TRUE(writer.write_stream("Partitions/0", noise));
  }
  auto bytes = writer.finish();
  EXPECT_TRUE(bytes);
  return bytes ? std::move(*bytes) : std::vector<std::uint8_t>{};
}

TEST(BuildIfcModel, AProjectWithoutPartitionsIsItsProjectEntity) {
  auto file = RvtFile::open_bytes(small_project(false));
  ASSERT_TRUE(file) << file.error().display();
  const auto built = build_ifc_model(*file);
  ASSERT_TRUE(built) << built.error().display();
  const IfcModel& model = built->model;
  // The recorded path names the project by its stem only, never as the path.
  EXPECT_EQ(model.project_name, "House");
  EXPECT_EQ(model.description,
            "Revit 2024 export; ArcWall standard decoder skipped: Revit 2024 is outside supported "
            "versions [2023]");
  ASSERT_EQ(model.entities.size(), 1u);
  EXPECT_EQ(std::get<Project>(model.entities[0]).name, "House");
  EXPECT_TRUE(model.units.empty());
  EXPECT_TRUE(model.classifications.empty());
  EXPECT_FALSE(built->geometry);  // no class table
  EXPECT_TRUE(built->report.empty());
  EXPECT_EQ(built->stats.partitions, 0u);

  IfcConversionOptions named;
  named.file_stem = "Tower";
  EXPECT_EQ(build_ifc_model(*file, named)->model.project_name, "Tower");
}

TEST(BuildIfcModel, ADamagedPartitionIsReportedAndTheRestConverts) {
  auto file = RvtFile::open_bytes(small_project(true));
  ASSERT_TRUE(file) << file.error().display();
  for (const std::optional<std::uint64_t> whole : {std::optional<std::uint64_t>{}, {1u << 20}}) {
    IfcConversionOptions options;
    options.whole_up_to_bytes = whole;
    const auto built = build_ifc_model(*file, options);
    ASSERT_TRUE(built) << built.error().display();
    EXPECT_EQ(built->stats.partitions, 1u);
    EXPECT_EQ(built->model.entities.size(), 1u);
    EXPECT_EQ(built->model.project_name, "House");
    EXPECT_FALSE(built->report.empty()) << "whole-stream path: " << whole.has_value();
  }
}

TEST(BuildIfcModel, ARealProjectWithANoisyPartitionKeepsTheOthers) {
  const auto path = corpus::corpus_file("2020_revit-links_v20_linked-1.rvt");
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "no corpus";
  auto original = RvtFile::open_path(path.string());
  ASSERT_TRUE(original);
  const auto whole = build_ifc_model(*original);
  ASSERT_TRUE(whole);
  const std::vector<std::string> partitions = partition_stream_names(*original);
  ASSERT_GE(partitions.size(), 2u);

  // The largest partition becomes noise of its own length.
  std::string noisy = partitions.front();
  for (const std::string& p : partitions)
    if (original->stream_size(p) > original->stream_size(noisy)) noisy = p;
  auto writer = cfb::CompoundFileWriter::from_existing(original->compound());
  std::vector<std::uint8_t> noise(original->stream_size(noisy).value_or(0));
  for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<std::uint8_t>(i * 131 + 7);
  ASSERT_TRUE(writer.write_stream(noisy, noise));
  auto bytes = writer.finish();
  ASSERT_TRUE(bytes);
  auto damaged = RvtFile::open_bytes(std::move(*bytes));
  ASSERT_TRUE(damaged);
  // The records captured on the way: every partition but the noisy one
  // keeps its copy, and the noisy one none, so a later scan reads it itself.
  const auto classes = class_table(*damaged);
  ASSERT_TRUE(classes);
  RecordCapture capture(**classes, std::make_shared<CaptureIdSet>(CaptureIdSet{}));
  IfcConversionOptions options;
  options.capture = &capture;
  const auto built = build_ifc_model(*damaged, options);
  ASSERT_TRUE(built) << built.error().display();
  for (const std::string& p : partitions)
    EXPECT_EQ(capture.captured(p) != nullptr, p != noisy) << p;
  EXPECT_FALSE(built->report.empty());
  EXPECT_LE(built->model.entities.size(), whole->model.entities.size());
  EXPECT_TRUE(built->geometry);
  EXPECT_GE(built->model.entities.size(), 1u);
  EXPECT_EQ(built->model.project_name, whole->model.project_name);
}

// A 115-byte arc-wall record from (0, 0, 0) to (10, 0, 12).
std::vector<std::uint8_t> arc_wall_record(std::uint16_t tag) {
  std::vector<std::uint8_t> r(kArcWallRecordBytes, 0);
  store_u16le(r.data(), tag);
  store_u16le(r.data() + 16, kArcWallRecordVariant);
  const double ends[6] = {0, 0, 0, 10, 0, 12};
  for (int i = 0; i < 6; ++i)
    store_u64le(r.data() + 18 + 8 * i, std::bit_cast<std::uint64_t>(ends[i]));
  return r;
}

// A real project with one more partition: a graphics frame of 200 bytes,
// then an element frame holding an arc-wall record 40 bytes in. Only a Revit
// 2023 project turns it into a chord wall, named by where the record lies in
// the partition's inflated data (200 + 40), alike on both reading paths.
TEST(BuildIfcModel, ArcWallRecordsOfA2023ProjectBecomeChordWalls) {
  struct Case {
    std::string file;
    bool chord_wall;
  };
  for (const Case& c :
       {Case{"2023_empty_doc_2023.rvt", true}, Case{"2026_empty_doc_2026.rvt", false}}) {
    const auto path = corpus::corpus_file(c.file);
    if (!std::filesystem::exists(path)) continue;
    auto original = RvtFile::open_path(path.string());
    ASSERT_TRUE(original) << c.file;
    const auto classes = class_table(*original);
    ASSERT_TRUE(classes) << c.file;
    const auto tag = arc_wall_record_tag(**classes);
    ASSERT_TRUE(tag) << c.file;
    using partitions_testing::FrameSpec;
    std::vector<FrameSpec> frames(2);
    frames[0].kind = kGraphicsFrameKind;
    frames[0].inflated.assign(200, 0xEE);
    frames[1].kind = kElementFrameKind;
    frames[1].inflated.assign(40, 0xEE);
    const auto record = arc_wall_record(*tag);
    frames[1].inflated.insert(frames[1].inflated.end(), record.begin(), record.end());
    frames[1].inflated.insert(frames[1].inflated.end(), 60, 0xEE);
    const auto partition = partitions_testing::build_partition(frames);
    auto blocks = encode_checksum_blocks(partition.payload);
    ASSERT_TRUE(blocks);
    auto writer = cfb::CompoundFileWriter::from_existing(original->compound());
    ASSERT_TRUE(writer.write_stream("Partitions/99", *blocks));
    auto bytes = writer.finish();
    ASSERT_TRUE(bytes);
    auto file = RvtFile::open_bytes(std::move(*bytes));
    ASSERT_TRUE(file);

    std::vector<IfcModel> models;
    for (const std::optional<std::uint64_t> whole : {std::optional<std::uint64_t>{}, {1u << 30}}) {
      IfcConversionOptions options;
      options.whole_up_to_bytes = whole;
      auto built = build_ifc_model(*file, options);
      ASSERT_TRUE(built) << c.file;
      std::vector<const BuildingElement*> chords;
      for (const IfcEntity& e : built->model.entities)
        if (const auto* b = std::get_if<BuildingElement>(&e); b && b->name.starts_with("ArcWall-"))
          chords.push_back(b);
      EXPECT_EQ(built->stats.chord_walls, chords.size());
      EXPECT_EQ(chords.size(), c.chord_wall ? 1u : 0u) << c.file;
      if (c.chord_wall && chords.size() == 1) {
        const BuildingElement& wall = *chords[0];
        EXPECT_EQ(wall.ifc_type, "IFCWALL");
        EXPECT_EQ(wall.name, "ArcWall-Partitions/99-240");
        ASSERT_TRUE(wall.location_feet && wall.extrusion);
        EXPECT_EQ(*wall.location_feet, (Point3{5, 0, 0}));
        EXPECT_EQ(wall.extrusion->width_feet, 10);
        EXPECT_EQ(wall.extrusion->height_feet, 12);
      }
      models.push_back(std::move(built->model));
    }
    EXPECT_TRUE(models[0] == models[1]) << c.file << ": the two paths differ";
  }
}

}  // namespace
}  // namespace quelmar
