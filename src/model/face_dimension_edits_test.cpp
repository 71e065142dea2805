/*
 * Checks how a face dimension is built, added, removed and brought back by undo, using a small
 * model of two parallel walls. The first test calls the const builder alone and looks at
 * direction, owner view and refusal texts. The others go through add_face_dimension and watch the
 * list, the revision and the undo history, once with a real file on disk behind the model.
 * Expected messages are Russian, so each test sets the language first.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "quelmar/base/file_bytes.hpp"
#include "quelmar/base/file_change_test_support.hpp"
#include "quelmar/direct_shape/written_file_checks.hpp"
#include "src/i18n/language.hpp"
#include "src/model/edits/model_history.hpp"
#include "src/model/model.hpp"

namespace dorvek {
namespace {

// Millimetres in a foot. Test coordinates are written in millimetres, while wall lines hold feet.
constexpr double kFt = 304.8;

// Takes the end points and the thickness in millimetres and stores them in feet; the height of 10
// is passed as it is.
Element wall(ElementId id, PlanPoint a, PlanPoint b, double thickness_mm) {
  Element e(id, {});
  e.ifc = "IFCWALL";
  e.level = 1;
  e.wall_line =
      WallLine{{a[0] / kFt, a[1] / kFt, 0}, {b[0] / kFt, b[1] / kFt, 0}, 10, thickness_mm / kFt};
  return e;
}

// Level 1 is the only level, at index 0. Plan 311 belongs to it, while plan 312 names level 2, so
// it serves as a view that must be refused.
Model plan_model() {
  Model m;
  m.levels = {{1, "L1", 0.0}};
  m.dimension_plans = {{311, 1, "Plan 1"}, {312, 2, "Plan 2"}};
  // Two parallel walls along x, their facing faces at y = 100 and y = 300.
  m.elements.emplace(5, wall(5, {0, 0}, {4000, 0}, 200));
  m.elements.emplace(6, wall(6, {0, 400}, {4000, 400}, 200));
  return m;
}

TEST(FaceDimensionEdits, DirectionsOwnersAndRefusals) {
  set_current_language(Language::Russian);
  Model m = plan_model();
  // Reads the direction without checking for an error, so it suits only inputs the builder
  // accepts.
  const auto dir = [&](PlanPoint a, PlanPoint b, PlanPoint k, bool aligned) {
    return m.build_face_dimension(0, false, 0, {PointWitness{a}, PointWitness{b}}, k, aligned)
        ->direction;
  };
  using D = FaceDimensionDirection;
  // Both ends share the same y, so the direction is settled before the placement is looked at.
  EXPECT_EQ(dir({0, 0}, {1000, 0}, {0, 5000}, true), D::Horizontal);
  // The placement is 100 past the ends in x but 500 past in y, so the line runs horizontally; the
  // next case swaps the two.
  EXPECT_EQ(dir({0, 0}, {1000, 1000}, {1100, 1500}, true), D::Horizontal);
  EXPECT_EQ(dir({0, 0}, {1000, 1000}, {1500, 1100}, true), D::Vertical);
  // Point witnesses never resolve to a face, so without axis alignment the direction stays
  // Aligned.
  EXPECT_EQ(dir({0, 0}, {1000, 1000}, {0, 0}, false), D::Aligned);
  // Side 1 is left of the wall's direction, here +y: halfway along wall 5 and half of its 200 mm
  // thickness up gives (2000, 100). Wall 6 uses side -1 for its lower face.
  const Witness lower = WallSideWitness{5, 1, 0.5, {2000, 100}};
  const Witness upper = WallSideWitness{6, -1, 0.5, {2000, 300}};
  EXPECT_EQ(m.build_face_dimension(0, false, 0, {lower, upper}, {2100, 200}, false)->direction,
            D::BetweenFaces);
  // Another point on the same face: the directions are parallel, but the offset between the lines
  // is 0, so BetweenFaces is not chosen.
  const Witness same_face = WallSideWitness{5, 1, 0.75, {3000, 100}};
  EXPECT_EQ(m.build_face_dimension(0, false, 0, {lower, same_face}, {2100, 200}, false)->direction,
            D::Aligned);
  // With no view given, the owner is the first plan on the level; a given view of 0 is kept as 0.
  EXPECT_EQ(m.build_face_dimension(0, false, 0, {lower, upper}, {0, 0}, false)->owner_view, 311);
  EXPECT_EQ(m.build_face_dimension(0, true, 0, {lower, upper}, {0, 0}, false)->owner_view, 0);
  EXPECT_EQ(m.build_face_dimension(0, true, 312, {lower, upper}, {0, 0}, false).error(),
            "Выберите нативный план этажа на текущем уровне.");
  EXPECT_EQ(m.build_face_dimension(1, false, 0, {lower, upper}, {0, 0}, false).error(),
            "Не найден уровень плана.");
  EXPECT_EQ(m.build_face_dimension(0, false, 0, {lower, upper}, {NAN, 0}, false).error(),
            "Некорректные координаты размера.");
}

// A model read on demand whose file changed on disk since the open takes no
// dimension: the user is told to open the file again, and the model keeps
// no trace of it; the unchanged file takes it.
TEST(FaceDimensionEdits, AFileChangedOnDiskRefusesTheDimension) {
  set_current_language(Language::Russian);
  const std::array<Witness, 2> w{PointWitness{{0, 0}}, PointWitness{{1000, 0}}};
  for (const bool changed : {true, false}) {
    SCOPED_TRACE(changed ? "file changed" : "file unchanged");
    const quelmar::testing::TempFolder folder("face-dimension-changed-file");
    const auto path = folder.path / "project.rvt";
    quelmar::testing::write_file(path, std::vector<std::uint8_t>(3 * 4096, 0x11));
    Model m = plan_model();
    auto source = quelmar::read_file_on_demand(path.native(), 1 << 20);
    ASSERT_TRUE(source) << source.error().display();
    m.source = std::move(*source);
    // Sixteen bytes are replaced in the middle and the length stays 12288, so the file's size
    // alone does not show the change.
    if (changed)
      quelmar::testing::overwrite_in_place(path, 4096, std::vector<std::uint8_t>(16, 0x5A));
    const std::uint64_t revision = m.revision;
    const auto label = m.add_face_dimension(0, false, 0, w, {500, 500}, false);
    if (!changed) {
      EXPECT_TRUE(label) << label.error();
      // Accepting the edit has brought the whole document in, so the model no longer depends on
      // reading the file later.
      EXPECT_FALSE(m.source.reads_on_demand());
      continue;
    }
    ASSERT_FALSE(label);
    EXPECT_EQ(label.error(),
              "Изменение не принято: Файл на диске изменился после открытия. (I/O error: the "
              "file changed since it was opened). Откройте файл снова.");
    EXPECT_TRUE(m.face_dims.empty());
    EXPECT_EQ(m.revision, revision);
    EXPECT_TRUE(m.history->undo.empty());
  }
}

TEST(FaceDimensionEdits, IdsUndoAndRemoval) {
  set_current_language(Language::Russian);
  Model m = plan_model();
  const std::array<Witness, 2> w{PointWitness{{0, 0}}, PointWitness{{1000, 0}}};
  const auto label = m.add_face_dimension(0, false, 0, w, {500, 500}, false);
  ASSERT_TRUE(label) << label.error();
  EXPECT_FALSE(label->empty());
  ASSERT_EQ(m.face_dims.size(), 1u);
  EXPECT_EQ(m.face_dims[0].id, -4'000'000'000'001);
  ASSERT_TRUE(m.add_face_dimension(0, false, 0, w, {500, 600}, false));
  EXPECT_EQ(m.face_dims[1].id, -4'000'000'000'002);
  // Coincident points are refused, and the count of two checked after the undo below shows that
  // nothing was stored for them.
  EXPECT_EQ(m.add_face_dimension(0, false, 0, {PointWitness{{0, 0}}, PointWitness{{0, 0}}},
                                 {500, 600}, false)
                .error(),
            "Укажите вторую отличную точку для размера.");
  const std::uint64_t revision = m.revision;
  // No dimension has this id, so the revision must stay as it was.
  EXPECT_FALSE(m.remove_face_dimension(-1));
  EXPECT_EQ(m.revision, revision);
  EXPECT_TRUE(m.remove_face_dimension(-4'000'000'000'001));
  ASSERT_EQ(m.face_dims.size(), 1u);
  m.undo();
  ASSERT_EQ(m.face_dims.size(), 2u);
  EXPECT_EQ(m.face_dims[0].id, -4'000'000'000'001);  // back at its place
  // Puts the lowest id at the bottom of the range, so the next one would fall outside it and the
  // add must fail.
  m.face_dims[0].id = kFirstFaceDimensionId;
  EXPECT_EQ(m.add_face_dimension(0, false, 0, w, {500, 500}, false).error(),
            "Dimension identifier overflow");
}

}  // namespace
}  // namespace dorvek
