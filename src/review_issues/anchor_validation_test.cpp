// What an anchor and its view must be before an issue is stored: each broken
// shape is refused with its own text, the first failure in the checking
// order wins, and the shapes the editor really captures pass.

#include "src/review_issues/anchor_validation.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace dorvek {
namespace {

// Every ordered comparison with NaN is false, while an infinity compares like a very large number,
// so the two reach different parts of the box check.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Leaves the level elevation absent, so the kind alone decides whether this view passes.
ViewContext view(std::string kind) {
  ViewContext out;
  out.kind = std::move(kind);
  return out;
}

// No corners are set, which is a valid element: bounds are optional as long as both are missing.
ElementContext element(std::int64_t id) {
  ElementContext out;
  out.id = id;
  return out;
}

ElementContext boxed(std::int64_t id, PointM min, PointM max) {
  ElementContext out = element(id);
  out.min_m = min;
  out.max_m = max;
  return out;
}

// A linked anchor that passes as it stands. min_m keeps its zeros, which makes the box a unit
// cube; revision, hash, name and category stay at their defaults and are not required.
LinkedElementAnchor linked() {
  LinkedElementAnchor out;
  out.link_id = "link-1";
  out.source_model = "Смежный.rvt";
  out.source_element_id = 12;
  out.identity = "3";
  out.max_m = {1, 1, 1};
  return out;
}

TEST(AnchorValidation, EachBrokenShapeIsRefusedWithItsText) {
  constexpr const char* kView = "Invalid review view context.";
  constexpr const char* kLinked = "Invalid linked-document anchor.";
  constexpr const char* kEmpty = "Select at least one element or mark an area.";
  constexpr const char* kElements = "Invalid element bounds or duplicate element ID.";
  constexpr const char* kArea = "Invalid review area coordinates or duplicate element ID.";
  // Starts from the valid linked anchor and applies one change, so a refusal can only come from
  // that change.
  const auto with = [](auto change) {
    LinkedElementAnchor out = linked();
    change(out);
    return Anchor(out);
  };
  // The kind is valid here, so only the elevation can cause the refusal.
  ViewContext nan_level = view("plan");
  nan_level.level_elevation_m = kNaN;
  // Each row holds an input and the exact text expected for it. The row on checking order breaks
  // two rules at once, an empty kind and an empty selection, and expects the view's text.
  const struct Case {
    const char* what;
    Anchor anchor;
    ViewContext view;
    const char* error;  // none: passes
  } cases[] = {
      {"a selection in a plan", ElementsAnchor{{element(7), element(-3)}}, view("plan"), nullptr},
      {"a view without a kind", ElementsAnchor{{element(7)}}, view(" \u00a0\t"), kView},
      {"a level at NaN", ElementsAnchor{{element(7)}}, nan_level, kView},
      {"the view is checked first", ElementsAnchor{}, view(""), kView},
      {"a linked element", linked(), view("3d"), nullptr},
      {"a link without id", with([](auto& a) { a.link_id.clear(); }), view("3d"), kLinked},
      {"a linked element id 0", with([](auto& a) { a.source_element_id = 0; }), view("3d"),
       kLinked},
      {"a linked box inside out", with([](auto& a) {
         // Only x is reversed, 2 against 1; one bad axis is enough.
         a.min_m = {2, 0, 0};
       }),
       view("3d"), kLinked},
      {"a linked box at infinity", with([](auto& a) {
         // The minimum is still below the maximum here, so the finite test alone refuses this box.
         a.max_m = {kInf, 1, 1};
       }),
       view("3d"), kLinked},
      {"no element", ElementsAnchor{}, view("3d"), kEmpty},
      {"an element twice", ElementsAnchor{{element(7), element(8), element(7)}}, view("3d"),
       kElements},
      {"one corner only",
       [] {
         // Built in a lambda called on the spot, because aggregate braces for the whole element
         // would have to spell out the members before min_m.
         ElementContext half = element(7);
         half.min_m = PointM{0, 0, 0};
         return Anchor(ElementsAnchor{{half}});
       }(),
       view("3d"), kElements},
      {"an element box with NaN", ElementsAnchor{{boxed(7, {0, kNaN, 0}, {1, 1, 1})}}, view("3d"),
       kElements},
      {"an element box inside out", ElementsAnchor{{boxed(7, {0, 0, 2}, {1, 1, 1})}}, view("3d"),
       kElements},
      {"a box alone", AreaAnchor{{0, 0, 0}, {1, 1, 0}, {}, {}}, view("plan"), nullptr},
      {"a triangle", AreaAnchor{{0, 0, 0}, {1, 1, 0}, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, {5, 6}},
       view("plan"), nullptr},
      {"two polygon points", AreaAnchor{{0, 0, 0}, {1, 1, 0}, {{0, 0, 0}, {1, 0, 0}}, {}},
       view("plan"), kArea},
      {"a polygon point at NaN",
       AreaAnchor{{0, 0, 0}, {1, 1, 0}, {{0, 0, 0}, {1, kNaN, 0}, {1, 1, 0}}, {}}, view("plan"),
       kArea},
      {"an area box with NaN", AreaAnchor{{kNaN, 0, 0}, {1, 1, 0}, {}, {}}, view("plan"), kArea},
      {"an area inside out", AreaAnchor{{0, 2, 0}, {1, 1, 0}, {}, {}}, view("plan"), kArea},
      {"an area element twice", AreaAnchor{{0, 0, 0}, {1, 1, 0}, {}, {5, 5}}, view("plan"), kArea},
  };
  for (const Case& c : cases) {
    const auto checked = validate_issue_anchor(c.anchor, c.view);
    if (!c.error) {
      // The streamed text is evaluated only when the expectation fails, which is when error() may
      // be read.
      EXPECT_TRUE(checked) << c.what << ": " << checked.error();
    } else {
      // Has to stop the test: reading error() from a result that holds a value is undefined. The
      // rows after a wrongly accepted one are then not run.
      ASSERT_FALSE(checked) << c.what;
      EXPECT_EQ(checked.error(), c.error) << c.what;
    }
  }
}

}  // namespace
}  // namespace dorvek
