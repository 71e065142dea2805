/*
 * Checks the text and number notation against tables of exact outputs, then the compressed
 * GlobalIds built from two 64-bit halves. Expected strings are spelled out rather than computed,
 * so a change in the written form shows up as a failure here.
 */
#include "quelmar/ifc/step_writer/step_text.hpp"

#include <array>
#include <cmath>
#include <limits>
#include <set>

#include <gtest/gtest.h>

#include "quelmar/ifc/step_writer/ifc_guid.hpp"

namespace quelmar {
namespace {

TEST(StepText, EncodesEveryTextOneWay) {
  struct Case {
    const char* what;
    std::string in, out;
  };
  // Inputs are raw UTF-8 bytes. In "a\x80z" the z also ends the hex escape, which would otherwise
  // take in a following hex digit. The surrogate case expects three replacements because a
  // rejected lead uses up one byte and the two bytes after it then fail on their own.
  const Case cases[] = {
      {"quote doubles", "Ma'ison", "Ma''ison"},
      {"backslash doubles", "a\\b", "a\\\\b"},
      {"tab and line feed stay on the line", "a\tb\nc", "a\\X\\09b\\X\\0Ac"},
      {"DEL", "\x7F", "\\X\\7F"},
      {"each BMP letter its own group", "\xC3\xA9\xC3\xA9", "\\X2\\00E9\\X0\\\\X2\\00E9\\X0\\"},
      {"past the BMP", "\xF0\x9F\x98\x80", "\\X4\\0001F600\\X0\\"},
      {"a lone continuation byte", "a\x80z", "a\\X2\\FFFD\\X0\\z"},
      {"a truncated sequence", "a\xE2\x82", "a\\X2\\FFFD\\X0\\\\X2\\FFFD\\X0\\"},
      {"an encoded surrogate", "\xED\xA0\x80", "\\X2\\FFFD\\X0\\\\X2\\FFFD\\X0\\\\X2\\FFFD\\X0\\"},
  };
  for (const Case& c : cases) EXPECT_EQ(encode_step_string(c.in), c.out) << c.what;
}

// Only an asterisk directly followed by a slash is changed, and only by the comment encoder;
// inside a quoted string the pair is harmless.
TEST(StepText, CommentTextCannotEndTheComment) {
  EXPECT_EQ(encode_step_comment("a */ b"), "a *\\X\\2F b");
  EXPECT_EQ(encode_step_comment("a / * b"), "a / * b");
  EXPECT_EQ(encode_step_string("a */ b"), "a */ b");
}

TEST(StepText, RealsAreFiniteFixedAndCorrectlyRounded) {
  struct Case {
    double value;
    int decimals;
    const char* out;
  };
  const Case cases[] = {
      {3.048, 6, "3.048000"},
      {1.0 / 3, 6, "0.333333"},
      {-1e-9, 6, "-0.000000"},
      {0.125, 2, "0.12"},  // ties to even on the exact binary value
      {2.675, 2, "2.67"},  // 2.675 is just below in binary
      {1e20, 1, "100000000000000000000.0"},
      {std::numeric_limits<double>::quiet_NaN(), 6, "0.000000"},
      {std::numeric_limits<double>::infinity(), 3, "0.000"},
  };
  for (const Case& c : cases) EXPECT_EQ(step_fixed(c.value, c.decimals), c.out) << c.value;
}

TEST(StepText, ShortestRealsAreStepReals) {
  struct Case {
    double value;
    const char* out;
  };
  // 1e16 and 0.0001 sit on the two thresholds: the first already takes an exponent, the second
  // still does not.
  const Case cases[] = {
      {0, "0.0"},      {3, "3.0"},         {3.048, "3.048"},
      {-2.5, "-2.5"},  {1e-5, "1.E-5"},    {1.5e-7, "1.5E-7"},
      {1e16, "1.E16"}, {0.0001, "0.0001"}, {std::nan(""), "0.0"},
  };
  for (const Case& c : cases) EXPECT_EQ(step_shortest(c.value), c.out) << c.value;
}

TEST(IfcGuid, CompressedFormOfTheHalves) {
  struct Case {
    std::uint64_t high, low;
    const char* out;
  };
  // 128 bits make 22 digits of 6 bits with only 2 bits left for the first, hence the leading 3
  // when all bits are set. A high half of 1 is bit 64, which is 10 * 6 + 4, so the eleventh digit
  // from the right is 16, written G.
  const Case cases[] = {
      {0, 0, "0000000000000000000000"},
      {0, 1, "0000000000000000000001"},
      {~0ull, ~0ull, "3$$$$$$$$$$$$$$$$$$$$$"},
      {1, 0, "00000000000G0000000000"},
  };
  for (const Case& c : cases) EXPECT_EQ(ifc_guid_base64(c.high, c.low), c.out);
}

TEST(IfcGuid, RolesAndDocumentsNeverShareAnId) {
  // The same number under two roles, or under two documents' keys, gives
  // two GlobalIds; the same inputs give the same one.
  std::set<std::string> seen;
  // Every id goes into one set, so a clash between any two keys, roles or numbers makes insert
  // report false. Roles run by number from 1 to GridContainment; one numbered beyond that would
  // not be covered.
  for (const std::uint64_t key :
       std::array<std::uint64_t, 4>{1, 2, ifc_document_key_of("A"), ifc_document_key_of("B")})
    for (int role = 1; role <= static_cast<int>(IfcGuidRole::GridContainment); ++role)
      for (std::uint64_t n : {1ull, 2ull, 13071ull})
        EXPECT_TRUE(seen.insert(ifc_role_guid(key, static_cast<IfcGuidRole>(role), n)).second);
  EXPECT_EQ(ifc_role_guid(7, IfcGuidRole::Site, 1), ifc_role_guid(7, IfcGuidRole::Site, 1));
  EXPECT_EQ(ifc_element_guid(7, 13071), ifc_guid_base64(7, 13071));
  // The last argument is the same in both calls, so the difference has to come from the first two.
  EXPECT_NE(ifc_element_number(true, 5, 4), ifc_element_number(false, 0, 4));
}

}  // namespace
}  // namespace quelmar
