#include "quelmar/element_index/live_copies.hpp"

#include <gtest/gtest.h>

#include "quelmar/element_index/record_locations.hpp"
#include "quelmar/partitions/frame_layout.hpp"

namespace quelmar {
namespace {

// Locations over the named streams: each record is (id, kind, stream index).
RecordLocations locations_of(
    std::vector<std::string> streams,
    std::vector<std::tuple<std::uint64_t, std::uint32_t, std::uint32_t>> at) {
  RecordLocations out;
  out.id_width = 4;
  for (std::string& s : streams) out.streams.push_back({std::move(s), {}, {}, false, {}});
  for (const auto& [id, kind, stream] : at) out.records.push_back({id, kind, stream, 1, 1});
  std::sort(out.records.begin(), out.records.end(), [](const auto& a, const auto& b) {
    return std::tie(a.id, a.frame_kind, a.stream) < std::tie(b.id, b.frame_kind, b.stream);
  });
  return out;
}

constexpr std::uint32_t E = kElementFrameKind, G = kGraphicsFrameKind;

TEST(LiveCopies, TheGreatestPartitionNumberHoldsTheCurrentCopyWhenTheTableShowsTheOthersOlder) {
  // Element 9 in two partitions; element 1 is stored in the older one alone,
  // element 2 in the newer one alone.
  struct Case {
    const char* what;
    std::vector<std::string> streams;
    std::unordered_map<std::int64_t, std::int64_t> modified;
    bool settled;
    const char* live;
  };
  const std::vector<Case> cases = {
      {"older partition's own elements predate the change",
       {"Partitions/5", "Partitions/7"},
       {{1, 10}, {2, 20}, {9, 20}},
       true,
       "Partitions/7"},
      {"greatest number, not listing order",
       {"Partitions/12", "Partitions/5"},
       {{1, 10}, {2, 20}, {9, 20}},
       true,
       "Partitions/12"},
      {"older partition written as late as the change",
       {"Partitions/5", "Partitions/7"},
       {{1, 20}, {2, 20}, {9, 20}},
       false,
       "Partitions/7"},
      {"element not in the table",
       {"Partitions/5", "Partitions/7"},
       {{1, 10}, {2, 20}},
       false,
       "Partitions/7"},
      {"nothing known of the tables", {"Partitions/5", "Partitions/7"}, {}, false, "Partitions/7"},
      {"a stream name without a number",
       {"Partitions/x", "Partitions/7"},
       {{1, 10}, {2, 20}, {9, 20}},
       false,
       "Partitions/7"},
  };
  for (const Case& c : cases) {
    const bool twelve_first = c.streams[0] == "Partitions/12";
    const std::uint32_t older = twelve_first ? 1 : 0, newer = twelve_first ? 0 : 1;
    const RecordLocations at = locations_of(
        c.streams, {{1, E, older}, {2, E, newer}, {9, E, 0}, {9, E, 1}, {9, G, 0}, {9, G, 1}});
    const LiveCopies live = find_live_copies(at, c.modified);
    ASSERT_EQ(live.records.size(), 2u) << c.what;
    for (const StoredCopies& copies : live.records) {
      EXPECT_EQ(copies.id, 9u) << c.what;
      EXPECT_EQ(copies.settled, c.settled) << c.what;
      if (c.settled) {
        EXPECT_EQ(live.streams[copies.live_stream], c.live) << c.what;
      }
    }
    EXPECT_EQ(live.takes(9, E, c.live), c.settled) << c.what;
    // The other copy is never taken; records stored once always are.
    EXPECT_FALSE(live.takes(9, E, c.streams[0] == c.live ? c.streams[1] : c.streams[0])) << c.what;
    EXPECT_TRUE(live.takes(1, E, c.streams[older])) << c.what;
    EXPECT_TRUE(live.takes(9, kPlainFrameKind, c.streams[0])) << c.what;
  }
}

TEST(LiveCopies, AnElementIsSettledAsAWholeOverItsKinds) {
  // Element 9's graphics record is only in the older partition, whose own
  // element is older: the element's records all come from /7, and a kind
  // with no copy there is not settled.
  const RecordLocations at =
      locations_of({"Partitions/5", "Partitions/7", "Partitions/8"},
                   {{1, E, 0}, {2, E, 1}, {9, E, 0}, {9, E, 1}, {9, G, 0}, {9, G, 2}});
  const LiveCopies live = find_live_copies(at, {{1, 10}, {2, 20}, {9, 20}});
  const StoredCopies* element = live.find(9, E);
  const StoredCopies* graphics = live.find(9, G);
  ASSERT_TRUE(element && graphics);
  // Partitions/8 holds nothing of its own: nothing shows it older.
  EXPECT_FALSE(element->settled);
  EXPECT_FALSE(graphics->settled);
}

TEST(LiveCopies, TheRefusalNamesTheElement) {
  EXPECT_EQ(unsettled_copies_text(308123),
            "element 308123 is stored in more than one partition and the file does not show "
            "which copy is current");
}

}  // namespace
}  // namespace quelmar
