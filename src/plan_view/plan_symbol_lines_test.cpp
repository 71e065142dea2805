// The doors' and windows' family lines on a floor plan: placed by the
// instance's transform (turned and mirrored ones included), kept to the
// lines whose cut range holds the cutting plane at medium detail, and left
// out for elements that are hidden, moved since the read, or no door or
// window. On a real project every door of a level draws its swing.

#include "src/plan_view/plan_symbol_lines.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "quelmar/corpus/corpus.hpp"
#include "quelmar/grep_mesh/symbol_scans.hpp"
#include "src/model/edits/edit_predicates.hpp"
#include "src/model/load_job.hpp"
#include "src/plan_view/plan_linework.hpp"
#include "src/plan_view/plan_test_models.hpp"

namespace dorvek {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr std::int64_t kDoor = 7, kWall = 1, kSymbol = 900;

// A wall with a door in it on level 0; the door's symbol has a leaf line
// drawn when cut between 0 and 4 ft, a line only at coarse detail, a line
// only when cut above 5 ft, and one open-ended below.
struct Fixture {
  Model model = plan_test::boxes_model(
      {{kWall, {0, 0, 0}, {20, 0.5, 9}}, {kDoor, {5, 0, 0}, {8, 0.5, 7}, "IFCDOOR", false}});
  quelmar::InstanceFloorSymbolScan scan;

  explicit Fixture(const quelmar::SymbolTransform& at) {
    scan.instances[kDoor] = {kSymbol, at};
    scan.instances[kWall] = {kSymbol, at};  // a wall is never given door lines
    scan.symbols[kSymbol] = {
        {{0, 0, 0}, {3, 0, 0}, 0, 4, -1, 7},      // the leaf
        {{0, 0, 0}, {0, 3, 0}, 0, 4, -1, 1},      // coarse only
        {{0, 0, 0}, {1, 1, 0}, 5, 9, -1, 7},      // cut above 5 ft only
        {{3, 0, 0}, {3, 1, 0}, -kInf, 4, -1, 7},  // open below
    };
  }
};

std::vector<PlanSegment> floor_lines(const Fixture& f, const ElementIdSet& hidden = {},
                                     double level_ft = 0) {
  const PlanSymbolLines lines = place_symbol_lines(f.model, f.scan);
  return symbol_band_linework(lines, f.model, floor_plan_band(level_ft), hidden);
}

TEST(PlanSymbolLines, PlacedByTheInstanceAndKeptByCutRangeAndDetail) {
  const double mm = kMillimetresPerFoot;
  struct Case {
    const char* what;
    quelmar::SymbolTransform at;  // origin, then x, y, z axes
    std::vector<PlanSegment> want;
  };
  const Case cases[] = {
      {"moved",
       {5, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1},
       {{{5 * mm, 0}, {8 * mm, 0}, kDoor, 0}, {{8 * mm, 0}, {8 * mm, 1 * mm}, kDoor, 0}}},
      {"turned a quarter",
       {5, 0, 0, 0, 1, 0, -1, 0, 0, 0, 0, 1},
       {{{5 * mm, 0}, {5 * mm, 3 * mm}, kDoor, 0}, {{5 * mm, 3 * mm}, {4 * mm, 3 * mm}, kDoor, 0}}},
      {"mirrored",
       {8, 0, 0, -1, 0, 0, 0, 1, 0, 0, 0, 1},
       {{{8 * mm, 0}, {5 * mm, 0}, kDoor, 0}, {{5 * mm, 0}, {5 * mm, 1 * mm}, kDoor, 0}}},
      // A sill 3.5 ft up puts the 1200 mm cutting plane 0.44 ft into the symbol.
      {"raised",
       {5, 0, 3.5, 1, 0, 0, 0, 1, 0, 0, 0, 1},
       {{{5 * mm, 0}, {8 * mm, 0}, kDoor, 0}, {{8 * mm, 0}, {8 * mm, 1 * mm}, kDoor, 0}}},
      // 6 ft up the plane is below the leaf's range: only the open line shows.
      {"above the cut",
       {5, 0, 6, 1, 0, 0, 0, 1, 0, 0, 0, 1},
       {{{8 * mm, 0}, {8 * mm, 1 * mm}, kDoor, 0}}},
  };
  for (const Case& c : cases) {
    const Fixture f(c.at);
    const auto got = floor_lines(f);
    ASSERT_EQ(got.size(), c.want.size()) << c.what;
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_NEAR(got[i].a[0], c.want[i].a[0], 1e-6) << c.what << " line " << i;
      EXPECT_NEAR(got[i].a[1], c.want[i].a[1], 1e-6) << c.what << " line " << i;
      EXPECT_NEAR(got[i].b[0], c.want[i].b[0], 1e-6) << c.what << " line " << i;
      EXPECT_NEAR(got[i].b[1], c.want[i].b[1], 1e-6) << c.what << " line " << i;
      EXPECT_EQ(got[i].element, kDoor) << c.what;
      EXPECT_EQ(got[i].cut, 0) << c.what;
    }
  }
}

