// The clash tool as an agent sees it: arguments read with their defaults,
// rows in metric units with the kinds and categories named, and the limit
// on what is returned.

#include "src/mcp/model_tools/find_clashes.hpp"

#include <memory>

#include <gtest/gtest.h>

#include "quelmar/clash/clash_test_support.hpp"
#include "src/i18n/language.hpp"
#include "src/json/document.hpp"

namespace dorvek::mcp {
namespace {

using json::JsonValue;

JsonValue parse(std::string_view text) { return json::parse_json_text(text).value(); }

// Four walls along x, each overlapping the next by 0.5 ft, and a door
// 0.05 ft clear of the last wall.
Model walls_and_a_door() {
  quelmar::clash_test::BoxModel document;
  Model model;
  const auto add = [&](ElementId id, const char* ifc, quelmar::Vec3 lo, quelmar::Vec3 hi) {
    document.box(id, lo, hi);
    const quelmar::MeshInstance& placed = document.geometry.instances[id].back();
    Element element(id, {{placed.mesh_index, placed.transform.to_array()}});
    element.ifc = ifc;
    model.elements[id] = element;
  };
  for (int i = 0; i < 4; ++i) add(10 + i, "IFCWALL", {i * 1.5, 0, 0}, {i * 1.5 + 2, 1, 1});
  add(20, "IFCDOOR", {6.55, 0, 0}, {7, 1, 1});
  model.catalog.geometry = std::make_shared<const quelmar::ModelGeometry>(document.geometry);
  return model;
}

TEST(FindClashesTool, ArgumentsChooseTheSetsAndTheLimitCutsTheRows) {
  set_current_language(Language::Russian);
  const Model model = walls_and_a_door();
  struct Case {
    const char* behaviour;
    const char* arguments;
    std::uint64_t total, returned;
  };
  const Case cases[] = {
      {"defaults: every element, no clearance", "{}", 3, 3},
      {"a limit of one returns one", R"({"limit":1})", 3, 1},
      {"a limit of 0 becomes 1", R"({"limit":0})", 3, 1},
      {"a fractional limit counts as absent", R"({"limit":1.5})", 3, 3},
      {"a clearance finds the door",
       R"({"category_a":"Стены","category_b":"Двери","clearance_mm":30})", 1, 1},
      {"without clearance the door is clear", R"({"category_a":"Стены","category_b":"Двери"})", 0,
       0},
      {"a category of another JSON type is absent", R"({"category_a":7,"tolerance_mm":"x"})", 3, 3},
      {"an unknown label selects nothing", R"({"category_a":"стены"})", 0, 0},
      // The answers name categories in the interface language; any language's
      // name of a category selects it.
      {"the English name selects the walls",
       R"({"category_a":"Walls","category_b":"Doors","clearance_mm":30})", 1, 1},
      {"the German name selects the walls",
       R"({"category_a":"Wände","category_b":"Türen","clearance_mm":30})", 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.behaviour);
    const JsonValue out = mcp_tool_find_clashes(model, parse(c.arguments));
    EXPECT_EQ(*out.find("total"), JsonValue(c.total));
    EXPECT_EQ(*out.find("returned"), JsonValue(c.returned));
    EXPECT_EQ(out.find("clashes")->as_array()->size(), c.returned);
  }
}

TEST(FindClashesTool, RowsAreMetricAndNamed) {
  set_current_language(Language::Russian);
  const Model model = walls_and_a_door();
  const JsonValue hard = mcp_tool_find_clashes(model, parse(R"({"limit":1})"));
  const JsonValue& row = (*hard.find("clashes")->as_array())[0];
  EXPECT_EQ(*row.find("a_id"), JsonValue(10));
  EXPECT_EQ(*row.find("b_id"), JsonValue(11));
  EXPECT_EQ(*row.find("a_category"), JsonValue("Стены"));
  EXPECT_EQ(*row.find("kind"), JsonValue("Hard"));
  EXPECT_EQ(*row.find("distance_mm"), JsonValue(0.0));
  // The overlap of the two wall boxes: 0.5 × 1 × 1 ft.
  EXPECT_EQ(*row.find("overlap_size_mm"), parse("[152.4, 304.8, 304.8]"));
  EXPECT_TRUE(row.find("point_m")->as_array());
  EXPECT_GT(*hard.find("pairs_tested")->as_u64(), 0u);

  const JsonValue near = mcp_tool_find_clashes(
      model, parse(R"({"category_a":"Стены","category_b":"Двери","clearance_mm":30})"));
  const JsonValue& gap = (*near.find("clashes")->as_array())[0];
  EXPECT_EQ(*gap.find("kind"), JsonValue("Clearance"));
  EXPECT_EQ(*gap.find("distance_mm"), JsonValue(15.2));  // 0.05 ft
  EXPECT_EQ(*gap.find("b_category"), JsonValue("Двери"));
}

}  // namespace
}  // namespace dorvek::mcp
