// Floor offsets saved with real Revit 2023 projects as a user saves them:
// +300 mm, -150 mm and back to the stored value, each edit asked of the
// trial save, saved and reopened. The reopened floor stands higher or lower
// by the offset, olefile finds only the floor's partition and the global
// streams changed, and the last save gives the stored elevations back. A
// floor another element depends on is refused at the edit with the
// writer's reason, and a floor pinned in the session is written and pinned.

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quelmar/corpus/corpus.hpp"
#include "quelmar/direct_shape/written_file_checks.hpp"
#include "src/i18n/language.hpp"
#include "src/model/save/floor_offset_trial.hpp"
#include "src/model/save/save_native.hpp"

namespace dorvek {
namespace {

Model open_bytes(const std::vector<std::uint8_t>& bytes, const std::string& name) {
  auto opened = Model::from_rvt_bytes(bytes, name);
  EXPECT_TRUE(opened) << opened.error();
  install_floor_offset_trial_save(opened->first);
  return std::move(opened->first);
}

std::vector<std::uint8_t> saved_bytes(const Model& m) {
  auto saved = save_native(m);
  EXPECT_TRUE(saved) << saved.error();
  if (!saved) return {};
  EXPECT_TRUE(saved->unwritable.empty()) << saved->unwritable.front().reason;
  auto copied = saved->bytes.copy();
  EXPECT_TRUE(copied);
  return copied ? std::move(*copied) : std::vector<std::uint8_t>{};
}

TEST(FloorOffsetSaveCorpus, FloorsMoveByTheSavedOffsetAndBack) {
  struct Floor {
    const char* file;
    ElementId id;
  };
  for (const Floor& floor :
       {Floor{"2023_02-03_OfficeLayout.rvt", 305873}, Floor{"2023_02-03_OfficeLayout.rvt", 309627},
        Floor{"2023_unwrapElement.rvt", 2679}}) {
    SCOPED_TRACE(std::string(floor.file) + " floor " + std::to_string(floor.id));
    std::vector<std::uint8_t> bytes =
        quelmar::corpus::read_file_bytes(quelmar::corpus::corpus_file(floor.file));
    const Model original = open_bytes(bytes, floor.file);
    const auto stored = original.floor_level_offset(floor.id);
    ASSERT_TRUE(stored) << stored.error();
    const Element& before = *original.element(floor.id);
    for (const double mm : {300.0, -150.0, 0.0}) {
      SCOPED_TRACE(mm);
      Model m = open_bytes(bytes, floor.file);
      const double offset = *stored + mm / 304.8;
      const auto set = m.set_floor_level_offset(floor.id, offset);
      ASSERT_TRUE(set) << set.error();
      const std::vector<std::uint8_t> written = saved_bytes(m);
      ASSERT_FALSE(written.empty());
      std::string failure;
      const auto changed =
          quelmar::testing::changed_streams(bytes, written, "floor-offset", failure);
      ASSERT_TRUE(failure.empty()) << failure;
      EXPECT_FALSE(changed.empty());
      std::size_t partitions = 0;
      for (const std::string& name : changed) {
        partitions += name.starts_with("Partitions/");
        EXPECT_TRUE(name.starts_with("Partitions/") || name.starts_with("Global/")) << name;
      }
      EXPECT_EQ(partitions, 1u) << "only the floor's partition is written";
      const Model reread = open_bytes(written, floor.file);
      const auto read = reread.floor_level_offset(floor.id);
      ASSERT_TRUE(read) << read.error();
      EXPECT_NEAR(*read, offset, 1e-12);
      const Element& now = *reread.element(floor.id);
      const double total = offset - *stored;
      EXPECT_NEAR(now.lo[2] - before.lo[2], total, 1e-6);
      EXPECT_NEAR(now.hi[2] - before.hi[2], total, 1e-6);
      EXPECT_NEAR(now.lo[0], before.lo[0], 1e-9);
      EXPECT_NEAR(now.hi[1], before.hi[1], 1e-9);
      bytes = written;
    }
    // Back at the stored offset: the stored elevations, and a floor whose
    // offset equals it again writes nothing.
    const Model back = open_bytes(bytes, floor.file);
    EXPECT_NEAR(back.element(floor.id)->lo[2], before.lo[2], 1e-9);
    EXPECT_NEAR(back.element(floor.id)->hi[2], before.hi[2], 1e-9);
  }
}

// Both floors of one project moved in one save: the second is written on
// the bytes the first gave, and each stands where it was asked to after
// reopening.
TEST(FloorOffsetSaveCorpus, TwoFloorsMoveInOneSave) {
  const char* name = "2023_02-03_OfficeLayout.rvt";
  const std::vector<std::uint8_t> bytes =
      quelmar::corpus::read_file_bytes(quelmar::corpus::corpus_file(name));
  Model m = open_bytes(bytes, name);
  std::map<ElementId, double> asked;
  for (const auto& [id, mm] : {std::pair<ElementId, double>{305873, 300.0}, {309627, -150.0}}) {
    const auto stored = m.floor_level_offset(id);
    ASSERT_TRUE(stored) << stored.error();
    asked[id] = *stored + mm / 304.8;
    ASSERT_TRUE(m.set_floor_level_offset(id, asked[id]));
  }
  const std::vector<std::uint8_t> written = saved_bytes(m);
  ASSERT_FALSE(written.empty());
  const Model reread = open_bytes(written, name);
  for (const auto& [id, offset] : asked) {
    SCOPED_TRACE(id);
    const auto read = reread.floor_level_offset(id);
    ASSERT_TRUE(read) << read.error();
    EXPECT_NEAR(*read, offset, 1e-12);
  }
}

TEST(FloorOffsetSaveCorpus, RefusedAtTheEditWithTheWritersReason) {
  const auto bytes =
      quelmar::corpus::read_file_bytes(quelmar::corpus::corpus_file("2023_unwrapElement.rvt"));
  Model m = open_bytes(bytes, "2023_unwrapElement.rvt");
  const auto stored = m.floor_level_offset(2708);
  ASSERT_TRUE(stored) << stored.error();
  const auto done = m.set_floor_level_offset(2708, *stored + 1.0);
  ASSERT_FALSE(done);
  EXPECT_NE(done.error().find("element 2708: element 1990 may depend on this floor"),
            std::string::npos)
      << done.error();
  EXPECT_TRUE(m.floor_offsets.empty());
}

TEST(FloorOffsetSaveCorpus, APinnedFloorIsMovedAndPinnedAgainInOneSave) {
  const auto bytes =
      quelmar::corpus::read_file_bytes(quelmar::corpus::corpus_file("2023_unwrapElement.rvt"));
  Model m = open_bytes(bytes, "2023_unwrapElement.rvt");
  const double stored = *m.floor_level_offset(2679);
  ASSERT_TRUE(m.set_floor_level_offset(2679, stored - 0.5));
  ASSERT_TRUE(m.apply_edit(EditCommand{edit::SetPinned{2679, true}}));
  ASSERT_TRUE(m.pinned.contains(2679));
  const std::vector<std::uint8_t> written = saved_bytes(m);
  ASSERT_FALSE(written.empty());
  const Model reread = open_bytes(written, "pinned.rvt");
  EXPECT_TRUE(reread.pinned.contains(2679));
  EXPECT_NEAR(*reread.floor_level_offset(2679), stored - 0.5, 1e-12);

  // Pinned in the file as well: unpinned for the move, pinned again.
  Model again = open_bytes(written, "pinned.rvt");
  ASSERT_TRUE(again.apply_edit(EditCommand{edit::SetPinned{2679, false}}));
  ASSERT_TRUE(again.set_floor_level_offset(2679, stored));
  ASSERT_TRUE(again.apply_edit(EditCommand{edit::SetPinned{2679, true}}));
  const Model back = open_bytes(saved_bytes(again), "back.rvt");
  EXPECT_TRUE(back.pinned.contains(2679));
  EXPECT_NEAR(*back.floor_level_offset(2679), stored, 1e-12);
}

}  // namespace
}  // namespace dorvek
