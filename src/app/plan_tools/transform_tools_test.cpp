#include "src/app/plan_tools/transform_tools.hpp"

#include <numbers>

#include <gtest/gtest.h>

#include "src/app/plan_tools/plan_tool_test_support.hpp"
#include "src/i18n/language.hpp"
#include "src/model/edits/drafted_openings.hpp"
#include "src/model/edits/model_history.hpp"
#include "src/model/edits/tests/edit_test_support.hpp"

namespace dorvek {
namespace {

// The small model: an instance (10) inserted at (5, 5) ft and a wall (20)
// along x from (0, 0) to (10, 0) ft.
constexpr double kFt = 304.8;

std::array<double, 2> insert_of(const Model& m, std::int64_t id) {
  const auto& i = *m.element(id)->insert;
  return {i[0], i[1]};
}

// The elements with a wall line, other than the one given, by id.
std::vector<WallLine> walls_besides(const Model& m, std::int64_t id) {
  std::vector<WallLine> out;
  for (const auto& [eid, e] : m.elements)
    if (eid != id && e.wall_line) out.push_back(*e.wall_line);
  return out;
}

TEST(TransformTools, EachPassIsOneUndoStepWithTheDocumentedResult) {
  enum class Op { Move, Copy, Rotate, RotateCopy, Mirror, MirrorCopy, Array };
  struct Case {
    const char* name;
    Op op;
    std::array<double, 2> instance;  // where the instance stands after, ft
    std::array<double, 4> wall;      // the wall's (or its copy's) axis after, ft
    std::size_t added_walls;         // copies of the wall
    std::size_t done;
  } cases[] = {
      // Move (0,0) -> (1000, 0) mm.
      {"move", Op::Move, {5 + 1000 / kFt, 5}, {1000 / kFt, 0, 10 + 1000 / kFt, 0}, 0, 2},
      {"copy", Op::Copy, {5, 5}, {1000 / kFt, 0, 10 + 1000 / kFt, 0}, 1, 2},
      // A quarter turn about the origin.
      {"rotate", Op::Rotate, {-5, 5}, {0, 0, 0, 10}, 0, 2},
      {"rotate copy", Op::RotateCopy, {5, 5}, {0, 0, 0, 10}, 1, 2},
      // The axis y = 1 ft.
      {"mirror", Op::Mirror, {5, -3}, {0, 2, 10, 2}, 0, 2},
      {"mirror copy", Op::MirrorCopy, {5, 5}, {0, 2, 10, 2}, 1, 2},
      // Three positions 1 ft apart along y: two copies of each (the first
      // copy, of the highest id, is compared).
      {"array", Op::Array, {5, 5}, {0, 1, 10, 1}, 2, 4},
  };
  for (const Case& c : cases) {
    Model m = test::small_model();
    const std::string before = test::edit_digest(m);
    const std::size_t undo_height = m.history->undo.size();
    const std::set<std::int64_t> both{10, 20};
    TransformCount count;
    switch (c.op) {
      case Op::Move: count = move_selection(m, both, {0, 0}, {1000, 0}); break;
      case Op::Copy: count = copy_selection(m, both, {0, 0}, {1000, 0}); break;
      case Op::Rotate:
      case Op::RotateCopy:
        count = rotate_selection(m, both, {0, 0}, rotation_angle({0, 0}, {1, 0}, {0, 1}),
                                 c.op == Op::RotateCopy);
        break;
      case Op::Mirror:
      case Op::MirrorCopy:
        count = mirror_selection(m, both, {0, kFt}, {kFt, kFt}, c.op == Op::MirrorCopy);
        break;
      case Op::Array: count = array_selection(m, both, {0, 0}, {0, kFt}, 3); break;
    }
    EXPECT_EQ(count.done, c.done) << c.name;
    EXPECT_EQ(count.skipped, 0u) << c.name;
    EXPECT_EQ(m.history->undo.size(), undo_height + 1) << c.name << ": one undo step";
    EXPECT_NEAR(insert_of(m, 10)[0], c.instance[0], 1e-9) << c.name;
    EXPECT_NEAR(insert_of(m, 10)[1], c.instance[1], 1e-9) << c.name;
    const std::vector<WallLine> copies = walls_besides(m, 20);
    EXPECT_EQ(copies.size(), c.added_walls) << c.name;
    const WallLine line = c.added_walls ? copies.back() : *m.element(20)->wall_line;
    const std::array<double, 4> got{line.start[0], line.start[1], line.end[0], line.end[1]};
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(got[k], c.wall[k], 1e-9) << c.name << " " << k;
    m.undo();
    EXPECT_EQ(test::edit_digest(m), before) << c.name << ": undo restores the model";
  }
}

TEST(TransformTools, MirrorMovesTheInstanceWithoutFlippingIt) {
  Model m = test::small_model();
  const auto turn_before = (*m.element(10)->insert)[3];
  const auto parts_before = m.element(10)->parts.front().transform;
  mirror_selection(m, {10}, {0, 0}, {kFt, kFt}, false);  // the diagonal y = x
  const Element& e = *m.element(10);
  EXPECT_NEAR((*e.insert)[0], 5, 1e-9);
  EXPECT_NEAR((*e.insert)[1], 5, 1e-9) << "(5, 5) lies on the axis";
  Model n = test::small_model();
  mirror_selection(n, {10}, {0, 0}, {kFt, 0}, false);  // the x axis
  const Element& f = *n.element(10);
  EXPECT_NEAR((*f.insert)[1], -5, 1e-9);
  EXPECT_EQ((*f.insert)[3], turn_before) << "its turn stays";
  // The mesh moved as a whole: the rotation part of its placement is kept.
  for (int k = 0; k < 9; ++k) EXPECT_EQ(f.parts.front().transform[k], parts_before[k]) << k;
}

TEST(TransformTools, PinnedElementsAreSkippedAndCounted) {
  set_current_language(Language::Russian);
  Model m = test::small_model();
  m.pinned.insert(10);
  const TransformCount moved = move_selection(m, {10, 20}, {0, 0}, {0, 500});
  EXPECT_EQ(moved.done, 1u);
  EXPECT_EQ(moved.skipped, 1u);
  EXPECT_EQ(insert_of(m, 10)[1], 5);
  EXPECT_EQ(format_partial_edit_message("Перемещено", moved.done, moved.skipped),
            "Перемещено: 1; не изменено 1 (элементы, принадлежащие хосту или системе, пока "
            "правятся только в Revit)");
  EXPECT_EQ(format_partial_edit_message("Перемещено", 2, 0), "Перемещено: 2");
  // Copies do not look at pins.
  EXPECT_EQ(copy_selection(m, {10}, {0, 0}, {0, 500}).done, 1u);
}

TEST(TransformTools, ArrayCountIsClampedToTwoToFifty) {
  const std::pair<std::uint64_t, std::size_t> cases[] = {{0, 1}, {1, 1}, {2, 1}, {5, 4}, {80, 49}};
  for (const auto& [count, copies] : cases) {
    Model m = test::small_model();
    const std::size_t before = m.elements.size();
    const TransformCount made = array_selection(m, {10}, {0, 0}, {0, 100}, count);
    EXPECT_EQ(made.done, copies) << count;
    EXPECT_EQ(m.elements.size(), before + copies) << count;
  }
}

// The small model with the drafted wall of the plan tools' tests.
struct DraftedWall {
  Model m = test::small_model();
  ElementId wall = 0;
  ElementId door = 0;
  DraftedWall() {
    set_current_language(Language::Russian);
    const test::DraftedWallIds ids = test::add_drafted_wall(m);
    wall = ids.wall;
    door = ids.door;
  }
  // The plan centre of an element's box, ft.
  std::array<double, 2> centre(ElementId id) const {
    const Element& e = *m.element(id);
    return {(e.lo[0] + e.hi[0]) / 2, (e.lo[1] + e.hi[1]) / 2};
  }
  // The drafted walls other than the first, newest first.
  std::vector<ElementId> copies() const {
    std::vector<ElementId> out;
    for (const auto& [id, entry] : m.wall_bases)
      if (id != wall) out.push_back(id);
    return out;
  }
};

// Moving, copying, turning, arraying or mirroring a drafted wall carries
// its layout and the leaves of its doors and windows with it, as one undo
// step; a leaf selected with its wall goes once. A mirrored door opens to
// the other hand; mirrored in place, the wall and door are new elements
// standing in for the old ones.
TEST(TransformTools, ADraftedWallTakesItsDoorsAndOpeningsAlong) {
  enum class Op { Move, Copy, Rotate, RotateCopy, Array, Mirror, MirrorCopy };
  struct Case {
    const char* name;
    Op op;
    std::size_t copies;          // new drafted walls
    bool renewed;                // the new wall stands in for the old one
    std::array<double, 4> axis;  // the moved wall's (or last copy's) axis, ft
    std::array<double, 2> door;  // its door's box centre, ft
    std::size_t done, skipped;
  } cases[] = {
      {"move", Op::Move, 0, false, {0, 6, 10, 6}, {3, 6}, 1, 0},
      {"copy", Op::Copy, 1, false, {0, 6, 10, 6}, {3, 6}, 1, 0},
      // A quarter turn about the origin.
      {"rotate", Op::Rotate, 0, false, {-4, 0, -4, 10}, {-4, 3}, 1, 0},
      {"rotate copy", Op::RotateCopy, 1, false, {-4, 0, -4, 10}, {-4, 3}, 1, 0},
      // Three positions 2 ft apart along y.
      {"array", Op::Array, 2, false, {0, 8, 10, 8}, {3, 8}, 2, 0},
      // Across the x axis: the start stays the start.
      {"mirror", Op::Mirror, 1, true, {0, -4, 10, -4}, {3, -4}, 1, 0},
      {"mirror copy", Op::MirrorCopy, 1, false, {0, -4, 10, -4}, {3, -4}, 1, 0},
  };
  for (const Case& c : cases)
    for (const bool with_leaf : {false, true}) {
      DraftedWall d;
      const std::string label = std::string(c.name) + (with_leaf ? " with its door" : "");
      const std::string before = test::edit_digest(d.m);
      const std::size_t undo_height = d.m.history->undo.size();
      const std::array<double, 2> door_before = d.centre(d.door);
      ASSERT_NEAR(door_before[0], 3, 1e-6);
      ASSERT_NEAR(door_before[1], 4, 0.25) << "within the wall";
      std::set<std::int64_t> selection{d.wall};
      if (with_leaf) selection.insert(d.door);
      TransformCount count;
      switch (c.op) {
        case Op::Move: count = move_selection(d.m, selection, {0, 0}, {0, 2 * kFt}); break;
        case Op::Copy: count = copy_selection(d.m, selection, {0, 0}, {0, 2 * kFt}); break;
        case Op::Rotate:
        case Op::RotateCopy:
          count = rotate_selection(d.m, selection, {0, 0}, std::numbers::pi / 2,
                                   c.op == Op::RotateCopy);
          break;
        case Op::Array: count = array_selection(d.m, selection, {0, 0}, {0, 2 * kFt}, 3); break;
        case Op::Mirror:
        case Op::MirrorCopy:
          count = mirror_selection(d.m, selection, {0, 0}, {kFt, 0}, c.op == Op::MirrorCopy);
          break;
      }
      EXPECT_EQ(count.done, c.done) << label;
      EXPECT_EQ(count.skipped, c.skipped) << label;
      const std::vector<ElementId> copies = d.copies();
      ASSERT_EQ(copies.size(), c.copies) << label;
      if (c.done == 0) {
        EXPECT_EQ(test::edit_digest(d.m), before) << label << ": nothing changed";
        continue;
      }
      EXPECT_EQ(d.m.history->undo.size(), undo_height + 1) << label << ": one undo step";
      const ElementId moved = c.copies ? copies.front() : d.wall;
      const bool mirror = c.op == Op::Mirror || c.op == Op::MirrorCopy;
      EXPECT_EQ(count.renewed.size(), c.renewed ? 2u : 0u) << label;
      if (c.renewed) {
        EXPECT_FALSE(d.m.elements.contains(d.wall)) << label << ": the old wall is gone";
        EXPECT_FALSE(d.m.elements.contains(d.door)) << label << ": the old door is gone";
        EXPECT_EQ(count.renewed[0], (std::pair<std::int64_t, std::int64_t>{d.wall, moved}));
      }
      const WallLayoutRecord& entry = d.m.wall_bases.at(moved);
      const auto& axis = entry.layout.axis;
      const WallLine& line = *d.m.element(moved)->wall_line;
      const std::array<double, 4> layout_axis{axis[0][0], axis[0][1], axis[1][0], axis[1][1]};
      const std::array<double, 4> wall_axis{line.start[0], line.start[1], line.end[0], line.end[1]};
      for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(layout_axis[k], c.axis[k], 1e-9) << label << " layout " << k;
        EXPECT_NEAR(wall_axis[k], c.axis[k], 1e-9) << label << " wall line " << k;
      }
      // Both openings stay; the door's leaf is the moved door or its copy.
      ASSERT_EQ(entry.layout.openings.size(), 2u) << label;
      ASSERT_TRUE(entry.layout.openings[0].leaf) << label;
      const ElementId leaf = *entry.layout.openings[0].leaf;
      EXPECT_EQ(leaf == d.door, c.copies == 0) << label;
      EXPECT_EQ(d.m.element(leaf)->ifc, "IFCDOOR") << label;
      EXPECT_EQ(entry.layout.openings[0].flip, mirror) << label << ": the other hand";
      EXPECT_EQ(entry.layout.openings[1].from, d.m.wall_bases.at(d.wall).layout.openings[1].from)
          << label << ": the cut keeps its distance from the start";
      // The leaf stands a little off the axis: it goes where the motion
      // takes the door as it stood.
      const double off = door_before[1] - 4;
      const std::array<double, 2> door =
          c.op == Op::Rotate || c.op == Op::RotateCopy
              ? std::array<double, 2>{c.door[0] - off, c.door[1]}
              : std::array<double, 2>{c.door[0], c.door[1] + (mirror ? -off : off)};
      EXPECT_NEAR(d.centre(leaf)[0], door[0], 1e-6) << label;
      EXPECT_NEAR(d.centre(leaf)[1], door[1], 1e-6) << label;
      if (c.copies && !c.renewed) {
        // The source keeps its own door where it was.
        EXPECT_EQ(d.m.wall_bases.at(d.wall).layout.openings[0].leaf, d.door) << label;
        EXPECT_NEAR(d.centre(d.door)[1], door_before[1], 1e-9) << label;
      }
      d.m.undo();
      EXPECT_EQ(test::edit_digest(d.m), before) << label << ": undo restores the model";
    }
}

// A pinned drafted wall is not moved, nor its door; a copy ignores the pin.
TEST(TransformTools, APinnedDraftedWallStaysWithItsDoor) {
  DraftedWall d;
  d.m.pinned.insert(d.wall);
  const std::string before = test::edit_digest(d.m);
  const TransformCount moved = move_selection(d.m, {d.wall, d.door}, {0, 0}, {0, 500});
  EXPECT_EQ(moved.done, 0u);
  EXPECT_EQ(moved.skipped, 1u);
  EXPECT_EQ(test::edit_digest(d.m), before);
  EXPECT_EQ(copy_selection(d.m, {d.wall}, {0, 0}, {0, 500}).done, 1u);
  EXPECT_EQ(d.copies().size(), 1u);
}

TEST(TransformTools, MirrorPointReflectsAcrossTheLine) {
  const auto on_line = mirror_point({3, 3}, {0, 0}, {1, 1});
  EXPECT_NEAR(on_line[0], 3, 1e-12);
  EXPECT_NEAR(on_line[1], 3, 1e-12);
  const auto across = mirror_point({2, 0}, {0, 0}, {1, 1});
  EXPECT_NEAR(across[0], 0, 1e-12);
  EXPECT_NEAR(across[1], 2, 1e-12);
  // No axis: the point stays.
  EXPECT_EQ(mirror_point({2, 7}, {1, 1}, {1, 1}), (std::array<double, 2>{2, 7}));
}

}  // namespace
}  // namespace dorvek