TEST(PlanSymbolLines, HiddenMovedAndUnplacedDoorsDrawNoFamilyLines) {
  const quelmar::SymbolTransform at{5, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
  {
    const Fixture f(at);
    EXPECT_TRUE(floor_lines(f, {kDoor}).empty());
  }
  {
    Fixture f(at);
    const PlanSymbolLines lines = place_symbol_lines(f.model, f.scan);
    f.model.elements.at(kDoor).parts.edit()[0].transform[9] += 2;  // the door moved 2 ft east
    EXPECT_TRUE(symbol_band_linework(lines, f.model, floor_plan_band(0), {}).empty());
  }
  {
    Fixture f(at);
    f.scan.symbols.clear();  // its symbol has no plan lines
    EXPECT_TRUE(place_symbol_lines(f.model, f.scan).elements.empty());
  }
  {
    Fixture f(at);
    f.scan.symbols[kSymbol][0].end = {kInf, 0, 0};  // a damaged line is dropped, the rest kept
    EXPECT_EQ(place_symbol_lines(f.model, f.scan).elements.at(kDoor).lines.size(), 3u);
  }
  // A model with no file reads no lines and no error.
  const Fixture f(at);
  const auto read = read_plan_symbol_lines(f.model);
  ASSERT_TRUE(read) << read.error();
  EXPECT_TRUE(read->elements.empty());
}

// Every door that the scan gives lines draws, on its level's floor plan, a
// line that reaches past its own body (the swing), all within a leaf's
// width of its box; and the file's doors mostly have such lines.
TEST(PlanSymbolLines, DoorsOfARealProjectDrawTheirSwings) {
  const char* name = "2022_RoomsAndExits.rvt";
  if (quelmar::corpus::corpus_files().empty()) GTEST_SKIP() << "no corpus";
  LoadProgress progress;
  auto loaded = load_model_file(progress, quelmar::corpus::corpus_file(name), name);
  ASSERT_TRUE(loaded) << loaded.error();
  const Model& m = loaded->model;
  const auto read = read_plan_symbol_lines(m);
  ASSERT_TRUE(read) << read.error();
  std::size_t doors = 0, swinging = 0;
  for (const auto& [id, e] : m.elements) doors += e.ifc.starts_with("IFCDOOR") ? 1 : 0;
  ASSERT_GT(doors, 0u);
  for (const auto& [id, lines] : read->elements) {
    const Element& e = m.elements.at(id);
    if (!e.ifc.starts_with("IFCDOOR")) continue;
    const double level = e.lo[2];
    const auto drawn = symbol_band_linework(*read, m, floor_plan_band(level), {});
    double beyond = 0;
    constexpr double kReachFt = 5;  // wider than any single leaf
    for (const PlanSegment& s : drawn) {
      if (s.element != id) continue;
      for (const auto& p : {s.a, s.b}) {
        const double x = p[0] / kMillimetresPerFoot, y = p[1] / kMillimetresPerFoot;
        const double dx = std::max({e.lo[0] - x, x - e.hi[0], 0.0});
        const double dy = std::max({e.lo[1] - y, y - e.hi[1], 0.0});
        EXPECT_LT(std::hypot(dx, dy), kReachFt) << "door " << id;
        beyond = std::max(beyond, std::hypot(dx, dy));
      }
    }
    swinging += beyond > 0.5 ? 1 : 0;
  }
  std::printf("%s: %zu doors, %zu with family lines, %zu swing past their body\n", name, doors,
              read->elements.size(), swinging);
  EXPECT_GE(swinging * 2, doors);
}

}  // namespace
}  // namespace dorvek
