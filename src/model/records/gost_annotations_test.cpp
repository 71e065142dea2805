/*
 * Pins down two things about the annotation set: its JSON text, both written and read, and the
 * list operations that undo and redo use. The JSON tests compare exact fragments and exact error
 * messages, so a renamed key, a reordered field or a changed wording shows up here. The undo test
 * builds two distinguishable sets with one_of_each and walks them through mark, append, cut and
 * append again.
 */
#include "src/model/records/gost_annotations.hpp"

#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "src/json/document.hpp"
#include "src/model/records/record_codecs.hpp"

namespace dorvek {
namespace {

// Every list is written even when empty, in this key order; leaving a list out is allowed only on
// reading.
constexpr std::string_view kEmpty =
    R"({"spot_elevations":[],"spot_slopes":[],"filled_regions":[],"revision_clouds":[],)"
    R"("live_tags":[],"leader_texts":[],"insulations":[],"north_arrows":[],"callouts":[],)"
    R"("room_separators":[]})";

TEST(GostAnnotations, EmptyRecordTextAndShortForms) {
  EXPECT_EQ(kEmpty.size(), 183u);
  EXPECT_EQ(json::to_json(GostAnnotations{}, json::JsonLayout::Compact).value(), kEmpty);
  // Both short forms read because each list has a default: "{}" names none of them and "[]"
  // supplies none by position.
  for (std::string_view text : {kEmpty, std::string_view("{}"), std::string_view("[]")}) {
    EXPECT_EQ(json::parse<GostAnnotations>(text).value(), GostAnnotations{}) << text;
  }
}

TEST(GostAnnotations, RoundTripsEveryList) {
  GostAnnotations g;
  // The note holds a quote, a backslash and non-ASCII letters, so the round trip also covers
  // string escaping.
  g.spot_elevations.push_back({0, {1, 2}, 3.0, "отм. \"±0.000\"\\"});
  g.spot_slopes.push_back({1, {0, 0}, {5, 5}, 2.5});
  g.filled_regions.push_back({0, {0, 0}, {1, 1}, FillPattern::Solid, {255, 0, 0, 128}});
  g.revision_clouds.push_back({2, {0, 0}, {3, 4}, "Rev 1"});
  // The two tags differ on purpose: one has a negative target id and no target_at, the other has a
  // target_at, so both written forms of the optional member appear in the text.
  g.live_tags.push_back({0, -5, {1, 1}, {2, 2}, TagFrame::Hexagon, std::nullopt});
  g.live_tags.push_back({0, 6, {1, 1}, {2, 2}, TagFrame::Box, AnnotationPoint{0.5, -3}});
  g.leader_texts.push_back({0, {1, 1}, {2, 2}, "текст"});
  g.insulations.push_back({0, {0, 0}, {10, 0}, 100.0});
  g.north_arrows.push_back({0, {5, 5}, 15.0});
  g.callouts.push_back({7, 0, "Узел", {0, 0}, {1, 1}});
  g.room_separators.push_back({3, {0, 0}, {1000, 0}});
  const auto text = json::to_json(g, json::JsonLayout::Compact).value();
  // The searched fragment spans two members, so it checks their order as well as their values.
  EXPECT_NE(text.find(R"("pattern":"Solid","color":[255,0,0,128])"), std::string::npos);
  EXPECT_NE(text.find(R"("callouts":[{"id":7,"level":0,)"), std::string::npos);
  EXPECT_NE(text.find(R"("target_id":-5,)"), std::string::npos);
  // A tag written without its element's place has no such member at all.
  EXPECT_NE(text.find(R"("frame":"Hexagon"},)"), std::string::npos);
  EXPECT_NE(text.find(R"("frame":"Box","target_at":[0.5,-3.0]})"), std::string::npos);
  EXPECT_NE(text.find(R"("elevation_m":3.0,)"), std::string::npos);
  // Equality after reading back covers the members that the text searches above do not look at.
  EXPECT_EQ(json::parse<GostAnnotations>(text).value(), g);
}

TEST(GostAnnotations, ReadingRules) {
  struct Case {
    const char* what;
    const char* input;
    const char* error;
  };
  // In array form values go to lists by position: two lists leave the other eight empty, while an
  // eleventh has no place and is refused as trailing text. A default covers a missing key but not
  // an explicit null. A live tag reads with five values because only its sixth, target_at, has a
  // default; with four, the frame is missing. The numeric cases sit just outside their types: 256
  // for a colour byte, 4294967296 for a 32-bit id, -1 for a level.
  const Case cases[] = {
      {"unknown key skipped", R"({"Spot_elevations":{"x":1},"other":null})", nullptr},
      {"two lists as array", R"([[{"level":0,"at":[1,2],"elevation_m":1,"note":""}],[]])", nullptr},
      {"eleven lists", "[[],[],[],[],[],[],[],[],[],[],[]]", "trailing characters"},
      {"duplicate list", R"({"spot_slopes":[],"spot_slopes":[]})", "duplicate field `spot_slopes`"},
      {"null list", R"({"spot_slopes":null})", "invalid type: null, expected a sequence"},
      {"null record", "null", "invalid type: null, expected struct GostAnnotations"},
      {"frame in lower case",
       R"({"live_tags":[{"level":0,"target_id":1,"anchor":[0,0],"head":[0,0],"frame":"box"}]})",
       "unknown variant `box`, expected one of `Box`, `Circle`, `Hexagon`"},
      {"frame as object",
       R"({"live_tags":[{"level":0,"target_id":1,"anchor":[0,0],"head":[0,0],"frame":{"Circle":null}}]})",
       nullptr},
      {"short live tag", R"({"live_tags":[[0,1,[0,0],[0,0]]]})",
       "invalid length 4, expected struct LiveTag with 6 elements"},
      // An older file's tag, without its element's place.
      {"five-part live tag", R"({"live_tags":[[0,1,[0,0],[0,0],"Box"]]})", nullptr},
      {"missing frame", R"({"live_tags":[{"level":0,"target_id":1,"anchor":[0,0],"head":[0,0]}]})",
       "missing field `frame`"},
      {"three-part colour",
       R"({"filled_regions":[{"level":0,"a":[0,0],"b":[1,1],"pattern":"Solid","color":[1,2,3]}]})",
       "invalid length 3, expected an array of length 4"},
      {"red 256",
       R"({"filled_regions":[{"level":0,"a":[0,0],"b":[1,1],"pattern":"Solid","color":[256,0,0,0]}]})",
       "invalid value: integer `256`, expected u8"},
      {"callout id 2^32",
       R"({"callouts":[{"id":4294967296,"level":0,"name":"","a":[0,0],"b":[0,0]}]})",
       "invalid value: integer `4294967296`, expected u32"},
      {"level -1", R"({"room_separators":[{"level":-1,"a":[0,0],"b":[0,0]}]})",
       "invalid value: integer `-1`, expected usize"},
      {"level 2.0", R"({"room_separators":[{"level":2.0,"a":[0,0],"b":[0,0]}]})",
       "invalid type: floating point `2.0`, expected usize"},
      {"three-number point", R"({"room_separators":[{"level":0,"a":[0,0,0],"b":[0,0]}]})",
       "trailing characters"},
      {"key c ignored", R"({"room_separators":[{"level":0,"a":[0,0],"b":[0,0],"c":1}]})", nullptr},
      {"note missing", R"({"spot_elevations":[{"level":0,"at":[1,2],"elevation_m":1}]})",
       "missing field `note`"},
      {"null coordinate", R"({"north_arrows":[{"level":0,"at":[null,0],"angle_deg":0}]})",
       "invalid type: null, expected f64"},
  };
  for (const auto& c : cases) {
    auto got = json::parse<GostAnnotations>(std::string_view(c.input));
    if (c.error) {
      // ASSERT leaves the test at once, so error() below is not asked of a result that was read
      // successfully.
      ASSERT_FALSE(got) << c.what;
      // Compares the bare message, without the line and column that display() adds.
      EXPECT_EQ(got.error().message, c.error) << c.what;
    } else {
      // The streamed text is evaluated only when the check fails, which is when there is an error
      // to display.
      EXPECT_TRUE(got) << c.what << ": " << got.error().display();
    }
  }
}

// Whole numbers held as double are written with ".0", so 1000 becomes 1000.0 and stays a
// floating-point number in the text.
TEST(GostAnnotations, IntegralFloatsKeepTheirPoint) {
  GostAnnotations g;
  g.spot_elevations.push_back({0, {1000, 0}, 3, ""});
  const auto text = json::to_json(g, json::JsonLayout::Compact).value();
  EXPECT_NE(text.find(R"("at":[1000.0,0.0],"elevation_m":3.0,"note":"")"), std::string::npos);
}

}  // namespace
}  // namespace dorvek

