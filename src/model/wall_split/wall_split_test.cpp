// Splitting a straight wall: the two pieces make up the wall, the copy
// carries what a copy should, one undo restores the wall, and points too
// near an end, walls that may not move and bad points are refused with
// nothing changed.

#include "src/model/wall_split/wall_split.hpp"

#include <cmath>
#include <functional>

#include <gtest/gtest.h>

#include "src/i18n/language.hpp"
#include "src/model/edits/catalog_meshes.hpp"
#include "src/model/edits/model_history.hpp"
#include "src/model/edits/tests/edit_test_support.hpp"

namespace dorvek {
namespace {

double length_of(const WallLine& l) {
  return std::hypot(l.end[0] - l.start[0], l.end[1] - l.start[1]);
}

std::optional<std::string> text_param(const Element& e, std::int64_t param) {
  for (const auto& [id, value] : e.params)
    if (id == param)
      if (const auto* t = std::get_if<quelmar::ParamValue::Text>(&value.value)) return t->value;
  return std::nullopt;
}

TEST(WallSplit, ThePiecesMakeUpTheWallAndOneUndoRestoresIt) {
  set_current_language(Language::Russian);
  Model m = test::small_model();
  m.elements.at(20).params.push_back(
      {-1010106, quelmar::ParamValue{quelmar::ParamValue::Text{"A"}}});
  m.elements.at(20).params.push_back(
      {-1001203, quelmar::ParamValue{quelmar::ParamValue::Text{"M1"}}});
  const WallLine before = *m.element(20)->wall_line;
  const ElementId expected = m.next_temp;
  // A point off the axis splits at its foot.
  const auto copy = split_wall(m, 20, {4, 1.5});
  ASSERT_TRUE(copy) << copy.error();
  EXPECT_EQ(*copy, expected);
  const WallLine first = *m.element(20)->wall_line;
  const WallLine second = *m.element(*copy)->wall_line;
  EXPECT_EQ(first.start, before.start);
  EXPECT_EQ(second.end, before.end);
  EXPECT_NEAR(first.end[0], 4, 1e-12);
  EXPECT_NEAR(first.end[1], 0, 1e-12);
  EXPECT_NEAR(length_of(first) + length_of(second), length_of(before), 1e-9);
  const double volume = [](const WallLine& l) {
    return length_of(l) * l.height * l.thickness;
  }(before);
  EXPECT_NEAR(length_of(first) * first.height * first.thickness +
                  length_of(second) * second.height * second.thickness,
              volume, 1e-9);
  EXPECT_EQ(text_param(*m.element(*copy), -1010106), "A");
  EXPECT_EQ(text_param(*m.element(*copy), -1001203), "");
  m.undo();
  EXPECT_EQ(m.element(*copy), nullptr);
  EXPECT_EQ(*m.element(20)->wall_line, before);
  m.redo();
  ASSERT_NE(m.element(*copy), nullptr);
  EXPECT_EQ(*m.element(*copy)->wall_line, second);
}

// The model's own catalogue, to change a test model's records in.
quelmar::ModelGeometry& own(Model& m) { return own_geometry(m); }

TEST(WallSplit, RefusalsChangeNothing) {
  set_current_language(Language::Russian);
  const std::string near_end = "Укажите точку внутри стены на достаточном расстоянии от её концов.";
  const std::string with_openings =
      "Изменение оси стены с проёмами или связанными элементами недоступно.";
  const std::string not_a_box =
      "Редактирование оси доступно для прямых стен с прямоугольным сечением.";
  struct Case {
    const char* name;
    std::function<void(Model&)> change;
    ElementId wall;
    PlanPoint point;
    std::string refusal;
  };
  const Case cases[] = {
      {"0.049 ft from the start", [](Model&) {}, 20, {0.049, 0}, near_end},
      {"at the end", [](Model&) {}, 20, {10, 0}, near_end},
      {"beyond the end", [](Model&) {}, 20, {12, 0}, near_end},
      {"a point that is not a number", [](Model&) {}, 20, {std::nan(""), 0}, near_end},
      {"a sloped axis",
       [](Model& m) { m.elements.at(20).wall_line.edit().end[2] = 1; },
       20,
       {5, 0},
       near_end},
      {"not a wall", [](Model&) {}, 10, {5, 5}, "Выберите прямую стену."},
      {"no such element", [](Model&) {}, 999, {5, 0}, "Выберите прямую стену."},
      {"a pinned wall",
       [](Model& m) { m.pinned.insert(20); },
       20,
       {5, 0},
       "Стена закреплена (PN)."},
      {"a wall in a group",
       [](Model& m) {
         quelmar::ModelGroup group;
         group.id = 50;
         group.type_id = 51;
         group.members = {20};
         m.groups.push_back(group);
       },
       20,
       {5, 0},
       "Изменение стены в группе требует редактирования группы."},
      {"a wall with drafted openings",
       [](Model& m) { m.wall_bases[20] = {}; },
       20,
       {5, 0},
       with_openings},
      {"a wall hosting a door",
       [](Model& m) {
         own(m).infos[30].refs.push_back({"m_hostId", 20});
       },
       20,
       {5, 0},
       with_openings},
      {"a wall the file marks as cut",
       [](Model& m) { own(m).infos[20].native_wall_has_cutout = true; },
       20,
       {5, 0},
       with_openings},
      // Revit stores a joined wall's solid cleaned at the join: here it runs
      // on past the wall's start into the wall it meets.
      {"a wall cleaned at a join",
       [](Model& m) {
         own(m).meshes[1] = straight_wall_box_mesh({-0.25, 0}, {10, 0}, 0, 9, 0.5, 8);
       },
       20,
       {5, 0},
       not_a_box},
      {"a wall of another class",
       [](Model& m) { own(m).classes[20] = "CurtainSystem"; },
       20,
       {5, 0},
       not_a_box},
      // Without its grid the lock cannot tell a slide along the grid from a
      // move across it, so it refuses the shortening as well, with the
      // grid lookup's reason.
      {"a wall locked to a grid that is gone",
       [](Model& m) { m.wall_grid.locks[20] = {.grid_id = 7, .grid = "A", .face = 1}; },
       20,
       {5, 0},
       "Нужна прямая ось уже сохранённого RVT."},
  };
  for (const Case& c : cases) {
    Model m = test::small_model();
    c.change(m);
    const auto elements = m.elements;
    const auto journal = m.journal;
    const ElementId next = m.next_temp;
    const auto split = split_wall(m, c.wall, c.point);
    ASSERT_FALSE(split) << c.name;
    EXPECT_EQ(split.error(), c.refusal) << c.name;
    EXPECT_EQ(m.elements, elements) << c.name;
    EXPECT_EQ(m.journal, journal) << c.name;
    EXPECT_EQ(m.next_temp, next) << c.name;
  }
  // 0.05 ft from the start is far enough.
  Model m = test::small_model();
  EXPECT_TRUE(check_wall_split_point(m, 20, {0.05, 0}));
}

TEST(WallSplit, AWallDrawnInThisSessionSplitsInItsOwnEntry) {
  set_current_language(Language::Russian);
  Model m = test::small_model();
  const PlanPoint from{0, 3048}, to{6096, 3048};  // 20 ft along x, 10 ft up
  const auto drawn = m.add_polyline_wall(0, std::vector<PlanPoint>{from, to}, 3000, 200);
  ASSERT_TRUE(drawn) << drawn.error();
  const WallLine before = *m.element(*drawn)->wall_line;
  const ElementId expected = m.next_custom;
  const auto piece = split_wall(m, *drawn, {5, 12});
  ASSERT_TRUE(piece) << piece.error();
  EXPECT_EQ(*piece, expected);
  EXPECT_EQ(m.next_custom, expected - 1);
  const WallLine first = *m.element(*drawn)->wall_line;
  const WallLine second = *m.element(*piece)->wall_line;
  EXPECT_EQ(first.start, before.start);
  EXPECT_EQ(second.end, before.end);
  EXPECT_NEAR(first.end[0], 5, 1e-12);
  EXPECT_NEAR(first.end[1], 10, 1e-12);
  EXPECT_EQ(first.end, second.start);
  EXPECT_NEAR(length_of(first) + length_of(second), length_of(before), 1e-9);
  EXPECT_EQ(second.height, before.height);
  EXPECT_EQ(second.thickness, before.thickness);
  EXPECT_EQ(text_param(*m.element(*piece), -1001203),
            m.element(*piece)->name + " #" + std::to_string(-*piece));
  // Each piece is drawn from its own box, not the whole wall's.
  for (const ElementId id : {*drawn, *piece}) {
    const Element& e = *m.element(id);
    EXPECT_NEAR(std::max(e.hi[0] - e.lo[0], e.hi[1] - e.lo[1]), length_of(*e.wall_line), 1e-3);
  }
  m.undo();
  EXPECT_EQ(m.element(*piece), nullptr);
  EXPECT_EQ(*m.element(*drawn)->wall_line, before);
  m.redo();
  ASSERT_NE(m.element(*piece), nullptr);
  EXPECT_EQ(*m.element(*piece)->wall_line, second);
  EXPECT_EQ(*m.element(*drawn)->wall_line, first);
  // A drawn wall whose entry is gone has nothing to split from.
  Model lost = m;
  std::erase_if(lost.custom_elements,
                [&](const CustomElementEntry& e) { return e.element.id == *drawn; });
  const ElementId next = lost.next_custom;
  const auto refused = split_wall(lost, *drawn, {3, 10});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Не найдена исходная геометрия стены.");
  EXPECT_EQ(lost.next_custom, next);
  EXPECT_EQ(*lost.element(*drawn)->wall_line, first);
}

// A split only shortens the locked wall along its grid, which the lock
// allows: the wall keeps its lock, the new piece has none, and one undo
// gives back the single locked wall.
TEST(WallSplit, ALockedWallSplitsAlongItsGridAndKeepsItsLock) {
  set_current_language(Language::Russian);
  Model m = test::small_model();
  m.wall_grid.grids = {{7, GridRecord{"A", {-5, 2}, {15, 2}, -100, 100}}};
  const WallGridLock lock{.grid_id = 7, .grid = "A", .face = 1, .offset_mm = -533.4};
  m.wall_grid.locks[20] = lock;
  const auto copy = split_wall(m, 20, {6, 0});
  ASSERT_TRUE(copy) << copy.error();
  EXPECT_EQ(m.wall_grid.locks, (WallGridLocks{{20, lock}}));
  EXPECT_NEAR(m.element(20)->wall_line->end[0], 6, 1e-12);
  EXPECT_NEAR(m.element(*copy)->wall_line->start[0], 6, 1e-12);
  m.undo();
  EXPECT_EQ(m.element(*copy), nullptr);
  EXPECT_EQ(m.element(20)->wall_line->end[0], 10);
  EXPECT_EQ(m.wall_grid.locks, (WallGridLocks{{20, lock}}));
}

}  // namespace
}  // namespace dorvek
