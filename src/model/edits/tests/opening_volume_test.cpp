// Openings drawn over session slabs: what is cut and what is left around
// the hole, when the opening stands as a volume instead, and that the
// pieces, the volume, the symbol and the note undo as one step.

#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "src/i18n/language.hpp"
#include "src/model/edits/model_history.hpp"
#include "src/model/edits/tests/edit_test_support.hpp"
#include "src/model/edits/tests/mesh_checks.hpp"

namespace dorvek {
namespace {

// Millimetres in a foot: plan points and sizes are passed in millimetres, while element bounds,
// level elevations and meshes are in feet.
constexpr double kMm = 304.8;
constexpr std::array<std::uint8_t, 4> kGrey{200, 200, 200, 255};

// The small model with a 4000 × 3000 × 200 mm session slab on the ground
// level, and a session wall over it that no opening may cut.
Model slab_model(ElementId& slab) {
  // The slab's id goes out through `slab`, so that a test can ask whether the slab itself is still
  // among the elements.
  Model m = test::small_model();
  slab = m.add_box_element("IFCSLAB", "Плита", 0, {0, 0}, {4000, 3000}, 0, 200, kGrey).value();
  (void)m.add_box_element("IFCWALL", "Стена", 0, {0, 0}, {4000, 200}, 0, 3000, kGrey).value();
  return m;
}

// The corners are given from the far one to the near one, so their order must not matter. The hole
// is 1000 × 800 mm, which is the 0.80 m² of the note.
TEST(OpeningVolume, AHoleInTheMiddleLeavesFourPiecesAndOneUndoStep) {
  set_current_language(Language::Russian);
  ElementId slab = 0;
  Model m = slab_model(slab);
  const std::string before = test::model_digest(m);
  const auto steps = m.history->undo.size();
  const auto lines = m.detail_lines.size();
  const auto cut = m.place_opening_volume(0, {2000, 1800}, {1000, 1000}, false);
  ASSERT_TRUE(cut) << cut.error();
  EXPECT_EQ(cut->cut, 1u);
  ASSERT_EQ(cut->added.size(), 4u);
  EXPECT_FALSE(m.elements.contains(slab));
  double volume = 0;
  for (ElementId id : cut->added) {
    const Element& piece = m.elements.at(id);
    EXPECT_EQ(piece.name, "Плита (вырез)");
    EXPECT_EQ(piece.ifc, "IFCSLAB");
    // The mesh volume is in cubic feet, hence the factor three times over.
    volume += test::closed_parts_volume(test::mesh_of(m, id)) * kMm * kMm * kMm;
  }
  // The four pieces must add up to the slab less the hole, (12 000 000 − 800 000) × 200 = 2.24e9
  // mm³, so neither a gap nor an overlap between them goes unnoticed. The tolerance is a millionth
  // of the whole slab, 2400 mm³.
  EXPECT_NEAR(volume, (4000.0 * 3000 - 1000.0 * 800) * 200, 1e-6 * 4000.0 * 3000 * 200);
  EXPECT_EQ(m.detail_lines.size(), lines + 6);
  EXPECT_EQ(m.text_notes.back().text, "Проём 0.80 м²");
  EXPECT_EQ(m.history->undo.size(), steps + 1);
  // A single undo has to take back the pieces, the six symbol lines and the note, and return the
  // slab under its old id.
  m.undo();
  EXPECT_EQ(test::model_digest(m), before);
  EXPECT_TRUE(m.elements.contains(slab));
}

// The cases sit on both sides of the 10 mm limit, which applies to the overlap with the slab and
// not to the opening's own width: from −500 to 10 the opening is 510 mm wide but overlaps by 10
// and does not cut. Strips as narrow as the 10 and 10.1 mm openings are not kept as pieces, which
// is why those cuts leave two pieces and one instead of four and three. A frame cuts on its own
// level, a shaft also reaches the ground slab from level 1.
TEST(OpeningVolume, WhatIsCutAndWhenTheOpeningStandsAlone) {
  set_current_language(Language::Russian);
  const struct {
    const char* what;
    std::size_t level;
    PlanPoint a, b;
    bool shaft;
    std::size_t cut, added;
    const char* first_name;
  } cases[] = {
      {"10 mm wide inside the slab: two pieces beside it", 0, {1000, 1000}, {1010, 2000}, false, 1,
       2, "Плита (вырез)"},
      {"9.9 mm wide inside the slab",
       0,
       {1000, 1000},
       {1009.9, 2000},
       false,
       0,
       1,
       "Обрамление проёма 3D"},
      {"reaching exactly 10 mm in from outside",
       0,
       {-500, 1000},
       {10, 2000},
       false,
       0,
       1,
       "Обрамление проёма 3D"},
      {"reaching 10.1 mm in from outside",
       0,
       {-500, 1000},
       {10.1, 2000},
       false,
       1,
       1,
       "Плита (вырез)"},
      {"across one edge: three pieces",
       0,
       {-500, 1000},
       {1000, 2000},
       false,
       1,
       3,
       "Плита (вырез)"},
      {"covering the whole slab", 0, {-100, -100}, {5000, 5000}, false, 1, 0, nullptr},
      {"a frame on another level",
       1,
       {1000, 1000},
       {2000, 2000},
       false,
       0,
       1,
       "Обрамление проёма 3D"},
      {"a shaft from another level", 1, {1000, 1000}, {2000, 2000}, true, 1, 4, "Плита (вырез)"},
      {"a shaft over nothing",
       1,
       {8000, 8000},
       {9000, 9000},
       true,
       0,
       1,
       "Шахта проёма (3D контур)"},
      {"a rectangle without width",
       0,
       {8000, 8000},
       {8000, 9000},
       false,
       0,
       1,
       "Обрамление проёма 3D"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ElementId slab = 0;
    Model m = slab_model(slab);
    // Counts every element before the opening, the slab included, despite the name.
    const auto walls = m.elements.size();
    const auto cut = m.place_opening_volume(c.level, c.a, c.b, c.shaft);
    ASSERT_TRUE(cut) << cut.error();
    EXPECT_EQ(cut->cut, c.cut);
    ASSERT_EQ(cut->added.size(), c.added);
    // A cut slab leaves and its pieces come in: 1 cut and 4 pieces make the count grow by 3. The
    // opening that covers the slab also covers the wall, and the count falls by just 1, so the
    // wall stays.
    EXPECT_EQ(m.elements.size(), walls - c.cut + c.added);
    EXPECT_EQ(m.elements.contains(slab), c.cut == 0);
    // A slab covered whole leaves no piece, and `front()` on an empty list would be undefined.
    if (c.added == 0) continue;
    const Element& first = m.elements.at(cut->added.front());
    EXPECT_EQ(first.name, c.first_name);
    // With nothing cut, the one added element is the opening's own volume, a proxy in its own
    // translucent colour.
    if (c.cut == 0) {
      EXPECT_EQ(first.ifc, "IFCBUILDINGELEMENTPROXY");
      EXPECT_EQ(m.custom_elements.back().colour, (std::array<std::uint8_t, 4>{220, 96, 62, 165}));
      // Level elevations are in feet. The volume reaches from 200 mm below the level to 260 mm
      // above it, or 3000 mm above for a shaft; on level 1 at 10 ft (3048 mm) a shaft spans 2848
      // to 6048 mm.
      const double e = c.level < m.levels.size() ? m.levels[c.level].elevation * kMm : 0;
      EXPECT_NEAR(first.lo[2] * kMm, e - 200, 1e-3);
      EXPECT_NEAR(first.hi[2] * kMm, e + (c.shaft ? 3000 : 260), 1e-3);
    }
  }
}

// One bad coordinate is enough for a refusal, and the refusal comes before any element, line or
// note is added.
TEST(OpeningVolume, CornersThatAreNoNumbersAreRefused) {
  set_current_language(Language::Russian);
  ElementId slab = 0;
  Model m = slab_model(slab);
  const std::string before = test::model_digest(m);
  const auto cut = m.place_opening_volume(0, {std::nan(""), 0}, {1000, 1000}, false);
  ASSERT_FALSE(cut);
  EXPECT_EQ(cut.error(), "Точки и размеры объекта должны быть конечными числами.");
  EXPECT_EQ(test::model_digest(m), before);
}

}  // namespace
}  // namespace dorvek
