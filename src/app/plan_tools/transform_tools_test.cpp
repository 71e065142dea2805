#include "src/app/plan_tools/transform_tools.hpp"

#include <gtest/gtest.h>

#include "src/i18n/language.hpp"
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
