// The rows of the type properties dialog and what "Изменить тип" opens, on
// the palette's small fixture model: the order of the rows, the structure
// summary, which rows take no typed value, and edits of a type reaching the
// model in one undo step.

#include "src/app/properties/type_param_grid.hpp"

#include <limits>

#include <gtest/gtest.h>

#include "quelmar/grep_mesh/element_info.hpp"
#include "src/app/properties/palette.hpp"
#include "src/app/properties/palette_fixture.hpp"
#include "src/app/properties/type_properties_dialog.hpp"
#include "src/i18n/language.hpp"
#include "src/model/edits/model_history.hpp"
#include "src/model/model_params.hpp"
#include "src/model/model_test_support.hpp"

namespace dorvek {
namespace {

using test::kFixtureDoor;
using test::kFixtureSecondWall;
using test::kFixtureWall;
using test::kFixtureWallType;

class TypeGridTest : public ::testing::Test {
 protected:
  void SetUp() override { set_current_language(Language::Russian); }
  Model model = test::palette_fixture_model();
};

const TypeParamRow* find_row(const TypeParamRows& rows, std::int64_t id) {
  for (const auto& [group, list] : rows)
    for (const TypeParamRow& row : list)
      if (row.param_id == id) return &row;
  return nullptr;
}

TEST_F(TypeGridTest, RowsFollowTheFixedCaptionsThenCaptionsAndTheWidthIsReadOnly) {
  const TypeParamRows rows = type_param_rows(model, kFixtureWallType);
  ASSERT_FALSE(rows.empty());
  for (const auto& [group, list] : rows)
    for (std::size_t i = 1; i < list.size(); ++i) {
      const auto a = static_cast<std::uint64_t>(list[i - 1].builtin_row);
      const auto b = static_cast<std::uint64_t>(list[i].builtin_row);
      EXPECT_TRUE(a < b || (a == b && list[i - 1].caption <= list[i].caption))
          << list[i - 1].caption << " before " << list[i].caption;
    }
  // The layers give the width (225 mm); nobody types it.
  const TypeParamRow* width = find_row(rows, kTypeWidthParam);
  ASSERT_NE(width, nullptr);
  EXPECT_TRUE(width->read_only);
  EXPECT_NEAR(std::get<ParamValue::Double>(width->value.value).value * 304.8, 225, 1e-9);
  // An override of the type is what the row shows.
  model.param_overrides.insert_or_assign({kFixtureWallType, -1010103},
                                         ParamValue{ParamValue::Text{"Фасадная"}});
  const TypeParamRows with_override = type_param_rows(model, kFixtureWallType);
  const TypeParamRow* overridden = find_row(with_override, -1010103);
  ASSERT_NE(overridden, nullptr);
  EXPECT_EQ(std::get<ParamValue::Text>(overridden->value.value).value, "Фасадная");
}

TEST_F(TypeGridTest, TheStructureSummaryCountsLayersAndRoundsTheirWidth) {
  struct Case {
    const char* behaviour;
    std::vector<double> layers_mm;
    const char* text;
  };
  const Case cases[] = {
      {"three layers", {12.5, 200, 12.5}, "Изменить…  (3 сл., 225 мм)"},
      {"a width rounded to the millimetre", {100.4, 100.4}, "Изменить…  (2 сл., 201 мм)"},
      {"no layers", {}, "Изменить…  (0 сл., 0 мм)"},
  };
  for (const Case& c : cases) {
    quelmar::CompoundTypeInfo compound;
    for (const double mm : c.layers_mm) compound.layers.push_back({mm / 304.8, 1, -1, false});
    EXPECT_EQ(structure_summary_text(compound), c.text) << c.behaviour;
  }
}

TEST_F(TypeGridTest, ChangeTypeOpensTheOneTypeOfTheSelection) {
  const std::vector<ElementId> one{kFixtureWall}, two_walls{kFixtureWall, kFixtureSecondWall},
      mixed{kFixtureWall, kFixtureDoor};
  EXPECT_EQ(type_to_edit(model, one), kFixtureWallType);
  EXPECT_EQ(type_to_edit(model, two_walls), kFixtureWallType);
  EXPECT_EQ(type_to_edit(model, mixed), std::nullopt);
  model.elements.at(kFixtureSecondWall).type_id.reset();
  EXPECT_EQ(type_to_edit(model, two_walls), std::nullopt) << "an element without a type";
  EXPECT_EQ(type_dialog_refusal(model, kFixtureWallType), std::nullopt);
}

// What the type window applies: two edits of the type are one undo step, a
// refused edit says why, and a text the grid could not read says so.
TEST_F(TypeGridTest, TypeEditsReachTheTypeAsOneUndoStep) {
  const std::string digest = test::model_digest(model);
  std::string status;
  PropertyEditState two;
  two.pending_edits.emplace_back(edit::SetParam{kFixtureWallType, -1010103, std::string("А")});
  two.pending_edits.emplace_back(edit::SetParam{kFixtureWallType, -1010105, std::string("Б")});
  const std::size_t steps = model.history->undo.size();
  EXPECT_TRUE(apply_type_grid_edits(model, two, status));
  EXPECT_EQ(status, "Параметр типа изменён: запишется в .rvt при сохранении.");
  EXPECT_EQ(model.history->undo.size(), steps + 1);
  const TypeParamRows rows = type_param_rows(model, kFixtureWallType);
  EXPECT_EQ(std::get<ParamValue::Text>(find_row(rows, -1010105)->value.value).value, "Б");
  model.undo();
  EXPECT_EQ(test::model_digest(model), digest);
  EXPECT_FALSE(model.param_overrides.contains({kFixtureWallType, -1010103}));

  PropertyEditState refused;
  refused.pending_edits.emplace_back(
      edit::SetParam{kFixtureWallType, -1001205, std::numeric_limits<double>::infinity()});
  EXPECT_FALSE(apply_type_grid_edits(model, refused, status));
  EXPECT_EQ(status, "Значение параметра должно быть конечным числом.");

  PropertyEditState unread;
  unread.message = "Ширина: «кг» — не единица длины.";
  EXPECT_FALSE(apply_type_grid_edits(model, unread, status));
  EXPECT_EQ(status, *unread.message);
  EXPECT_EQ(test::model_digest(model), digest);
}

// The status line says what came of the last edit, as it would after each:
// a refused first edit and an applied second one read as applied.
TEST_F(TypeGridTest, TheStatusSaysWhatCameOfTheLastEdit) {
  std::string status;
  PropertyEditState refused_then_applied;
  refused_then_applied.pending_edits.emplace_back(
      edit::SetParam{kFixtureWallType, -1001205, std::numeric_limits<double>::infinity()});
  refused_then_applied.pending_edits.emplace_back(
      edit::SetParam{kFixtureWallType, -1010105, std::string("Б")});
  EXPECT_TRUE(apply_type_grid_edits(model, refused_then_applied, status));
  EXPECT_EQ(status, "Параметр типа изменён: запишется в .rvt при сохранении.");
  PropertyEditState applied_then_refused;
  applied_then_refused.pending_edits.emplace_back(
      edit::SetParam{kFixtureWallType, -1010105, std::string("В")});
  applied_then_refused.pending_edits.emplace_back(
      edit::SetParam{kFixtureWallType, -1001205, std::numeric_limits<double>::infinity()});
  EXPECT_TRUE(apply_type_grid_edits(model, applied_then_refused, status));
  EXPECT_EQ(status, "Значение параметра должно быть конечным числом.");
  EXPECT_EQ(proposed_duplicate_name("Наружная 250"), "Наружная 250 2");
}

}  // namespace
}  // namespace dorvek
