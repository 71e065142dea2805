#include "quelmar/archive/class_queries.hpp"

#include <gtest/gtest.h>

#include "quelmar/archive/archive_test_support.hpp"

namespace quelmar {
namespace {

using namespace quelmar::testing;

TEST(ClassQueries, SubclassMaskAndWallClasses) {
  TableBuilder b;
  const auto element = b.add("Element", {});
  const auto wall = b.add("VWall", {}, element);
  const auto curtain = b.add("CurtainWall", {}, wall);
  const auto floor = b.add("Floor", {}, element);
  const ClassTable t = b.build();
  EXPECT_EQ(subclass_mask(t, wall), (std::vector<bool>{false, true, true, false}));
  EXPECT_EQ(subclass_mask(t, element), (std::vector<bool>{true, true, true, true}));
  EXPECT_TRUE(is_wall_class(t, curtain));
  EXPECT_FALSE(is_wall_class(t, floor));
  EXPECT_FALSE(is_wall_class(t, 5));
  EXPECT_FALSE(is_wall_class(t, 999));
  EXPECT_EQ(class_table_error("bad").display(), RvtError::malformed("class table: bad").display());
}

// An element with a wall, a curtain wall below the wall and a floor
// derived from it, and a class of no base.
struct FiveClasses {
  std::uint16_t element, wall, curtain, floor, loose;
  ClassTable table;
};

FiveClasses five_classes() {
  TableBuilder b;
  FiveClasses five{};
  five.element = b.add("Element", {});
  five.wall = b.add("VWall", {}, five.element);
  five.curtain = b.add("CurtainWall", {}, five.wall);
  five.floor = b.add("Floor", {}, five.element);
  five.loose = b.add("Loose", {});
  five.table = b.build();
  return five;
}

// The first base of each class is the one a mask per base, asked in the
// bases' order, would mark it with first.
TEST(ClassQueries, FirstBaseOfEachClassAsTheMasksInOrderGiveIt) {
  const FiveClasses five = five_classes();
  const auto& [element, wall, curtain, floor, loose, t] = five;
  const std::vector<std::vector<std::uint16_t>> cases = {
      {wall},
      {element, wall},
      {wall, element},
      {curtain, floor, wall},
      {loose, loose, floor},
      {999, 5},
      {},
  };
  for (const auto& bases : cases) {
    std::vector<std::size_t> want(t.classes.size(), bases.size());
    for (std::size_t k = 0; k < bases.size(); ++k) {
      const std::vector<bool> mask = subclass_mask(t, bases[k]);
      for (std::size_t i = 0; i < want.size(); ++i)
        if (mask[i] && want[i] == bases.size()) want[i] = k;
    }
    EXPECT_EQ(first_base_of_classes(t, bases), want) << ::testing::PrintToString(bases);
  }
  EXPECT_EQ(first_base_of_classes(t, std::vector<std::uint16_t>{wall, element}),
            (std::vector<std::size_t>{1, 0, 0, 1, 2}));
}

// A mark given to a base reaches every class derived from it, ORed with
// the class's own and those of its other bases; a tag past the marks gives
// none, and marks are kept by tag, not by the order classes were added in.
TEST(ClassQueries, LineageMarksReachEveryDerivedClass) {
  const FiveClasses five = five_classes();
  const auto& [element, wall, curtain, floor, loose, t] = five;
  const auto at = [&](std::uint16_t tag) { return std::size_t{tag} - kFirstClassTag; };
  std::vector<std::uint8_t> by_tag(std::size_t{wall} + 1, 0);  // Floor and Loose lie past it
  by_tag[element] = 1;
  by_tag[wall] = 2;
  const std::vector<std::uint8_t> marks = lineage_marks(t, by_tag);
  ASSERT_EQ(marks.size(), t.classes.size());
  EXPECT_EQ(marks[at(element)], 1);
  EXPECT_EQ(marks[at(wall)], 3);
  EXPECT_EQ(marks[at(curtain)], 3);
  EXPECT_EQ(marks[at(floor)], 1);
  EXPECT_EQ(marks[at(loose)], 0);
  EXPECT_EQ(lineage_marks(t, {}), std::vector<std::uint8_t>(t.classes.size(), 0));
}

TEST(ClassQueries, WallCutoutObjectOnlyInWallRecords) {
  TableBuilder b;
  const auto wall = b.add("VWall", {});
  const auto floor = b.add("Floor", {});
  const auto cutout = b.add("WallCutoutGStep", {});
  const auto derived = b.add("DerivedCutout", {}, cutout);
  const ClassTable t = b.build();
  auto record = [](std::vector<std::uint16_t> tags) {
    DecodedRecord r;
    for (auto tag : tags) r.objects.push_back({std::nullopt, Object{tag, {}}});
    return r;
  };
  EXPECT_EQ(wall_cutout_object(t, record({wall, floor, derived, cutout})), 2u);
  EXPECT_EQ(wall_cutout_object(t, record({floor, cutout})), std::nullopt);
  EXPECT_EQ(wall_cutout_object(t, record({})), std::nullopt);

  TableBuilder without;
  const auto wall2 = without.add("VWall", {});
  EXPECT_EQ(wall_cutout_object(without.build(), record({wall2, wall2})), std::nullopt);
}

TEST(ClassQueries, ElementIdWidthFollowsTheIdentifierClass) {
  struct Case {
    std::vector<const char*> fields;
    unsigned width;
  };
  const Case cases[] = {{{"m_id"}, 4}, {{"m_id64"}, 8}, {{"m_id", "m_id64"}, 8}, {{}, 8}};
  for (const Case& c : cases) {
    TableBuilder b;
    std::vector<FieldDef> fields;
    for (const char* name : c.fields) fields.push_back(field(name, type_word(4)));
    b.add("Identifier", std::move(fields));
    EXPECT_EQ(element_id_width(b.build()), c.width);
  }
  EXPECT_EQ(element_id_width(TableBuilder().build()), 8u);
}

}  // namespace
}  // namespace quelmar
