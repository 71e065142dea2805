// Elements real projects store in more than one partition: an edit writes
// the current copy (the partition with the greatest number), on both commit
// paths, and leaves older copies that differ as they were; copies that are
// the same bytes are all written, so that they stay the same; a delete
// takes every copy; an element whose copies the file does not settle is
// refused. Wall 308123 of 2021_Opening is in Partitions/12 (current, listed
// first) and Partitions/5; wall 2796 of 2024_linkFile in Partitions/3 and
// Partitions/6 (current, listed second); sketch plane 307843 of 2021_Opening
// in Partitions/15 and Partitions/7, the same bytes in both, which the times
// do not settle but its contents do; curtain panel 6320 of
// 2020_revit-curtainwalls_v20 in Partitions/6 and Partitions/8 (current),
// whose copies differ and which the times do not settle but the partitions'
// order does (Partitions/8 holds an element of its own changed in a later
// save than any of Partitions/6's). Run with the corpus sweeps: each commit
// scans the whole file for its copies.

#include <algorithm>
#include <set>

#include <gtest/gtest.h>

#include "quelmar/container/reader.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/element_index/element_table.hpp"
#include "quelmar/element_index/live_copies.hpp"
#include "quelmar/element_index/record_locations.hpp"
#include "quelmar/writeback/commit.hpp"
#include "quelmar/writeback/delete_edit.hpp"
#include "quelmar/writeback/pin_edit.hpp"
#include "quelmar/writeback/record_edit.hpp"
#include "quelmar/writeback/undated_save_test_support.hpp"

