// The conversion of whole files built here: a project without partitions, a
// damaged partition beside good ones, and a real project one of whose
// partitions is overwritten with noise (and keeps no captured copy).

#include "quelmar/ifc/build_ifc_model.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <oneapi/tbb/task_arena.h>

#include "quelmar/arc_wall_record/arc_wall_record.hpp"
#include "quelmar/cfb/compound_file_writer.hpp"
#include "quelmar/container/progress.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/element_index/record_locations.hpp"
#include "quelmar/ifc/element_annotation.hpp"
#include "quelmar/ifc/element_boxes.hpp"
#include "quelmar/ifc/element_info_list.hpp"
#include "quelmar/partitions/inflated_partition.hpp"
#include "quelmar/partitions/partition_scan.hpp"
#include "quelmar/partitions/record_capture.hpp"
#include "quelmar/partitions/test_support.hpp"
#include "quelmar/schema/file_records.hpp"

namespace quelmar {
namespace {

using AlongLine = std::pair<std::int64_t, OrientedBox>;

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

// The frames of an inflated partition, to build it again from.
std::vector<partitions_testing::FrameSpec> frame_specs_of(const InflatedPartition& inflated) {
  std::vector<partitions_testing::FrameSpec> frames;
  for (const FrameSpan& span : inflated.spans) {
    partitions_testing::FrameSpec f;
    f.kind = span.frame_kind;
    f.inflated.assign(
        inflated.payload.begin() + static_cast<std::ptrdiff_t>(span.offset),
        inflated.payload.begin() + static_cast<std::ptrdiff_t>(span.offset + span.length));
    frames.push_back(std::move(f));
  }
  return frames;
}

// The file with every graphics record of element `id` broken behind its
// class tag (its check word kept right), each touched partition rebuilt
// from its inflated frames.
std::vector<std::uint8_t> with_broken_graphics(const RvtFile& file, std::int64_t id) {
  const unsigned width = element_id_width(**class_table(file));
  auto writer = cfb::CompoundFileWriter::from_existing(file.compound());
  for (const std::string& stream : partition_stream_names(file)) {
    auto payload = file.read_stream_payload(stream, file.limits().max_stream_bytes);
    if (!payload) continue;
    InflatedPartition inflated = inflate_partition(*payload);
    bool broken = false;
    for (std::size_t first = 0; first < inflated.spans.size();) {
      // Frames of one kind that follow each other are one run.
      std::size_t last = first;
      while (last + 1 < inflated.spans.size() &&
             inflated.spans[last + 1].frame_kind == inflated.spans[first].frame_kind &&
             !inflated.spans[last + 1].after_gap)
        ++last;
      const FrameSpan& head = inflated.spans[first];
      const std::uint64_t end = inflated.spans[last].offset + inflated.spans[last].length;
      if (head.frame_kind == kGraphicsFrameKind) {
        std::span<std::uint8_t> run(inflated.payload.data() + head.offset, end - head.offset);
        for (const RecordSpan& r : scan_tagged_records(run, width)) {
          if (static_cast<std::int64_t>(r.id) != id || r.len < 3) continue;
          std::fill(run.begin() + static_cast<std::ptrdiff_t>(r.offset + 2),
                    run.begin() + static_cast<std::ptrdiff_t>(r.offset + r.len), 0xFF);
          store_u32le(run.data() + r.offset - 8, record_adler32(run.subspan(r.offset, r.len)));
          broken = true;
        }
      }
      first = last + 1;
    }
    if (!broken) continue;
    auto blocks = encode_checksum_blocks(
        partitions_testing::build_partition(frame_specs_of(inflated)).payload);
    EXPECT_TRUE(blocks);
    if (blocks) {
      EXPECT_TRUE(writer.write_stream(stream, *blocks));
    }
  }
  auto bytes = writer.finish();
  EXPECT_TRUE(bytes);
  return bytes ? std::move(*bytes) : std::vector<std::uint8_t>{};
}

// The file with partition `stream` rebuilt from its inflated frames, each
// element frame's bytes handed to `edit` with its index among them first.
template <class Edit>
std::vector<std::uint8_t> with_element_frames_edited(const RvtFile& file, const std::string& stream,
                                                     Edit edit) {
  auto writer = cfb::CompoundFileWriter::from_existing(file.compound());
  auto payload = file.read_stream_payload(stream, file.limits().max_stream_bytes);
  EXPECT_TRUE(payload);
  if (!payload) return {};
  std::vector<partitions_testing::FrameSpec> frames = frame_specs_of(inflate_partition(*payload));
  std::size_t elements = 0;
  for (partitions_testing::FrameSpec& f : frames)
    if (f.kind == kElementFrameKind) edit(elements++, f);
  auto blocks = encode_checksum_blocks(partitions_testing::build_partition(frames).payload);
  EXPECT_TRUE(blocks);
  if (blocks) {
    EXPECT_TRUE(writer.write_stream(stream, *blocks));
  }
  auto bytes = writer.finish();
  EXPECT_TRUE(bytes);
  return bytes ? std::move(*bytes) : std::vector<std::uint8_t>{};
}

// A project whose later partition is damaged converts alike whether the
// search for the current copies kept the frames it inflated or not: one
// whose element frame does not inflate (the search fails, and the walk
// leaves the frame out), and one whose element records' bytes no longer
// match their check words (the search leaves those copies out, so that
// the older ones stay current).
TEST(BuildIfcModel, FramesKeptForTheWalkChangeNothingOfADamagedLaterPartition) {
  const auto path = corpus::corpus_file("2020_revit-curtainwalls_v20.rvt");
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "no corpus";
  auto original = RvtFile::open_path(path.string());
  ASSERT_TRUE(original);
  const std::vector<std::string> partitions = partition_stream_names(*original);
  ASSERT_GE(partitions.size(), 2u);
  const std::string later = partitions.back();
  struct Case {
    const char* what;
    std::function<void(std::size_t, partitions_testing::FrameSpec&)> edit;
  };
  const Case cases[] = {
      {"an element frame does not inflate",
       [](std::size_t k, partitions_testing::FrameSpec& f) { f.corrupt_member = k == 1; }},
      {"element records do not match their check words",
       [](std::size_t, partitions_testing::FrameSpec& f) {
         for (std::size_t at = f.inflated.size() / 3; at < f.inflated.size(); at += 997)
           f.inflated[at] ^= 0x40;
       }},
  };
  for (const Case& c : cases) {
    const std::vector<std::uint8_t> bytes = with_element_frames_edited(*original, later, c.edit);
    ASSERT_FALSE(bytes.empty()) << c.what;
    const auto build = [&](std::uint64_t held) {
      auto file = RvtFile::open_bytes(bytes);
      EXPECT_TRUE(file) << c.what;
      IfcConversionOptions options;
      options.held_frame_bytes = held;
      return build_ifc_model(*file, options);
    };
    const auto none = build(0);
    const auto every = build(std::numeric_limits<std::uint64_t>::max());
    ASSERT_TRUE(none && every) << c.what;
    EXPECT_EQ(none->stats.held_frame_bytes, 0u) << c.what;
    EXPECT_GT(every->stats.held_frame_bytes, 0u) << c.what;
    EXPECT_TRUE(every->model == none->model) << c.what;
    EXPECT_EQ(every->geometry, none->geometry) << c.what;
    EXPECT_EQ(every->report, none->report) << c.what;
    EXPECT_EQ(every->damage, none->damage) << c.what;
  }
}

// The walk's passes share the bar by their records' bytes: on projects of
// graphics, element and plain records alike it only rises.
TEST(BuildIfcModel, TheBarOnlyRisesThroughTheWalksPasses) {
  for (const char* name :
       {"2020_revit-curtainwalls_v20.rvt", "2021_DeleteWalls2021.rvt", "2019_LittleHouse.rvt"}) {
    const auto path = corpus::corpus_file(name);
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "no corpus";
    auto file = RvtFile::open_path(path.string());
    ASSERT_TRUE(file) << name;
    std::vector<std::uint8_t> seen;
    ProgressState previous = swap_progress_sink([&seen](std::uint8_t p) { seen.push_back(p); });
    const auto built = build_ifc_model(*file);
    set_progress_sink(std::move(previous));
    ASSERT_TRUE(built) << name;
    ASSERT_FALSE(seen.empty()) << name;
    for (std::size_t k = 1; k < seen.size(); ++k)
      EXPECT_LE(seen[k - 1], seen[k]) << name << ": report " << k;
  }
}

// A real wall whose graphics records no longer decode keeps its place in the
// building model: the box its header record keeps (close to the box of the
// meshes it had), typed as a wall by the header's category, on both paths.
TEST(BuildIfcModel, AnElementWhoseGraphicsDoNotDecodeKeepsItsHeaderBox) {
  const auto path = corpus::corpus_file("2019_LittleHouse.rvt");
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "no corpus";
  auto original = RvtFile::open_path(path.string());
  ASSERT_TRUE(original);
  const auto before = build_ifc_model(*original);
  ASSERT_TRUE(before && before->geometry);
  std::optional<std::pair<std::int64_t, BoundingBox>> wall;
  for (const auto& [id, box] : element_mesh_boxes(*before->geometry))
    if (before->geometry->element_categories.contains(id) &&
        before->geometry->element_categories.at(id) == -2000011) {
      wall.emplace(id, box);
      break;
    }
  ASSERT_TRUE(wall);
  const auto& [id, meshes] = *wall;

  auto damaged = RvtFile::open_bytes(with_broken_graphics(*original, id));
  ASSERT_TRUE(damaged);
  for (const std::optional<std::uint64_t> whole : {std::optional<std::uint64_t>{}, {1u << 30}}) {
    IfcConversionOptions options;
    options.whole_up_to_bytes = whole;
    const auto built = build_ifc_model(*damaged, options);
    ASSERT_TRUE(built && built->geometry);
    EXPECT_FALSE(built->geometry->instances.contains(id));
    EXPECT_EQ(built->stats.record_boxes, before->stats.record_boxes + 1);
    const BuildingElement* found = nullptr;
    for (const IfcEntity& e : built->model.entities)
      if (const auto* b = std::get_if<BuildingElement>(&e); b && b->type_guid == std::to_string(id))
        found = b;
    ASSERT_TRUE(found) << "whole-stream path: " << whole.has_value();
    EXPECT_EQ(found->ifc_type, "IFCWALL");
    EXPECT_EQ(found->name, "Element-" + std::to_string(id));
    ASSERT_TRUE(found->location_feet && found->extrusion);
    constexpr double kFeet = 0.5;
    EXPECT_NEAR((*found->location_feet)[0], (meshes.x0 + meshes.x1) / 2, kFeet);
    EXPECT_NEAR((*found->location_feet)[1], (meshes.y0 + meshes.y1) / 2, kFeet);
    EXPECT_NEAR((*found->location_feet)[2], meshes.z0, kFeet);
    EXPECT_NEAR(found->extrusion->width_feet, meshes.x1 - meshes.x0, kFeet);
    EXPECT_NEAR(found->extrusion->depth_feet, meshes.y1 - meshes.y0, kFeet);
    EXPECT_NEAR(found->extrusion->height_feet, meshes.z1 - meshes.z0, kFeet);
    // Every other element is what it was.
    EXPECT_EQ(built->model.entities.size(), before->model.entities.size());
  }
}

// The elements that only their meshes place join the list grown for them
// beside the boxes' taking, after the elements the walk found, and the list
// is cut to them: the model is the same on one thread and on more, in the
// same order, and holds no entry the cut should have left out (an element
// with no id). The projects: one whose elements are nearly all placed by
// their meshes alone; two whose walk found elements before, most or all of
// the meshes' among them (so that the list grown for every placed element
// is cut by those), one new.
TEST(BuildIfcModel, TheElementsPlacedByTheirMeshesAreTheSameOnAnyNumberOfThreads) {
  for (const char* name :
       {"2019_LittleHouse.rvt", "2025_Roof_Sample.rvt", "2024_DeleteWalls2024.rvt"}) {
    SCOPED_TRACE(name);
    const auto path = corpus::corpus_file(name);
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "no corpus";
    auto file = RvtFile::open_path(path.string());
    ASSERT_TRUE(file);
    const auto one = tbb::task_arena(1).execute([&] { return build_ifc_model(*file); });
    ASSERT_TRUE(one && one->geometry);
    EXPECT_GT(one->stats.mesh_boxes, 0u);
    for (const IfcEntity& e : one->model.entities)
      if (const auto* b = std::get_if<BuildingElement>(&e)) {
        EXPECT_TRUE(b->type_guid && !b->type_guid->empty()) << b->name;
      }
    for (const int threads : {2, 8}) {
      SCOPED_TRACE(threads);
      const auto many = tbb::task_arena(threads).execute([&] { return build_ifc_model(*file); });
      ASSERT_TRUE(many);
      EXPECT_EQ(many->stats.mesh_boxes, one->stats.mesh_boxes);
      EXPECT_TRUE(many->model.entities == one->model.entities);
    }
  }
}

// A wall whose facts give its location line stands along it, whether the
// walk found its record or only its meshes made it: its box is the one its
// meshes take along the line, turned by the line's angle, not the plan box
// around it (and a wall along the plan's x axis keeps the angle 0 it was
// given). The projects: ones whose walls are mostly known by their meshes
// alone, some of them at an angle to the plan's axes.
TEST(BuildIfcModel, EveryWallWithALocationLineIsTurnedAlongIt) {
  std::size_t across_the_axes = 0;
  for (const char* name :
       {"2019_LittleHouse.rvt", "2019_Wall_Roof.rvt", "2019_walls-tutorial.rvt"}) {
    SCOPED_TRACE(name);
    const auto path = corpus::corpus_file(name);
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "no corpus";
    auto file = RvtFile::open_path(path.string());
    ASSERT_TRUE(file);
    const auto built = build_ifc_model(*file);
    ASSERT_TRUE(built && built->geometry);
    const auto along_lines =
        element_mesh_boxes(*built->geometry, element_info_list(*built->geometry)).along_lines;
    std::size_t turned = 0;
    for (const IfcEntity& e : built->model.entities) {
      const auto* b = std::get_if<BuildingElement>(&e);
      if (b == nullptr || !b->type_guid || !b->extrusion) continue;
      const auto id = parse_element_id(*b->type_guid);
      ASSERT_TRUE(id) << b->name;
      const auto along = std::ranges::lower_bound(along_lines, *id, {}, &AlongLine::first);
      if (along == along_lines.end() || along->first != *id) continue;
      SCOPED_TRACE(b->name);
      const OrientedBox& box = along->second;
      ++turned;
      ASSERT_TRUE(b->rotation_radians && b->location_feet);
      EXPECT_EQ(*b->rotation_radians, box.rotation_radians);
      EXPECT_EQ(*b->location_feet, box.location_feet);
      EXPECT_EQ(b->extrusion->width_feet, box.width_feet);
      EXPECT_EQ(b->extrusion->depth_feet, box.depth_feet);
      EXPECT_EQ(b->extrusion->height_feet, box.height_feet);
      // Along the plan's x axis a wall's plan box is its box along its line.
      if (std::abs(std::sin(box.rotation_radians)) > 0.1) ++across_the_axes;
    }
    EXPECT_GT(turned, 0u);
  }
  EXPECT_GT(across_the_axes, 0u);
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

// The detail settings reach the geometry model, clamped: a caller's zero
// tolerance or detail mode 9 gives what the nearest allowed value gives, and
// the editor's entry is the plain conversion with its geometry.
TEST(BuildIfcModel, DetailSettingsAreClampedAndReachTheGeometry) {
  // A small family with curved faces, whose meshes the tolerance changes.
  const auto path = corpus::corpus_file("2013_deflectionPanel.rfa");
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "no corpus";
  auto file = RvtFile::open_path(path.string());
  ASSERT_TRUE(file) << file.error().display();
  const auto triangles = [&](std::int64_t detail_mode, double tolerance) {
    IfcConversionOptions options;
    options.detail_mode = detail_mode;
    options.tolerance = tolerance;
    const auto built = build_ifc_model(*file, options);
    EXPECT_TRUE(built && built->geometry);
    std::size_t n = 0;
    if (built && built->geometry)
      for (const GeometryMesh& mesh : built->geometry->meshes) n += mesh.triangle_count();
    return n;
  };
  const std::size_t usual = triangles(3, 0.01);
  const std::size_t fine = triangles(3, 0.001);
  const std::size_t coarse = triangles(3, 0.5);
  EXPECT_GT(fine, coarse);
  EXPECT_EQ(triangles(3, 0.0), fine);
  EXPECT_EQ(triangles(3, 7.0), coarse);
  EXPECT_EQ(triangles(3, std::numeric_limits<double>::quiet_NaN()), usual);
  EXPECT_EQ(triangles(9, 0.01), usual);
  EXPECT_EQ(triangles(0, 0.01), triangles(1, 0.01));

  IfcConversionOptions without;
  without.with_geometry = false;
  const auto editor = build_ifc_model_for_editor(*file, without);
  ASSERT_TRUE(editor && editor->geometry);
  EXPECT_EQ(editor->model, build_ifc_model(*file)->model);
}

// A read of a few elements of some partitions, given the frames to walk,
// reads those elements from the frames that hold them as a walk of every
// frame reads them, and nothing from frames it is not given.
TEST(BuildIfcModel, AReadOfSomeElementsWalksOnlyTheFramesItIsGiven) {
  const auto path = corpus::corpus_file("2020_revit-links_v20_linked-1.rvt");
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "no corpus";
  auto file = RvtFile::open_path(path.string());
  ASSERT_TRUE(file);
  const auto locations = record_locations(*file);
  ASSERT_TRUE(locations) << locations.error().display();
  // The largest partition, and the first element with graphics that a
  // read of it shows.
  std::uint32_t s = 0;
  for (std::uint32_t k = 0; k < (*locations)->streams.size(); ++k)
    if ((*locations)->streams[k].frames.size() > (*locations)->streams[s].frames.size()) s = k;
  const LocatedStream& stream = (*locations)->streams[s];
  const std::vector<std::string> only_partitions{stream.name};
  IfcConversionOptions of_stream;
  of_stream.only_partitions = &only_partitions;
  const auto whole = build_ifc_model(*file, of_stream);
  ASSERT_TRUE(whole && whole->geometry);
  std::optional<std::int64_t> id;
  for (const auto& [shown, name] : whole->geometry->classes)
    if (!(*locations)->find(static_cast<std::uint64_t>(shown), kGraphicsFrameKind).empty()) {
      id = shown;
      break;
    }
  ASSERT_TRUE(id);
  FramesWalked holding{{stream.name, {}}};
  for (const RecordLocation& r : (*locations)->records)
    if (r.stream == s && static_cast<std::int64_t>(r.id) == *id)
      for (std::uint32_t k = 0; k < r.frames; ++k)
        holding[stream.name].push_back(stream.frames[r.first_frame + k].member_offset);
  std::ranges::sort(holding[stream.name]);
  ASSERT_LT(holding[stream.name].size(), stream.frames.size());
  const FramesWalked none{{stream.name, {}}};

  const std::unordered_set<std::int64_t> only{*id};
  const auto read = [&](const FramesWalked* walked) {
    IfcConversionOptions options;
    options.only_partitions = &only_partitions;
    options.only_elements = &only;
    options.frames_walked = walked;
    return build_ifc_model(*file, options);
  };
  const auto every = read(nullptr);
  const auto some = read(&holding);
  const auto nothing = read(&none);
  ASSERT_TRUE(every && some && nothing);
  ASSERT_TRUE(every->geometry && some->geometry && nothing->geometry);
  ASSERT_TRUE(every->geometry->classes.contains(*id));
  EXPECT_EQ(some->geometry->classes, every->geometry->classes);
  EXPECT_EQ(some->geometry->infos, every->geometry->infos);
  EXPECT_EQ(some->geometry->instances, every->geometry->instances);
  EXPECT_EQ(some->geometry->meshes, every->geometry->meshes);
  EXPECT_FALSE(nothing->geometry->classes.contains(*id));
}

}  // namespace
}  // namespace quelmar
