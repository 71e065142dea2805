// A live tag keeps naming an element that is there through every plan
// edit: where an edit puts a new element in its target's place (a wall
// mirrored in place, a wall drawn since opening rebuilt with an opening or
// a door), the tag goes over to the new one, and undo brings it back to the
// old one and redo over again. Edits that keep the element's id leave the tag alone.

#include <functional>

#include <gtest/gtest.h>

#include "src/i18n/language.hpp"
#include "src/model/edits/custom_element_edit.hpp"
#include "src/model/edits/drafted_openings.hpp"
#include "src/model/edits/drafted_wall_mirror.hpp"
#include "src/model/edits/model_history.hpp"
#include "src/model/edits/tests/edit_test_support.hpp"
#include "src/model/wall_split/wall_split.hpp"

namespace dorvek {
namespace {

constexpr double kMm = 304.8;

// The small model with a wall drawn along y = 4 ft from x = 0 to 10 ft
// and a door 3 ft from its start, and a plain wall drawn along y = 8 ft;
// native wall 20 lies along y = 0.
struct Fixture {
  Model m = test::small_model();
  ElementId wall = 0, door = 0, drawn = 0;
  Fixture() {
    set_current_language(Language::Russian);
    EXPECT_TRUE(m.apply_edit(edit::CopyWall{20, {0, 4, 0}, {10, 4, 0}, std::nullopt}));
    const auto span = locate_opening_span(m, 0, {3 * kMm, 4 * kMm}, 100, {900, 2100, 0}, {});
    door = apply_drafted_openings(m, 0, **span, {900, 2100, 0}, true, false).value_or(0);
    wall = m.wall_bases.begin()->first;
    EXPECT_TRUE(m.apply_edit(edit::CopyWall{20, {0, 8, 0}, {10, 8, 0}, std::nullopt}));
    for (const auto& [id, e] : m.elements)
      if (e.wall_line && e.wall_line->start[1] == 8) drawn = id;
  }
  void tag(ElementId id) {
    const AnnotationMark mark = m.annotation_mark();
    m.gost.live_tags.push_back(LiveTag{0, id, {0, 0}, {300, 200}, TagFrame::Box, std::nullopt});
    m.commit_annotation_step(mark);
  }
  ElementId target() const { return m.gost.live_tags.back().target_id; }
  bool present(ElementId id) const { return m.elements.contains(id) && !m.suppressed.contains(id); }
};

TEST(RenewedTagTargets, ATagFollowsTheElementThatTakesItsTargetsPlace) {
  enum class Target { Wall, Door, DrawnWall, NativeWall };
  struct Case {
    const char* name;
    Target tagged;
    std::function<bool(Fixture&)> edit;
    bool renewed;  // the edit puts a new element in the target's place
  } cases[] = {
      {"wall mirrored in place", Target::Wall,
       [](Fixture& f) {
         return mirror_drafted_wall(f.m, f.wall, {12, 0}, {12, 1}, false).has_value();
       },
       true},
      {"door of a wall mirrored in place", Target::Door,
       [](Fixture& f) {
         return mirror_drafted_wall(f.m, f.wall, {0, 0}, {1, 1}, false).has_value();
       },
       true},
      {"wall mirrored as a copy", Target::Wall,
       [](Fixture& f) {
         return mirror_drafted_wall(f.m, f.wall, {12, 0}, {12, 1}, true).has_value();
       },
       false},
      {"wall moved with its door", Target::Wall,
       [](Fixture& f) {
         return place_custom_elements(f.m, {f.wall, f.door}, {{0, 0}, 0, {3, 2}}, false)
             .has_value();
       },
       false},
      {"door turned with its wall", Target::Door,
       [](Fixture& f) {
         return place_custom_elements(f.m, {f.wall, f.door}, {{5, 4}, 1.2, {0, 0}}, false)
             .has_value();
       },
       false},
      {"wall arrayed", Target::Wall,
       [](Fixture& f) {
         return place_custom_elements(f.m, {f.wall, f.door}, {{0, 0}, 0, {0, 6}}, true).has_value();
       },
       false},
      {"native wall split", Target::NativeWall,
       [](Fixture& f) {
         return split_wall(f.m, 20, {4, 0}).has_value();
       },
       false},
      {"native wall trimmed", Target::NativeWall,
       [](Fixture& f) {
         return f.m.apply_edit(edit::ModifyWall{20, {0, 0, 0}, {7, 0, 0}, std::nullopt})
             .has_value();
       },
       false},
      {"drawn wall cut with an opening", Target::DrawnWall,
       [](Fixture& f) {
         return cut_drafted_opening(f.m, f.drawn, {5 * kMm, 8 * kMm}, 0, {600, 600, 900})
             .has_value();
       },
       true},
      {"drawn wall given a door", Target::DrawnWall,
       [](Fixture& f) {
         const auto span = locate_opening_span(f.m, 0, {6 * kMm, 8 * kMm}, 100, {900, 2100, 0}, {});
         return span && *span &&
                apply_drafted_openings(f.m, 0, **span, {900, 2100, 0}, true, false).has_value();
       },
       true},
  };
  for (const Case& c : cases) {
    Fixture f;
    ASSERT_NE(f.door, 0) << c.name;
    ASSERT_NE(f.drawn, 0) << c.name;
    const ElementId old = c.tagged == Target::Wall        ? f.wall
                          : c.tagged == Target::Door      ? f.door
                          : c.tagged == Target::DrawnWall ? f.drawn
                                                          : ElementId{20};
    const std::string kind = f.m.element(old)->ifc.substr(0, 6);
    f.tag(old);
    ASSERT_TRUE(c.edit(f)) << c.name;
    const ElementId after = f.target();
    EXPECT_TRUE(f.present(after)) << c.name << ": the tag names an element that is there";
    EXPECT_EQ(after != old, c.renewed) << c.name;
    if (c.renewed) {
      EXPECT_FALSE(f.present(old)) << c.name;
      EXPECT_EQ(f.m.element(after)->ifc.substr(0, 6), kind)
          << c.name << ": the successor is of the target's kind";
    }
    f.m.undo();
    EXPECT_EQ(f.target(), old) << c.name << ": undone";
    EXPECT_TRUE(f.present(old)) << c.name;
    f.m.redo();
    EXPECT_EQ(f.target(), after) << c.name << ": redone";
    EXPECT_TRUE(f.present(after)) << c.name;
  }
}

}  // namespace
}  // namespace dorvek
