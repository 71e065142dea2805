// Creating a door or window from a witness revision pair, on pairs our own
// writers make from a real Revit 2023 project (no real pair exists): every
// proof of both save forms refuses the pair it guards against with its own
// text, and nothing is returned. The pairs that pass every file-level proof
// stop at the opening's own records, which are a wall's.

#include "quelmar/native_openings/opening_creation.hpp"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <limits>

#include <gtest/gtest.h>

#include "quelmar/native_openings/compacted_opening_witness.hpp"
#include "quelmar/native_openings/native_2023_gate.hpp"
#include "quelmar/native_openings/opening_replay_plan.hpp"
#include "quelmar/native_openings/opening_witness_test_support.hpp"

namespace quelmar {
namespace {

using namespace witness_testing;

// The before revision also serves as the project that receives the opening, so target and witness
// start from identical bytes and a refusal comes from the pair or the ids. A success gives
// "created", which equals none of the expected texts and so shows up as a failed comparison.
std::string refusal_of(const Bytes& before, const Bytes& after, bool is_window, std::int64_t wall,
                       std::int64_t opening) {
  const Bytes project_bytes = before;
  auto made = create_opening_from_revision(project_bytes, before, after, is_window, wall, opening);
  if (made) return "created";
  return made.error().text();
}

// One departure from a well-formed pair. The change edits a built Witness before it is turned into
// the after bytes; an empty refusal means that the text is not fixed and only a refusal of some
// kind is required. is_window is the kind asked for, not the kind witnessed.
struct Case {
  const char* name;
  std::function<void(Witness&)> change;
  std::string refusal;  // "{opening}" stands for the new opening's id
  bool is_window = false;
};

// The opening's id is known only once the witness is built, so the tables carry a placeholder. Its
// first occurrence is replaced, 9 being the length of "{opening}": with opening 500, "for element
// {opening}" becomes "for element 500".
std::string expected_text(std::string text, const Witness& w) {
  if (const auto at = text.find("{opening}"); at != std::string::npos)
    text.replace(at, 9, std::to_string(w.opening));
  return text;
}

class OpeningCreationTest : public ::testing::Test {
 protected:
  // wall() and donor() index the first two walls without a check of their own. A fatal failure in
  // SetUp keeps the test body from running, so they are not reached with fewer than two.
  void SetUp() override {
    ASSERT_GE(project().walls.size(), 2u) << "no Revit 2023 project with two walls";
    std::printf("witness project: %s\n", project().name.c_str());
  }
  std::int64_t wall() const { return project().walls[0]; }
  std::int64_t donor() const { return project().walls[1]; }
  // An id below the new ones that the project's table does not list.
  static std::int64_t unlisted_id() {
    // Walks down from the id just below the new opening and gives the first one missing from the
    // table, or 0 when every lower id is listed. Zero is no usable wall id, as the id test below
    // shows, where it draws another refusal.
    const auto& ids = project().table->ids;
    for (std::int64_t id = project().opening - 1; id > 0; --id)
      if (std::ranges::find(ids, id) == ids.end()) return id;
    return 0;
  }
};

TEST_F(OpeningCreationTest, AppendedSaveProofsRefuseEachDeparture) {
  const Bytes before = appended_before(wall());
  const std::int64_t windows = kWindowsCategory;
  const std::int64_t doors = kDoorsCategory;
  const std::string next = "Partitions/" + std::to_string(project().number + 1);
  // The first row leaves the witness alone and pins how far an untouched pair gets, which is the
  // category check. The two rows with matching category headers get past that point and stop at
  // the wall instead.
  const Case cases[] = {
      {"the furthest proof: the opening's records are a wall's", [](Witness&) {},
       "unexpected native opening category for element {opening}"},
      {"a door's header and symbol on an uncut wall",
       [&](Witness& w) {
         // The symbol's id is the opening's plus one, and both headers need the door category for
         // planning to get past the category check and reach the uncut wall.
         for (const std::int64_t id : {w.opening, w.opening + 1}) {
           w.added[{kPlainFrameKind, id}] = header_in_category(w.donor, doors);
         }
         // The partition holds frames that are already built, so an edit of w.added reaches the
         // after bytes only when its frame is built again. Places 0, 1 and 2 are the plain,
         // element and graphics frames.
         w.partition[0] = frame(
             kPlainFrameKind, run_of(w.added, kPlainFrameKind, [](std::int64_t) { return true; }));
       },
       "expected an uncut native wall and its single reciprocal cut"},
      {"a door witnessed where a window is asked for",
       [&](Witness& w) {
         // These are the same door headers as in the row above, but the row asks for a window, so
         // the refusal falls back to the category text.
         for (const std::int64_t id : {w.opening, w.opening + 1})
           w.added[{kPlainFrameKind, id}] = header_in_category(w.donor, doors);
         w.partition[0] = frame(
             kPlainFrameKind, run_of(w.added, kPlainFrameKind, [](std::int64_t) { return true; }));
       },
       "unexpected native opening category for element {opening}", true},
      {"a window witnessed and asked for, on an uncut wall",
       [&](Witness& w) {
         // The window counterpart of the door row: category and request agree, so the planner goes
         // on to the wall and finds no cut there.
         for (const std::int64_t id : {w.opening, w.opening + 1})
           w.added[{kPlainFrameKind, id}] = header_in_category(w.donor, windows);
         w.partition[0] = frame(
             kPlainFrameKind, run_of(w.added, kPlainFrameKind, [](std::int64_t) { return true; }));
       },
       "expected an uncut native wall and its single reciprocal cut", true},
      {"no new partition", [&](Witness& w) { w.partition_name = project().partition; },
       "expected one new hosted opening partition"},
      {"two new partitions",
       [&](Witness& w) {
         // The extra partition carries the bytes of an existing one, so it is the number of new
         // partitions that is off and not the content of the second.
         w.streams["Partitions/999"] = stream_of(project().bytes, project().partition);
       },
       "expected one new hosted opening partition"},
      {"a stream of the before revision dropped",
       [](Witness& w) { w.streams["RevitPreview4.0"] = std::nullopt; },
       "native hosted opening project streams do not match"},
      {"the new partition not the next number",
       [](Witness& w) { w.partition_name = "Partitions/" + std::to_string(project().number + 2); },
       "expected the next numbered project partition"},
      {"the class schema changed too",
       [&](Witness& w) {
         w.streams["Formats/Latest"] = touched(stream_of(before, "Formats/Latest"));
       },
       "unrelated native stream changed: Formats/Latest"},
      {"the partition table changed too",
       [&](Witness& w) {
         w.streams["Global/PartitionTable"] = touched(stream_of(before, "Global/PartitionTable"));
       },
       "unrelated native stream changed: Global/PartitionTable"},
      {"the latest partition kept as it was", [](Witness& w) { w.rewritten.clear(); },
       "expected one prior hosted opening partition to change"},
      {"the history not rewritten", [](Witness& w) { w.streams.erase("Global/History"); },
       "native hosted opening directory or save transaction is missing"},
      {"a new partition of two frames", [](Witness& w) { w.partition.pop_back(); },
       "unexpected native opening partition layout"},
      {"the latest partition keeps its last element frame",
       [&](Witness& w) {
         // The filter turns every id away, so the frame inserted in third place brings no element
         // record with it. The additional frame is itself the departure.
         w.rewritten.insert(w.rewritten.begin() + 2,
                            frame(kElementFrameKind, run_of(project().records, kElementFrameKind,
                                                            [](std::int64_t) { return false; })));
       },
       "unexpected native opening partition frames"},
      {"another element's frame changed",
       [&](Witness& w) {
         // Plain copies of the ids keep the inner [=] lambda small; naming w.wall inside it would
         // copy the whole Witness into the closure.
         const std::int64_t wall_id = w.wall;
         const std::int64_t donor_id = w.donor;
         w.rewritten[1] = frame(kElementFrameKind,
                                run_of(project().records, kElementFrameKind, [=](std::int64_t id) {
                                  // The wall's records move to the new partition, so its absence
                                  // here belongs to a proper pair. Leaving out the donor as well
                                  // is what makes an unrelated element's frame change.
                                  return id != wall_id && id != donor_id;
                                }));
       },
       "an unrelated native element frame changed"},
      {"the symbol drawn nowhere",
       [&](Witness& w) {
         const std::int64_t symbol = w.opening + 1;
         // Only the graphics record of the symbol goes; its header and element record stay in
         // frames 0 and 1. A symbol lacking one of the three kinds is thus refused like one that
         // is missing altogether.
         w.partition[2] = frame(
             kGraphicsFrameKind,
             run_of(w.added, kGraphicsFrameKind, [=](std::int64_t id) { return id != symbol; }));
       },
       "the new partition lacks the host, opening or symbol records"},
      {"the wall's header left in the latest partition too",
       [&](Witness& w) {
         // The filter keeps every id, the wall's included, so the wall's header stands both here
         // and in the new partition, and the same record key is met twice.
         w.rewritten[0] = frame(kPlainFrameKind, run_of(project().records, kPlainFrameKind,
                                                        [](std::int64_t) { return true; }));
       },
       "invalid or duplicate native opening partition record"},
      {"another element's header dropped",
       [&](Witness& w) {
         const std::int64_t wall_id = w.wall;
         const std::int64_t donor_id = w.donor;
         // The donor is dropped as in the element frame row above, but from the plain frame, where
         // the loss is reported as a change to other model records.
         w.rewritten[0] = frame(kPlainFrameKind,
                                run_of(project().records, kPlainFrameKind, [=](std::int64_t id) {
                                  return id != wall_id && id != donor_id;
                                }));
       },
       "the native witness changes other model records"},
      {"the wall's graphics unchanged",
       [&](Witness& w) {
         // Puts the project's own graphics of the wall back into the new partition. The wall's
         // records are all present, but its graphics no longer show the change that a new opening
         // brings.
         w.added[{kGraphicsFrameKind, w.wall}] = project().records.at({kGraphicsFrameKind, w.wall});
         w.partition[2] = frame(kGraphicsFrameKind, run_of(w.added, kGraphicsFrameKind,
                                                           [](std::int64_t) { return true; }));
       },
       "the native witness changes other model records"},
      {"the element table kept as it was", [](Witness& w) { w.streams.erase("Global/ElemTable"); },
       "native hosted opening directory or save transaction is missing"},
      {"the element table extended by other ids",
       [&](Witness& w) {
         // The helper is given opening + 1 where the opening's own id would fit, so the ids added
         // to the table are not those the new partition holds records for.
         w.streams["Global/ElemTable"] = table_with_new_ids(w.wall, w.opening + 1);
       },
       "native hosted opening element ids do not follow the recipient table"},
      {"a checked record's word off by one",
       [&](Witness& w) {
         Bytes run = run_of(w.added, kElementFrameKind, [](std::int64_t) { return true; });
         // Flipping one bit makes the byte differ whatever it held before: 6 becomes 7 and 7
         // becomes 6. The record's length and body stay as they were, so only the check can catch
         // it.
         run[4] ^= 1;  // the first record's check word
         w.partition[1] = frame(kElementFrameKind, run);
       },
       "invalid or duplicate native opening partition record"},
      {"a byte after the end record",
       [&](Witness& w) {
         Bytes run = run_of(w.added, kGraphicsFrameKind, [](std::int64_t) { return true; });
         // The zero goes in before the run is wrapped into a frame, so the frame inflates normally
         // and the surplus byte shows only once the end record has been read.
         run.push_back(0);
         w.partition[2] = frame(kGraphicsFrameKind, run);
       },
       "unexpected native opening record frame trailer"},
      {"a truncated partition frame", [&](Witness& w) { w.partition[1].corrupt_member = true; },
       ""},  // the inflation's own error
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row gets a witness of its own, so one row's change cannot leak into the next. The
    // expected text below is filled in from this same witness's opening id.
    Witness w = appended_witness(before, wall(), donor());
    c.change(w);
    const Bytes after = after_bytes(before, w);
    const std::string got = refusal_of(before, after, c.is_window, w.wall, w.opening);
    // The text of this failure is the inflation's own, so the test asserts only that nothing was
    // created and prints what it got.
    if (c.refusal.empty()) {
      EXPECT_NE(got, "created");
      std::printf("%s: %s\n", c.name, got.c_str());
    } else {
      EXPECT_EQ(got, expected_text(c.refusal, w));
    }
  }
}

TEST_F(OpeningCreationTest, AppendedSaveIdsMustFollowTheTable) {
  const Bytes before = appended_before(wall());
  const Witness w = appended_witness(before, wall(), donor());
  const Bytes after = after_bytes(before, w);
  // The symbol takes the id opening + 1, which does not exist at the largest int64, so this
  // opening id must be refused before that sum is formed.
  const std::int64_t max = std::numeric_limits<std::int64_t>::max();
  const struct {
    // The pair stays well formed in every row; only the ids passed alongside it vary. The wall has
    // to be an existing id other than the opening's, and both must own records in the new
    // partition.
    std::int64_t wall;
    std::int64_t opening;
    const char* refusal;
  } cases[] = {
      {0, w.opening, "expected a new opening id on an existing native wall"},
      {w.opening, w.opening, "expected a new opening id on an existing native wall"},
      {w.wall, max, "invalid native opening id"},
      // Ids the new partition holds no records of.
      {w.wall, w.opening + 1, "the new partition lacks the host, opening or symbol records"},
      {unlisted_id(), w.opening, "the new partition lacks the host, opening or symbol records"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.wall) + " " + std::to_string(c.opening));
    EXPECT_EQ(refusal_of(before, after, false, c.wall, c.opening), c.refusal);
  }
  // In the wrong order the pair is no compacted save, and the after
  // revision lacks the appended partition.
  EXPECT_EQ(refusal_of(after, before, false, w.wall, w.opening),
            "native hosted opening project streams do not match");
}

TEST_F(OpeningCreationTest, CompactedSaveProofsRefuseEachDeparture) {
  // The project's bytes serve as the before revision directly here, whereas the appended tests
  // start from what appended_before makes of them.
  const Bytes& before = project().bytes;
  const std::int64_t doors = kDoorsCategory;
  const Case cases[] = {
      {"the furthest proof: the opening's records are a wall's", [](Witness&) {},
       "unexpected native opening category for element {opening}"},
      {"a door's header and symbol on an uncut wall",
       [&](Witness& w) {
         // A compacted partition carries the full record set, so a rebuilt frame needs the
         // project's records too. The order of the overlay matters: the added records replace the
         // project's under the same key, and the door headers then replace the added ones.
         RawRecordMap every = project().records;
         for (const auto& [key, body] : w.added) every[key] = body;
         for (const std::int64_t id : {w.opening, w.opening + 1})
           every[{kPlainFrameKind, id}] = header_in_category(w.donor, doors);
         w.partition[0] = frame(kPlainFrameKind,
                                run_of(every, kPlainFrameKind, [](std::int64_t) { return true; }));
       },
       "expected an uncut native wall and its single reciprocal cut"},
      {"no new records",
       [&](Witness& w) {
         // The kinds are consecutive, so subtracting the plain kind gives the frame's place: 0, 1
         // and 2. All three frames are rebuilt from the project alone, which leaves the opening
         // without a record.
         for (const std::uint32_t kind : {kPlainFrameKind, kElementFrameKind, kGraphicsFrameKind})
           w.partition[kind - kPlainFrameKind] =
               frame(kind, run_of(project().records, kind, [](std::int64_t) { return true; }));
       },
       "missing hosted opening record"},
      {"the opening's header cut in half",
       [&](Witness& w) {
         RawRecordMap every = project().records;
         for (const auto& [key, body] : w.added) every[key] = body;
         Bytes& header = every[{kPlainFrameKind, w.opening}];
         // The body is shortened before the run is built, so the framing agrees with the shorter
         // length and the failure arises in decoding: a header of 301 bytes keeps its first 150
         // and ends partway through.
         header.resize(header.size() / 2);
         w.partition[0] = frame(kPlainFrameKind,
                                run_of(every, kPlainFrameKind, [](std::int64_t) { return true; }));
       },
       "incomplete native archive for element {opening}, frame 101"},
      {"the class schema changed too",
       [&](Witness& w) {
         w.streams["Formats/Latest"] = touched(stream_of(before, "Formats/Latest"));
       },
       "unrelated native stream changed: Formats/Latest"},
      {"the partition table changed too",
       [&](Witness& w) {
         w.streams["Global/PartitionTable"] = touched(stream_of(before, "Global/PartitionTable"));
       },
       "unrelated native stream changed: Global/PartitionTable"},
      {"the history of another project, left as it was",
       [](Witness& w) { w.streams.erase("Global/DocumentIncrementTable"); },
       "compacted opening has mismatched history or class schema"},
      {"the element table not extended", [](Witness& w) { w.streams.erase("Global/ElemTable"); },
       "compacted opening requires two consecutive new native ids"},
      {"the element table extended by other ids",
       [&](Witness& w) {
         w.streams["Global/ElemTable"] = table_with_new_ids(w.wall, w.opening + 1);
       },
       "compacted opening requires two consecutive new native ids"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Witness w = compacted_witness(before, wall(), donor());
    c.change(w);
    const Bytes after = after_bytes(before, w);
    EXPECT_EQ(refusal_of(before, after, c.is_window, w.wall, w.opening),
              expected_text(c.refusal, w));
  }
}

TEST_F(OpeningCreationTest, CompactedSaveIsRecognisedOnlyInItsOwnForm) {
  const Bytes& before = project().bytes;
  const Witness w = compacted_witness(before, wall(), donor());
  const Bytes after = after_bytes(before, w);
  // The planner has three answers: an error for a compacted save that fails a proof, an empty
  // optional for a pair of another form, and a plan. Calling it directly tells the first two
  // apart, which the creation call does not.
  auto plan = plan_compacted_opening_witness(before, after, false, w.wall, w.opening);
  ASSERT_FALSE(plan.has_value());  // recognised, then refused
  // A wall id the table lacks.
  ASSERT_GT(unlisted_id(), 0);
  // The compacted planner's refusal comes back as it is. Had the creation gone on to the appended
  // planner, a different text would appear here.
  EXPECT_EQ(refusal_of(before, after, false, unlisted_id(), w.opening),
            "compacted opening changes unrelated native element ids");
  // Not a compacted save: the replacing partition numbered two past, or an
  // extra stream besides it. Both go to the appended-save planner.
  for (const auto& extra : std::vector<std::map<std::string, std::optional<Bytes>>>{
           {{"Partitions/" + std::to_string(project().number + 2),
             stream_of(after, w.partition_name)},
            {w.partition_name, std::nullopt}},
           {{"Partitions/" + std::to_string(project().number + 7),
             stream_of(after, w.partition_name)}}}) {
    // An entry without a value removes that stream. The first variant therefore renames the
    // replacing partition to two past the latest, and the second keeps it and adds a copy under
    // another number.
    const Bytes other = with_streams(after, extra);
    auto none = plan_compacted_opening_witness(before, other, false, w.wall, w.opening);
    // The outer value says that nothing was refused, and the empty inner one that the pair has a
    // different form. Both are needed for the creation to try the appended planner.
    ASSERT_TRUE(none.has_value()) << none.error().display();
    EXPECT_FALSE(none->has_value());
    EXPECT_EQ(refusal_of(before, other, false, w.wall, w.opening),
              "native hosted opening project streams do not match");
  }
}

TEST_F(OpeningCreationTest, OtherReleasesAreRefusedByTheGateTheirBytesUnchanged) {
  for (const char* name : {"2019_LittleHouse.rvt", "2024_DeleteWalls2024.rvt"}) {
    SCOPED_TRACE(name);
    // A release whose file is not in the corpus is passed over, so this test needs neither file to
    // be present.
    if (!std::filesystem::exists(corpus::corpus_file(name))) continue;
    const Bytes bytes = corpus::read_file_bytes(corpus::corpus_file(name));
    const Bytes kept = bytes;
    // The ids 10 and 20 need not exist in either project, since the expected answer is the gate's
    // and concerns the release alone.
    EXPECT_EQ(refusal_of(bytes, bytes, false, 10, 20), kOpeningCreationGate);
    EXPECT_TRUE(bytes == kept);
  }
}

}  // namespace
}  // namespace quelmar
