// Elements real projects store in more than one partition: an edit writes
// the current copy (the partition with the greatest number), on both commit
// paths, and leaves the older copies as they were; an element whose copies
// the file does not settle is refused, and so is the delete of one stored
// twice. Wall 308123 of 2021_Opening is in Partitions/12 (current, listed
// first) and Partitions/5; wall 2796 of 2024_linkFile in Partitions/3 and
// Partitions/6 (current, listed second); sketch plane 307843 of 2021_Opening
// in Partitions/15 and Partitions/7, the same bytes in both, which the times
// do not settle but its contents do. Run with the corpus sweeps: each
// commit scans the whole file for its copies.

#include <gtest/gtest.h>

#include "quelmar/container/reader.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/element_index/live_copies.hpp"
#include "quelmar/writeback/commit.hpp"
#include "quelmar/writeback/delete_edit.hpp"
#include "quelmar/writeback/pin_edit.hpp"
#include "quelmar/writeback/record_edit.hpp"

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
};

const Case kCases[] = {
    {"2021_Opening.rvt", 308123, "Partitions/12", "Partitions/5"},
    {"2024_linkFile.rvt", 2796, "Partitions/6", "Partitions/3"},
    {"2021_Opening.rvt", 307843, "Partitions/15", "Partitions/7"},
};

TEST(StoredTwiceCommitCorpus, AnEditWritesTheCurrentCopyOnBothPaths) {
  for (const Case& c : kCases) {
    const auto bytes = corpus::read_file_bytes(corpus::corpus_file(c.file));
    if (bytes.empty()) GTEST_SKIP() << "no corpus";
    auto check = [&](const RvtResult<CommitReport>& report, const char* path) {
      ASSERT_TRUE(report.has_value()) << c.file << " " << path << ": " << report.error().display();
      ASSERT_TRUE(report->rejected.empty())
          << c.file << " " << path << ": " << report->rejected.front().second;
      EXPECT_EQ(report->streams, std::vector<std::string>{c.current}) << c.file << " " << path;
      EXPECT_EQ(stored(report->bytes, c.older), stored(bytes, c.older)) << c.file << " " << path;
      EXPECT_NE(stored(report->bytes, c.current), stored(bytes, c.current))
          << c.file << " " << path;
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

TEST(StoredTwiceCommitCorpus, UnsettledCopiesAndDeletesOfCopiedElementsAreRefused) {
  const auto bytes = corpus::read_file_bytes(corpus::corpus_file("2021_Opening.rvt"));
  const auto curtains =
      corpus::read_file_bytes(corpus::corpus_file("2020_revit-curtainwalls_v20.rvt"));
  if (bytes.empty() || curtains.empty()) GTEST_SKIP() << "no corpus";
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
  // Element 6320 of 2020_revit-curtainwalls_v20 lies in Partitions/6 and
  // Partitions/8 with header records that differ, last changed before
  // elements of both partitions were.
  auto other = RvtFile::open_bytes(std::vector<std::uint8_t>(curtains));
  ASSERT_TRUE(other.has_value());
  auto other_live = live_copies(*other);
  ASSERT_TRUE(other_live.has_value());
  const StoredCopies* changed = (*other_live)->find(6320, 102);
  ASSERT_NE(changed, nullptr);
  EXPECT_FALSE(changed->settled);

  RecordEdit remove;
  remove.label = "delete 308123";
  remove.element_id = 308123;
  remove.deletes_record = true;
  remove.edit_fn = no_change_edit;
  struct Refusal {
    const std::vector<std::uint8_t>* bytes;
    RecordEdit edit;
    std::string reason;
  };
  std::vector<Refusal> refusals;
  refusals.push_back({&curtains, set_pinned_record_edit(6320, true), unsettled_copies_text(6320)});
  refusals.push_back({&bytes, std::move(remove),
                      "element 308123 is stored in more than one partition: deleting it would "
                      "leave its older copies"});
  for (const Refusal& r : refusals) {
    auto report = commit_record_edits(*r.bytes, CommitRequest{{r.edit}});
    ASSERT_TRUE(report.has_value()) << r.edit.label << ": " << report.error().display();
    ASSERT_EQ(report->rejected.size(), 1u) << r.edit.label;
    EXPECT_EQ(report->rejected.front().second, r.reason);
    EXPECT_TRUE(report->applied.empty());
    EXPECT_TRUE(report->streams.empty());
  }
}

// A delete that takes dependants along stops at the first one that cannot
// go, and says which one and why; the plan of the same commit on the open
// file answers the same before anything is written. Curtain wall type 6187
// of 2020_revit-curtainwalls_v20 is referred to by six records, five of
// elements stored in two partitions (6152 first).
TEST(StoredTwiceCommitCorpus, ACascadeNamesTheDependantThatStopsIt) {
  const auto bytes =
      corpus::read_file_bytes(corpus::corpus_file("2020_revit-curtainwalls_v20.rvt"));
  if (bytes.empty()) GTEST_SKIP() << "no corpus";
  const std::string expected =
      "ElementHeader 6152 depends on it: element 6152 is stored in more than one partition: "
      "detaching it would leave its older copies referring to the element";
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
}

}  // namespace
}  // namespace quelmar
