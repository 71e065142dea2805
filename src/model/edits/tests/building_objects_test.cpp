/*
 * Runs the shared table of building objects against a small model, and tries inputs that must be
 * refused. Each combination of object, angle and level starts from a fresh model; the test places
 * the object, checks its attributes, mesh volume and box, then walks the undo stack back until the
 * model's digest equals the one taken before. The refusal test uses the same digest to show that a
 * rejected call left nothing behind.
 */
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "src/i18n/language.hpp"
#include "src/model/edits/model_history.hpp"
#include "src/model/edits/tests/building_object_cases.hpp"
#include "src/model/edits/tests/edit_test_support.hpp"
#include "src/model/edits/tests/mesh_checks.hpp"

namespace dorvek {
namespace {

constexpr double kMm = 304.8;

// Each object, straight and turned, on the ground level, the upper level
// and a level past the list (where only MEP runs refuse): a closed outward
// body of the volume its dimensions give, its name, class and colour, its
// box from the level, and its undo steps (a terrain patch's contours are
// one of their own) that undo and redo take back and forth.
TEST(BuildingObjects, ClosedBodiesOfTheirDimensionsWithTheirUndoSteps) {
  // The expected names in the table are the Russian ones.
  set_current_language(Language::Russian);
  for (double angle : {0.0, 0.7}) {
    for (const test::BuildingObjectCase& c : test::building_object_cases(angle)) {
      for (std::size_t level : {0u, 1u, 5u}) {
        SCOPED_TRACE(std::string(c.what) + " level " + std::to_string(level) + " angle " +
                     std::to_string(angle));
        Model m = test::small_model();
        const std::string before = test::model_digest(m);
        const auto undo_before = m.history->undo.size();
        const auto id = c.place(m, level);
        if (c.needs_level && level >= m.levels.size()) {
          ASSERT_FALSE(id);
          EXPECT_EQ(test::model_digest(m), before);
          continue;
        }
        ASSERT_TRUE(id) << id.error();
        // The reference is good only until the first undo below, which removes the element from
        // the model.
        const Element& e = m.elements.at(*id);
        EXPECT_EQ(e.ifc, c.ifc);
        EXPECT_EQ(e.name, c.name);
        EXPECT_EQ(m.custom_elements.back().colour, c.colour);
        EXPECT_EQ(e.level.has_value(), level < m.levels.size());
        // The mesh is in feet, so its volume takes the factor once per axis: 1 ft³ is about 28.3
        // million mm³.
        const double volume = test::closed_parts_volume(test::mesh_of(m, *id)) * kMm * kMm * kMm;
        EXPECT_NEAR(volume, c.volume_mm3, test::volume_tolerance(e, c.volume_mm3));
        // Past the list there is no elevation, and offsets count from zero. On level 1, 10 ft up,
        // the stepped footing's bottom is 3048 - 600 = 2448.
        const double elevation = level < m.levels.size() ? m.levels[level].elevation * kMm : 0;
        EXPECT_NEAR(e.lo[2] * kMm, elevation + c.bottom_above_level_mm, 1e-3);
        const auto steps = static_cast<std::size_t>(c.undo_steps);
        EXPECT_EQ(m.history->undo.size(), undo_before + steps);
        // One undo must already remove the returned element, so where there are two steps its own
        // must be the later. The redo puts that step back, and only then do `steps` undos reach
        // the starting state.
        m.undo();
        EXPECT_FALSE(m.elements.contains(*id));
        m.redo();
        EXPECT_TRUE(m.elements.contains(*id));
        for (std::size_t k = 0; k < steps; ++k) m.undo();
        EXPECT_EQ(test::model_digest(m), before);
      }
    }
  }
}

// Turning an object keeps its sizes: the desk's legs stay 1080 mm apart
// along its direction and 580 mm across.
TEST(BuildingObjects, TurnedObjectsKeepTheirSizes) {
  set_current_language(Language::Russian);
  Model m = test::small_model();
  const double angle = std::numbers::pi / 2;
  const auto id = m.place_desk(0, {0, 0}, angle);
  ASSERT_TRUE(id);
  const Element& e = m.elements.at(*id);
  // Turned a quarter: 700 wide along x, 1200 along y.
  EXPECT_NEAR((e.hi[0] - e.lo[0]) * kMm, 700, 1e-3);
  EXPECT_NEAR((e.hi[1] - e.lo[1]) * kMm, 1200, 1e-3);
  // The fourth number of the insert is the rotation in radians.
  EXPECT_NEAR((*e.insert)[3], angle, 1e-12);
}

TEST(BuildingObjects, InputThatIsNoNumberIsRefusedAndChangesNothing) {
  set_current_language(Language::Russian);
  const double nan = std::nan("");
  const double inf = INFINITY;
  const std::string not_a_number = "Точки и размеры объекта должны быть конечными числами.";
  // Each case pairs one bad input with otherwise ordinary arguments, so the message can be tied to
  // that input. The column cases also vary the last argument over 1, 0 and 2.
  const struct {
    const char* what;
    std::function<std::expected<ElementId, std::string>(Model&)> place;
    std::string refusal;
  } cases[] = {
      {"column width",
       [&](Model& m) {
         return m.place_column(0, {0, 0}, 0, nan, 400, 3000, 1);
       },
       not_a_number},
      {"column height",
       [&](Model& m) {
         return m.place_column(0, {0, 0}, 0, 400, 400, inf, 0);
       },
       not_a_number},
      {"column point",
       [&](Model& m) {
         return m.place_column(0, {nan, 0}, 0, 400, 400, 3000, 2);
       },
       not_a_number},
      {"column angle",
       [&](Model& m) {
         return m.place_column(0, {0, 0}, nan, 400, 400, 3000, 1);
       },
       not_a_number},
      {"arch column diameter",
       [&](Model& m) {
         return m.place_arch_column(0, {0, 0}, 0, nan, 3000);
       },
       not_a_number},
      {"footing angle",
       [&](Model& m) {
         return m.place_stepped_footing(0, {0, 0}, inf);
       },
       not_a_number},
      {"beam offset",
       [&](Model& m) {
         return m.place_beam(0, {0, 0}, {1000, 0}, nan, 200, 400, 1);
       },
       not_a_number},
      {"beam without length",
       [&](Model& m) {
         // Finite numbers, but the two points coincide, so the refusal names the missing length
         // instead.
         return m.place_beam(0, {500, 500}, {500, 500}, 0, 200, 400, 1);
       },
       "Начало и конец балки должны различаться."},
      {"desk point",
       [&](Model& m) {
         return m.place_desk(0, {0, inf}, 0);
       },
       not_a_number},
      {"air terminal offset",
       [&](Model& m) {
         return m.place_air_terminal(0, {0, 0}, 0, nan);
       },
       not_a_number},
      {"light angle",
       [&](Model& m) {
         return m.place_light_fixture(0, {0, 0}, nan, 2700);
       },
       not_a_number},
      {"washbasin beyond reach",
       [&](Model& m) {
         // 2e12 is a finite number too; it is refused by a separate limit on coordinates.
         return m.place_washbasin(0, {2e12, 0}, 0);
       },
       "Объект выходит за пределы допустимых координат."},
  };
  for (const auto& c : cases) {
    Model m = test::small_model();
    const std::string before = test::model_digest(m);
    const auto placed = c.place(m);
    // `error()` may be read only on a failed result, so an unexpected success ends the test here.
    ASSERT_FALSE(placed) << c.what;
    EXPECT_EQ(placed.error(), c.refusal) << c.what;
    EXPECT_EQ(test::model_digest(m), before) << c.what;
  }
}

}  // namespace
}  // namespace dorvek
