/*
 * Pins down the link lookups, mostly with tables of named cases run in a loop, where the case name
 * is printed if an expectation fails. The path tests start with link_path_in_use, which skips the
 * caller's own record, and go on to same_link_path, the comparison beneath it. The element test
 * covers the id's text and then the two texts stored for an element.
 */
#include "src/app/lookups/link_lookups.hpp"

#include <optional>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace dorvek {
namespace {

TEST(LinkPathInUse, OtherRecordsWithTheSamePath) {
  // The record with an empty id tells apart an empty own id, which skips that record, and no own
  // id, which skips none.
  const std::vector<LinkRegistryRecord> records{
      {"link-1", "/models/a.rvt"},
      {"link-2", "/models/b.rvt"},
      {"", "/models/d.rvt"},
  };
  struct Case {
    const char* name;
    std::optional<std::string_view> own_id;
    const char* path;
    bool expected;
  };
  const Case cases[] = {
      {"own record is skipped", "link-1", "/models/a.rvt", false},
      {"another record links it", "link-2", "/models/a.rvt", true},
      {"new link of a linked path", std::nullopt, "/models/b.rvt", true},
      {"a new link leaves out no record, not even one without id", std::nullopt, "/models/d.rvt",
       true},
      {"an empty id leaves out only a record without id", "", "/models/d.rvt", false},
      {"repeated separators compare as one path", "link-9", "/models//a.rvt", true},
      {"own id compared byte for byte", "LINK-1", "/models/a.rvt", true},
      {"a path nobody links", "link-9", "/models/c.rvt", false},
      {"a longer path is another file", "link-9", "/models/a.rvt/x", false},
      {"a '.' component between folders", "link-9", "/models/./a.rvt", true},
      {"backslashes for separators", "link-9", "\\models\\a.rvt", true},
      {"letter case of a folder counts", "link-9", "/Models/a.rvt", false},
      {"a relative path is not the absolute one", "link-9", "models/a.rvt", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(link_path_in_use(records, c.own_id, c.path), c.expected) << c.name;
  }
  // Without records there is nothing to compare, whatever the own id.
  EXPECT_FALSE(link_path_in_use({}, "x", "/models/a.rvt"));
}

TEST(SameLinkPath, ComponentByComponent) {
  EXPECT_TRUE(same_link_path("C:\\Models\\a.rvt", "C:/Models/a.rvt"));
  EXPECT_TRUE(same_link_path("/m/a.rvt", "/m/a.rvt/"));
  // Both sides come to ".", "m", "a.rvt": the first "." is kept because no component precedes it,
  // the later one is dropped.
  EXPECT_TRUE(same_link_path("./m/a.rvt", "./m/./a.rvt"));
  EXPECT_FALSE(same_link_path("./m/a.rvt", "m/a.rvt"));  // a leading "." counts
  EXPECT_FALSE(same_link_path("/m/a.rvt", "/m/A.rvt"));
  EXPECT_FALSE(same_link_path("/m/../a.rvt", "/a.rvt"));  // ".." is a name, not resolved
  EXPECT_TRUE(same_link_path("", ""));
}

TEST(LinkElementMatches, IdTextThenUpperCasedTexts) {
  const LinkElementTexts texts{
      {42, {"Basic Wall", "Walls"}},
      {-7, {"straße", "Doors"}},
  };
  struct Case {
    const char* name;
    const char* query;
    std::int64_t id;
    bool expected;
  };
  // The query 99 matches 1993 although that id has no texts, because the id's digits are tried
  // before the map. The two bytes of "ß" lie outside a to z, so "straße" is compared as "STRAßE"
  // and never as "STRASSE".
  const Case cases[] = {
      {"empty query matches anything", "", 999, true},
      {"decimal id contains the query", "99", 1993, true},
      {"negative id text", "-7", -7, true},
      {"id absent from the texts", "WALL", 5, false},
      {"first text upper-cased", "BASIC", 42, true},
      {"second text upper-cased", "WALLS", 42, true},
      {"lower-case query never matches upper-cased text", "wall", 42, false},
      {"upper-casing is ASCII only", "STRASSE", -7, false},
      {"non-ASCII bytes stay as they are", "STRAßE", -7, true},
      {"neither text", "WINDOW", 42, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(link_element_matches(c.query, c.id, texts), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace dorvek
