// The project browser's families tree search, its group rows and the
// requests its menus write, carried out by the host: what a row shows, what
// a click selects, and that a stale index changes nothing.

#include "src/app/application/browser_families.hpp"

#include <chrono>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>
#include <unistd.h>

#include "quelmar/grep_mesh/model_geometry.hpp"
#include "src/app/application/app.hpp"
#include "src/app/application/app_panels.hpp"
#include "src/app/application/open_model.hpp"
#include "src/app/cloud_panel/cloud_panel.hpp"
#include "src/app/views/views_state.hpp"
#include "src/i18n/language.hpp"
#include "src/model/model.hpp"
#include "src/point_cloud/point_cloud.hpp"

namespace dorvek {
namespace {

namespace fs = std::filesystem;

// Two categories; the doors hold two families, one of them with two types.
FamilyTypeTree sample_tree() {
  FamilyTypeTree tree;
  tree["Двери"]["Одиночная"]["900 x 2100"] = {5, 7};
  tree["Двери"]["Одиночная"]["800 x 2100"] = {3};
  tree["Двери"]["Двупольная"]["1800 x 2100"] = {11};
  tree["Стены"]["Базовая стена"]["Типовая #123"] = {20};
  tree["Стены"]["Системное семейство"]["—"] = {21};
  return tree;
}

// The rows the search leaves, as "category", "category/family" and
// "category/family/type", with every node open.
std::vector<std::string> shown_rows(const FamilyTypeTree& tree, std::string_view search) {
  const std::string key = browser_search_key(search);
  std::vector<std::string> rows;
  for (const auto& [category, families] : tree) {
    if (!category_row_shown(key, category, families)) continue;
    rows.push_back(category);
    for (const auto& [family, types] : families) {
      if (!family_row_shown(key, category, family, types)) continue;
      rows.push_back(category + "/" + family);
      for (const auto& [type, ids] : types)
        if (type_row_shown(key, category, family, type))
          rows.push_back(category + "/" + family + "/" + type);
    }
  }
  return rows;
}

TEST(BrowserFamilies, ASearchKeepsTheMatchingTypeWithItsFamilyAndCategoryOnly) {
  const FamilyTypeTree tree = sample_tree();
  struct Case {
    const char* search;
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      // A type name: that type with its family and category only.
      {"900 x", {"Двери", "Двери/Одиночная", "Двери/Одиночная/900 x 2100"}},
      // A family name in another letter case: the family with all its types.
      {"  ДВУПОЛЬНАЯ ", {"Двери", "Двери/Двупольная", "Двери/Двупольная/1800 x 2100"}},
      // The category itself: the whole category.
      {"стены",
       {"Стены", "Стены/Базовая стена", "Стены/Базовая стена/Типовая #123",
        "Стены/Системное семейство", "Стены/Системное семейство/—"}},
      // "#123" is a name's text, not an id.
      {"#123", {"Стены", "Стены/Базовая стена", "Стены/Базовая стена/Типовая #123"}},
      {"окно", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(shown_rows(tree, c.search), c.rows) << c.search;
  // An empty search, or one of white space only, shows every row.
  EXPECT_EQ(shown_rows(tree, "").size(), 11u);
  EXPECT_EQ(shown_rows(tree, " \t").size(), 11u);
  EXPECT_EQ(type_row_label("900 x 2100", 2), "900 x 2100 (2)");
}

quelmar::ModelGroup group(ElementId id, std::string name, ElementId type_id,
                          std::vector<ElementId> members, bool definition = false,
                          bool array = false) {
  quelmar::ModelGroup g;
  g.id = id;
  g.name = std::move(name);
  g.type_id = type_id;
  g.members = std::move(members);
  g.definition = definition;
  g.part_of_array = array;
  return g;
}

Model model_with_groups() {
  Model model;
  for (ElementId id : {1, 2, 3, 4, 5, 6}) {
    Element e;
    e.id = id;
    e.ifc = "IFCFURNITURE";
    model.elements[id] = e;
  }
  model.groups = {group(12, "Кухня", 900, {1, 2}), group(13, "Кухня", 900, {3}, true),
                  group(14, "Ряд", 901, {4}, false, true), group(15, "Санузел", 902, {5}),
                  group(16, "Старая", 903, {6})};
  model.ungrouped_ids = {16};
  model.renamed[902] = "Ванная";
  CreatedGroup created;
  created.group = group(-7, "Кухня", 900, {6});
  created.source = 12;
  model.group_index[-7] = created;
  return model;
}

TEST(BrowserFamilies, GroupRowsCountWhatIsInForceAndOfferMenusOnlyWhereTheyApply) {
  set_current_language(Language::Russian);
  const Model model = model_with_groups();
  const std::vector<SelectionGroup> selection = {{"Мой выбор", {4, 1}}};
  const std::vector<BrowserGroupRow> rows = browser_group_rows(model, selection);
  struct Expected {
    const char* id;
    const char* label;
    std::vector<ElementId> select;
    bool menu;
  };
  const Expected expected[] = {
      {"sgrp_0", "Мой выбор (2 эл.)", {1, 4}, true},
      {"grp_12", "Кухня · 12", {1, 2}, true},
      {"grp_14", "Ряд · 14", {4}, false},       // a member of an array
      {"grp_15", "Ванная · 15", {5}, true},     // its type renamed in this run
      {"grp_-7", "Кухня · новый", {6}, false},  // placed in this run
  };
  ASSERT_EQ(rows.size(), std::size(expected)) << "definitions and ungrouped groups are left out";
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Expected& e = expected[i];
    EXPECT_EQ(rows[i].id, e.id);
    EXPECT_EQ(rows[i].label, e.label) << e.id;
    EXPECT_EQ(rows[i].select, e.select) << e.id;
    EXPECT_EQ(rows[i].selection_group.has_value() || rows[i].model_group_menu.has_value(), e.menu)
        << e.id;
  }
  // With only a group made from the selection the header still counts one.
  EXPECT_EQ(browser_group_rows(Model{}, selection).size(), 1u);
  EXPECT_TRUE(browser_group_rows(Model{}, {}).empty());
}

struct TempDir {
  fs::path path = fs::temp_directory_path() /
                  ("dorvek_browser_families_" + std::to_string(::getpid()) + "_" +
                   std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
  TempDir() { fs::create_directories(path); }
  ~TempDir() { fs::remove_all(path); }
};

PointCloud cloud(std::string title) {
  PointCloud c;
  c.title = std::move(title);
  c.format = "PLY";
  return c;
}

// The host acts on what the menus wrote; an index gone by the time it acts
// is ignored, and only the entries that edit groups touch the model.
TEST(BrowserFamilies, TheHostCarriesOutRequestsAndIgnoresStaleIndices) {
  set_current_language(Language::Russian);
  TempDir dir;
  App app = App::create({}, std::nullopt, false, dir.path);
  app.adopt_loaded_model(make_loaded_model("doc", {{"Уровень 1", 0.0}}, 0));
  app.selection_groups = {{"Первая", {1}}, {"Вторая", {2, 3}}};
  app.cloud_panel->point_clouds = {cloud("двор")};
  const std::uint64_t revision = app.model->revision;

  BrowserRequests stale;
  stale.ungroup_selection_group = 5;
  stale.cloud_delete = 3;
  stale.cloud_show_in_3d = 9;
  carry_out_browser_requests(app, stale);
  EXPECT_EQ(app.selection_groups.size(), 2u);
  EXPECT_EQ(app.cloud_panel->point_clouds.size(), 1u);

  BrowserRequests ungroup;
  ungroup.ungroup_selection_group = 0;
  carry_out_browser_requests(app, ungroup);
  ASSERT_EQ(app.selection_groups.size(), 1u);
  EXPECT_EQ(app.selection_groups[0].name, "Вторая");
  EXPECT_EQ(app.status, "Группа «Первая» разгруппирована.");

  BrowserRequests select;
  select.select_ids = std::vector<std::int64_t>{3, 2};
  carry_out_browser_requests(app, select);
  EXPECT_EQ(app.selection, (std::set<std::int64_t>{2, 3}));
  EXPECT_EQ(app.status, "Выбрано: 2");

  BrowserRequests windows;
  windows.open_linked_files = true;
  windows.open_analysis_panel = true;
  windows.cloud_delete = 0;
  carry_out_browser_requests(app, windows);
  EXPECT_TRUE(app.links.open);
  EXPECT_TRUE(app.cloud_panel->open);
  EXPECT_TRUE(app.cloud_panel->point_clouds.empty());
  EXPECT_EQ(app.model->revision, revision) << "none of these edits the model";

  // A group id the model does not hold is refused with the model's reason,
  // and the selection stays.
  BrowserRequests missing;
  missing.ungroup_instance = 4242;
  carry_out_browser_requests(app, missing);
  EXPECT_EQ(app.selection, (std::set<std::int64_t>{2, 3}));
  EXPECT_FALSE(app.status.empty());
  EXPECT_NE(app.status, "Выбрано: 2");
}

// The cloud row's two-point alignment cannot take its picks in the plan, so
// the host says why instead of starting a tool that would collect nothing:
// the active tool, the cloud's placement and the model stay; a cloud gone
// by the time the host acts is ignored.
TEST(BrowserFamilies, TheTwoPointAlignmentRefusesWithoutChangingAnything) {
  set_current_language(Language::Russian);
  TempDir dir;
  App app = App::create({}, std::nullopt, false, dir.path);
  app.adopt_loaded_model(make_loaded_model("doc", {{"Уровень 1", 0.0}}, 0));
  app.cloud_panel->point_clouds = {cloud("двор"), cloud("фасад")};
  CloudTransform moved;
  moved.rotate_z_deg = 12.5;
  moved.translate = {1.0, -2.0, 0.25};
  app.cloud_panel->point_clouds[1].set_transform(moved);
  const std::uint64_t revision = app.model->revision;
  const auto tool = app.command_state.tool;

  struct Case {
    std::size_t index;
    const char* status;
  };
  for (const Case& c : {
           Case{7, "до"},
           Case{2, "до"},
           Case{1,
                "Облако «фасад»: совмещение по 2 точкам на плане пока недоступно; используйте "
                "«Авто (ICP + пол Z)» в панели облаков точек."},
       }) {
    SCOPED_TRACE(c.index);
    app.status = "до";
    BrowserRequests align;
    align.cloud_align = c.index;
    carry_out_browser_requests(app, align);
    EXPECT_EQ(app.status, c.status);
    EXPECT_EQ(app.command_state.tool, tool);
    ASSERT_EQ(app.cloud_panel->point_clouds.size(), 2u);
    EXPECT_EQ(app.cloud_panel->point_clouds[1].transform, moved);
    EXPECT_EQ(app.model->revision, revision);
  }
}

// A type row renames the type record of its elements; a row whose elements
// have no type ("—" of a system family) has nothing to rename.
TEST(BrowserFamilies, OnlyATypeWithItsOwnRecordCanBeRenamed) {
  Model model;
  for (const auto& [id, type] :
       {std::pair<ElementId, std::optional<ElementId>>{1, 500}, {2, std::nullopt}}) {
    Element e;
    e.id = id;
    e.ifc = "IFCWALL";
    e.type_id = type;
    model.elements[id] = e;
  }
  const std::vector<ElementId> typed{1}, untyped{2}, none;
  EXPECT_EQ(type_rename_target(model, typed), 500);
  EXPECT_EQ(type_rename_target(model, untyped), std::nullopt);
  EXPECT_EQ(type_rename_target(model, none), std::nullopt);
  const std::vector<ElementId> gone{99};
  EXPECT_EQ(type_rename_target(model, gone), std::nullopt) << "an element deleted since";
  // A model group row renames its type under the name it shows.
  const std::vector<BrowserGroupRow> rows = browser_group_rows(model_with_groups(), {});
  EXPECT_EQ(rows[2].type_id, 902);
  EXPECT_EQ(rows[2].type_name, "Ванная");
}

// The rename a menu asks for opens the window with the current name; what
// is typed is applied trimmed as one edit, an empty name is refused with
// why and the same name again changes nothing.
TEST(BrowserFamilies, TheRenameWindowAppliesOneTrimmedName) {
  set_current_language(Language::Russian);
  TempDir dir;
  App app = App::create({}, std::nullopt, false, dir.path);
  app.adopt_loaded_model(make_loaded_model("doc", {{"Уровень 1", 0.0}}, 0));
  const ElementId level = app.model->levels.at(0).id;
  BrowserRequests requests;
  requests.rename = std::pair{level, std::string("Уровень 1")};
  carry_out_browser_requests(app, requests);
  ASSERT_TRUE(app.dialogs.rename_dialog);
  EXPECT_EQ(app.dialogs.rename_dialog->id, level);
  EXPECT_EQ(app.dialogs.rename_dialog->name, "Уровень 1");

  const std::uint64_t revision = app.model->revision;
  for (const char* empty : {"", "  \t"}) {
    EXPECT_FALSE(apply_rename(app, level, empty)) << '"' << empty << '"';
    EXPECT_EQ(app.status, "Имя не может быть пустым.");
  }
  EXPECT_TRUE(apply_rename(app, level, " Уровень 1 "));
  EXPECT_EQ(app.model->revision, revision) << "the same name is no edit";
  EXPECT_TRUE(apply_rename(app, level, "  Этаж 1\u00a0"));
  EXPECT_EQ(app.model->levels.at(0).name, "Этаж 1");
  EXPECT_EQ(app.status, "Переименовано: Этаж 1");
  EXPECT_GT(app.model->revision, revision);
}

// Ten thousand types in two thousand families, with names of two lines,
// right-to-left text and a thousand characters, drawn in the browser with
// every node open, then searched for a type, for "#123" and for nothing:
// every frame draws, the tree keeps each type once, and the browser leaves
// the model as it was.
TEST(BrowserFamilies, TenThousandOddTypesDrawOpenAndSearched) {
  set_current_language(Language::Russian);
  TempDir dir;
  App app = App::create({}, std::nullopt, false, dir.path);
  app.adopt_loaded_model(make_loaded_model("doc", {}, 0));
  app.home.visible = false;
  auto geometry = std::make_shared<quelmar::ModelGeometry>();
  const std::string long_name(1000, 'x');
  for (ElementId i = 0; i < 10000; ++i) {
    const ElementId type = 100000 + i, family = 200000 + i / 5;
    std::string name = "тип " + std::to_string(i);
    if (i % 7 == 0) name += "\nвторая строка";
    if (i % 11 == 0) name += " \u05e9\u05dc\u05d5\u05dd";
    if (i % 13 == 0) name += long_name;
    geometry->names[type] = name;
    geometry->names[family] = "семейство " + std::to_string(i / 5);
    geometry->type_family[type] = family;
    Element e;
    e.id = i + 1;
    e.ifc = i % 2 ? "IFCFURNITURE" : "IFCDOOR";
    e.type_id = type;
    app.model->elements[e.id] = e;
  }
  app.model->catalog.geometry = geometry;
  const std::uint64_t revision = app.model->revision;
  std::size_t types = 0;
  std::set<std::string>& open = app.views->browser_expanded;
  open.insert("families");
  for (const auto& [category, families] : app.model->family_type_tree()) {
    open.insert("cat" + category);
    for (const auto& [family, by_type] : families) {
      open.insert("cat" + category + "/" + family);
      types += by_type.size();
    }
  }
  EXPECT_EQ(types, 10000u);

  ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.DisplaySize = ImVec2(1500, 920);
  io.DeltaTime = 1.0f / 60;
  unsigned char* pixels = nullptr;
  int w = 0, h = 0;
  io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  for (const char* search : {"", "тип 9999", "#123", "  ", "\u05e9"}) {
    app.views->browser_search = search;
    for (int frame = 0; frame < 2; ++frame) {
      ImGui::NewFrame();
      project_browser_ui(app, {{0, 0}, {300, 900}});
      ImGui::Render();
    }
    EXPECT_GT(ImGui::GetDrawData()->TotalVtxCount, 0) << '"' << search << '"';
  }
  ImGui::DestroyContext();
  EXPECT_EQ(app.model->revision, revision) << "the browser never changes the model";
  EXPECT_TRUE(app.selection.empty());
}

}  // namespace
}  // namespace dorvek

namespace dorvek {
namespace {

// A secondary click on a floor plan row opens its menu; its "Переименовать
// уровень…" asks to rename the level by the level's own id and name, and the
// host opens the rename window with them. The model stays as it was.
TEST(BrowserViewMenus, AFloorPlanRowRenamesItsLevel) {
  set_current_language(Language::Russian);
  TempDir dir;
  App app = App::create({}, std::nullopt, false, dir.path);
  app.adopt_loaded_model(make_loaded_model("doc", {{"Этаж 1", 0}, {"Этаж 2", 10}}, 0));
  app.home.visible = false;
  ASSERT_TRUE(app.scene);
  ASSERT_EQ(app.scene->levels.size(), 2u);
  const SceneLevel second = app.scene->levels[1];
  app.views->browser_expanded.insert({"views", "plans"});
  const std::uint64_t revision = app.model->revision;

  ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.DisplaySize = ImVec2(1500, 920);
  io.DeltaTime = 1.0f / 60;
  unsigned char* pixels = nullptr;
  int w = 0, h = 0;
  io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  const auto frame = [&](ImVec2 at, bool left, bool right) {
    io.MousePos = at;
    io.MouseDown[0] = left;
    io.MouseDown[1] = right;
    ImGui::NewFrame();
    project_browser_ui(app, {{0, 0}, {300, 900}});
    ImGui::Render();
  };
  // Down the panel: a secondary click on a row opens its menu at the
  // pointer, then a click a little below the pointer picks an entry (the
  // first, "Открыть", closes the menu: it opens again for the next try).
  const auto open_menu = [&](float y) {
    frame({80, y}, false, false);
    frame({80, y}, false, true);
    frame({80, y}, false, false);
    frame({80, y}, false, false);  // a new menu shows from its second frame
    return ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId);
  };
  for (float y = 2; y < 400 && !app.dialogs.rename_dialog; y += 4) {
    for (float below = 6; below < 60 && !app.dialogs.rename_dialog && open_menu(y); below += 4) {
      frame({100, y + below}, false, false);
      frame({100, y + below}, true, false);
      frame({100, y + below}, false, false);
      if (app.dialogs.rename_dialog && app.dialogs.rename_dialog->id != second.id)
        app.dialogs.rename_dialog.reset();  // the first level's row: go on
      frame({1400, 900}, true, false);      // a click beside closes a menu still open
      frame({1400, 900}, false, false);
    }
  }
  ImGui::DestroyContext();
  ASSERT_TRUE(app.dialogs.rename_dialog) << "no floor plan menu renames the second level";
  EXPECT_EQ(app.dialogs.rename_dialog->id, second.id);
  EXPECT_EQ(app.dialogs.rename_dialog->name, second.name);
  EXPECT_EQ(app.model->revision, revision) << "the browser changed the model itself";
}

}  // namespace
}  // namespace dorvek