namespace dorvek {
namespace {

// One record in each of the ten lists, texts long enough to live on the heap.
GostAnnotations one_of_each(std::uint64_t level, const std::string& text) {
  // The level and the text tell one set from another; the numbers are the same in each call. The
  // added endings make the four strings of a set differ, so text landing in the wrong list breaks
  // equality.
  GostAnnotations g;
  g.spot_elevations.push_back({level, {1, 2}, 3.5, text + " отметка"});
  g.spot_slopes.push_back({level, {0, 0}, {1000, 0}, 2.5});
  g.filled_regions.push_back({level, {0, 0}, {500, 500}, FillPattern::Concrete, {1, 2, 3, 4}});
  g.revision_clouds.push_back({level, {0, 0}, {900, 300}, text + " облако"});
  // The target id needs more than 32 bits, so a narrowing copy would change it.
  g.live_tags.push_back(
      {level, -1'000'000'000'001, {10, 10}, {400, 300}, TagFrame::Hexagon, std::nullopt});
  g.leader_texts.push_back({level, {5, 5}, {600, 600}, text + " выноска"});
  g.insulations.push_back({level, {0, 0}, {3000, 0}, 100});
  g.north_arrows.push_back({level, {7, 7}, 15});
  g.callouts.push_back({3, level, text + " фрагмент", {0, 0}, {2000, 2000}});
  g.room_separators.push_back({level, {0, 0}, {0, 4000}});
  return g;
}

TEST(GostAnnotations, ListOperationsOfTheUndoHistory) {
  const std::string text(40, 'x');
  GostAnnotations g = one_of_each(0, text);
  // A full copy taken before anything is appended, to compare with after each undo.
  const GostAnnotations first = g;
  const GostAnnotationLengths mark = g.lengths();
  EXPECT_EQ(mark, (GostAnnotationLengths{1, 1, 1, 1, 1, 1, 1, 1, 1, 1}));
  // Nothing appended since the mark: nothing added.
  EXPECT_EQ(g.added_since(mark), GostAnnotations{});

  // Level 1 and the extra "2" make every appended record differ from the one already in its list,
  // so taking the wrong half would be noticed.
  g.append_from(one_of_each(1, text + "2"));
  const GostAnnotations added = g.added_since(mark);
  EXPECT_EQ(added, one_of_each(1, text + "2"));
  // One record was added to each list, so the lengths of the added part happen to equal the mark.
  EXPECT_EQ(added.lengths(), mark);
  // A copy: changing the step's records leaves the model's alone.
  GostAnnotations step = added;
  step.callouts[0].name = "другое";
  EXPECT_EQ(g.callouts[1].name, text + "2 фрагмент");

  // Undo cuts back to the mark, redo appends the step again, undo again.
  const GostAnnotations both = g;
  g.truncate_to(mark);
  EXPECT_EQ(g, first);
  g.append_from(added);
  // Redo has to restore the order too: vector equality compares item by item, the first set before
  // the second.
  EXPECT_EQ(g, both);
  g.truncate_to(mark);
  EXPECT_EQ(g, first);

  // A list already shorter than its mark is left alone, the others cut.
  GostAnnotations uneven = both;
  uneven.north_arrows.clear();
  GostAnnotationLengths lengths = mark;
  // Index 7 is north_arrows, emptied above. Its size 0 is below 1, so it must stay empty; a plain
  // resize to 1 would invent a default arrow.
  lengths[7] = 1;
  uneven.truncate_to(lengths);
  EXPECT_TRUE(uneven.north_arrows.empty());
  EXPECT_EQ(uneven.callouts.size(), 1u);
  // Asked past a list's end, nothing comes from that list.
  GostAnnotationLengths past = mark;
  // Index 3 is revision_clouds, which holds two items, so 9 lies past its end. The other lists
  // keep the mark of 1 and still give their second item.
  past[3] = 9;
  EXPECT_TRUE(both.added_since(past).revision_clouds.empty());
  EXPECT_EQ(both.added_since(past).leader_texts.size(), 1u);
}

}  // namespace
}  // namespace dorvek
