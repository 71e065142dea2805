// The project parameters dialog's tables and grid rows: the form's groups,
// data types and categories agree with the names the palette gives them,
// the standard set holds only what the form could make, and each grid row
// says the group, scope and categories its bindings give.

#include "src/app/dialogs/project_params_body.hpp"

#include <set>

#include <gtest/gtest.h>

#include "src/i18n/language.hpp"
#include "src/i18n/unicode_text.hpp"
#include "src/model/category_caption.hpp"
#include "src/model/param_text/param_info.hpp"
#include "src/model/project_param_standard.hpp"

namespace dorvek {
namespace {

TEST(ProjectParamsTablesTest, FormChoicesAgreeWithThePalettesNames) {
  // The expected labels below are Russian source text, so the language is set before a translated
  // label is read; otherwise the comparisons would depend on the current language.
  set_current_language(Language::Russian);
  // A group the form offers is shown in the grid under the label it had in
  // the form: both read Revit's group ids, from two tables.
  std::set<std::int64_t> groups;
  // insert().second is false for an id already in the set, so a group listed twice fails here and
  // not merely in the count after the loop.
  for (const ParamGroupChoice& choice : param_group_choices()) {
    EXPECT_TRUE(groups.insert(choice.group_id).second) << choice.label;
    // The label goes the long way round: id to the palette's group, then that group to its label.
    // A group added to the form therefore needs a matching entry on the palette side, with the
    // same wording.
    EXPECT_EQ(param_group_label(param_group_for_group_id(choice.group_id)), choice.label);
  }
  EXPECT_EQ(groups.size(), 13u);
  // The first id is one the form offers and gives its own label; the second shows the fallback for
  // an id outside the list.
  EXPECT_EQ(param_group_choice_label(-5000123), "Текст");
  EXPECT_EQ(param_group_choice_label(-5000114), "Данные") << "a group the form does not offer";

  // A data type the form stores reads back as the kind its label names.
  const std::pair<std::string_view, ParamValueKind> kinds[] = {
      {"Текст", ParamValueKind::TextOrNumber}, {"Да / Нет (флажок)", ParamValueKind::YesNo},
      {"Длина (мм)", ParamValueKind::Length},  {"Площадь (м²)", ParamValueKind::Area},
      {"Объем (м³)", ParamValueKind::Volume},  {"Число", ParamValueKind::TextOrNumber},
      {"Целое", ParamValueKind::TextOrNumber}};
  // This has to be an ASSERT: the loop indexes both tables with the same i, so it must not run
  // when their sizes differ.
  ASSERT_EQ(param_spec_choices().size(), std::size(kinds));
  for (std::size_t i = 0; i < std::size(kinds); ++i) {
    EXPECT_EQ(param_spec_choices()[i].label, kinds[i].first);
    EXPECT_EQ(value_kind_from_spec(param_spec_of_choice(i)), kinds[i].second) << kinds[i].first;
  }
  // The seven choices take rows 0 to 6, so 7 is the first row past the end. The far larger index
  // must end in the same text spec and not in a read outside the table.
  EXPECT_EQ(param_spec_of_choice(7), kTextSpec);
  EXPECT_EQ(param_spec_of_choice(std::size_t{1} << 40), kTextSpec);

  // Every main category has a caption of its own, none repeated.
  std::set<std::string> captions;
  for (const std::int64_t id : kMainParamCategories) {
    const std::string caption = category_caption(id);
    // This caption is treated as the catch-all, so a main category that gets it has no name of its
    // own.
    EXPECT_NE(caption, "Прочие категории") << id;
    EXPECT_TRUE(captions.insert(caption).second) << caption;
  }
}

// Each standard row is checked against the choices of the creation form, so a new standard
// parameter must use a group and a spec that the form already lists. The count, the first and last
// rows and the walls-only rows are pinned too, which makes adding, removing or reordering rows a
// change to this test as well.
TEST(ProjectParamsTablesTest, StandardSetIsWhatTheFormCouldMake) {
  const auto standard = standard_project_params();
  ASSERT_EQ(standard.size(), 23u);
  std::set<std::string> captions;
  std::vector<std::string_view> walls_only;
  for (const StandardParam& row : standard) {
    // Captions are lower-cased before the insert, so two that differ in case alone count as a
    // repeat.
    EXPECT_TRUE(captions.insert(to_lower_unicode(row.caption)).second) << row.caption;
    EXPECT_FALSE(row.description.empty()) << row.caption;
    bool offered_group = false;
    for (const ParamGroupChoice& choice : param_group_choices())
      offered_group |= choice.group_id == row.group_id;
    EXPECT_TRUE(offered_group) << row.caption;
    bool offered_spec = false;
    for (const ParamSpecChoice& choice : param_spec_choices())
      offered_spec |= choice.spec_type_id == row.spec_type_id;
    EXPECT_TRUE(offered_spec) << row.caption;
    if (row.walls_only) walls_only.push_back(row.caption);
  }
  // The vectors are compared element by element, so the order of the walls-only rows in the set
  // matters too.
  EXPECT_EQ(walls_only, (std::vector<std::string_view>{"Тип стены", "Позиция, стены"}));
  EXPECT_EQ(standard.front().caption, "Примечание");
  EXPECT_EQ(standard.back().caption, "Элемент АИ");
  // The loop above has already required each row's group to be among the form's choices, so -1
  // must be an offered group id.
  EXPECT_EQ(standard.back().group_id, -1);
}

// Builds a definition for the grid tests. The description is the same for each, and so is the type
// id unless one is passed, which lets a search for a distinct type id single out one row.
quelmar::ParamDefMeta definition(std::string caption, std::int64_t group, std::string spec,
                                 std::string type_id = "revit.local.shared:x") {
  quelmar::ParamDefMeta def;
  def.caption = std::move(caption);
  def.group_id = group;
  def.spec_type_id = std::move(spec);
  def.type_id = std::move(type_id);
  def.description = "подсказка";
  return def;
}

TEST(ProjectParamsGridTest, RowsSayGroupScopeAndCategoriesAndFilterByThem) {
  set_current_language(Language::Russian);
  // Each definition stands for one situation: 1 is bound to the whole main list, 2 has mixed
  // bindings, 3 has an unknown group and no spec, and 4 has no binding at all.
  const ParamDefinitionList definitions = {
      {1, definition("Об Огнестойкость", -5000175, "autodesk.spec:spec.string-1.0.0")},
      {2, definition("Толщина отделки", -5000101, "autodesk.spec.aec:length-2.0.0")},
      {3, definition("Марка узла", -5000999, "", "revit.local.shared:ABCDEF-1.0.0")},
      {4, definition("Без привязки", -5000175, "autodesk.spec:spec.bool-1.0.0")},
  };
  std::vector<quelmar::ParamBindingMeta> bindings;
  for (const std::int64_t category : kMainParamCategories) bindings.push_back({1, category, true});
  // Both kinds of binding: the definition counts as an instance parameter.
  bindings.push_back({2, -2000011, false});
  bindings.push_back({2, -2000023, true});
  bindings.push_back({3, -2000014, false});

  const std::vector<ProjectParamGridRow> all =
      project_param_grid_rows(definitions, bindings, false, "");
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(all[0].group, "Данные");
  EXPECT_EQ(all[0].scope, "Экземпляр");
  // A definition bound to the whole main list shows a count in place of the names; definition 2,
  // bound to two categories, has them listed in the order of its bindings.
  EXPECT_EQ(all[0].categories, "Все основные (22 кат.)");
  EXPECT_EQ(all[0].data_type, "Текст / Число");
  EXPECT_EQ(all[0].tooltip, "подсказка\nrevit.local.shared:x");
  EXPECT_EQ(all[1].group, "Размеры");
  EXPECT_EQ(all[1].scope, "Экземпляр");
  EXPECT_EQ(all[1].categories, "Стены, Двери");
  EXPECT_EQ(all[1].data_type, "Длина (мм)");
  EXPECT_EQ(all[2].group, "Прочее") << "a group id no table holds";
  // The third field of a binding decides the scope. Definition 3 has a single binding with false,
  // which reads as a type parameter; definition 4 has none, which reads as a family parameter.
  EXPECT_EQ(all[2].scope, "Тип");
  EXPECT_EQ(all[2].data_type, "Текст / Число") << "no spec";
  EXPECT_EQ(all[3].scope, "Семейство");
  EXPECT_EQ(all[3].categories, "—");
  EXPECT_EQ(all[3].data_type, "Да / Нет");

  struct Case {
    const char* behaviour;
    bool only_bound;
    std::string filter;
    std::vector<std::int64_t> ids;
  };
  // Definition 1 is bound to walls as well, but its cell holds the collapsed count, so the search
  // for "стены" finds definition 2 alone: the filter works on the text shown, not on the bindings
  // behind it.
  const Case cases[] = {
      {"only bound hides the definition bound to nothing", true, "", {1, 2, 3}},
      {"a blank search filters nothing", false, "   ", {1, 2, 3, 4}},
      {"capitals find a caption all the same", true, "ОГНЕСТОЙКОСТЬ", {1}},
      {"the listed categories are searched, not the counted ones", true, "стены", {2}},
      {"the group label is searched", true, "прочее", {3}},
      {"the type id is searched, lower-cased", true, "abcdef", {3}},
      {"a search nothing holds", true, "кровля", {}},
  };
  // The ids are compared as a vector, so a case fails on a wrong order as well as on a wrong
  // selection.
  for (const Case& c : cases) {
    std::vector<std::int64_t> ids;
    for (const ProjectParamGridRow& row :
         project_param_grid_rows(definitions, bindings, c.only_bound, c.filter))
      ids.push_back(row.id);
    EXPECT_EQ(ids, c.ids) << c.behaviour;
  }
}

// Walks one form through its states: empty, blank name with a category, both present, then the
// category taken away. The last step shows that completeness follows the current contents and is
// not remembered.
TEST(ProjectParamsGridTest, AddNeedsANameAndACategory) {
  ProjectParamsForm form;
  EXPECT_FALSE(project_param_form_complete(form));
  form.new_name = " \t ";
  form.new_categories = {-2000011};
  EXPECT_FALSE(project_param_form_complete(form)) << "a blank name";
  form.new_name = "Ар Отделка";
  EXPECT_TRUE(project_param_form_complete(form));
  form.new_categories.clear();
  EXPECT_FALSE(project_param_form_complete(form)) << "no category";
}

}  // namespace
}  // namespace dorvek
