#include "src/model/curtain_walls.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quelmar/grep_mesh/direct_shape_app_data.hpp"
#include "quelmar/grep_mesh/model_geometry.hpp"

namespace dorvek {
namespace {

// Members one after another naming hosts that do and do not host members,
// each right after another's: the search keeps its verdict on the last host
// named for the next member, which must never answer for another host.
TEST(CurtainWallMembers, EachMemberTakesTheVerdictOfTheHostItNames) {
  constexpr std::int64_t kWall = 100, kFloor = 200, kPanelHost = 300, kClassWall = 400,
                         kUnknown = 500;
  struct Case {
    const char* name;
    std::int64_t member;
    std::int64_t host;
    std::optional<std::int64_t> wall;
  };
  const std::vector<Case> cases = {
      {"a wall by its category", 1001, kWall, kWall},
      {"the same wall again", 1002, kWall, kWall},
      {"no wall, right after a wall", 1003, kFloor, std::nullopt},
      {"the wall, right after no wall", 1004, kWall, kWall},
      {"a member hosts none", 1005, kPanelHost, std::nullopt},
      {"a wall by its class alone", 1006, kClassWall, kClassWall},
      {"nothing known of the host", 1007, kUnknown, std::nullopt},
      {"hosted by itself", 1008, 1008, std::nullopt},
      {"no host id", 1009, 0, std::nullopt},
      {"the wall by its class again", 1010, kClassWall, kClassWall},
  };
  quelmar::ModelGeometry catalog;
  catalog.element_categories[kWall] = quelmar::kWallsCategoryId;
  catalog.element_categories[kFloor] = -2000032;  // OST_Floors
  catalog.element_categories[kPanelHost] = kCurtainPanelsCategory;
  catalog.classes[kClassWall] = "SWall";
  for (const Case& c : cases) {
    catalog.instances[c.member] = {};
    catalog.element_categories[c.member] =
        c.member % 2 == 0 ? kCurtainPanelsCategory : kCurtainMullionsCategory;
    catalog.infos[c.member].refs = {{"m_levelId", 7}, {"m_hostId", c.host}};
  }
  // A placed element of another category naming the wall is no member.
  catalog.instances[1011] = {};
  catalog.infos[1011].refs = {{"m_hostId", kWall}};
  // A panel without facts names no host: the search for them, missed among
  // the element records, asks only the held types (here none) and must not
  // answer with another entry's facts, nor end the members after it.
  constexpr std::int64_t kWithoutFacts = 1012, kAfterIt = 1013;
  catalog.instances[kWithoutFacts] = {};
  catalog.element_categories[kWithoutFacts] = kCurtainPanelsCategory;
  catalog.instances[kAfterIt] = {};
  catalog.element_categories[kAfterIt] = kCurtainMullionsCategory;
  catalog.infos[kAfterIt].refs = {{"m_hostId", kWall}};

  const CurtainWallMembers members = curtain_wall_members(catalog);
  CurtainWallMembers expected;
  for (const Case& c : cases) {
    EXPECT_EQ(curtain_wall_of_member(catalog, c.member), c.wall) << c.name;
    if (c.wall) expected[*c.wall].push_back(c.member);
  }
  EXPECT_EQ(curtain_wall_of_member(catalog, kWithoutFacts), std::nullopt);
  expected[kWall].push_back(kAfterIt);
  EXPECT_EQ(members, expected);
}

}  // namespace
}  // namespace dorvek
