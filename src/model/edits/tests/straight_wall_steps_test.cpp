// The steps of a straight-wall edit one by one: the new box's mesh and its
// refusals, the base level and parameters a new base elevation rebinds, the
// top level, and the vertical stretch of what a wall stands in.

#include "src/model/edits/straight_wall_steps.hpp"

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "src/i18n/language.hpp"
#include "src/i18n/tr.hpp"
#include "src/model/edits/element_edit.hpp"
#include "src/model/edits/tests/edit_test_support.hpp"
#include "src/model/element_build.hpp"

namespace dorvek {
namespace {

// Ids of parameters stored on a wall. The base offset sits under two ids, this one and
// kWallBaseOffsetParam, and a rebind has to move both together.
constexpr std::int64_t kBaseConstraint = -1001107, kBaseOffsetOther = -1001111;
constexpr std::int64_t kUnconnectedHeight = -1001105, kStoredHeight = -1001101;

// NaN stands for a parameter that is absent or not a Double. It fails both EXPECT_EQ and
// EXPECT_NEAR, so a lost parameter can't pass for a stored 0.
double param_double(const Element& e, std::int64_t id) {
  const ParamValue* v = find_param(e, id);
  const auto* d = v ? std::get_if<ParamValue::Double>(&v->value) : nullptr;
  return d ? d->value : std::nan("");
}
// An empty result means that the parameter is absent or not an Id, which keeps it apart from a
// stored -1, the value for "bound to no level".
std::optional<std::int64_t> param_id(const Element& e, std::int64_t id) {
  const ParamValue* v = find_param(e, id);
  const auto* i = v ? std::get_if<ParamValue::Id>(&v->value) : nullptr;
  return i ? std::optional(i->value) : std::nullopt;
}

TEST(StraightWallSteps, TheMeshIsTheBoxAskedForOrARefusal) {
  // Refusals are compared letter by letter, so the language has to be fixed first. The length and
  // width refusals are expected in English even with Russian set.
  set_current_language(Language::Russian);
  const double nan = std::nan("");
  struct Case {
    const char* what;
    Point3d p1, p2;
    double height, thickness;
    const char* refusal;  // empty for a mesh
  };
  // Each refused row breaks one input only, so the message shows which check fired. A height is
  // judged after narrowing to float: 1e-50 is positive as a double but becomes 0, and 1e300
  // becomes infinity. The ends 1e-7 apart show that length is compared with a tolerance, not with
  // exact zero.
  const Case cases[] = {
      {"a plain wall", {0, 0, 2}, {10, 0, 2}, 9, 0.5, ""},
      {"no height",
       {0, 0, 0},
       {10, 0, 0},
       0,
       0.5,
       "Высота стены должна быть положительным конечным числом."},
      {"a height single precision takes for none",
       {0, 0, 0},
       {10, 0, 0},
       1e-50,
       0.5,
       "Высота стены должна быть положительным конечным числом."},
      {"a NaN height",
       {0, 0, 0},
       {10, 0, 0},
       nan,
       0.5,
       "Высота стены должна быть положительным конечным числом."},
      {"a height past single precision",
       {0, 0, 0},
       {10, 0, 0},
       1e300,
       0.5,
       "Высота стены должна быть положительным конечным числом."},
      {"both ends in one point",
       {3, 3, 0},
       {3, 3 + 1e-7, 0},
       9,
       0.5,
       "Wall length must be non-zero"},
      {"no thickness", {0, 0, 0}, {10, 0, 0}, 9, 0, "Wall total width must be positive"},
      {"a NaN thickness", {0, 0, 0}, {10, 0, 0}, 9, nan, "Wall total width must be positive"},
  };
  for (const Case& c : cases) {
    const auto mesh = straight_wall_mesh(c.p1, c.p2, c.height, c.thickness, 8);
    if (*c.refusal) {
      ASSERT_FALSE(mesh) << c.what;
      EXPECT_EQ(mesh.error(), c.refusal) << c.what;
      continue;
    }
    // The streamed error() is evaluated only when the assertion fails, so it is never read from a
    // mesh that was built.
    ASSERT_TRUE(mesh) << c.what << ": " << mesh.error();
    const MeshBox box = mesh_box(*mesh);
    // Min x, y, z, then max x, y, z.
    EXPECT_FLOAT_EQ(box[2], 2) << c.what;
    // Base 2 plus height 9 gives 11. These numbers are written for the one accepted row; another
    // accepted row would need its own expected box.
    EXPECT_FLOAT_EQ(box[5], 11) << c.what;
    EXPECT_FLOAT_EQ(box[3] - box[0], 10) << c.what;
    // The wall runs along x, so its thickness shows up as the extent in y.
    EXPECT_FLOAT_EQ(box[4] - box[1], 0.5) << c.what;
    ASSERT_FALSE(mesh->material_runs.empty()) << c.what;
    EXPECT_EQ(mesh->material_runs.front().material_id, 8) << c.what;
  }
}

TEST(StraightWallSteps, ANewBaseRebindsTheLevelAndItsOffsets) {
  // The negative id marks the working level, the positive ids the native ones. The cases hold
  // spans into this vector, so it has to outlive them and must not be resized.
  const std::vector<Level> levels = {{1, "Level 1", 0.0}, {2, "Level 2", 10.0}, {-80, "work", 4}};
  struct Case {
    const char* what;
    std::optional<ElementId> level;
    double base_offset;  // the wall's stored offset from its level
    double base_z;
    bool explicit_height;
    std::span<const Level> levels;
    ElementId want_level;
    double want_offset;
  };
  // The wanted offset is base_z minus the elevation of the chosen level: 11 - 10 = 1 on level 2,
  // and 9.96 - 10 = -0.04 when the base lies just under it. In the first row 0 + 12 already equals
  // the base, so level 2 is not taken although it is only 2 away.
  const Case cases[] = {
      // The offset still puts the base where it is: the level stays, even
      // below a higher level the base is nearer to.
      {"offset that still holds", 1, 12.0, 12.0, false, levels, 1, 12.0},
      {"base moved up past a level", 1, 0.0, 11.0, false, levels, 2, 1.0},
      {"base just under a level, within its tolerance", 1, 0.0, 9.96, false, levels, 2, -0.04},
      // Working levels are no Revit levels: the native one below is taken.
      {"base on a working level's height", 2, 0.0, 4.0, false, levels, 1, 4.0},
      {"no level yet", std::nullopt, 0.0, 3.0, true, levels, 1, 3.0},
      {"no native level at all: nothing changes", 1, 0.0, 5.0, true,
       std::span<const Level>(levels).subspan(2), 1, 0.0},
  };
  for (const Case& c : cases) {
    Element wall(20, {});
    wall.level = c.level;
    // The wall starts with its top bound to level 2, a top offset of 0.5 and a height of 9. All
    // three differ from what an explicit height must leave, so an untouched value is noticed.
    // kStoredHeight is left out for the last check.
    wall.params = {{kWallBaseOffsetParam, ParamValue{ParamValue::Double{c.base_offset}}},
                   {kBaseOffsetOther, ParamValue{ParamValue::Double{c.base_offset}}},
                   {kBaseConstraint, ParamValue{ParamValue::Id{c.level.value_or(-1)}}},
                   {kWallHeightTypeParam, ParamValue{ParamValue::Id{2}}},
                   {kWallTopOffsetParam, ParamValue{ParamValue::Double{0.5}}},
                   {kUnconnectedHeight, ParamValue{ParamValue::Double{9}}}};
    const Element before = wall;
    rebind_wall_base(wall, c.levels, c.base_z, c.explicit_height, 6.5);
    // Only the row without a native level passes a single-entry span, so the span's size tells it
    // apart. A new row with one native level would wrongly land here and needs another test. This
    // row also asks for an explicit height, so the top parameters must stay as they were too.
    const bool changed = c.levels.size() > 1;
    if (!changed) {
      EXPECT_EQ(wall.params, before.params) << c.what;
      EXPECT_EQ(wall.level, before.level) << c.what;
      continue;
    }
    EXPECT_EQ(wall.level, c.want_level) << c.what;
    EXPECT_NEAR(param_double(wall, kWallBaseOffsetParam), c.want_offset, 1e-12) << c.what;
    EXPECT_NEAR(param_double(wall, kBaseOffsetOther), c.want_offset, 1e-12) << c.what;
    EXPECT_EQ(param_id(wall, kBaseConstraint), c.want_level) << c.what;
    if (c.explicit_height) {
      // Given its own height, the wall stands unconnected at the top.
      EXPECT_EQ(param_id(wall, kWallHeightTypeParam), -1) << c.what;
      EXPECT_FALSE(wall_top_level_id(wall)) << c.what;
      EXPECT_EQ(param_double(wall, kWallTopOffsetParam), 0.0) << c.what;
      EXPECT_EQ(param_double(wall, kUnconnectedHeight), 6.5) << c.what;
    } else {
      // Without an explicit height the 6.5 passed in is ignored: the top stays bound and the old
      // height of 9 remains.
      EXPECT_EQ(param_id(wall, kWallHeightTypeParam), 2) << c.what;
      EXPECT_EQ(param_double(wall, kUnconnectedHeight), 9.0) << c.what;
    }
    // A parameter the wall does not carry is not added.
    EXPECT_FALSE(find_param(wall, kStoredHeight)) << c.what;
  }
}

TEST(StraightWallSteps, TheTopLevelIsReplacedAddedOrLeftUnconnected) {
  struct Case {
    const char* what;
    bool carried;
    std::optional<ElementId> level;
    std::int64_t want;
  };
  // Freeing a wall stores -1 instead of erasing the parameter, and does so even when the wall had
  // none. This differs from the base rebind, which adds nothing.
  for (const Case& c : {Case{"bound anew", false, 2, 2}, Case{"bound to another", true, 3, 3},
                        Case{"freed", true, std::nullopt, -1},
                        Case{"freed, never bound", false, std::nullopt, -1}}) {
    Element wall(20, {});
    if (c.carried) wall.params = {{kWallHeightTypeParam, ParamValue{ParamValue::Id{2}}}};
    set_wall_top_level(wall, c.level);
    // Exactly one entry proves that an existing binding is replaced in place and not joined by a
    // second one under the same id.
    ASSERT_EQ(wall.params.size(), 1u) << c.what;
    EXPECT_EQ(param_id(wall, kWallHeightTypeParam), c.want) << c.what;
    EXPECT_EQ(wall_top_level_id(wall), c.level) << c.what;
  }
}

TEST(StraightWallSteps, AStretchMapsTheWallOntoItsNewHeightOrIsRefused) {
  set_current_language(Language::Russian);
  Model m = test::small_model();
  struct Case {
    const char* what;
    double lo, hi;  // the wall's box in height before
    double base, height;
    bool refused;
  };
  // The old range lo..hi is mapped onto base..base + height. In the second row 0..9 goes to 2..5,
  // a scale of 3/9. A box from 4 to 4 has no extent to scale from, and a NaN bound gives no usable
  // scale.
  const Case cases[] = {
      {"taller", 0, 9, 0, 12, false},
      {"lower and moved up", 0, 9, 2, 3, false},
      {"no height to map from", 4, 4, 0, 3, true},
      {"a box not a number", 0, std::nan(""), 0, 3, true},
  };
  for (const Case& c : cases) {
    // This is a copy, so the model's own wall keeps its geometry and each case starts from the
    // same parts.
    Element wall = m.elements.at(20);
    // Only the recorded box changes here, not the parts. In accepted rows it has to agree with the
    // real geometry, or the stretched bounds would miss the target.
    wall.lo[2] = c.lo;
    wall.hi[2] = c.hi;
    const Element before = wall;
    const auto done = stretch_wall_height(wall, c.base, c.height);
    if (c.refused) {
      ASSERT_FALSE(done) << c.what;
      EXPECT_EQ(done.error(), "Не удалось подтвердить высоту геометрии стены.") << c.what;
      EXPECT_EQ(wall.parts, before.parts) << c.what;
      continue;
    }
    ASSERT_TRUE(done) << c.what;
    // The bounds are worked out again from the parts, so the check sees the transformed geometry
    // and not just an updated box.
    const auto [lo, hi] = element_bounds_from_parts(wall.parts, *m.mesh_boxes);
    EXPECT_NEAR(lo[2], c.base, 1e-5) << c.what;
    EXPECT_NEAR(hi[2], c.base + c.height, 1e-5) << c.what;
    // The plan is untouched.
    EXPECT_NEAR(lo[0], before.lo[0], 1e-9) << c.what;
    EXPECT_NEAR(hi[1], before.hi[1], 1e-9) << c.what;
  }
}

}  // namespace
}  // namespace dorvek
