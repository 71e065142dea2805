// A fresh reading against the stored record: revisions, change kinds and
// identity numbers, over small records built here.

#include "src/linked_models/link_reconcile.hpp"

#include <limits>

#include <gtest/gtest.h>

namespace dorvek::links {
namespace {

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
// Stands on both sides of a comparison unless a case changes it, so that lineage alone does not
// make elements ambiguous.
const std::string kHistory =
    std::string(32, 'A') + "/" + std::string(32, '0') + "/" + std::string(32, 'B');

Signature signature(std::string content, std::optional<std::pair<std::int64_t, std::int64_t>> birth,
                    std::optional<std::string> guid, std::string class_name = "Wall") {
  return Signature{std::move(class_name), birth, std::move(guid), std::move(content)};
}

// Three walls read once: 10 with a birth, 20 with an IFC GUID, 30 with
// neither; identities 5, 6, 7.
Record read_once() {
  // Built afresh on each call, so a test may alter its copy without touching another's.
  Record record;
  record.id = std::string(64, 'c');
  record.source = "/projects/linked.rvt";
  record.revision = 1;
  record.baseline.source_hash = std::string(64, '1');
  record.baseline.lineage = kHistory;
  record.baseline.elements = {
      {10, signature("a", std::pair{10, 100}, std::nullopt)},
      {20, signature("b", std::nullopt, "2V0t1Na6H8kxx3GA7bwcnA")},
      {30, signature("c", std::nullopt, std::nullopt)},
  };
  record.identities = {{10, 5}, {20, 6}, {30, 7}};
  // One above the highest number in use, so the first element numbered anew in these tests gets 8.
  record.next_identity = 8;
  return record;
}

// Only the hash differs from the stored baseline. That is enough to send the reading through the
// element comparison, and each test then alters just the elements it is about.
Summary next_reading(const Record& record) {
  Summary summary = record.baseline;
  summary.source_hash = std::string(64, '2');
  return summary;
}

TEST(ReconcileLinkRecord, AFirstReadingNumbersEveryElementInIdOrder) {
  Record attached;
  attached.id = std::string(64, 'c');
  attached.source = "/projects/linked.rvt";
  // The record is attached but unread: its revision is left at its default, and numbering starts
  // from 1.
  attached.next_identity = 1;
  Summary summary = read_once().baseline;
  // A negative id sorts before the others in the map, so it takes number 1 and shifts 10, 20 and
  // 30 to 2, 3 and 4.
  summary.elements[-5] = signature("d", std::nullopt, std::nullopt);
  const Record record = reconcile_link_record(attached, "/projects/linked.rvt", summary).value();
  EXPECT_EQ(record.revision, 1u);
  // A first reading has nothing to compare with, so its elements are not reported as added.
  EXPECT_TRUE(record.changes.empty());
  EXPECT_EQ(record.identities,
            (std::map<std::int64_t, std::uint64_t>{{-5, 1}, {10, 2}, {20, 3}, {30, 4}}));
  EXPECT_EQ(record.next_identity, 5u);
  EXPECT_EQ(record.baseline, summary);
}

TEST(ReconcileLinkRecord, TheSameBytesMakeARevisionOnlyWhenReadFromAnotherFile) {
  const Record stored = read_once();
  struct Case {
    const char* behaviour;
    std::filesystem::path path;
    std::uint64_t revision;
  };
  const Case cases[] = {
      {"the same file", "/projects/linked.rvt", 1},
      {"the same file spelled with . and doubled separators", "/projects/./linked.rvt", 1},
      {"the same file with backslashes", "\\projects\\linked.rvt", 1},
      {"another file with equal bytes", "/archive/linked.rvt", 2},
      {"letter case counts", "/Projects/linked.rvt", 2},
  };
  for (const Case& c : cases) {
    const Record record = reconcile_link_record(stored, c.path, stored.baseline).value();
    // Comparing whole records also shows that changes, identities and the next number stay
    // untouched. The source takes the new spelling even where the revision stands still.
    Record expected = stored;
    expected.source = c.path;
    expected.revision = c.revision;
    EXPECT_EQ(record, expected) << c.behaviour;
  }
}

// Which elements keep their identity number when the bytes changed.
TEST(ReconcileLinkRecord, OnlyElementsProvedToBeTheSameKeepTheirIdentity) {
  struct Case {
    const char* behaviour;
    // Edits the fresh summary before it is reconciled; a lambda without captures converts to this
    // plain function pointer.
    void (*change)(Summary&);
    std::map<std::int64_t, LinkChangeKind> changes;
    std::map<std::int64_t, std::uint64_t> identities;
  };
  using enum LinkChangeKind;
  // Element 30 has neither birth nor GUID, so it is ambiguous in every case and always uses up a
  // number. New numbers go out in id order from 8: where all three are ambiguous, 10, 20 and 30
  // get 8, 9 and 10.
  const Case cases[] = {
      {"unchanged elements: only the one that proves nothing is ambiguous",
       [](Summary&) {},
       {{30, Ambiguous}},
       {{10, 5}, {20, 6}, {30, 8}}},
      {"a content change with the same birth and GUID is a change",
       [](Summary& s) {
         s.elements[10].content = "x";
         s.elements[20].content = "y";
       },
       {{10, Changed}, {20, Changed}, {30, Ambiguous}},
       {{10, 5}, {20, 6}, {30, 8}}},
      {"another document history makes every shared id ambiguous",
       [](Summary& s) { s.lineage = std::string(32, 'F') + "/" + std::string(65, '0'); },
       {{10, Ambiguous}, {20, Ambiguous}, {30, Ambiguous}},
       {{10, 8}, {20, 9}, {30, 10}}},
      {"no history on the new side proves nothing either",
       [](Summary& s) { s.lineage.reset(); },
       {{10, Ambiguous}, {20, Ambiguous}, {30, Ambiguous}},
       {{10, 8}, {20, 9}, {30, 10}}},
      {"another class, birth or GUID under a reused id",
       [](Summary& s) {
         // One field differs per element: the second half of the birth (100 to 101), the class,
         // and a GUID that only the new side has. Each alone is enough to cost the element its
         // number.
         s.elements[10].birth = std::pair{10, 101};
         s.elements[20].class_name = "Floor";
         s.elements[30].ifc_guid = "3cUkl32yn9qRSPvBJVyWYp";
       },
       {{10, Ambiguous}, {20, Ambiguous}, {30, Ambiguous}},
       {{10, 8}, {20, 9}, {30, 10}}},
      {"a GUID lost on one side",
       [](Summary& s) { s.elements[20].ifc_guid.reset(); },
       {{20, Ambiguous}, {30, Ambiguous}},
       {{10, 5}, {20, 8}, {30, 9}}},
      {"gone and new elements",
       [](Summary& s) {
         // Element 10 loses its identity entry though it is listed as missing, while 40 is
         // numbered after 30 and so gets 9.
         s.elements.erase(10);
         s.elements[40] = signature("e", std::pair{40, 1}, std::nullopt);
       },
       {{10, Missing}, {30, Ambiguous}, {40, Added}},
       {{20, 6}, {30, 8}, {40, 9}}},
  };
  for (const Case& c : cases) {
    const Record stored = read_once();
    Summary summary = next_reading(stored);
    c.change(summary);
    const Record record = reconcile_link_record(stored, stored.source, summary).value();
    EXPECT_EQ(record.revision, 2u) << c.behaviour;
    EXPECT_EQ(record.changes, c.changes) << c.behaviour;
    EXPECT_EQ(record.identities, c.identities) << c.behaviour;
    EXPECT_EQ(record.baseline, summary) << c.behaviour;
    // At least one number is handed out in every case, so the highest one in the record must sit
    // directly below the counter. A skipped or repeated number would break this.
    std::uint64_t highest = 0;
    for (const auto& [id, identity] : record.identities) highest = std::max(highest, identity);
    EXPECT_EQ(record.next_identity, highest + 1) << c.behaviour;
  }
}

// An element gone at one revision and back under its id at the next is a
// new element: its old number is not handed back.
TEST(ReconcileLinkRecord, AnElementThatComesBackGetsANewIdentity) {
  const Record stored = read_once();
  Summary without = next_reading(stored);
  without.elements.erase(10);
  // Element 30 takes 8 here, which leaves the counter at 9.
  const Record gone = reconcile_link_record(stored, stored.source, without).value();
  EXPECT_FALSE(gone.identities.contains(10));
  // The signature of 10 is the very one it had at first, birth included. Only its absence from the
  // middle revision makes it new. The third hash keeps this from passing as the same bytes.
  Summary back = read_once().baseline;
  back.source_hash = std::string(64, '3');
  const Record returned = reconcile_link_record(gone, stored.source, back).value();
  EXPECT_EQ(returned.changes.at(10), LinkChangeKind::Added);
  // Element 10 comes before 30 in id order, so it takes the 9 that was next; its old 5 does not
  // return.
  EXPECT_EQ(returned.identities.at(10), gone.next_identity);
  EXPECT_EQ(returned.revision, 3u);
}

TEST(ReconcileLinkRecord, ExhaustedCountersFailAndLeaveNothingHalfDone) {
  struct Case {
    const char* behaviour;
    std::uint64_t revision;
    std::uint64_t next_identity;
    bool new_bytes;
    const char* error;
  };
  // The first case fails because element 30 needs a number. In the second, 30 still gets 8 and the
  // revision check then fails. The third has equal bytes, so no numbering takes place and only the
  // revision counter can stop it.
  const Case cases[] = {
      {"an identity is needed at the last number", 1, kMax, true,
       "Link identity counter exhausted"},
      {"a new revision at the last revision", kMax, 8, true, "Link revision counter exhausted"},
      {"a re-pointing at the last revision", kMax, 8, false, "Link revision counter exhausted"},
  };
  for (const Case& c : cases) {
    Record stored = read_once();
    stored.revision = c.revision;
    stored.next_identity = c.next_identity;
    const Summary summary = c.new_bytes ? next_reading(stored) : stored.baseline;
    // The path must differ from the stored source: with equal bytes and the same path, no revision
    // would be made and the third case would succeed.
    const auto record = reconcile_link_record(stored, "/elsewhere/linked.rvt", summary);
    ASSERT_FALSE(record.has_value()) << c.behaviour;
    EXPECT_EQ(record.error(), c.error) << c.behaviour;
  }
  // The last number itself is never handed out, so nothing numbered with it
  // can meet a wrapped counter.
  Record stored = read_once();
  // Elements 10 and 20 keep their numbers, so exactly one is needed and the reading succeeds. It
  // leaves the counter at the maximum, where the next request for a number fails.
  stored.next_identity = kMax - 1;
  const Record record = reconcile_link_record(stored, stored.source, next_reading(stored)).value();
  EXPECT_EQ(record.identities.at(30), kMax - 1);
  EXPECT_EQ(record.next_identity, kMax);
}

TEST(SamePathComponents, SeparatorsAndDotsDoNotCountLetterCaseDoes) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  // The pairs go through the component lists: "/a/b/" and "/a/b" both give "/", "a", "b", whereas
  // "a/b.rvt" lacks the leading "/" and differs. A ".." stays a component of its own and is not
  // folded away.
  const Case cases[] = {
      {"/a/b.rvt", "/a/b.rvt", true},   {"/a//b.rvt", "/a/./b.rvt", true},
      {"/a/b/", "/a/b", true},          {"C:\\a\\b.rvt", "C:/a/b.rvt", true},
      {"/a/b.rvt", "a/b.rvt", false},   {"/a/B.rvt", "/a/b.rvt", false},
      {"/a/../b.rvt", "/b.rvt", false},  // ".." names another folder through a link
  };
  for (const Case& c : cases)
    EXPECT_EQ(same_path_components(c.a, c.b), c.same) << c.a << " " << c.b;
}

}  // namespace
}  // namespace dorvek::links
