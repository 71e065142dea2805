#include "quelmar/element_index/live_copies.hpp"

#include <algorithm>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <tuple>

#include <gtest/gtest.h>

#include "quelmar/element_index/record_locations.hpp"
#include "quelmar/partitions/frame_layout.hpp"
#include "quelmar/partitions/partition_number.hpp"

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
      {"changed before both were written, the greatest written later",
       {"Partitions/5", "Partitions/7"},
       {{1, 10}, {2, 20}, {9, 5}},
       true,
       "Partitions/7"},
      {"changed before both were written, both as late",
       {"Partitions/5", "Partitions/7"},
       {{1, 20}, {2, 20}, {9, 5}},
       false,
       "Partitions/7"},
      {"changed before both were written, the greatest written earlier",
       {"Partitions/5", "Partitions/7"},
       {{1, 30}, {2, 20}, {9, 5}},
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

TEST(LiveCopies, CopiesTheSameInEveryKindSettleWhatTheTimesDoNot) {
  // Element 9 in /5 and /7; /5's own element is as late as element 9.
  const RecordLocations at = locations_of(
      {"Partitions/5", "Partitions/7"},
      {{1, E, 0}, {2, E, 1}, {9, E, 0}, {9, E, 1}, {9, G, 0}, {9, G, 1}, {8, E, 0}, {8, E, 1}});
  struct Case {
    const char* what;
    std::unordered_map<std::int64_t, std::int64_t> modified;
    std::unordered_set<std::uint64_t> same;
    bool settled, by_contents;
  };
  const std::vector<Case> cases = {
      {"neither times nor contents", {{1, 20}, {2, 20}, {9, 20}}, {}, false, false},
      {"the contents alone", {{1, 20}, {2, 20}, {9, 20}}, {9}, true, true},
      {"the times first", {{1, 10}, {2, 20}, {9, 20}}, {9}, true, false},
      {"another element's contents", {{1, 20}, {2, 20}, {9, 20}}, {8}, false, false},
      // /7 was written after /5: the same copies are still all written.
      {"the contents before the order", {{1, 10}, {2, 20}, {9, 5}}, {9}, true, true},
      {"the order without the contents", {{1, 10}, {2, 20}, {9, 5}}, {}, true, false},
  };
  for (const Case& c : cases) {
    const LiveCopies live = find_live_copies(at, c.modified, c.same);
    for (std::uint32_t kind : {E, G}) {
      const StoredCopies* copies = live.find(9, kind);
      ASSERT_NE(copies, nullptr) << c.what;
      EXPECT_EQ(copies->settled, c.settled) << c.what;
      EXPECT_EQ(copies->same_copies, c.by_contents) << c.what;
      EXPECT_EQ(live.streams[copies->live_stream], "Partitions/7") << c.what;
      // Edits take the chosen copy only where it is settled; readers always
      // take it and leave the other out.
      EXPECT_EQ(live.takes(9, kind, "Partitions/7"), c.settled) << c.what;
      EXPECT_FALSE(live.takes(9, kind, "Partitions/5")) << c.what;
      EXPECT_TRUE(live.older_copy(9, kind, "Partitions/5")) << c.what;
      EXPECT_FALSE(live.older_copy(9, kind, "Partitions/7")) << c.what;
    }
    EXPECT_FALSE(live.older_copy(1, E, "Partitions/5")) << c.what;
  }
}

TEST(LiveCopies, PartitionsNumberedByTheirSavesDateThoseWithoutElementsOfTheirOwn) {
  // Element 9 in /1, /2 and /4, last modified in save 4; /2 holds nothing of
  // its own. Elements 1 and 3 are stored alone in /1 and /3.
  const RecordLocations at =
      locations_of({"Partitions/1", "Partitions/2", "Partitions/3", "Partitions/4"},
                   {{1, E, 0}, {3, E, 2}, {9, E, 0}, {9, E, 1}, {9, E, 3}});
  struct Case {
    const char* what;
    std::unordered_map<std::int64_t, std::int64_t> modified;
    bool settled;
  };
  const std::vector<Case> cases = {
      {"every element alone was modified in its partition's save", {{1, 1}, {3, 3}, {9, 4}}, true},
      {"one element alone was not", {{1, 1}, {3, 2}, {9, 4}}, false},
      {"only one partition dated", {{1, 1}, {9, 4}}, false},
      // /2 was written as late as the change, but /4 by a later save.
      {"the element modified in a partition's save", {{1, 1}, {3, 3}, {9, 2}}, true},
  };
  for (const Case& c : cases) {
    const LiveCopies live = find_live_copies(at, c.modified);
    const StoredCopies* copies = live.find(9, E);
    ASSERT_NE(copies, nullptr) << c.what;
    EXPECT_EQ(copies->settled, c.settled) << c.what;
    EXPECT_FALSE(copies->same_copies) << c.what;
    EXPECT_EQ(live.streams[copies->live_stream], "Partitions/4") << c.what;
  }
}

// The rule as first written, one set of streams per element, to hold the
// search to on many shapes of locations: the times, then the partitions'
// order.
std::vector<StoredCopies> copies_by_sets(
    const RecordLocations& locations,
    const std::unordered_map<std::int64_t, std::int64_t>& last_modified) {
  const auto& records = locations.records;
  std::map<std::uint64_t, std::set<std::uint32_t>> streams_of;
  for (const RecordLocation& r : records) streams_of[r.id].insert(r.stream);
  std::vector<std::optional<std::int64_t>> newest(locations.streams.size());
  for (const auto& [id, streams] : streams_of) {
    const auto modified = last_modified.find(static_cast<std::int64_t>(id));
    if (streams.size() != 1 || modified == last_modified.end()) continue;
    auto& n = newest[*streams.begin()];
    n = std::max(n.value_or(modified->second), modified->second);
  }
  const auto number = [&](std::uint32_t s) {
    return partition_number_of(locations.streams[s].name);
  };
  // Partitions numbered by their saves date the ones without elements of their own.
  std::set<std::uint32_t> dated;
  bool by_number = true;
  for (const auto& [id, streams] : streams_of) {
    const auto modified = last_modified.find(static_cast<std::int64_t>(id));
    if (streams.size() != 1 || modified == last_modified.end()) continue;
    dated.insert(*streams.begin());
    if (number(*streams.begin()) != modified->second) by_number = false;
  }
  if (by_number && dated.size() >= 2)
    for (std::uint32_t s = 0; s < newest.size(); ++s)
      if (!newest[s]) newest[s] = number(s);
  std::vector<StoredCopies> out;
  for (std::size_t i = 0; i < records.size();) {
    std::size_t j = i;
    std::set<std::uint32_t> streams;
    for (; j < records.size() && records[j].id == records[i].id &&
           records[j].frame_kind == records[i].frame_kind;
         ++j)
      streams.insert(records[j].stream);
    if (streams.size() > 1) {
      const auto& all = streams_of.at(records[i].id);
      std::optional<std::uint32_t> live;
      bool numbered = true;
      for (std::uint32_t s : all) {
        if (!number(s)) numbered = false;
        if (!live || number(s).value_or(INT64_MIN) > number(*live).value_or(INT64_MIN)) live = s;
      }
      const auto modified = last_modified.find(static_cast<std::int64_t>(records[i].id));
      bool settled = numbered && modified != last_modified.end();
      if (settled)
        for (std::uint32_t s : all)
          if (s != *live && !(newest[s] && *newest[s] < modified->second)) settled = false;
      bool later = numbered && modified != last_modified.end() && newest[*live].has_value();
      for (std::uint32_t s : all)
        if (later && s != *live && !(newest[s] && *newest[s] < *newest[*live])) later = false;
      settled = settled || later;
      const bool here = streams.contains(*live);
      out.push_back({records[i].id, records[i].frame_kind, here ? *live : *streams.rbegin(),
                     settled && here});
    }
    i = j;
  }
  for (std::size_t i = 0; i < out.size();) {
    std::size_t j = i;
    bool settled = true;
    for (; j < out.size() && out[j].id == out[i].id; ++j) settled = settled && out[j].settled;
    for (std::size_t k = i; k < j; ++k) out[k].settled = settled;
    i = j;
  }
  return out;
}

TEST(LiveCopies, RandomLocationsGiveWhatOneSetPerElementGives) {
  std::mt19937 random(20261220);
  const std::vector<std::string> names = {"Partitions/3", "Partitions/9", "Partitions/x",
                                          "Partitions/12"};
  for (int round = 0; round < 400; ++round) {
    // Few elements, kinds and streams, so that copies, several segments of
    // one record in one stream, unnumbered streams and missing table
    // entries all come up.
    const std::size_t stream_count = 2 + random() % 3;
    std::vector<std::string> streams(names.begin(), names.begin() + stream_count);
    std::vector<std::tuple<std::uint64_t, std::uint32_t, std::uint32_t>> at;
    const std::size_t count = 1 + random() % 40;
    for (std::size_t i = 0; i < count; ++i)
      at.emplace_back(1 + random() % 12, kPlainFrameKind + random() % 3,
                      static_cast<std::uint32_t>(random() % stream_count));
    std::unordered_map<std::int64_t, std::int64_t> modified;
    for (std::int64_t id = 1; id <= 12; ++id)
      if (random() % 4 != 0) modified[id] = static_cast<std::int64_t>(random() % 6);
    const RecordLocations locations = locations_of(streams, at);
    const LiveCopies live = find_live_copies(locations, modified);
    ASSERT_EQ(live.records, copies_by_sets(locations, modified)) << "round " << round;
    ASSERT_EQ(live.streams, streams);
  }
}

// The search from a hint answers as the whole search does, whatever the
// hint: rising ids (the walk's order), falling ones, ids the list lacks,
// ids past either end, strides that end a few records on or just past
// them, and a hint left past the list.
TEST(LiveCopies, TheSearchFromAHintFindsWhatTheWholeSearchFinds) {
  LiveCopies live;
  live.streams = {"Partitions/1", "Partitions/2"};
  // Ids 10, 20, ..., 400, each in one to three kinds.
  for (std::uint64_t id = 10; id <= 400; id += 10)
    for (std::uint32_t kind = 0; kind < 1 + id % 3; ++kind)
      live.records.push_back({id, kPlainFrameKind + kind, static_cast<std::uint32_t>(id % 2)});
  std::mt19937 random(20270102);
  struct Order {
    const char* what;
    std::vector<std::uint64_t> ids;
    std::size_t first_hint;
  };
  std::vector<std::uint64_t> rising, falling, scattered, strided;
  for (std::uint64_t id = 0; id <= 410; ++id) rising.push_back(id);
  for (std::uint64_t id = 0, stride = 1; id <= 410; id += 10 * stride, stride = stride % 6 + 1)
    strided.push_back(id);
  falling.assign(rising.rbegin(), rising.rend());
  for (int i = 0; i < 600; ++i) scattered.push_back(random() % 420);
  const std::vector<Order> orders = {
      {"rising", rising, 0},
      {"falling", falling, 0},
      {"scattered", scattered, 0},
      {"rising in strides of one to six ids", strided, 0},
      {"rising from past the end", rising, 1000},
      {"falling from the middle", falling, 50},
  };
  for (const Order& order : orders) {
    std::size_t hint = order.first_hint;
    for (const std::uint64_t id : order.ids)
      for (std::uint32_t kind = kPlainFrameKind; kind < kPlainFrameKind + 4; ++kind) {
        ASSERT_EQ(live.find(id, kind, hint), live.find(id, kind))
            << order.what << ": id " << id << " kind " << kind;
        ASSERT_LE(hint, live.records.size()) << order.what;
        for (const char* stream : {"Partitions/1", "Partitions/2"}) {
          std::size_t again = hint;
          ASSERT_EQ(live.older_copy(id, kind, stream, again), live.older_copy(id, kind, stream))
              << order.what << ": id " << id << " kind " << kind << " in " << stream;
        }
      }
  }
  // An empty list finds nothing from any hint.
  const LiveCopies none;
  for (std::size_t hint : {std::size_t{0}, std::size_t{7}})
    EXPECT_EQ(none.find(5, kPlainFrameKind, hint), nullptr);
}

// The walk's questions answered from the lookups' index are those the
// search answers: a list whose current copies lie in two streams, one
// whose current copies all lie in one stream (asked of that stream, of the
// other and of one the list does not name), ids far apart (those the hash
// folds onto each other's bits too), and an index made again after the
// records changed.
TEST(LiveCopies, TheIndexedLookupsAnswerAsTheSearchDoes) {
  struct Case {
    const char* what;
    std::vector<std::tuple<std::uint64_t, std::uint32_t, std::uint32_t>> records;
    std::optional<std::uint32_t> sole;
  };
  std::vector<std::tuple<std::uint64_t, std::uint32_t, std::uint32_t>> two, one, sparse;
  for (std::uint64_t id = 3; id <= 300; id += 7) {
    two.emplace_back(id, E, static_cast<std::uint32_t>(id % 2));
    if (id % 3 == 0) two.emplace_back(id, G, static_cast<std::uint32_t>(1 - id % 2));
    one.emplace_back(id, id % 3 == 0 ? G : E, 1);
  }
  for (std::uint64_t id : {5ull, 90ull, 1ull << 40, (1ull << 62) + 3})
    sparse.emplace_back(id, E, 0);
  const std::vector<Case> cases = {
      {"current copies in two streams", two, std::nullopt},
      {"every current copy in one stream", one, 1},
      {"ids far apart", sparse, 0},
  };
  for (const Case& c : cases) {
    LiveCopies live;
    live.streams = {"Partitions/1", "Partitions/2"};
    for (const auto& [id, kind, stream] : c.records) live.records.push_back({id, kind, stream});
    std::ranges::sort(live.records, {},
                      [](const StoredCopies& r) { return std::pair(r.id, r.frame_kind); });
    live.index_lookups();
    EXPECT_EQ(live.sole_current_stream, c.sole) << c.what;
    std::vector<std::uint64_t> asked;
    for (std::uint64_t id = 0; id <= 310; ++id) asked.push_back(id);
    for (const auto& [id, kind, stream] : c.records) asked.push_back(id);
    asked.push_back(~std::uint64_t{0});
    for (const char* stream : {"Partitions/1", "Partitions/2", "Partitions/3"}) {
      std::size_t hint = 0;
      for (const std::uint64_t id : asked)
        for (const std::uint32_t kind : {kPlainFrameKind, E, G}) {
          const StoredCopies* found = live.find(id, kind);
          const bool older = found != nullptr && live.streams[found->live_stream] != stream;
          ASSERT_EQ(live.older_copy(id, kind, stream, hint), older)
              << c.what << ": id " << id << " kind " << kind << " in " << stream;
        }
    }
  }
  // Records changed and indexed again: an id added in another stream than
  // the one that held every current copy.
  LiveCopies live;
  live.streams = {"Partitions/1", "Partitions/2"};
  live.records = {{10, E, 1}, {20, E, 1}};
  live.index_lookups();
  live.records.push_back({200, E, 0});
  live.index_lookups();
  std::size_t hint = 0;
  EXPECT_TRUE(live.older_copy(200, E, "Partitions/2", hint));
  EXPECT_TRUE(live.older_copy(10, E, "Partitions/1", hint));
  EXPECT_FALSE(live.older_copy(10, E, "Partitions/2", hint));
  EXPECT_FALSE(live.older_copy(11, E, "Partitions/1", hint));
}

TEST(LiveCopies, TheRefusalNamesTheElement) {
  EXPECT_EQ(unsettled_copies_text(308123),
            "element 308123 is stored in more than one partition and the file does not show "
            "which copy is current");
}

}  // namespace
}  // namespace quelmar
