#include "quelmar/ifc/project_units.hpp"

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quelmar {
namespace {

std::vector<std::uint8_t> utf16(std::string_view text) {
  std::vector<std::uint8_t> out;
  for (const char c : text) {
    out.push_back(static_cast<std::uint8_t>(c));
    out.push_back(0);
  }
  return out;
}

TEST(ProjectUnits, ReadsEachRecognisedUnitAsIfcDefinesIt) {
  struct Case {
    const char* id;
    const char* reading;  // nullptr: not recognised
  };
  const Case cases[] = {
      {"autodesk.unit.unit:millimeters-1.0.1", "LENGTHUNIT:MILLI:METRE"},
      {"autodesk.unit.unit:meters-1.0.0", "LENGTHUNIT:METRE"},
      {"autodesk.unit.unit:feet-1.0.0", "LENGTHUNIT:FOOT:factor_to_METRE=0.3048"},
      {"AUTODESK.UNIT.UNIT:Inches-1.0.0", "LENGTHUNIT:INCH:factor_to_METRE=0.0254"},
      // The spelling real files hold (59 corpus files): feet shown with fractional inches.
      {"autodesk.unit.unit:feetFractionalInches-1.0.0", "LENGTHUNIT:FOOT:factor_to_METRE=0.3048"},
      {"autodesk.unit.unit:feetAndFractionalInches-1.0.0",
       "LENGTHUNIT:FOOT:factor_to_METRE=0.3048"},
      // Inches shown as fractions are inches, not feet.
      {"autodesk.unit.unit:fractionalInches-1.0.0", "LENGTHUNIT:INCH:factor_to_METRE=0.0254"},
      {"autodesk.unit.unit:squareMeters-1.0.1", "AREAUNIT:SQUARE_METRE"},
      {"autodesk.unit.unit:squareFeet-1.0.1",
       "AREAUNIT:SQUARE_FOOT:factor_to_SQUARE_METRE=0.09290304"},
      {"autodesk.unit.unit:hectares-1.0.0", "AREAUNIT:HECTARE:factor_to_SQUARE_METRE=10000"},
      {"autodesk.unit.unit:cubicInches-1.0.0",
       "VOLUMEUNIT:CUBIC_INCH:factor_to_CUBIC_METRE=0.000016387064"},
      {"autodesk.unit.unit:cubicMeters-1.0.1", "VOLUMEUNIT:CUBIC_METRE"},
      {"autodesk.unit.unit:degrees-1.0.1",
       "PLANEANGLEUNIT:DEGREE:factor_to_RADIAN=0.017453292519943295"},
      {"autodesk.unit.unit:radians-1.0.0", "PLANEANGLEUNIT:RADIAN"},
      // Mass as IFC has it: the kilogram is KILO GRAM, the gram plain, the pound 453.59237 g.
      {"autodesk.unit.unit:kilograms-1.0.0", "MASSUNIT:KILO:GRAM"},
      {"autodesk.unit.unit:grams-1.0.0", "MASSUNIT:GRAM"},
      {"autodesk.unit.unit:poundsMass-1.0.0", "MASSUNIT:POUND:factor_to_GRAM=453.59237"},
      {"autodesk.unit.unit:hours-1.0.0", "TIMEUNIT:HOUR:factor_to_SECOND=3600"},
      {"autodesk.unit.unit:usSurveyFeet-1.0.0", nullptr},
      {"autodesk.spec.aec:length-2.0.0", nullptr},
  };
  for (const Case& c : cases) {
    const auto parsed = parse_unit_id(c.id);
    if (!c.reading) {
      ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << c.id;
      EXPECT_EQ(std::get<std::string>(parsed), c.id);
      continue;
    }
    ASSERT_TRUE(std::holds_alternative<UnitKind>(parsed)) << c.id;
    EXPECT_EQ(ifc_unit_reading(std::get<UnitKind>(parsed)), c.reading) << c.id;
  }
}

TEST(ProjectUnits, KeepsTheIdentifierSeenMostOftenPerQuantity) {
  UnitCounts counts;
  for (int i = 0; i < 10; ++i) collect_unit_id("autodesk.unit.unit:millimeters-1.0.1", counts);
  for (int i = 0; i < 3; ++i) collect_unit_id("autodesk.unit.unit:meters-1.0.0", counts);
  collect_unit_id("autodesk.unit.unit:hours-1.0.0", counts);
  collect_unit_id("autodesk.unit.unit:squareFeet-1.0.1", counts);
  const auto units = assign_project_units(counts);
  ASSERT_EQ(units.size(), 3u);  // length, area, time in that order
  EXPECT_EQ(units[0].forge_identifier, "autodesk.unit.unit:millimeters-1.0.1");
  EXPECT_EQ(units[0].ifc_mapping, "LENGTHUNIT:MILLI:METRE");
  EXPECT_EQ(units[1].forge_identifier, "autodesk.unit.unit:squareFeet-1.0.1");
  EXPECT_EQ(units[2].ifc_mapping, "TIMEUNIT:HOUR:factor_to_SECOND=3600");

  // On equal counts the identifier that sorts first wins.
  UnitCounts tie;
  collect_unit_id("autodesk.unit.unit:millimeters-1.0.1", tie);
  collect_unit_id("autodesk.unit.unit:meters-1.0.0", tie);
  ASSERT_EQ(assign_project_units(tie).size(), 1u);
  EXPECT_EQ(assign_project_units(tie)[0].forge_identifier, "autodesk.unit.unit:meters-1.0.0");
}

TEST(ProjectUnits, CountsOnlyTrimmedUnitIdentifiers) {
  UnitCounts counts;
  collect_unit_id("  autodesk.unit.unit:feet-1.0.0\t", counts);
  collect_unit_id("autodesk.unit.", counts);  // 14 bytes: counted, names nothing
  collect_unit_id("autodesk.unit", counts);   // too short
  collect_unit_id("xautodesk.unit.unit:feet-1.0.0", counts);
  EXPECT_EQ(counts, (UnitCounts{{"autodesk.unit.", 1}, {"autodesk.unit.unit:feet-1.0.0", 1}}));
  EXPECT_EQ(assign_project_units(counts).size(), 1u);
}

TEST(ProjectUnits, FindsUtf16IdentifiersInRecordBytes) {
  std::vector<std::uint8_t> bytes = {0x05, 0x00, 0x24};
  const auto a = utf16("autodesk.unit.unit:millimeters-1.0.1");
  bytes.insert(bytes.end(), a.begin(), a.end());
  bytes.insert(bytes.end(), {0x00, 0x00, 0xFF, 'a', 0});  // ends the text; a stray 'a'
  const auto b = utf16("autodesk.unit.unit:millimeters-1.0.1");
  bytes.insert(bytes.end(), b.begin(), b.end());
  bytes.insert(bytes.end(), {0x0E, 0x00, 0x00, 0x00});  // the next text's length word
  const auto cut = utf16("autodesk.unit.");             // at the very end, nothing after it
  bytes.insert(bytes.end(), cut.begin(), cut.end());
  UnitCounts counts;
  scan_utf16_unit_ids(bytes, counts);
  EXPECT_EQ(counts,
            (UnitCounts{{"autodesk.unit.", 1}, {"autodesk.unit.unit:millimeters-1.0.1", 2}}));
  scan_utf16_unit_ids({}, counts);  // nothing to read
}

// A project names the same unit again and again, and another one between:
// each identifier is counted apart however they alternate, one that begins
// with another one included.
TEST(ProjectUnits, CountsAlternatingIdentifiersApart) {
  const std::string feet = "autodesk.unit.unit:feet";
  const std::string versioned = feet + "-1.0.0";
  const std::string metres = "autodesk.unit.unit:meters-1.0.1";
  std::vector<std::uint8_t> bytes;
  for (const std::string* id : {&feet, &feet, &versioned, &metres, &feet, &metres, &metres}) {
    const auto text = utf16(*id);
    bytes.insert(bytes.end(), text.begin(), text.end());
    bytes.insert(bytes.end(), {0x00, 0x00, 0x07, 0x00});
  }
  UnitCounts counts;
  scan_utf16_unit_ids(bytes, counts);
  EXPECT_EQ(counts, (UnitCounts{{feet, 3}, {versioned, 1}, {metres, 3}}));
}

// Many identifiers met by turns, each one back after others or right after
// itself: every one is counted apart, those that begin with another one (or
// end the bytes, or reach the most characters read) included.
TEST(ProjectUnits, CountsManyIdentifiersMetByTurnsApart) {
  std::vector<std::string> ids;
  for (const char* unit : {"feet", "meters", "millimeters", "squareMeters", "cubicMeters",
                           "degrees", "kilograms", "hours", "inches", "liters", "acres"})
    ids.push_back(std::string("autodesk.unit.unit:") + unit + "-1.0.1");
  ids.push_back("autodesk.unit.unit:feet");                 // begins another one
  ids.push_back("autodesk.unit.unit:feet-1.0.1.2");         // begins with another one
  ids.push_back("autodesk.unit." + std::string(114, 'q'));  // the most read
  std::mt19937 random(11);
  std::uniform_int_distribution<std::size_t> pick(0, ids.size() - 1);
  // Now and then the same one twice, mostly others between.
  for (const std::size_t span : {std::size_t{2}, std::size_t{5}, ids.size()}) {
    std::vector<std::uint8_t> bytes;
    UnitCounts expected;
    std::size_t previous = 0;
    for (int k = 0; k < 400; ++k) {
      const std::size_t at =
          k % 7 == 0 ? previous : (previous + 1 + pick(random) % span) % ids.size();
      previous = at;
      const auto text = utf16(ids[at]);
      bytes.insert(bytes.end(), text.begin(), text.end());
      bytes.insert(bytes.end(), {0x00, 0x00, 0x3A, 0x01});
      ++expected[ids[at]];
    }
    // The last one runs to the bytes' end.
    const auto last = utf16(ids[3]);
    bytes.insert(bytes.end(), last.begin(), last.end());
    ++expected[ids[3]];
    UnitCounts counts;
    scan_utf16_unit_ids(bytes, counts);
    EXPECT_EQ(counts, expected) << span;
  }
}

// An identifier that repeats the one before it is counted as that one only
// where it ends where that one ended: at the most characters an identifier
// is read to, at the bytes' end, or before a character of no identifier.
TEST(ProjectUnits, CountsARepeatedIdentifierOnlyWhereItEndsAsBefore) {
  const std::string longest = "autodesk.unit." + std::string(114, 'x');  // the most read
  struct Case {
    const char* what;
    std::vector<std::string> texts;  // one after another, each ended by two zero bytes
    bool last_unended;               // the last text runs to the bytes' end
    UnitCounts expected;
  };
  const Case cases[] = {
      {"longer by one character",
       {"autodesk.unit.a", "autodesk.unit.ab", "autodesk.unit.a"},
       false,
       {{"autodesk.unit.a", 2}, {"autodesk.unit.ab", 1}}},
      {"the most characters, and more after them",
       {longest, longest + "yy", longest},
       false,
       // What follows the most characters is not read, and holds no prefix.
       {{longest, 3}}},
      {"the same at the bytes' end",
       {"autodesk.unit.m", "autodesk.unit.m"},
       true,
       {{"autodesk.unit.m", 2}}},
      {"longer at the bytes' end",
       {"autodesk.unit.m", "autodesk.unit.mm"},
       true,
       {{"autodesk.unit.m", 1}, {"autodesk.unit.mm", 1}}},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> bytes;
    for (std::size_t k = 0; k < c.texts.size(); ++k) {
      const auto text = utf16(c.texts[k]);
      bytes.insert(bytes.end(), text.begin(), text.end());
      if (k + 1 < c.texts.size() || !c.last_unended) bytes.insert(bytes.end(), {0x00, 0x00});
    }
    UnitCounts counts;
    scan_utf16_unit_ids(bytes, counts);
    EXPECT_EQ(counts, c.expected) << c.what;
  }
}

// An identifier is found once wherever it starts among the bytes searched
// and wherever they end after it, and text that holds the prefix's "k" and
// most of its letters but is none (a capital letter in it) is not counted.
TEST(ProjectUnits, FindsAnIdentifierOnceWhereverItStartsAndTheBytesEnd) {
  const auto unit = utf16("autodesk.unit.m");
  const auto near = utf16("autodesk.uniT.n");
  for (std::size_t start = 0; start < 100; ++start)
    for (const std::size_t after : {std::size_t{0}, std::size_t{2}, std::size_t{31}}) {
      std::vector<std::uint8_t> bytes(start + unit.size() + after, 0x01);
      for (std::size_t at = 0; at + near.size() + 2 <= start; at += near.size() + 2)
        std::copy(near.begin(), near.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
      std::copy(unit.begin(), unit.end(), bytes.begin() + static_cast<std::ptrdiff_t>(start));
      if (after >= 2) bytes[start + unit.size()] = bytes[start + unit.size() + 1] = 0;
      UnitCounts counts;
      scan_utf16_unit_ids(bytes, counts);
      EXPECT_EQ(counts, (UnitCounts{{"autodesk.unit.m", 1}})) << start << " " << after;
    }
}

// Bytes of several MB are searched in pieces on the pool: an identifier
// that crosses from one piece into the next is read whole, one that starts
// at a piece's last byte is found, and the prefix repeated inside an
// identifier is part of it, not a second one, wherever the pieces begin.
TEST(ProjectUnits, FindsTheSameIdentifiersInLargeBytesAsInSmallOnes) {
  const auto feet = utf16("autodesk.unit.unit:feet-1.0.0");
  const auto nested = utf16("autodesk.unit.autodesk.unit.x");
  for (const std::size_t piece : {std::size_t{1} << 18, std::size_t{1} << 20}) {
    std::vector<std::uint8_t> bytes(3 * piece + 1000, 0x61);  // 'a' bytes, no text
    std::size_t placed = 0;
    for (const std::size_t at : {piece - 10, 2 * piece - 1, 2 * piece + 500}) {
      std::copy(feet.begin(), feet.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
      bytes[at + feet.size()] = 0;
      bytes[at + feet.size() + 1] = 0;
      ++placed;
    }
    // The inner prefix starts on a piece's first byte.
    const std::size_t outer = 3 * piece - 28;
    std::copy(nested.begin(), nested.end(), bytes.begin() + static_cast<std::ptrdiff_t>(outer));
    bytes[outer + nested.size()] = 0;
    bytes[outer + nested.size() + 1] = 0;
    UnitCounts counts;
    scan_utf16_unit_ids(bytes, counts);
    EXPECT_EQ(counts, (UnitCounts{{"autodesk.unit.autodesk.unit.x", 1},
                                  {"autodesk.unit.unit:feet-1.0.0", placed}}))
        << piece;
  }
}

}  // namespace
}  // namespace quelmar
