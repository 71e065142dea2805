// The record comparisons that tell what Revit changes when it inserts a
// door or window from unrelated edits, on a real wall's header record whose
// fields are set by the record encoder.

#include "quelmar/native_openings/compacted_opening_checks.hpp"

#include <gtest/gtest.h>

#include "quelmar/native_openings/opening_witness_test_support.hpp"

namespace quelmar {
namespace {

using namespace witness_testing;

// The first two bytes hold the root's class tag, low byte first, and decoding starts behind them
// at offset 2. The body must have at least those two bytes.
DecodedRecord decode_body(const Bytes& body) {
  const OverrideLengths none;
  const auto tag = static_cast<std::uint16_t>(body[0] | body[1] << 8);
  return decode_record(*project().classes, none, body, 2, tag, kElementRootIndex);
}

// A failed encode is recorded as a test failure and gives an empty body, which decode_body must
// not be handed.
Bytes encode(const DecodedRecord& record) {
  const OverrideLengths none;
  auto body = encode_record_body(*project().classes, none, record);
  EXPECT_TRUE(body.has_value());
  return body ? *body : Bytes{};
}

// The header with its root's flags word set.
Bytes with_flags(const Bytes& header, std::int64_t flags) {
  // Relies on the root being object 0 with an integer flags field, which the test below asserts
  // before calling this.
  DecodedRecord record = decode_body(header);
  record.objects[0].object.field("m_abFlags4Bytes")->get_if<av::Int>()->value = flags;
  return encode(record);
}

TEST(CompactedOpeningChecks, HeaderFlagsMayLoseOnlyTheInsertionBit) {
  ASSERT_FALSE(project().walls.empty());
  const std::int64_t wall = project().walls[0];
  const Bytes& header = project().records.at({kPlainFrameKind, wall});
  const DecodedRecord decoded = decode_body(header);
  const ArchiveValue* flags = decoded.objects[0].object.field("m_abFlags4Bytes");
  ASSERT_TRUE(flags && flags->is<av::Int>());
  // Clearing the bit first makes the set and cleared cases real changes whatever the wall's stored
  // flags are.
  const std::int64_t base = flags->get_if<av::Int>()->value & ~std::int64_t{0x10000};
  const struct {
    const char* name;
    std::int64_t before;
    std::int64_t after;
    bool flag_only;
    bool activation;  // unchanged, or the flags a type's first use changes
  } cases[] = {
      {"unchanged", base, base, true, true},
      {"the insertion bit cleared", base | 0x10000, base, true, false},
      {"the insertion bit set", base, base | 0x10000, false, false},
      {"another bit cleared", base | 0x20000, base, false, false},
      {"the type's activation bits", base, base ^ 0x10022, false, true},
      {"only two of them", base, base ^ 0x10020, false, false},
  };
  // Each pair goes through three rules, which shows how they differ. The change by 0x10022 passes
  // the activation rule, which wants exactly those bits flipped, but fails the header rule, which
  // allows only the clearing of 0x10000.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes a = with_flags(header, c.before);
    const Bytes b = with_flags(header, c.after);
    auto flag_only = flag_only_change(*project().classes, wall, a, b);
    ASSERT_TRUE(flag_only.has_value());
    EXPECT_EQ(*flag_only, c.flag_only);
    EXPECT_EQ(symbol_records_equal_but_flags(decode_body(a), decode_body(b)), c.activation);
    // No case flips 0x1000, the one flag bit this rule allows, so it accepts only equal flags.
    EXPECT_EQ(only_regeneration_changes(decode_body(a), decode_body(b), 1e-5), c.before == c.after);
  }
  // A header that does not decode refuses rather than compares.
  auto broken =
      flag_only_change(*project().classes, wall, header, Bytes(header.begin(), header.begin() + 3));
  // Three bytes hold the tag and one byte of data, so the second header breaks off while decoding.
  ASSERT_FALSE(broken.has_value());
  EXPECT_EQ(broken.error().text(),
            "incomplete native archive for element " + std::to_string(wall) + ", frame 101");
}

// Walls without a straight level line are skipped, provided they refuse with the expected text.
TEST(CompactedOpeningChecks, RealWallsHaveADrivingLineAndAHeaderBox) {
  int lines = 0;
  for (const std::int64_t wall : project().walls) {
    const DecodedRecord element = decode_body(project().records.at({kElementFrameKind, wall}));
    auto line = wall_line_endpoints(*project().classes, element);
    if (!line) {
      EXPECT_EQ(line.error().text(),
                "native join needs a straight wall with an unchanged driving line");
      continue;
    }
    ++lines;
    EXPECT_NE(std::make_tuple((*line)[0], (*line)[1]), std::make_tuple((*line)[3], (*line)[4]));
    const auto box =
        record_bounding_box(decode_body(project().records.at({kPlainFrameKind, wall})));
    ASSERT_TRUE(box.has_value());
    // The axis lies within the wall's box in plan.
    for (const std::size_t k : {0u, 1u}) {
      // A wall may run in either direction, so the smaller and larger end coordinates are taken
      // before comparing with the box, whose minimum starts at index 0 and maximum at 3.
      EXPECT_GE(std::min((*line)[k], (*line)[3 + k]), (*box)[k] - 1e-6);
      EXPECT_LE(std::max((*line)[k], (*line)[3 + k]), (*box)[3 + k] + 1e-6);
    }
  }
  // Without this the test would pass even if every wall had been skipped.
  EXPECT_GT(lines, 0);
}

}  // namespace
}  // namespace quelmar
