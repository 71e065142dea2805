// The single-element readers take the current copy of an element that a
// later save stored again: the older copy is left out, so a wall stored in
// two partitions is read once, as it is now, rather than refused as met
// twice. Copies the file does not settle are all kept.

#include "quelmar/element_index/live_record_scan.hpp"

#include <map>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "quelmar/element_index/live_copies.hpp"
#include "quelmar/native_records/native_records_test_support.hpp"
#include "quelmar/native_records/wall_joins.hpp"
#include "quelmar/partitions/frame_layout.hpp"

namespace quelmar {
namespace {

using namespace testing;

// Wall 42 is in Partitions/5 and, current, in Partitions/7; wall 43's two
// copies are not settled (its current copy is still the one in /7); wall 44
// is stored once, in Partitions/5.
LiveCopies two_saves() {
  LiveCopies copies;
  copies.streams = {"Partitions/5", "Partitions/7"};
  copies.records = {{42, kElementFrameKind, 1, true}, {43, kElementFrameKind, 1, false}};
  return copies;
}

std::set<std::uint64_t> ids_of(const std::vector<RecordSpan>& spans) {
  std::set<std::uint64_t> ids;
  for (const RecordSpan& span : spans) ids.insert(span.id);
  return ids;
}

TEST(LiveRecordScan, OlderCopiesAreLeftOutSettledOrNot) {
  const NativeSchema s = native_schema();
  const Bytes body = record_body(s.table, {make_object(s.table, s.vwall, {{"m_id", av::Int{42}}})});
  const Bytes older = tagged_run({{42, body}, {43, body}, {44, body}});
  const Bytes newer = tagged_run({{42, body}, {43, body}});
  const LiveCopies copies = two_saves();
  struct Case {
    const char* what;
    const Bytes& run;
    const LiveCopies* copies;
    std::uint32_t frame_kind;
    const char* stream;
    std::set<std::uint64_t> read;
  };
  const Case cases[] = {
      {"older partition", older, &copies, kElementFrameKind, "Partitions/5", {44}},
      {"current partition", newer, &copies, kElementFrameKind, "Partitions/7", {42, 43}},
      // The copies are of element records; a graphics record of 42 is its own.
      {"other frame kind", older, &copies, kGraphicsFrameKind, "Partitions/5", {42, 43, 44}},
      {"no copies known", older, nullptr, kElementFrameKind, "Partitions/5", {42, 43, 44}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ids_of(live_record_spans(c.run, 4, c.copies, c.frame_kind, c.stream)), c.read)
        << c.what;
}

// The wall-join visitor over both partitions, as the join reader feeds it.
TEST(LiveRecordScan, AWallStoredAgainIsReadFromItsCurrentCopySettledOrNot) {
  const NativeSchema s = native_schema();
  const auto wall = [&](std::int64_t id, std::int64_t marker) {
    return record_body(
        s.table,
        {make_object(s.table, s.vwall, {{"m_id", av::Int{id}}, {"m_famId", av::Int{marker}}})});
  };
  const Bytes older = tagged_run({{42, wall(42, 1)}, {43, wall(43, 1)}, {44, wall(44, 1)}});
  const Bytes newer = tagged_run({{42, wall(42, 2)}, {43, wall(43, 2)}});
  const LiveCopies copies = two_saves();
  const auto read = [&](const std::set<std::int64_t>& wanted,
                        std::map<std::int64_t, std::int64_t>& joins) {
    std::set<std::int64_t> seen;
    WallJoinContext<std::int64_t> ctx{
        4,
        wanted,
        seen,
        s.table,
        [](const ClassTable&, const DecodedRecord& rec, std::int64_t) {
          return element_id_of_value(*rec.root()->field("m_famId"));
        },
        joins};
    for (const auto& [stream, run] :
         {std::pair{"Partitions/5", &older}, {"Partitions/7", &newer}}) {
      auto outcome = visit_wall_join_records(
          ctx, *run, live_record_spans(*run, 4, &copies, kElementFrameKind, stream));
      if (outcome.is_error()) return outcome.error().display();
    }
    return std::string();
  };
  std::map<std::int64_t, std::int64_t> joins;
  EXPECT_EQ(read({42, 44}, joins), "");
  EXPECT_EQ(joins, (std::map<std::int64_t, std::int64_t>{{42, 2}, {44, 1}}));
  joins.clear();
  // Read once, from the copy an edit would write once the file settles it.
  EXPECT_EQ(read({43}, joins), "");
  EXPECT_EQ(joins, (std::map<std::int64_t, std::int64_t>{{43, 2}}));
}

}  // namespace
}  // namespace quelmar
