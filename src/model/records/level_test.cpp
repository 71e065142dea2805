/*
 * Covers the working-level document as JSON and the two functions that check and select levels.
 * Reading and checking are separate stages: the parser enforces shape and number types, while id
 * range, names and list size are left to check_working_levels. The expected errors include line
 * and column.
 */
#include "src/model/records/level.hpp"

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/json/document.hpp"
#include "src/model/records/record_codecs.hpp"

namespace dorvek {
namespace {

struct ReadCase {
  const char* what;
  const char* input;
  const char* error;  // nullptr: reads
};

TEST(WorkingLevelsDocument, ReadsBothFormsAndRefusesWhatTheRecordForbids) {
  // Version 2 reads because the parser accepts any value that fits the type. Columns count from 1:
  // in the trailing-text case the object ends at column 25, a space follows, and the stray x is at
  // 27.
  const ReadCase cases[] = {
      {"levels before version", R"({"levels":[],"version":1})", nullptr},
      {"array form", "[1,[]]", nullptr},
      {"extra key dropped", R"({"version":1,"levels":[],"x":[1,{"y":2}]})", nullptr},
      {"level as array", R"({"version":1,"levels":[[-5001,"A",3]]})", nullptr},
      {"version 2 still reads", R"({"version":2,"levels":[]})", nullptr},
      {"version as float", R"({"version":1.0,"levels":[]})",
       "invalid type: floating point `1.0`, expected u32 at line 1 column 14"},
      {"negative version", R"({"version":-1,"levels":[]})",
       "invalid value: integer `-1`, expected u32 at line 1 column 13"},
      {"null elevation", R"({"version":1,"levels":[{"id":-5001,"name":"A","elevation":null}]})",
       "invalid type: null, expected f64 at line 1 column 62"},
      {"missing version", R"({"levels":[]})", "missing field `version` at line 1 column 13"},
      {"duplicate key", R"({"version":1,"version":1,"levels":[]})",
       "duplicate field `version` at line 1 column 22"},
      {"short level array", R"([1,[[-5001,"A"]]])",
       "invalid length 2, expected struct Level with 3 elements at line 1 column 15"},
      {"short root array", "[1]",
       "invalid length 1, expected struct Stored with 2 elements at line 1 column 3"},
      {"trailing text", R"({"version":1,"levels":[]} x)",
       "trailing characters at line 1 column 27"},
  };
  for (const auto& c : cases) {
    auto got = json::parse<WorkingLevelsDocument>(std::string_view(c.input));
    if (c.error) {
      ASSERT_FALSE(got) << c.what;
      // Unlike a comparison of the bare message, display() also pins the position.
      EXPECT_EQ(got.error().display(), c.error) << c.what;
    } else {
      EXPECT_TRUE(got) << c.what << ": " << got.error().display();
    }
  }
}

TEST(WorkingLevelsDocument, WritesCompactWithKeysInOrder) {
  WorkingLevelsDocument doc{1, {{-80000001, "Этаж \"2\"", 3.0}, {-5001, "B", -1.25}}};
  auto text = json::to_json(doc, json::JsonLayout::Compact);
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, R"({"version":1,"levels":[{"id":-80000001,"name":"Этаж \"2\"","elevation":3.0},)"
                   R"({"id":-5001,"name":"B","elevation":-1.25}]})");
  EXPECT_EQ(json::parse<WorkingLevelsDocument>(*text).value(), doc);
}

TEST(CheckWorkingLevels, KeepsTheListRules) {
  const auto one = [](Level l) { return check_working_levels(std::vector<Level>{l}); };
  EXPECT_TRUE(check_working_levels({}));
  EXPECT_TRUE(one({-5001, "A", 0.0}));
  // One above the highest allowed id of -5001.
  EXPECT_FALSE(one({-5000, "A", 0.0}));
  EXPECT_FALSE(one({-5001, "   ", 0.0}));
  EXPECT_FALSE(one({-5001, "\xE3\x80\x80", 0.0}));  // ideographic space only
  EXPECT_FALSE(one({-5001, "A\tB", 0.0}));
  EXPECT_FALSE(one({-5001, "A\nB", 0.0}));
  EXPECT_FALSE(one({-5001, "A\xC2\x85", 0.0}));  // U+0085
  EXPECT_FALSE(one({-5001, "A", NAN}));
  EXPECT_FALSE(one({-5001, "A", INFINITY}));
  // 1024 bytes is the longest name that passes; one more byte is refused. The limit counts bytes,
  // so non-ASCII names reach it with fewer characters.
  EXPECT_TRUE(one({-5001, std::string(1024, 'x'), 0.0}));
  EXPECT_FALSE(one({-5001, std::string(1025, 'x'), 0.0}));
  EXPECT_FALSE(check_working_levels(std::vector<Level>{{-5001, "A", 0}, {-5001, "B", 1}}));

  std::vector<Level> many;
  // The ids run from -5001 down to -13192, all different and in range, so exactly 8192 levels
  // pass.
  for (int i = 0; i < 8192; ++i) many.push_back({-5001 - i, "L" + std::to_string(i), 0.0});
  EXPECT_TRUE(check_working_levels(many));
  // The id -20000 is in range and unused and the name is valid, so only the count can refuse the
  // list.
  many.push_back({-20000, "extra", 0.0});
  EXPECT_FALSE(check_working_levels(many));
}

TEST(WorkingLevelsOf, TakesTheNegativeIdsInModelOrder) {
  // Ids 0 and 12 are dropped, and -5002 stays ahead of -5001: the result keeps list order and is
  // not sorted by id.
  const std::vector<Level> levels{
      {0, "native", 0}, {-5002, "b", 1}, {12, "n2", 2}, {-5001, "a", 3}};
  EXPECT_EQ(working_levels_of(levels), (std::vector<Level>{{-5002, "b", 1}, {-5001, "a", 3}}));
}

}  // namespace
}  // namespace dorvek