namespace quelmar {
namespace {

std::vector<std::uint8_t> stored(const std::vector<std::uint8_t>& bytes, const std::string& name) {
  auto file = RvtFile::open_bytes(std::vector<std::uint8_t>(bytes));
  if (!file) return {};
  auto s = file->read_stream(name, bytes.size());
  return s ? std::move(*s) : std::vector<std::uint8_t>{};
}

struct Case {
  const char* file;
  std::int64_t element;
  const char* current;
  const char* older;
  bool same_copies;  // settled by contents: every copy is written
};

const Case kCases[] = {
    {"2021_Opening.rvt", 308123, "Partitions/12", "Partitions/5", false},
    {"2024_linkFile.rvt", 2796, "Partitions/6", "Partitions/3", false},
    {"2021_Opening.rvt", 307843, "Partitions/15", "Partitions/7", true},
    {"2020_revit-curtainwalls_v20.rvt", 6320, "Partitions/8", "Partitions/6", false},
};

constexpr const char* kCurtains = "2020_revit-curtainwalls_v20.rvt";

std::shared_ptr<const LiveCopies> copies_of(const std::vector<std::uint8_t>& bytes) {
  auto file = RvtFile::open_bytes(std::vector<std::uint8_t>(bytes));
  if (!file) return nullptr;
  auto live = live_copies(*file);
  return live ? *live : nullptr;
}

TEST(StoredTwiceCommitCorpus, AnEditWritesTheCurrentCopyOnBothPaths) {
  for (const Case& c : kCases) {
    const auto bytes = corpus::read_file_bytes(corpus::corpus_file(c.file));
    if (bytes.empty()) GTEST_SKIP() << "no corpus";
    auto check = [&](const RvtResult<CommitReport>& report, const char* path) {
      ASSERT_TRUE(report.has_value()) << c.file << " " << path << ": " << report.error().display();
      ASSERT_TRUE(report->rejected.empty())
          << c.file << " " << path << ": " << report->rejected.front().second;
      std::vector<std::string> streams{c.current};
      if (c.same_copies) streams.push_back(c.older);
      std::sort(streams.begin(), streams.end());
      std::vector<std::string> written = report->streams;
      std::sort(written.begin(), written.end());
      EXPECT_EQ(written, streams) << c.file << " " << path;
      EXPECT_EQ(stored(report->bytes, c.older) == stored(bytes, c.older), !c.same_copies)
          << c.file << " " << path;
      EXPECT_NE(stored(report->bytes, c.current), stored(bytes, c.current))
          << c.file << " " << path;
      // Reopened, the file still settles the element: copies that were the
      // same bytes still are.
      const auto again = copies_of(report->bytes);
      ASSERT_NE(again, nullptr) << c.file << " " << path;
      const StoredCopies* copies = again->find(static_cast<std::uint64_t>(c.element), 102);
      ASSERT_NE(copies, nullptr) << c.file << " " << path;
      EXPECT_TRUE(copies->settled) << c.file << " " << path;
      EXPECT_EQ(copies->same_copies, c.same_copies) << c.file << " " << path;
    };
    // The editor's path: the bytes handed over, every partition scanned.
    check(commit_record_edits(bytes, CommitRequest{{set_pinned_record_edit(c.element, true)}}),
          "bytes");
    // A file kept open: only the segments its record locations name.
    auto file = RvtFile::open_bytes(std::vector<std::uint8_t>(bytes));
    ASSERT_TRUE(file.has_value());
    check(commit_record_edits(*file, CommitRequest{{set_pinned_record_edit(c.element, true)}}),
          "open file");
  }
}

TEST(StoredTwiceCommitCorpus, UnsettledCopiesAreRefused) {
  const auto bytes = corpus::read_file_bytes(corpus::corpus_file("2021_Opening.rvt"));
  const auto real_curtains = corpus::read_file_bytes(corpus::corpus_file(kCurtains));
  if (bytes.empty() || real_curtains.empty()) GTEST_SKIP() << "no corpus";
  const auto curtains = writeback_testing::curtain_walls_without_a_later_save(real_curtains);
  ASSERT_FALSE(curtains.empty());
  auto file = RvtFile::open_bytes(std::vector<std::uint8_t>(bytes));
  ASSERT_TRUE(file.has_value());
  auto live = live_copies(*file);
  ASSERT_TRUE(live.has_value());
  // Sketch plane 307843 was never changed after both partitions holding it
  // were written: the times do not tell its copies apart, their bytes do.
  const StoredCopies* plane = (*live)->find(307843, 102);
  ASSERT_NE(plane, nullptr);
  EXPECT_TRUE(plane->settled);
  EXPECT_TRUE(plane->same_copies);
  // Element 6320 lies in Partitions/6 and Partitions/8 with header records
  // that differ, last changed before elements of both partitions were, and
  // here neither partition is shown written later.
  auto other = RvtFile::open_bytes(std::vector<std::uint8_t>(curtains));
  ASSERT_TRUE(other.has_value());
  auto other_live = live_copies(*other);
  ASSERT_TRUE(other_live.has_value());
  const StoredCopies* changed = (*other_live)->find(6320, 102);
  ASSERT_NE(changed, nullptr);
  EXPECT_FALSE(changed->settled);

  RecordEdit remove;
  remove.label = "delete 6320";
  remove.element_id = 6320;
  remove.deletes_record = true;
  remove.edit_fn = no_change_edit;
  for (const RecordEdit& edit : {set_pinned_record_edit(6320, true), remove}) {
    auto report = commit_record_edits(curtains, CommitRequest{{edit}});
    ASSERT_TRUE(report.has_value()) << edit.label << ": " << report.error().display();
    ASSERT_EQ(report->rejected.size(), 1u) << edit.label;
    EXPECT_EQ(report->rejected.front().second, unsettled_copies_text(6320));
    EXPECT_TRUE(report->applied.empty());
    EXPECT_TRUE(report->streams.empty());
  }
}

// The delete of a settled element stored twice takes every copy, in every
// partition, and detaches the settled dependants in each of their copies:
// reopened, no record of the element is left anywhere, the element table
// no longer lists it, and only the partitions that held a copy of it or of
// a dependant changed. Wall 308123 of 2021_Opening (Partitions/12 and
// Partitions/5) has dependants stored twice as well (its header 307845).
TEST(StoredTwiceCommitCorpus, ADeleteTakesEveryCopy) {
  const auto bytes = corpus::read_file_bytes(corpus::corpus_file("2021_Opening.rvt"));
  if (bytes.empty()) GTEST_SKIP() << "no corpus";
  constexpr std::uint64_t kWall = 308123;
  auto file = RvtFile::open_bytes(std::vector<std::uint8_t>(bytes));
  ASSERT_TRUE(file.has_value());
  auto before = record_locations(*file);
  ASSERT_TRUE(before.has_value());
  std::set<std::string> held;  // the partitions with a copy of the wall
  for (std::uint32_t kind : {kPlainFrameKind, kElementFrameKind, kGraphicsFrameKind})
    for (const RecordLocation& l : (*before)->find(kWall, kind))
      held.insert((*before)->streams[l.stream].name);
  ASSERT_TRUE(held.contains("Partitions/12") && held.contains("Partitions/5"));

  // The plan on the open file and the commit give one answer.
  auto plan = plan_record_edits(*file, CommitRequest{element_delete_edits(kWall)});
  ASSERT_TRUE(plan.has_value()) << plan.error().display();
  auto report = commit_record_edits(bytes, CommitRequest{element_delete_edits(kWall)});
  ASSERT_TRUE(report.has_value()) << report.error().display();
  ASSERT_TRUE(report->rejected.empty()) << report->rejected.front().second;
  EXPECT_TRUE(plan->rejected.empty());
  EXPECT_EQ(plan->applied, report->applied);
  const std::set<std::string> written(report->streams.begin(), report->streams.end());
  for (const std::string& name : held) EXPECT_TRUE(written.contains(name)) << name;

  auto after = RvtFile::open_bytes(std::vector<std::uint8_t>(report->bytes));
  ASSERT_TRUE(after.has_value());
  auto found = find_record_locations(*after, commit_id_width(*after));
  ASSERT_TRUE(found.has_value()) << found.error().display();
  for (std::uint32_t kind : {kPlainFrameKind, kElementFrameKind, kGraphicsFrameKind})
    EXPECT_TRUE(found->find(kWall, kind).empty()) << "kind " << kind;
  auto table = read_element_table(*after);
  ASSERT_TRUE(table.has_value());
  EXPECT_EQ(std::count(table->ids.begin(), table->ids.end(), static_cast<std::int64_t>(kWall)), 0);
  // Every other stream keeps its bytes.
  for (const std::string& name : file->list_streams()) {
    if (written.contains(name) || name == "Global/ElemTable") continue;
    EXPECT_EQ(stored(report->bytes, name), stored(bytes, name)) << name;
  }
}

// A delete that takes dependants along stops at the first one that cannot
// go, and says which one and why; the plan of the same commit on the open
// file answers the same before anything is written. Curtain wall type 6187
// of 2020_revit-curtainwalls_v20 is referred to by six records, five of
// elements stored in two partitions; the settled ones are detached in every
// copy, and 6320, whose copies the file does not settle once its last save
// is not shown later (curtain_walls_without_a_later_save), stops it.
TEST(StoredTwiceCommitCorpus, ACascadeNamesTheDependantThatStopsIt) {
  const auto real = corpus::read_file_bytes(corpus::corpus_file(kCurtains));
  if (real.empty()) GTEST_SKIP() << "no corpus";
  const auto bytes = writeback_testing::curtain_walls_without_a_later_save(real);
  ASSERT_FALSE(bytes.empty());
  const std::string expected = "ElementHeader 6320 depends on it: " + unsettled_copies_text(6320);
  auto report = commit_record_edits(bytes, CommitRequest{element_delete_edits(6187)});
  ASSERT_TRUE(report.has_value()) << report.error().display();
  ASSERT_EQ(report->rejected.size(), 1u);
  EXPECT_EQ(report->rejected.front().second, expected);
  EXPECT_TRUE(report->streams.empty());

  auto file = RvtFile::open_bytes(std::vector<std::uint8_t>(bytes));
  ASSERT_TRUE(file.has_value());
  auto plan = plan_record_edits(*file, CommitRequest{element_delete_edits(6187)});
  ASSERT_TRUE(plan.has_value()) << plan.error().display();
  EXPECT_EQ(plan->rejected, report->rejected);
  EXPECT_EQ(plan->applied, report->applied);

  // As saved, the file settles every dependant: the type goes with them.
  auto taken = commit_record_edits(real, CommitRequest{element_delete_edits(6187)});
  ASSERT_TRUE(taken.has_value()) << taken.error().display();
  EXPECT_TRUE(taken->rejected.empty()) << taken->rejected.front().second;
  auto after = RvtFile::open_bytes(std::vector<std::uint8_t>(taken->bytes));
  ASSERT_TRUE(after.has_value());
  auto table = read_element_table(*after);
  ASSERT_TRUE(table.has_value());
  EXPECT_EQ(std::count(table->ids.begin(), table->ids.end(), 6187), 0);
}

}  // namespace
}  // namespace quelmar
