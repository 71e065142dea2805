// Arc walls read back from the text the editor wrote on their DirectShapes:
// only records a wall can be built from again, on a placed wall element.

#include "src/model/arc_wall_recognition.hpp"

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "quelmar/grep_mesh/direct_shape_app_data.hpp"

namespace dorvek {
namespace {

// Serves as both the key in the model's map and the element's own id, and the lookup in the test
// uses it again.
constexpr ElementId kWall = 40;
// A half circle of radius 500 about (500, 0), well above half the 200 mm width, so the untouched
// record passes the radius rule.
const std::string kRecord = R"(dorvek-arc:v1:{"points_mm":[[0,0],[500,500],[1000,0]],"base_mm":0,)"
                            R"("height_mm":3000,"width_mm":200,"ifc_key":17})";

// The two inputs of recognition, held together so that a case can spoil either one.
struct Fixture {
  Model model;
  quelmar::ElementInfo entry;
};

// Builds the state that is recognised; the cases below start from it and alter it.
Fixture placed_arc() {
  Fixture f;
  Element e(kWall, {});
  e.insert = std::array<double, 4>{1, 2, 0, 0};
  f.model.elements.emplace(kWall, e);
  f.entry.set_direct_shape_app_data(kRecord);
  f.entry.set_direct_shape_category(quelmar::kWallsCategoryId);
  return f;
}

TEST(ArcWallRecognition, OnlyARecordAWallCanBeBuiltFromOnAPlacedWall) {
  struct Case {
    const char* name;
    std::function<void(Fixture&)> change;
    bool recognised;
  };
  // The lambda holds its own copy of the text, since it runs in the loop long after this call has
  // returned.
  const auto text = [](std::string t) {
    return [t](Fixture& f) { f.entry.set_direct_shape_app_data(t); };
  };
  // The text in `from` must occur in kRecord: otherwise find gives npos and replace throws
  // std::out_of_range.
  const auto replaced = [](std::string from, std::string to) {
    std::string t = kRecord;
    t.replace(t.find(from), from.size(), to);
    return t;
  };
  // The first case is the control. The width cases straddle the radius rule: half of 400 is 200,
  // which is below 500 but not below 200. In the overflow case each number is a finite double, yet
  // 1.7e308 + 1.7e308 is infinite.
  const Case cases[] = {
      {"as written", [](Fixture&) {}, true},
      {"followed by a newline", text(kRecord + "\r\n"), true},
      {"followed by anything else", text(kRecord + " x"), false},
      {"another prefix", text(replaced("v1", "v2")), false},
      {"no text", [](Fixture& f) { f.entry.set_direct_shape_app_data(std::nullopt); }, false},
      {"400 mm wide on a 500 mm radius", text(replaced("\"width_mm\":200", "\"width_mm\":400")),
       true},
      // The arc through (0, 0), (200, 200), (400, 0) has a radius of 200.
      {"400 mm wide on a 200 mm radius",
       text(
           replaced("[[0,0],[500,500],[1000,0]],\"base_mm\":0,\"height_mm\":3000,\"width_mm\":200",
                    "[[0,0],[200,200],[400,0]],\"base_mm\":0,\"height_mm\":3000,\"width_mm\":400")),
       false},
      {"three points on a line", text(replaced("[500,500]", "[500,0]")), false},
      {"no height", text(replaced("\"height_mm\":3000", "\"height_mm\":0")), false},
      {"a negative width", text(replaced("\"width_mm\":200", "\"width_mm\":-200")), false},
      {"a base and height adding up past any number",
       text(replaced("\"base_mm\":0,\"height_mm\":3000",
                     "\"base_mm\":1.7e308,\"height_mm\":1.7e308")),
       false},
      {"no building-model key", text(replaced("\"ifc_key\":17", "\"ifc_key\":0")), false},
      {"another category", [](Fixture& f) { f.entry.set_direct_shape_category(-2000032); }, false},
      {"no category", [](Fixture& f) { f.entry.set_direct_shape_category(std::nullopt); }, false},
      {"no insertion point", [](Fixture& f) { f.model.elements.at(kWall).insert.reset(); }, false},
      {"no such element", [](Fixture& f) { f.model.elements.clear(); }, false},
  };
  for (const Case& c : cases) {
    // A fresh fixture for each case, so that one change cannot leak into the next.
    Fixture f = placed_arc();
    c.change(f);
    const auto arc = arc_wall_from_record(f.model, kWall, f.entry);
    EXPECT_EQ(arc.has_value(), c.recognised) << c.name;
    // EXPECT_EQ does not stop the test, so this keeps the checks below from dereferencing an empty
    // optional after a mismatch.
    if (!arc || !c.recognised) continue;
    EXPECT_EQ(arc->id, kWall) << c.name;
    EXPECT_EQ(arc->insert, (std::array<double, 4>{1, 2, 0, 0})) << c.name;
    EXPECT_EQ(arc->arc.ifc_key, 17) << c.name;
  }
}

}  // namespace
}  // namespace dorvek
