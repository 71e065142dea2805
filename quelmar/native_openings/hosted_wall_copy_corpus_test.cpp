// The hosted-wall copy and the placement onto a twin wall over real
// projects. No Revit 2023 project of the corpus holds a door or a window, so
// every door and window the corpus has is refused by each writer's gate,
// the bytes untouched; a Revit 2023 project takes the writers past the
// gate, and its walls, hosting nothing, are refused by the hosted-opening
// check with its own text.

#include <gtest/gtest.h>

#include "quelmar/access/record_values.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/element_index/element_table.hpp"
#include "quelmar/native_openings/door_position_transfer.hpp"
#include "quelmar/native_openings/hosted_opening_placement.hpp"
#include "quelmar/native_openings/hosted_wall_copy.hpp"
#include "quelmar/native_openings/native_2023_gate.hpp"
#include "quelmar/native_openings/opening_creation.hpp"
#include "quelmar/native_openings/opening_placement_along_wall.hpp"
#include "quelmar/native_openings/opening_sweep.hpp"
#include "quelmar/partitions/frame_layout.hpp"
#include "quelmar/schema/file_records.hpp"
#include "quelmar/visitors/record_visitors.hpp"

namespace quelmar {
namespace {

TEST(HostedWallCopyCorpus, EveryDoorAndWindowOfAnotherReleaseIsRefusedByTheGate) {
  int refused = 0;
  for (const auto& path : corpus::corpus_paths()) {
    if (path.extension() != ".rvt") continue;
    const std::vector<std::uint8_t> bytes = corpus::read_file_bytes(path);
    const std::vector<std::uint8_t> kept = bytes;
    std::vector<OpeningReading> openings;
    {
      auto file = RvtFile::open_bytes(bytes);
      if (!file) continue;
      auto read = read_native_openings(*file);
      if (!read) continue;
      openings = std::move(*read);
    }
    for (const OpeningReading& opening : openings) {
      if (opening.wall_id < 1) continue;
      SCOPED_TRACE(path.filename().string() + " " + std::to_string(opening.instance_id));
      auto copy = copy_hosted_wall(bytes, opening.wall_id, opening.instance_id, {40, 0});
      ASSERT_FALSE(copy.has_value());
      EXPECT_EQ(copy.error(), RvtError::malformed(std::string(kHostedWallCopyGate)));
      // Onto another wall of the project: the opening's own id stands for
      // it, as the gate comes before any record is read.
      auto placed = place_hosted_opening(bytes, opening.instance_id + 1, opening.wall_id,
                                         opening.instance_id);
      ASSERT_FALSE(placed.has_value());
      EXPECT_EQ(placed.error(), RvtError::malformed(std::string(kOpeningPlacementGate)));
      // Created again from a pair of the project's own bytes, as a new id.
      auto created = create_opening_from_revision(bytes, bytes, bytes, opening.is_window,
                                                  opening.wall_id, opening.wall_id + 1);
      ASSERT_FALSE(created.has_value());
      EXPECT_EQ(created.error(), RvtError::malformed(std::string(kOpeningCreationGate)));
      // Its position taken from a revision of its own.
      auto moved =
          transfer_door_position(bytes, bytes, bytes, opening.wall_id, opening.instance_id);
      ASSERT_FALSE(moved.has_value());
      EXPECT_EQ(moved.error(), RvtError::malformed(std::string(kDoorTransferGate)));
      // Placed along its wall from a witness of the whole wall's length.
      CalibratedOpeningWitness witness;
      witness.high_position = 1e9;
      auto along = place_native_opening_calibrated(witness, bytes, 1);
      ASSERT_FALSE(along.has_value());
      EXPECT_EQ(along.error(), RvtError::malformed(std::string(kOpeningCreationGate)));
      ++refused;
    }
    EXPECT_TRUE(bytes == kept) << path.filename();
  }
  std::printf("doors and windows refused by the copy's gate: %d\n", refused);
  EXPECT_GT(refused, 0);
}

// The first walls of a project, by their header records' category.
std::vector<std::int64_t> first_walls(const RvtFile& file, std::size_t count) {
  std::vector<std::int64_t> out;
  auto classes = class_table(file);
  if (!classes) return out;
  const unsigned width = element_id_width(**classes);
  auto scanned = scan_every_partition<Found>(
      file, width, kPlainFrameKind,
      [&](const RunView& run) {
        for (const RecordSpan& span : batch_records(run, width)) {
          if (out.size() >= count) break;
          const DecodedRecord d = decode_span(**classes, run.bytes, span);
          if (record_category_id(d) == kWallsCategory) out.push_back(span_element_id(span));
        }
        return CollectOutcome::not_found();
      },
      true);
  EXPECT_FALSE(scanned.is_error());
  return out;
}

// Past the gate on real Revit 2023 projects: their walls host nothing, so
// a wall named as the opening, or an id the project lacks, is refused.
TEST(HostedWallCopyCorpus, Revit2023WallsThatHostNothingAreRefusedByTheOpeningCheck) {
  int walls_tried = 0;
  for (const char* name : {"2023_Revit_2023.rvt", "2023_02-03_OfficeLayout.rvt",
                           "2023_BeamsCols.rvt", "2023_unwrapElement.rvt"}) {
    SCOPED_TRACE(name);
    const auto bytes = corpus::read_file_bytes(corpus::corpus_file(name));
    const std::vector<std::uint8_t> kept = bytes;
    std::vector<std::int64_t> walls;
    {
      auto file = RvtFile::open_bytes(bytes);
      ASSERT_TRUE(file.has_value());
      walls = first_walls(*file, 3);
    }
    auto next = next_free_element_id_for_bytes(bytes);
    ASSERT_TRUE(next.has_value());
    auto absent = copy_hosted_wall(bytes, *next + 5, *next + 6, {40, 0});
    ASSERT_FALSE(absent.has_value());
    EXPECT_EQ(absent.error().text(), "incomplete native records for a wall and its hosted opening");
    if (walls.size() >= 2) {
      ++walls_tried;
      auto copy = copy_hosted_wall(bytes, walls[0], walls[1], {40, 0});
      ASSERT_FALSE(copy.has_value());
      std::printf("%s: wall %lld as the opening of wall %lld: %s\n", name,
                  static_cast<long long>(walls[1]), static_cast<long long>(walls[0]),
                  copy.error().text().c_str());
      EXPECT_EQ(copy.error().kind(), RvtErrorKind::MalformedData);
      EXPECT_NE(copy.error().text(), kHostedWallCopyGate);
      // A wall onto another, a third wall (or an absent id) standing for
      // the opening.
      const std::int64_t opening = walls.size() > 2 ? walls[2] : *next + 9;
      auto placed = place_hosted_opening(bytes, walls[0], walls[1], opening);
      ASSERT_FALSE(placed.has_value());
      std::printf("%s: placement refused: %s\n", name, placed.error().text().c_str());
      EXPECT_EQ(placed.error().kind(), RvtErrorKind::MalformedData);
      EXPECT_NE(placed.error().text(), kOpeningPlacementGate);
    }
    EXPECT_TRUE(bytes == kept);
  }
  EXPECT_GT(walls_tried, 0);
}

}  // namespace
}  // namespace quelmar
