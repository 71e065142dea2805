#include "quelmar/ifc/bbox_proxies.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "quelmar/base/endian.hpp"
#include "quelmar/ifc/project_units.hpp"

namespace quelmar {
namespace {

using Bytes = std::vector<std::uint8_t>;

void put_u16(Bytes& b, std::uint16_t v) {
  b.resize(b.size() + 2);
  store_u16le(b.data() + b.size() - 2, v);
}
void put_u32(Bytes& b, std::uint32_t v) {
  b.resize(b.size() + 4);
  store_u32le(b.data() + b.size() - 4, v);
}
void put_u64(Bytes& b, std::uint64_t v) {
  b.resize(b.size() + 8);
  store_u64le(b.data() + b.size() - 8, v);
}
void put_box(Bytes& b, const BoundingBox& box) {
  for (const double d : {box.x0, box.y0, box.z0, box.x1, box.y1, box.z1})
    put_u64(b, std::bit_cast<std::uint64_t>(d));
}

struct Entry {
  std::uint64_t id = 123;
  BoundingBox box{1, 2, 3, 5, 8, 13};
  std::int32_t code = 7;  // unlisted
  std::uint16_t class_tag = 99;
  std::uint32_t n = 2;
  std::uint8_t marker_second = 0x80;
};

// One element box entry with its element code word in front: the code, four
// filler bytes, the id, the marker, n, the items (the last one ending in the
// class tag), the box.
void put_entry(Bytes& b, const Entry& e) {
  put_u32(b, static_cast<std::uint32_t>(e.code));
  put_u32(b, 0x5A5A5A5A);
  put_u64(b, e.id);
  for (const std::uint8_t x :
       {std::uint8_t{0x04}, e.marker_second, std::uint8_t{0x08}, std::uint8_t{0x00}})
    b.push_back(x);
  put_u32(b, e.n);
  b.insert(b.end(), 6 * std::size_t{e.n} - 2, 0x33);
  put_u16(b, e.class_tag);
  put_box(b, e.box);
}

Bytes padded(const Bytes& b, std::size_t before = 24, std::size_t after = 24) {
  Bytes out(before, 0xEE);
  out.insert(out.end(), b.begin(), b.end());
  out.insert(out.end(), after, 0xEE);
  return out;
}

TEST(BboxPlausible, LimitsExtentsAndNearOriginRule) {
  struct Case {
    const char* what;
    BoundingBox box;
    bool plausible;
  };
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      {"ordinary box", {0, 0, 0, 10, 5, 3}, true},
      {"coordinate of exactly 20,000", {0, 0, 0, 20'000, 1, 1}, true},
      {"coordinate of 20,000.5", {0, 0, 0, 20'000.5, 1, 1}, false},
      {"negative coordinate beyond the limit", {-20'000.5, 0, 0, 1, 1, 1}, false},
      {"extent of 0.0001", {1, 1, 1, 1.0001, 2, 2}, false},
      {"extent just above 0.0001", {0, 0, 0, 0.00011, 2, 2}, true},
      {"corners swapped", {10, 0, 0, 0, 5, 3}, false},
      {"every coordinate 99 feet or more out", {100, 100, 100, 200, 200, 200}, false},
      {"one coordinate just inside 99 feet", {98.9, 100, 100, 200, 200, 200}, true},
      {"all magnitudes between 99 and 20,000, some negative",
       {-500, -400, 99, -100, -99, 300},
       false},
      {"infinite", {0, 0, 0, inf, 1, 1}, false},
      {"not a number", {0, 0, nan, 1, 1, 1}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(bbox_is_plausible(c.box), c.plausible) << c.what;
}

TEST(BboxProxyEntity, StandsAtPlanCentreAndBottomWithMinimumSizes) {
  const BuildingElement e = bbox_proxy_entity(4711, {1, 2, 3, 5, 8, 3.001});
  EXPECT_EQ(e.ifc_type, "IFCBUILDINGELEMENTPROXY");
  EXPECT_EQ(e.name, "Element-4711");
  EXPECT_EQ(e.type_guid, "4711");
  ASSERT_TRUE(e.location_feet && e.extrusion);
  EXPECT_EQ(*e.location_feet, (std::array<double, 3>{3, 5, 3}));
  EXPECT_DOUBLE_EQ(e.extrusion->width_feet, 4);
  EXPECT_DOUBLE_EQ(e.extrusion->depth_feet, 6);
  EXPECT_DOUBLE_EQ(e.extrusion->height_feet, 0.01);  // 0.001 is raised to the minimum
  EXPECT_FALSE(e.links().storey_index || e.links().material_index || e.rotation_radians ||
               e.links().host_element_index || e.links().material_layer_set_index ||
               e.links().material_profile_set_index || e.links().representation_map_index);
}

TEST(PartitionBboxProxies, FindsAnEntryWithEitherMarker) {
  for (const std::uint8_t second : {std::uint8_t{0x80}, std::uint8_t{0x88}}) {
    Bytes b;
    put_entry(b, {.id = 555, .box = {1, 2, 3, 5, 8, 13}, .n = 2, .marker_second = second});
    OrderedIdSet seen;
    const auto proxies = partition_bbox_proxies(padded(b), seen);
    ASSERT_EQ(proxies.size(), 1u) << int{second};
    EXPECT_EQ(proxies[0].name, "Element-555");
    EXPECT_EQ(*proxies[0].location_feet, (std::array<double, 3>{3, 5, 3}));
    EXPECT_EQ(proxies[0].extrusion, (Extrusion{4, 6, 10, std::nullopt}));
    EXPECT_EQ(seen.in_order(), std::vector<std::int64_t>{555});
  }
}

TEST(PartitionBboxProxies, OneProxyPerIdAcrossCallsOfOneConversion) {
  Bytes b;
  put_entry(b, {.id = 123});
  put_entry(b, {.id = 124});
  put_entry(b, {.id = 123, .box = {0, 0, 0, 1, 1, 1}});
  OrderedIdSet seen;
  const auto first = partition_bbox_proxies(padded(b), seen);
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(first[0].name, "Element-123");
  EXPECT_EQ(first[1].name, "Element-124");
  EXPECT_TRUE(partition_bbox_proxies(padded(b), seen).empty());
  EXPECT_EQ(seen.in_order(), (std::vector<std::int64_t>{123, 124}));
}

TEST(PartitionBboxProxies, RejectedEntriesAreSkippedAndTheSearchGoesOn) {
  struct Case {
    const char* what;
    Entry bad;
  };
  const Case cases[] = {
      {"id 0", {.id = 0}},
      {"id above 99,999,999", {.id = 100'000'000}},
      {"n of 0", {.n = 0}},
      {"n above 50", {.n = 51}},
      {"implausible box", {.box = {0, 0, 0, 30'000, 1, 1}}},
      {"other marker byte", {.marker_second = 0x81}},
  };
  for (const Case& c : cases) {
    Bytes b;
    if (c.bad.n == 0) {
      // n = 0 leaves no room for the class tag item: write the entry by hand.
      put_u64(b, c.bad.id);
      for (const std::uint8_t x : {0x04, 0x80, 0x08, 0x00}) b.push_back(x);
      put_u32(b, 0);
      put_box(b, c.bad.box);
    } else {
      put_entry(b, c.bad);
    }
    put_entry(b, {.id = 77});
    OrderedIdSet seen;
    const auto proxies = partition_bbox_proxies(padded(b), seen);
    ASSERT_EQ(proxies.size(), 1u) << c.what;
    EXPECT_EQ(proxies[0].name, "Element-77") << c.what;
  }
}

// The marker is found wherever it lies against the positions tested side by
// side, behind bytes dense with its first byte, and entries whose marker is
// wrong in any one byte are never taken, whatever their offset.
TEST(PartitionBboxProxies, FindsTheMarkerAtEveryOffsetAmongNearMisses) {
  const std::array<std::array<std::uint8_t, 4>, 5> near_misses = {{{0x05, 0x80, 0x08, 0x00},
                                                                   {0x04, 0x81, 0x08, 0x00},
                                                                   {0x04, 0x08, 0x08, 0x00},
                                                                   {0x04, 0x80, 0x09, 0x00},
                                                                   {0x04, 0x88, 0x08, 0x01}}};
  constexpr std::size_t kMarkerAt = 16;  // past the code word, filler and id
  for (std::size_t offset = 0; offset < 48; ++offset) {
    Bytes b(offset, 0x04);
    for (std::size_t k = 0; k < near_misses.size(); ++k) {
      const std::size_t at = b.size() + kMarkerAt;
      put_entry(b, {.id = 500 + k});
      std::ranges::copy(near_misses[k], b.begin() + static_cast<std::ptrdiff_t>(at));
      b.insert(b.end(), offset % 16, 0x04);
    }
    put_entry(b, {.id = 1000 + offset});
    OrderedIdSet seen;
    const auto proxies = partition_bbox_proxies(b, seen);
    ASSERT_EQ(proxies.size(), 1u) << offset;
    EXPECT_EQ(proxies[0].name, "Element-" + std::to_string(1000 + offset)) << offset;
  }
}

// The search asks blocks of positions for the marker's first two bytes
// before it tests them whole. Between bytes that never open a marker the
// entries are found by the asking alone; between bytes full of its first two
// (with a wrong third) every block goes on to the whole test. Either way the
// entries are found wherever they lie against the blocks and their halves (a
// marker in a block's last positions reads its tail from the next), wherever
// the buffer ends after them (the last positions are searched in smaller
// steps), and in order when two follow each other.
TEST(PartitionBboxProxies, FindsEntriesAtEveryBlockPositionBetweenQuietAndOpeningBytes) {
  struct Filler {
    const char* what;
    std::array<std::uint8_t, 4> bytes;
  };
  const Filler fillers[] = {{"quiet", {0xEE, 0xEE, 0xEE, 0xEE}},
                            {"opening", {0x04, 0x88, 0x07, 0x00}}};
  const std::size_t tails[] = {0, 1, 7, 15, 16, 31, 32, 33, 63, 64, 65, 100};
  for (const Filler& filler : fillers) {
    const auto fill = [&](Bytes& b, std::size_t count) {
      for (std::size_t k = 0; k < count; ++k) b.push_back(filler.bytes[k % 4]);
    };
    for (std::size_t lead = 0; lead < 270; ++lead)
      for (const std::size_t tail : tails) {
        Bytes b;
        fill(b, lead);
        put_entry(b, {.id = 3000 + lead});
        put_entry(b, {.id = 7000 + tail, .marker_second = 0x88});
        fill(b, tail);
        OrderedIdSet seen;
        const auto proxies = partition_bbox_proxies(b, seen);
        const std::string where =
            std::string(filler.what) + " " + std::to_string(lead) + " " + std::to_string(tail);
        ASSERT_EQ(proxies.size(), 2u) << where;
        EXPECT_EQ(proxies[0].name, "Element-" + std::to_string(3000 + lead)) << where;
        EXPECT_EQ(proxies[1].name, "Element-" + std::to_string(7000 + tail)) << where;
      }
  }
}

// Blocks are asked side by side and only those that hold the marker's first
// two bytes are tested whole: a lone opening without the rest of the marker
// ahead of an entry, at any distance up to more than two blocks' asking and
// with the entry at any position against them, neither hides the entry nor
// is taken for one, and the blocks between that open nothing are passed over.
TEST(PartitionBboxProxies, LoneOpeningsAheadOfAnEntryAreNotTakenForIt) {
  const std::array<std::uint8_t, 4> opening = {0x04, 0x80, 0x09, 0x00};
  for (std::size_t lead = 0; lead < 40; ++lead)
    for (std::size_t gap = 0; gap < 300; gap += 7) {
      Bytes b(lead, 0xEE);
      b.insert(b.end(), opening.begin(), opening.end());
      b.insert(b.end(), gap, 0xEE);
      put_entry(b, {.id = 4000 + gap});
      b.insert(b.end(), 40, 0xEE);
      OrderedIdSet seen;
      const auto proxies = partition_bbox_proxies(b, seen);
      const std::string where = std::to_string(lead) + " " + std::to_string(gap);
      ASSERT_EQ(proxies.size(), 1u) << where;
      EXPECT_EQ(proxies[0].name, "Element-" + std::to_string(4000 + gap)) << where;
    }
}

TEST(PartitionBboxProxies, BoxRunningPastTheEndAndShortBuffersGiveNothing) {
  Bytes b;
  put_entry(b, {.id = 9});
  OrderedIdSet seen;
  EXPECT_TRUE(partition_bbox_proxies(std::span(b).first(b.size() - 1), seen).empty());
  EXPECT_EQ(partition_bbox_proxies(b, seen).size(), 1u);  // exactly at the end is inside
  const Bytes marker_only = {0, 0, 0, 0, 0, 0, 0, 1, 0x04, 0x80, 0x08, 0x00, 1, 0, 0};
  EXPECT_TRUE(partition_bbox_proxies(marker_only, seen).empty());
  EXPECT_TRUE(partition_bbox_proxies({}, seen).empty());
}

// Every position where the whole UTF-16 unit prefix starts, tested one
// position at a time.
std::vector<std::size_t> unit_prefixes_one_at_a_time(const Bytes& b) {
  std::vector<std::size_t> out;
  for (std::size_t at = 0; at + kUtf16UnitPrefix.size() <= b.size(); ++at)
    if (std::equal(kUtf16UnitPrefix.begin(), kUtf16UnitPrefix.end(), b.begin() + at))
      out.push_back(at);
  return out;
}

// The proxies and the unit prefixes of one search of both, against the
// search for proxies alone and the prefixes tested one position at a time.
void expect_units_noted_as_apart(const Bytes& b, const std::string& where) {
  OrderedIdSet seen_alone, seen_both;
  const auto alone = partition_bbox_proxies(b, seen_alone);
  std::vector<std::size_t> prefixes;
  const auto both = partition_bbox_proxies(b, seen_both, &prefixes);
  ASSERT_EQ(both.size(), alone.size()) << where;
  for (std::size_t i = 0; i < alone.size(); ++i) {
    EXPECT_EQ(both[i].name, alone[i].name) << where;
    EXPECT_EQ(both[i].location_feet, alone[i].location_feet) << where;
  }
  EXPECT_EQ(prefixes, unit_prefixes_one_at_a_time(b)) << where;
}

const Bytes& unit_prefix_bytes() {
  static const Bytes prefix(kUtf16UnitPrefix.begin(), kUtf16UnitPrefix.end());
  return prefix;
}

// Asked for the unit prefixes too, the marker search stops at their anchor
// byte (the prefix's "k") as well, and the bytes it does not search (an
// entry it takes, the last bytes, a buffer too short for an entry) are
// searched for the prefixes alone. Among bytes that open neither, bytes
// that open a marker, bytes full of the anchor and prefixes wrong in their
// last character, an entry and a prefix before it, inside it (in its items)
// or after it are found wherever they lie against the search's blocks and
// the buffer's end, the entry as it is found without the prefixes and each
// prefix once.
TEST(PartitionBboxProxies, NotesUnitPrefixesWhereverTheyLieAgainstTheSearch) {
  struct Filler {
    const char* what;
    Bytes bytes;
  };
  Bytes near_prefix = unit_prefix_bytes();
  near_prefix[26] = '!';
  const Filler fillers[] = {{"quiet", {0xEE}},
                            {"opening", {0x04, 0x88, 0x07, 0x00}},
                            {"anchors", {'k', 0}},
                            {"near prefixes", near_prefix}};
  for (const Filler& filler : fillers) {
    const auto fill = [&](Bytes& b, std::size_t count) {
      for (std::size_t k = 0; k < count; ++k) b.push_back(filler.bytes[k % filler.bytes.size()]);
    };
    for (std::size_t lead = 0; lead < 280; ++lead)
      for (const std::size_t tail : {0, 1, 7, 8, 13, 14, 27, 28, 31, 64, 130}) {
        Bytes b;
        fill(b, lead);
        b.insert(b.end(), unit_prefix_bytes().begin(), unit_prefix_bytes().end());
        fill(b, lead % 37);
        // An entry whose items hold a prefix: bytes its search passes over.
        Bytes entry;
        put_entry(entry, {.id = 3000 + lead, .n = 6});
        std::ranges::copy(unit_prefix_bytes(), entry.begin() + 24);
        b.insert(b.end(), entry.begin(), entry.end());
        b.insert(b.end(), unit_prefix_bytes().begin(), unit_prefix_bytes().end());
        fill(b, tail);
        expect_units_noted_as_apart(
            b, std::string(filler.what) + " " + std::to_string(lead) + " " + std::to_string(tail));
      }
  }
  for (std::size_t after = 0; after < 20; ++after) {
    // The last entry taken holds a prefix, and too few bytes follow it for
    // the search to go on.
    Bytes b(40, 0xEE);
    Bytes entry;
    put_entry(entry, {.id = 77, .n = 6});
    std::ranges::copy(unit_prefix_bytes(), entry.begin() + 24);
    b.insert(b.end(), entry.begin(), entry.end());
    b.insert(b.end(), after, 'k');
    expect_units_noted_as_apart(b, "after " + std::to_string(after));
  }
  for (std::size_t size = 0; size < 200; ++size) {
    // A prefix cut short by the end, or ending there, after anchors.
    Bytes b(size, 'k');
    const std::size_t cut = std::min<std::size_t>(size, kUtf16UnitPrefix.size());
    std::copy_n(unit_prefix_bytes().begin(), cut, b.end() - static_cast<std::ptrdiff_t>(cut));
    expect_units_noted_as_apart(b, "size " + std::to_string(size));
  }
}

// Bytes of the few values both searches stop at, in any order, at every
// length about the blocks', with whole entries and identifiers among them:
// one search of both gives the proxies and the identifiers of the searches
// of their own.
TEST(PartitionBboxProxies, NotesTheUnitIdentifiersTheirOwnSearchFinds) {
  std::mt19937 random(112);
  const std::array<std::uint8_t, 8> alphabet = {0x04, 0x80, 0x88, 0x08, 0x00, 'k', 'a', 0x01};
  for (int round = 0; round < 400; ++round) {
    Bytes b(std::uniform_int_distribution<std::size_t>(0, 1200)(random));
    for (auto& x : b) x = alphabet[random() % alphabet.size()];
    for (int k = 0; k < 3 && !b.empty(); ++k) {
      Bytes entry;
      put_entry(entry, {.id = 100 + static_cast<std::uint64_t>(round),
                        .n = static_cast<std::uint32_t>(1 + random() % 3)});
      const auto unit = std::string("autodesk.unit.unit:") + (k % 2 ? "feet" : "meters");
      for (const char c : unit) entry.insert(entry.end(), {static_cast<std::uint8_t>(c), 0});
      const std::size_t at = random() % b.size();
      b.insert(b.begin() + static_cast<std::ptrdiff_t>(at), entry.begin(), entry.end());
    }
    const std::string where = "round " + std::to_string(round);
    expect_units_noted_as_apart(b, where);
    OrderedIdSet seen;
    std::vector<std::size_t> prefixes;
    partition_bbox_proxies(b, seen, &prefixes);
    UnitCounts alone, noted;
    scan_utf16_unit_ids(b, alone);
    count_utf16_unit_ids_at(b, prefixes, noted);
    EXPECT_EQ(noted, alone) << where;
  }
}

TEST(PartitionClassifiedProxies, ClassComesFromCodeThenTagThenProxy) {
  struct Case {
    std::int32_t code;
    std::uint16_t tag;
    const char* ifc_class;
  };
  const Case cases[] = {
      {30, 2214, "IFCWALL"},
      {18015, 0, "IFCWALL"},
      {126, 0, "IFCDOOR"},
      {18019, 0, "IFCWINDOW"},
      {17871, 0, "IFCSLAB"},
      {17874, 0, "IFCFURNISHINGELEMENT"},
      {326, 0, "IFCBEAM"},
      {17842, 0, "IFCCOLUMN"},
      {17839, 0, "IFCCOVERING"},
      {17846, 0, "IFCCURTAINWALL"},
      {17965, 0, "IFCLIGHTFIXTURE"},
      {17978, 0, "IFCFLOWTERMINAL"},
      {18441, 0, "IFCRAILING"},
      {7, 2214, "IFCGRID"},
      {7, 1931, "IFCBEAM"},
      {7, 2300, "IFCFLOWSEGMENT"},
      {7, 99, "IFCBUILDINGELEMENTPROXY"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ifc_class_for_element_code(c.code, c.tag), c.ifc_class) << c.code << "/" << c.tag;
    Bytes b;
    put_entry(b, {.id = 1234, .code = c.code, .class_tag = c.tag});
    OrderedIdSet seen;
    const auto proxies = partition_classified_proxies(padded(b, 40, 40), nullptr, seen);
    ASSERT_EQ(proxies.size(), 1u);
    EXPECT_EQ(proxies[0].ifc_type, c.ifc_class);
    EXPECT_EQ(proxies[0].name, std::string(c.ifc_class) + "-1234");
    EXPECT_EQ(proxies[0].type_guid, "1234");
  }
}

TEST(PartitionClassifiedProxies, MarkerNearTheStartReadsCodeZero) {
  // The entry's code word would lie before the buffer: code 0 is unlisted, so the tag decides.
  Bytes b;
  put_entry(b, {.id = 50, .code = 30, .class_tag = 2214});
  const Bytes shifted(b.begin() + 4, b.end());  // the marker now lies 12 bytes in
  Bytes long_enough = shifted;
  long_enough.resize(std::max<std::size_t>(long_enough.size(), 64), 0xEE);
  OrderedIdSet seen;
  const auto proxies = partition_classified_proxies(long_enough, nullptr, seen);
  ASSERT_EQ(proxies.size(), 1u);
  EXPECT_EQ(proxies[0].ifc_type, "IFCGRID");
}

TEST(PartitionClassifiedProxies, AllowedSetAndSeenSetDecide) {
  Bytes b;
  put_entry(b, {.id = 10});
  put_entry(b, {.id = 11});
  const Bytes bytes = padded(b);
  {
    OrderedIdSet seen;
    const OrderedIdSet none;
    EXPECT_TRUE(partition_classified_proxies(bytes, &none, seen).empty());
    EXPECT_TRUE(seen.empty());
  }
  {
    OrderedIdSet seen;
    const OrderedIdSet only_11 = {11};
    const auto proxies = partition_classified_proxies(bytes, &only_11, seen);
    ASSERT_EQ(proxies.size(), 1u);
    EXPECT_EQ(proxies[0].type_guid, "11");
  }
  {
    OrderedIdSet seen = {10};
    const auto proxies = partition_classified_proxies(bytes, nullptr, seen);
    ASSERT_EQ(proxies.size(), 1u);
    EXPECT_EQ(proxies[0].type_guid, "11");
    EXPECT_EQ(seen.in_order(), (std::vector<std::int64_t>{10, 11}));
  }
}

TEST(PartitionClassifiedProxies, BoxTestsDifferFromThePlausibilityTest) {
  struct Case {
    const char* what;
    BoundingBox box;
    bool taken;
  };
  const Case cases[] = {
      {"thin in x but not flat", {1, 1, 1, 1.0001, 2, 2}, true},
      {"far from the origin", {100, 100, 100, 200, 200, 200}, true},
      {"flat in every axis", {1, 1, 1, 1.0005, 1.0005, 1.0005}, false},
      {"coordinate beyond 20,000", {0, 0, 0, 20'000.5, 1, 1}, false},
      {"not a number", {0, 0, 0, std::nan(""), 1, 1}, false},
  };
  for (const Case& c : cases) {
    Bytes b;
    put_entry(b, {.id = 5, .box = c.box});
    OrderedIdSet seen;
    EXPECT_EQ(partition_classified_proxies(padded(b), nullptr, seen).size(), c.taken ? 1u : 0u)
        << c.what;
  }
}

TEST(PartitionClassifiedProxies, SwappedCornersAreTurnedAround) {
  Bytes b;
  put_entry(b, {.id = 6, .box = {5, 8, 13, 1, 2, 3}});
  OrderedIdSet seen;
  const auto proxies = partition_classified_proxies(padded(b), nullptr, seen);
  ASSERT_EQ(proxies.size(), 1u);
  EXPECT_EQ(*proxies[0].location_feet, (std::array<double, 3>{3, 5, 3}));
  EXPECT_EQ(proxies[0].extrusion, (Extrusion{4, 6, 10, std::nullopt}));
}

TEST(PartitionClassifiedProxies, RefusesWideIdsAndLargeCounts) {
  Bytes b;
  put_entry(b, {.id = (std::uint64_t{1} << 32) | 8});  // high id word not zero
  put_entry(b, {.id = 9, .n = 21});
  OrderedIdSet seen;
  EXPECT_TRUE(partition_classified_proxies(padded(b), nullptr, seen).empty());
  // The proxy search reads 8-byte ids and counts up to 50: it takes the second.
  EXPECT_EQ(partition_bbox_proxies(padded(b), seen).size(), 1u);
}

TEST(FindMarkedBbox, FirstPlausibleBoxBehindTheMarker) {
  const auto marked = [](const BoundingBox& box) {
    Bytes b(kMarkedBoxPrefix.begin(), kMarkedBoxPrefix.end());
    put_box(b, box);
    return b;
  };
  Bytes b = {0x61, 0x61, 0x01};  // stray first bytes
  const Bytes bad = marked({0, 0, 0, 30'000, 1, 1});
  const Bytes good = marked({1, 1, 1, 2, 2, 2});
  b.insert(b.end(), bad.begin(), bad.end());
  b.insert(b.end(), good.begin(), good.end());
  EXPECT_EQ(find_marked_bbox(b), (BoundingBox{1, 1, 1, 2, 2, 2}));
  EXPECT_EQ(find_marked_bbox(good), (BoundingBox{1, 1, 1, 2, 2, 2}));  // exactly 56 bytes
  EXPECT_EQ(find_marked_bbox(std::span(good).first(55)), std::nullopt);
  EXPECT_EQ(find_marked_bbox(bad), std::nullopt);
}

}  // namespace
TEST(FindMarkedBbox, TakesTheMarkerRealRecordsHold) {
  // Real element records mark their box with 61 01 FF FF FF FF F1 05; the
  // 0xF0 variant occurs in no file and marks nothing.
  const auto marked = [](std::vector<std::uint8_t> prefix) {
    Bytes b(prefix.begin(), prefix.end());
    put_box(b, {1, 1, 1, 2, 2, 2});
    return b;
  };
  EXPECT_EQ(find_marked_bbox(marked({0x61, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xF1, 0x05})),
            (BoundingBox{1, 1, 1, 2, 2, 2}));
  EXPECT_EQ(find_marked_bbox(marked({0x61, 0x01, 0xF0, 0xFF, 0xFF, 0xFF, 0xF1, 0x05})),
            std::nullopt);
}

TEST(OrderedIdSet, KeepsIdsBeyondThirtyTwoBitsApart) {
  // 8-byte ids (2024 on) that agree in their low 32 bits are different elements.
  OrderedIdSet seen;
  EXPECT_TRUE(seen.insert(7));
  EXPECT_TRUE(seen.insert((std::int64_t{1} << 32) | 7));
  EXPECT_FALSE(seen.insert(7));
  EXPECT_EQ(seen.in_order(), (std::vector<std::int64_t>{7, (std::int64_t{1} << 32) | 7}));
}

}  // namespace quelmar
