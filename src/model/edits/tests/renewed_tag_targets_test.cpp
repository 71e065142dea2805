// A live tag keeps naming an element that is there through every plan
// edit: where an edit puts a new element in its target's place (a wall
// mirrored in place, a wall drawn since opening rebuilt with an opening or
// a door), the tag goes over to the new one, and undo brings it back to the
// old one and redo over again. Edits that keep the element's id leave the tag alone.

#include <functional>

#include <gtest/gtest.h>

#include "quelmar/base/units.hpp"
#include "src/i18n/language.hpp"
#include "src/model/edits/custom_element_edit.hpp"
#include "src/model/edits/drafted_openings.hpp"
#include "src/model/edits/drafted_wall_mirror.hpp"
#include "src/model/edits/model_history.hpp"
#include "src/model/edits/tests/edit_test_support.hpp"
#include "src/model/wall_split/wall_split.hpp"

namespace dorvek {
namespace {

using quelmar::kMillimetresPerFoot;

// The small model with a wall drawn along y = 4 ft from x = 0 to 10 ft
// and a door 3 ft from its start, and a plain wall drawn along y = 8 ft;
// native wall 20 lies along y = 0.
struct Fixture {
  Model m = test::small_model();
  ElementId wall = 0, door = 0, drawn = 0;
  Fixture() {
    set_current_language(Language::Russian);
    EXPECT_TRUE(m.apply_edit(edit::CopyWall{20, {0, 4, 0}, {10, 4, 0}, std::nullopt}));
    const auto span = locate_opening_span(m, 0, {3 * kMillimetresPerFoot, 4 * kMillimetresPerFoot},
                                          100, {900, 2100, 0}, {});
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
    // The successor's kind where it is not the target's: a wall's panels.
    const char* heir_kind = nullptr;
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
         return cut_drafted_opening(f.m, f.drawn,
                                    {5 * kMillimetresPerFoot, 8 * kMillimetresPerFoot}, 0,
                                    {600, 600, 900})
             .has_value();
       },
       true},
      {"drawn wall given a door", Target::DrawnWall,
       [](Fixture& f) {
         const auto span = locate_opening_span(
             f.m, 0, {6 * kMillimetresPerFoot, 8 * kMillimetresPerFoot}, 100, {900, 2100, 0}, {});
         return span && *span &&
                apply_drafted_openings(f.m, 0, **span, {900, 2100, 0}, true, false).has_value();
       },
       true},
      {"drawn wall cut into precast panels", Target::DrawnWall,
       [](Fixture& f) { return f.m.segment_into_panels(f.drawn, 1000).has_value(); }, true,
       "IFCBUILDINGELEMENTPART"},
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
      const Element* heir = f.m.element(after);
      ASSERT_NE(heir, nullptr) << c.name;
      EXPECT_EQ(heir->ifc.substr(0, 6), c.heir_kind ? std::string(c.heir_kind).substr(0, 6) : kind)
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

// Tags on a wall cut into panels each go to the panel under the point they
// are drawn at, or the nearest panel for one beside the wall, and are drawn
// where they were; several tags on one wall part ways.
TEST(RenewedTagTargets, TagsOnAWallCutIntoPanelsGoToThePanelUnderTheirAnchor) {
  Fixture f;
  // The drawn wall runs along y = 8 ft (2438.4 mm) from x = 0 to 3048 mm;
  // 1000 mm panels make four of 762 mm less the joints.
  const double y = 8 * kMillimetresPerFoot;
  const Element& wall = *f.m.element(f.drawn);
  const AnnotationPoint middle{(wall.lo[0] + wall.hi[0]) / 2 * kMillimetresPerFoot,
                               (wall.lo[1] + wall.hi[1]) / 2 * kMillimetresPerFoot};
  struct Case {
    const char* name;
    AnnotationPoint anchor;
    std::optional<AnnotationPoint> target_at;  // where the wall's middle was when tagged
    std::size_t panel;
  } cases[] = {
      {"on the first panel", {100, y}, middle, 0},
      {"on the third panel", {1900, y}, middle, 2},
      {"beside the wall past its end", {3500, y + 900}, middle, 3},
      {"of an older file, no middle kept", {1200, y}, std::nullopt, 1},
      // Tagged when the wall stood 2000 mm further along x: it is drawn at
      // 2000 mm less, over the first panel.
      {"drawn moved with the wall", {2100, y}, AnnotationPoint{middle[0] + 2000, middle[1]}, 0},
  };
  for (const Case& c : cases) {
    const AnnotationMark mark = f.m.annotation_mark();
    f.m.gost.live_tags.push_back(LiveTag{
        0, f.drawn, c.anchor, {c.anchor[0] + 300, c.anchor[1] + 200}, TagFrame::Box, c.target_at});
    f.m.commit_annotation_step(mark);
  }
  const std::vector<LiveTag> before = f.m.gost.live_tags;
  const auto drawn_shift = [&](const LiveTag& tag) {
    const Element* e = f.m.element(tag.target_id);
    if (!e || !tag.target_at) return AnnotationPoint{0, 0};
    return AnnotationPoint{(e->lo[0] + e->hi[0]) / 2 * kMillimetresPerFoot - (*tag.target_at)[0],
                           (e->lo[1] + e->hi[1]) / 2 * kMillimetresPerFoot - (*tag.target_at)[1]};
  };
  std::vector<AnnotationPoint> shifts;
  for (const LiveTag& tag : before) shifts.push_back(drawn_shift(tag));

  const auto panels = f.m.segment_into_panels(f.drawn, 1000);
  ASSERT_TRUE(panels) << panels.error();
  ASSERT_EQ(panels->size(), 4u);
  const std::size_t first = before.size() - std::size(cases);
  const auto check = [&](const char* phase) {
    for (std::size_t i = 0; i < std::size(cases); ++i) {
      const Case& c = cases[i];
      const LiveTag& tag = f.m.gost.live_tags[first + i];
      EXPECT_EQ(tag.target_id, (*panels)[c.panel]) << phase << ", " << c.name;
      const AnnotationPoint shift = drawn_shift(tag);
      EXPECT_NEAR(shift[0], shifts[first + i][0], 1e-6) << phase << ", " << c.name;
      EXPECT_NEAR(shift[1], shifts[first + i][1], 1e-6) << phase << ", " << c.name;
    }
  };
  check("cut");
  f.m.undo();
  EXPECT_EQ(f.m.gost.live_tags, before) << "undone";
  f.m.redo();
  check("redone");
}

}  // namespace
}  // namespace dorvek
