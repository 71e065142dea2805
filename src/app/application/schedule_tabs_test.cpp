// What the schedule and legend tabs do to and read from the model: a value
// typed into a schedule cell is set on every element of the row as one undo
// step (and a value the parameter cannot take changes nothing), and the
// legend's areas, groups and rooms.

#include <memory>

#include <gtest/gtest.h>

#include "quelmar/grep_mesh/model_geometry.hpp"
#include "src/app/application/model_legend.hpp"
#include "src/app/application/schedule_cell_edit.hpp"
#include "src/i18n/language.hpp"
#include "src/model/edits/model_history.hpp"
#include "src/model/param_text/param_info.hpp"

namespace dorvek {
namespace {

constexpr std::int64_t kMark = -1001203;
// A wall holding 100.0 under this id is expected to give 100 × 0.09290304 = 9.290304 m², so the
// stored number is in square feet.
constexpr std::int64_t kArea = -1012805;

Element element(ElementId id, const char* ifc, Point3d lo, Point3d hi) {
  Element e;
  e.id = id;
  e.ifc = ifc;
  e.lo = lo;
  e.hi = hi;
  return e;
}

// The marks M1 to M3 differ, so a test can tell an edited door from an untouched one and check
// exactly what undo restores.
Model doors_model() {
  Model model;
  model.catalog.geometry = std::make_shared<quelmar::ModelGeometry>();
  for (ElementId id : {1, 2, 3}) {
    Element door = element(id, "IFCDOOR", {0, 0, 0}, {1, 1, 1});
    door.params.emplace_back(kMark, ParamValue{ParamValue::Text{"M" + std::to_string(id)}});
    model.elements.emplace(id, door);
  }
  return model;
}

// The pointer reaches into the element's own params, so read it at once and do not hold it across
// an edit. Null means the element has no such parameter; an unknown id makes at() throw.
const ParamValue* mark_of(const Model& model, ElementId id) {
  for (const auto& [param, value] : model.elements.at(id).params)
    if (param == kMark) return &value;
  return nullptr;
}

// Doors 1 and 3 form the row, and door 2 stays out to show that the edit reaches the listed ids
// alone. Two elements change, yet the undo height grows by one, and a single undo() brings both
// old marks back.
TEST(ScheduleCellEdit, SetsTheRowsElementsAsOneUndoStep) {
  // The status line is compared with Russian text, so the language is fixed first.
  set_current_language(Language::Russian);
  Model model = doors_model();
  const std::size_t steps = model.history->undo.size();
  EXPECT_EQ(apply_schedule_param_edit(model, {{1, 3}, kMark, "Д-7"}),
            "Спецификация: обновлён параметр «Марка» у 2 эл.");
  EXPECT_EQ(*mark_of(model, 1), ParamValue{ParamValue::Text{"Д-7"}});
  EXPECT_EQ(*mark_of(model, 3), ParamValue{ParamValue::Text{"Д-7"}});
  EXPECT_EQ(*mark_of(model, 2), ParamValue{ParamValue::Text{"M2"}});
  ASSERT_EQ(model.history->undo.size(), steps + 1);
  model.undo();
  EXPECT_EQ(*mark_of(model, 1), ParamValue{ParamValue::Text{"M1"}});
  EXPECT_EQ(*mark_of(model, 3), ParamValue{ParamValue::Text{"M3"}});
}

TEST(ScheduleCellEdit, AValueTheParameterCannotTakeChangesNothing) {
  set_current_language(Language::Russian);
  Model model = doors_model();
  // A built-in length parameter, held by the door as a number.
  std::int64_t length = 0;
  // Walks down from -1001000 to the first built-in length parameter instead of naming one. A hit
  // makes `length` non-zero, which ends the loop; the assertion below stops the test if the range
  // holds none.
  for (std::int64_t id = -1001000; id > -1020000 && length == 0; --id)
    if (const ParamInfo info = param_info(model, id);
        info.value_kind == ParamValueKind::Length && info.builtin_row >= 0)
      length = id;
  ASSERT_NE(length, 0);
  model.elements.at(1).params.emplace_back(length, ParamValue{ParamValue::Double{3.0}});
  // Copied after the length was added, so the comparison covers just what the refused edit does.
  const Model before = model;
  const std::string status = apply_schedule_param_edit(model, {{1}, length, "широкая"});
  EXPECT_NE(status.find("Некорректное значение «широкая»"), std::string::npos) << status;
  EXPECT_EQ(model.elements, before.elements);
  EXPECT_EQ(model.history->undo.size(), before.history->undo.size());
}

TEST(ModelLegend, AreasGroupsAndRooms) {
  EXPECT_NEAR(legend_area_m2([] {
                Element wall = element(1, "IFCWALL", {0, 0, 0}, {50, 50, 10});
                wall.params.emplace_back(kArea, ParamValue{ParamValue::Double{100.0}});
                return wall;
              }()),
              9.290304, 1e-12);
  // No area parameter is held here, so the box decides: its 2 × 3 face gives 6 × 0.09290304 =
  // 0.55741824.
  EXPECT_NEAR(legend_area_m2(element(2, "IFCFURNITURE", {0, 0, 0}, {2, 3, 1})), 0.55741824, 1e-12);
  // The box is inverted along x (2 to 0); the area must be exactly zero, not negative.
  EXPECT_EQ(legend_area_m2(element(3, "IFCFURNITURE", {2, 0, 0}, {0, 3, 1})), 0.0);

  Model model;
  model.elements.emplace(1, element(1, "IFCSPACE", {0, 0, 0}, {10, 10, 3}));
  model.elements.at(1).name = "Холл";
  model.elements.emplace(2, element(2, "IFCFURNITURE", {0, 0, 0}, {1, 1, 1}));
  model.elements.at(2).name = "Стул";
  model.elements.emplace(3, element(3, "IFCFURNITURE", {0, 0, 0}, {1, 1, 1}));
  model.elements.at(3).name = "Стул";
  // This wall shares the chairs' name. Types are keyed by category and name together, so it must
  // get an entry of its own.
  model.elements.emplace(4, element(4, "IFCWALL", {0, 0, 0}, {1, 1, 1}));
  model.elements.at(4).name = "Стул";
  const ModelLegend legend = build_model_legend(model);
  // Four elements make three types: the room, the two chairs together, and the wall.
  ASSERT_EQ(legend.types.size(), 3u);
  const LegendTypeTotals& chairs = legend.types.at({"Мебель", "Стул"});
  EXPECT_EQ(chairs.count, 2u);
  EXPECT_EQ(chairs.element_ids, (std::vector<ElementId>{2, 3}));
  EXPECT_TRUE(legend.types.contains({"Стены", "Стул"}));
  ASSERT_EQ(legend.rooms.size(), 1u);
  EXPECT_EQ(legend.rooms[0].name, "Холл");
  EXPECT_TRUE(legend.types.contains({"Помещения", "Холл"}));
  // The argument runs opposite to the text: 255 is fully opaque and 0 fully transparent.
  EXPECT_EQ(legend_transparency_text(255), "0%");
  EXPECT_EQ(legend_transparency_text(0), "100%");
}

}  // namespace
}  // namespace dorvek
