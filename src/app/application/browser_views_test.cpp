// The project browser's views, legend, schedules and sheets: the rows in
// their order with their ids, what a search leaves, and what a click or a
// double click on each drawn row opens.

#include "src/app/application/browser_views.hpp"

#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <unistd.h>

#include "src/app/application/app.hpp"
#include "src/app/application/app_panels.hpp"
#include "src/app/application/browser_families.hpp"
#include "src/app/application/open_model.hpp"
#include "src/app/properties/palette_header.hpp"
#include "src/app/views/views_state.hpp"
#include "src/i18n/language.hpp"
#include "src/model/load_job.hpp"
#include "src/model/model.hpp"
#include "src/plan_view/drawn_plan_views.hpp"

namespace dorvek {
namespace {

namespace fs = std::filesystem;

// Pairs the process id with the steady clock's tick count in the folder's name, so that test
// processes running side by side, and fixtures made one after another in one process, each get a
// folder of their own.
struct TempDir {
  fs::path path = fs::temp_directory_path() /
                  ("dorvek_browser_views_" + std::to_string(::getpid()) + "_" +
                   std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
  TempDir() { fs::create_directories(path); }
  // Takes everything below the folder with it, so a test need not clear up what the app wrote
  // there.
  ~TempDir() { fs::remove_all(path); }
};

// A project of three levels stored out of elevation order, the lowest an
// editor's working level, with doors and walls, two sheets of its own and
// one print sheet of the editor.
struct Project {
  TempDir dir;
  // Declared after the folder on purpose: members are built in order and destroyed in reverse, so
  // the folder exists before the app is given its path and is removed only after the app is gone.
  App app = App::create({}, std::nullopt, false, dir.path);
  explicit Project(bool with_levels = true) {
    // The labels compared in this file are the Russian ones, so the language is set before the
    // model and the app's state are built.
    set_current_language(Language::Russian);
    std::vector<std::pair<std::string, double>> levels;
    // The stored index is what the row ids carry: 0 is "Этаж 2" at 10, 1 is "Этаж 1" at 0, 2 is
    // "Подвал" at -10. Sorted from the lowest up, the plans must read plan2, plan1, plan0, the
    // reverse of the stored order.
    if (with_levels) levels = {{"Этаж 2", 10}, {"Этаж 1", 0}, {"Подвал", -10}};
    LoadedModelPtr loaded = make_loaded_model("doc", levels, 0);
    // A102 goes in ahead of A101, so rows listed in the order of insertion would fail the tests,
    // which expect 397 before 412.
    for (const auto& [id, number, name] :
         {std::tuple{412, "A102", "Second Floor"}, std::tuple{397, "A101", "Ground Floor"}}) {
      NativeSheet& sheet = loaded->model.native_sheets[id];
      sheet.id = id;
      sheet.number = number;
      sheet.name = name;
    }
    app.adopt_loaded_model(std::move(loaded));
    app.home.visible = false;
    // Works on a copy of the scene the app holds after adopting the model, so this has to follow
    // adopt_loaded_model; the finished copy is then put in its place.
    auto scene = std::make_shared<SceneModel>(*app.scene);
    // The negative id goes to index 2, the basement, whose plan rows are then expected with " ·
    // DOR.VEK" after the name. Without levels there is no index 2 to write to, hence the
    // condition.
    if (with_levels) scene->levels[2].id = -3;
    // One wall (5) and two doors (6 and 7): the two doors must still give a single schedule row,
    // and taking out element 5 leaves no wall at all.
    for (std::int64_t id : {5, 6, 7}) {
      SceneElement e;
      e.id = id;
      e.category_label = id == 5 ? "Стены" : "Двери";
      scene->elements[id] = e;
    }
    app.scene = scene;
    app.sheets = {SheetDef{"А-1", "Схема", "DORVEK 2026", 0, 100}};
  }
};

// Keeps the order and any duplicates, so comparing the result with a list checks the sequence as
// well as which rows exist.
std::vector<std::string> ids_of(const std::vector<BrowserViewRow>& rows) {
  std::vector<std::string> ids;
  for (const BrowserViewRow& row : rows) ids.push_back(row.id);
  return ids;
}

// Gives the first row with this id, or null when there is none. The pointer leads into the
// caller's vector and is good only as long as that vector lives unchanged.
const BrowserViewRow* row_of(const std::vector<BrowserViewRow>& rows, std::string_view id) {
  for (const BrowserViewRow& row : rows)
    if (row.id == id) return &row;
  return nullptr;
}

TEST(BrowserViewRows, TheTreeInItsOrderWithItsIdsAndLabels) {
  Project p;
  const std::vector<BrowserViewRow> rows = browser_view_rows(p.app, "");
  std::vector<std::string> expected = {"views", "plans", "plan2", "plan1", "plan0", "rcp",
                                       "rcp2",  "rcp1",  "rcp0",  "3d",    "3d0"};
  expected.push_back("elev");
  // The ids of the elevations come from the numbers the app gave them, read here instead of being
  // written out, so this list holds whatever numbers the compass views have.
  for (const CompassElevation& e : p.app.views->elevation_views)
    expected.push_back("side" + std::to_string(e.number));
  // The door schedule stands before the wall schedule although the wall has the lower element id:
  // the categories are expected by name. "sect" has no rows after it, since the project has no
  // section yet.
  for (const char* id : {"sect", "legends", "schedules", "schДвери", "schСтены", "native_sheets",
                         "native_sheet397", "native_sheet412", "sheets", "sheet0"})
    expected.push_back(id);
  EXPECT_EQ(ids_of(rows), expected);

  struct Case {
    const char* id;
    const char* parent;
    unsigned depth;
    Icon icon;
    const char* label;
    bool expandable;
    BrowserRowAction action;
  };
  using A = BrowserRowAction;
  // Headers carry no action and open to show their rows; "sect" is a header too but, with nothing
  // under it, is not expandable. The legend is a top row that acts by itself. A count in a label
  // is the number of rows below: "Листы Revit (2)" for sheets 397 and 412, "Макеты печати (1)" for
  // the one print sheet.
  const Case cases[] = {
      {"views", "", 0, Icon::View3D, "Виды (все)", true, A::None},
      {"plans", "views", 1, Icon::FloorPlan, "Планы этажей (Floor Plan)", true, A::None},
      {"plan2", "plans", 2, Icon::FloorPlan, "Подвал · DOR.VEK", false, A::OpenOnDoubleClick},
      {"plan0", "plans", 2, Icon::FloorPlan, "Этаж 2", false, A::OpenOnDoubleClick},
      {"rcp", "views", 1, Icon::FloorPlan, "Планы потолков (RCP)", true, A::None},
      {"rcp2", "rcp", 2, Icon::FloorPlan, "Потолок: Подвал · DOR.VEK", false, A::OpenOnClick},
      {"rcp1", "rcp", 2, Icon::FloorPlan, "Потолок: Этаж 1", false, A::OpenOnClick},
      {"3d", "views", 1, Icon::View3D, "3D виды (3D View)", true, A::None},
      {"3d0", "3d", 2, Icon::View3D, "{3D}", false, A::OpenOnClick},
      {"sect", "views", 1, Icon::Section, "Разрезы (Building Section)", false, A::None},
      {"legends", "", 0, Icon::Legend, "Легенды материалов", false, A::OpenLegend},
      {"schedules", "", 0, Icon::Schedule, "Ведомости/Спецификации (все)", true, A::None},
      {"schДвери", "schedules", 1, Icon::Schedule, "Ведомость: Двери", false, A::OpenOnClick},
      {"native_sheets", "", 0, Icon::Sheet, "Листы Revit (2)", true, A::None},
      {"native_sheet397", "native_sheets", 1, Icon::Sheet, "A101 — Ground Floor", false,
       A::OpenOnClick},
      {"sheets", "", 0, Icon::Sheet, "Макеты печати (1)", true, A::None},
      {"sheet0", "sheets", 1, Icon::Sheet, "А-1 — Схема", false, A::OpenOnClick},
  };
  for (const Case& c : cases) {
    const BrowserViewRow* row = row_of(rows, c.id);
    // Stops the test at a missing row, because the lines after it read through the pointer.
    ASSERT_NE(row, nullptr) << c.id;
    EXPECT_EQ(row->parent, c.parent) << c.id;
    EXPECT_EQ(row->depth, c.depth) << c.id;
    EXPECT_EQ(row->icon, c.icon) << c.id;
    EXPECT_EQ(row->label, c.label) << c.id;
    EXPECT_EQ(row->expandable, c.expandable) << c.id;
    EXPECT_EQ(row->action, c.action) << c.id;
    if (c.action == A::None) {
      EXPECT_FALSE(row->selected) << "a header is never selected: " << c.id;
    }
  }
  // What a row's view is keyed by depends on its kind: plans by the stored level index, a Revit
  // sheet by its element id (412, not its place in the list), and a schedule by its category's
  // name, with the number left at 0.
  EXPECT_EQ(row_of(rows, "plan1")->view, ViewRef::floor_plan(1));
  EXPECT_EQ(row_of(rows, "rcp2")->view, ViewRef::ceiling_plan(2));
  EXPECT_EQ(row_of(rows, "native_sheet412")->view, (ViewRef{ViewRef::Kind::NativeSheet, 412, {}}));
  EXPECT_EQ(row_of(rows, "schСтены")->view, (ViewRef{ViewRef::Kind::CategorySchedule, 0, "Стены"}));
  EXPECT_EQ(row_of(rows, "plan1")->menu, BrowserRowMenu::FloorPlan);
  EXPECT_EQ(row_of(rows, "sheets")->menu, BrowserRowMenu::PrintLayouts);
  EXPECT_EQ(row_of(rows, "rcp1")->menu, BrowserRowMenu::None);
}

// A section and an elevation drawn on a plan: each listed under its own
// header after the views there, opened by a double click, and the title bar
// naming its kind.
// The schedules' categories are those of the scene shown now: kept from
// one frame to the next, made again for a scene that replaces it.
TEST(BrowserViewRows, TheSchedulesFollowTheSceneThatReplacesTheLastOne) {
  Project p;
  const std::vector<BrowserViewRow> first = browser_view_rows(p.app, "");
  EXPECT_TRUE(row_of(first, "schСтены") && row_of(first, "schДвери"));
  EXPECT_EQ(ids_of(browser_view_rows(p.app, "")), ids_of(first)) << "the same scene again";
  auto scene = std::make_shared<SceneModel>(*p.app.scene);
  // Element 5 was the only wall, so its schedule must go; doors 6 and 7 stay in the copy and keep
  // theirs. Since the edited copy is a separate object, the scene used for the first rows is not
  // changed under them.
  scene->elements.erase(5);
  // Indexing with the new id 8 creates the element; only its category is filled in, which is
  // enough for a schedule row of its own.
  scene->elements[8].category_label = "Окна";
  p.app.scene = scene;
  const std::vector<BrowserViewRow> next = browser_view_rows(p.app, "");
  EXPECT_FALSE(row_of(next, "schСтены")) << "a category the new scene has no element of";
  EXPECT_TRUE(row_of(next, "schДвери") && row_of(next, "schОкна"));
}

TEST(BrowserViewRows, DrawnSectionsAndElevationsUnderTheirHeaders) {
  Project p;
  // The compass views take the numbers 1 to 4, so the two views drawn next get 5 and 6. The ids
  // and positions checked below rest on this count.
  ASSERT_EQ(p.app.views->elevation_views.size(), 4u);
  // With true the line becomes a section: number 5, row "sect5". It is 10 long, from (0, 0) to
  // (10, 0), and its end point is looked at again near the end of the test.
  add_drawn_plan_view(p.app.views->elevation_views, p.app.views->view3d_state, *p.app.scene,
                      {{0, 0}, {10, 0}, true});
  // With false the line becomes an elevation, number 6. The numbers run on across both kinds,
  // while the names count within each kind: "Разрез 1" and "Фасад 1" are both first of theirs.
  add_drawn_plan_view(p.app.views->elevation_views, p.app.views->view3d_state, *p.app.scene,
                      {{0, -40}, {0, 5}, false});
  const std::vector<BrowserViewRow> rows = browser_view_rows(p.app, "");
  const std::vector<std::string> ids = ids_of(rows);
  // The row's position in the list; an id that is not there gives the length of the list.
  const auto at = [&](std::string_view id) { return std::ranges::find(ids, id) - ids.begin(); };
  EXPECT_EQ(at("side6"), at("side4") + 1) << "the drawn elevation after the compass ones";
  EXPECT_EQ(at("sect5"), at("sect") + 1);
  EXPECT_TRUE(row_of(rows, "sect")->expandable);
  // The properties palette with nothing selected names the open view's
  // kind as the title bar does; a section also gives its line's length.
  const struct {
    const char* id;
    const char* parent;
    const char* label;
    std::int64_t number;
    // The exact title expected, or null for the compass elevation, whose title is compared only
    // with what the palette shows.
    const char* heading;
    PaletteViewKind palette;
    const char* family;
  } cases[] = {
      {"sect5", "sect", "Разрез 1", 5, "Разрез: Разрез 1", PaletteViewKind::Section, "Разрез"},
      {"side6", "elev", "Фасад 1", 6, "Фасад: Фасад 1", PaletteViewKind::Elevation, "Фасад"},
      {"side1", "elev", p.app.views->elevation_views[0].name.c_str(), 1, nullptr,
       PaletteViewKind::Elevation, "Фасад"},
  };
  for (const auto& c : cases) {
    const BrowserViewRow* row = row_of(rows, c.id);
    ASSERT_NE(row, nullptr) << c.id;
    EXPECT_EQ(row->parent, c.parent);
    EXPECT_EQ(row->label, c.label);
    EXPECT_EQ(row->action, BrowserRowAction::OpenOnDoubleClick);
    const ViewRef view{ViewRef::Kind::EditorView, c.number, {}};
    EXPECT_EQ(row->view, view);
    // Built from the app's own kind and tab title, then used twice: against the written-out text
    // where a case has one, and against the palette's scope, so that the title bar and the palette
    // cannot drift apart.
    const std::string heading =
        view_heading(view, p.app.view_kind_label(view), p.app.view_tab_title(view));
    if (c.heading) {
      EXPECT_EQ(heading, c.heading);
    }
    // The palette describes the view that is open, so each case opens its view before asking for
    // it.
    p.app.open_view(view);
    const PaletteView shown = palette_view(p.app);
    EXPECT_EQ(shown.kind, c.palette) << c.id;
    EXPECT_EQ(shown.name, c.label);
    const PaletteHeader header = palette_header(*p.app.model, {}, {}, std::nullopt, shown, false);
    EXPECT_EQ(header.family, c.family) << c.id;
    EXPECT_EQ(header.scope, heading) << c.id;
    // Has to be present for the section and absent for both elevations.
    EXPECT_EQ(shown.section_line.has_value(), c.palette == PaletteViewKind::Section);
  }
  // The loop ended with the compass elevation open, so the section is opened again before its line
  // is read.
  p.app.open_view({ViewRef::Kind::EditorView, 5, {}});
  const PaletteView section = palette_view(p.app);
  ASSERT_TRUE(section.section_line);
  EXPECT_EQ((*section.section_line)[1], (std::array<double, 2>{10, 0}));
  EXPECT_TRUE(section.far_clip);
  // Headers stay in the list under any search, so only rows that carry a view are gathered. The
  // lower-case search must find "Разрез 1" and leave out "Фасад 1", which shares the digit.
  std::vector<std::string> found;
  for (const BrowserViewRow& row : browser_view_rows(p.app, browser_search_key("разрез 1")))
    if (row.view) found.push_back(row.id);
  EXPECT_EQ(found, std::vector<std::string>{"sect5"});
}

// The cameras made on a plan: listed after the 3D views, opened as
// perspective views from where they were made, and named in the tab, the
// title bar and the palette as 3D views.
TEST(BrowserViewRows, CamerasAreListedAndOpenedAsPerspectiveViews) {
  Project p;
  // Both cameras stand at the same point, one looking along x and the other along y, each aimed
  // 0.5 lower. They are numbered downwards from -1 in the order they were made, so the second is
  // -2 and its row "v3d_-2".
  add_camera_view(p.app.views->camera_views, {0, 0, 5.4}, {10, 0, 4.9});
  add_camera_view(p.app.views->camera_views, {0, 0, 5.4}, {0, 10, 4.9});
  const std::vector<BrowserViewRow> rows = browser_view_rows(p.app, "");
  const std::vector<std::string> ids = ids_of(rows);
  const auto at = [&](std::string_view id) { return std::ranges::find(ids, id) - ids.begin(); };
  EXPECT_EQ(at("v3d_-1"), at("3d0") + 1);
  EXPECT_EQ(at("v3d_-2"), at("v3d_-1") + 1);
  const BrowserViewRow* row = row_of(rows, "v3d_-2");
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->parent, "3d");
  EXPECT_EQ(row->label, "Камера 2");
  EXPECT_EQ(row->view, ViewRef::saved_view(-2));
  p.app.open_view(ViewRef::saved_view(-2));
  const View3d& view = p.app.views->view3d;
  EXPECT_FALSE(view.orthographic);
  // The distance runs from the eye to the point looked at: 10 across and 5.4 - 4.9 = 0.5 down,
  // about 10.012.
  EXPECT_NEAR(view.distance, std::hypot(10.0, 0.5), 1e-4);
  // The eye where the camera stood.
  const glm::vec3 eye = view.eye() - view.target;
  EXPECT_NEAR(eye.x, 0, 1e-4);
  EXPECT_NEAR(eye.y, -10, 1e-4);
  EXPECT_NEAR(eye.z, 0.5, 1e-4);
  const ViewRef camera = ViewRef::saved_view(-2);
  EXPECT_EQ(view_heading(camera, p.app.view_kind_label(camera), p.app.view_tab_title(camera)),
            "3D вид: Камера 2");
  const PaletteView shown = palette_view(p.app);
  EXPECT_EQ(shown.kind, PaletteViewKind::SavedView3d);
  EXPECT_EQ(palette_header(*p.app.model, {}, {}, std::nullopt, shown, false).scope,
            "3D вид: Камера 2");
}

TEST(BrowserViewRows, OnlyTheActiveViewsRowIsSelected) {
  Project p;
  // One view of each of five kinds. The floor plan and the ceiling plan share level 1, so a row
  // that compared only the number and not the kind would be selected along with the right one.
  for (const ViewRef& view : {ViewRef::floor_plan(1), ViewRef::ceiling_plan(1),
                              ViewRef::default_3d(), ViewRef{ViewRef::Kind::NativeSheet, 397, {}},
                              ViewRef{ViewRef::Kind::CategorySchedule, 0, "Двери"}}) {
    p.app.open_view(view);
    std::vector<std::string> selected;
    for (const BrowserViewRow& row : browser_view_rows(p.app, ""))
      if (row.selected) selected.push_back(row.id);
    // Must hold before the next line reads the first entry.
    ASSERT_EQ(selected.size(), 1u) << p.app.view_tab_title(view);
    // The rows made here are a temporary; it lives to the end of the comparison, which is as long
    // as the pointer from row_of is needed.
    EXPECT_EQ(row_of(browser_view_rows(p.app, ""), selected[0])->view, view);
  }
}

TEST(BrowserViewRows, ASearchLeavesMatchingRowsUnderEveryHeaderAndTheSheetsOnTop) {
  Project p;
  // A search as it would be typed, and what has to remain of the list.
  struct Case {
    const char* search;
    std::vector<std::string> items;  // the rows that are not headers, in order
    bool sheets_section;
  };
  // "a10" is part of both A101 and A102 and finds two sheets; "  GROUND " must match "Ground
  // Floor" despite its spaces and capitals; "#123" matches nothing and still leaves the headers
  // standing.
  const Case cases[] = {
      // The Revit sheets found come first; their section goes.
      {"a10", {"native_sheet397", "native_sheet412"}, false},
      {"  GROUND ", {"native_sheet397"}, false},
      // A floor plan matches by the level's name, a ceiling plan by its label.
      {"dor.vek", {"rcp2"}, false},
      {"этаж 1", {"plan1", "rcp1"}, false},
      {"3d", {"3d0"}, false},
      {"двери", {"schДвери"}, false},
      {"схема", {"sheet0"}, false},
      {"#123", {}, false},
      {"", {}, true},
  };
  // The header of the Revit sheets is missing here on purpose: during a search its finds are moved
  // to the top and the section is not shown.
  const std::vector<std::string> headers = {"views", "plans",   "rcp",       "3d",    "elev",
                                            "sect",  "legends", "schedules", "sheets"};
  for (const Case& c : cases) {
    // The typed text passes through browser_search_key first, since browser_view_rows is given the
    // prepared key and not the raw input.
    const std::vector<BrowserViewRow> rows = browser_view_rows(p.app, browser_search_key(c.search));
    std::vector<std::string> items, kept_headers;
    for (const BrowserViewRow& row : rows) {
      // The legend has an action of its own but survives each of these searches as the headers do,
      // so it is counted with them.
      if (row.action == BrowserRowAction::None || row.id == "legends")
        kept_headers.push_back(row.id);
      else
        items.push_back(row.id);
    }
    // An empty search filters nothing, so there is no short list to compare; only the sheet
    // section's return is checked.
    if (c.sheets_section) {
      EXPECT_NE(row_of(rows, "native_sheets"), nullptr);
      continue;
    }
    EXPECT_EQ(items, c.items) << '"' << c.search << '"';
    EXPECT_EQ(kept_headers, headers) << "headers are never filtered: \"" << c.search << '"';
    if (!c.items.empty() && c.items[0].starts_with("native_sheet")) {
      EXPECT_EQ(rows.front().id, c.items[0]) << "found sheets stand above the views";
    }
  }
}

TEST(BrowserViewRows, AProjectWithoutLevelsHasFloorPlansWithoutRowsAndCeilingsWithoutABox) {
  Project p(false);
  const std::vector<BrowserViewRow> rows = browser_view_rows(p.app, "");
  ASSERT_NE(row_of(rows, "plans"), nullptr);
  // The two headers differ here although both are empty: the floor plans keep their expand box,
  // the ceiling plans lose theirs.
  EXPECT_TRUE(row_of(rows, "plans")->expandable);
  EXPECT_FALSE(row_of(rows, "rcp")->expandable);
  for (const BrowserViewRow& row : rows)
    EXPECT_FALSE(row.parent == "plans" || row.parent == "rcp") << row.id;
}

// The panel's rows as drawn: each row clicked once where it is drawn, and
// each that acts on a double click clicked twice; what the click opened is
// the active view afterwards. A floor plan opens on a double click only,
// every other view row on a click; a click on a header's label opens and
// closes nothing.
TEST(BrowserViewRows, EachDrawnRowOpensItsViewByItsClickRule) {
  Project p;
  App& app = p.app;
  // Opens two more headers, so that ceiling plans and Revit sheets are among the rows drawn and
  // clicked.
  app.views->browser_expanded.insert({"rcp", "native_sheets"});
  // Kept to show at the end that opening views and clicking rows leave the model's revision alone.
  const std::uint64_t revision = app.model->revision;
  ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  // Keeps ImGui from reading or writing its settings file, so a saved layout cannot move the
  // windows in this test.
  io.IniFilename = nullptr;
  // Tall enough for a panel 1880 high. The click positions worked out below take no account of
  // scrolling, so the rows must fit without it.
  io.DisplaySize = ImVec2(1500, 1900);
  // Time moves on by this much with each frame, so waiting is done by counting frames and does not
  // depend on the machine's speed.
  io.DeltaTime = 1.0f / 60;
  unsigned char* pixels = nullptr;
  int w = 0, h = 0;
  // Asking for the pixels builds the font atlas, which ImGui needs before its first frame; no
  // renderer is here to do it. The pixels themselves are not used.
  io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  // Runs one whole frame with the mouse at the given place. The panel covers x from 0 to 300, so x
  // = 150 is over the rows and (1400, 1890) is clear of it.
  const auto frame = [&](ImVec2 at, bool down) {
    io.MousePos = at;
    io.MouseDown[0] = down;
    ImGui::NewFrame();
    project_browser_ui(app, {{0, 0}, {300, 1880}});
    ImGui::Render();
  };
  // Two frames with the mouse parked outside, so the windows exist and have settled before their
  // positions are read.
  frame({1400, 1890}, false);
  frame({1400, 1890}, false);
  // The list is a child window, found by a part of its name; the place where its first item starts
  // is the top of row 0. If none is found, -1 remains and the check below ends the test.
  float top = -1;
  for (ImGuiWindow* window : ImGui::GetCurrentContext()->Windows)
    if (std::string_view(window->Name).find("/browser_") != std::string_view::npos)
      top = window->DC.CursorStartPos.y;
  ASSERT_GE(top, 0) << "no browser area drawn";
  // The rows drawn: those whose header is open, in order.
  std::vector<const BrowserViewRow*> drawn;
  const std::vector<BrowserViewRow> rows = browser_view_rows(app, "");
  // Holds only open headers that are drawn themselves, so a header inside a closed one does not
  // bring out its rows. One pass is enough because a header comes before the rows under it.
  std::set<std::string> shown_open;
  for (const BrowserViewRow& row : rows) {
    if (!row.parent.empty() && !shown_open.contains(row.parent)) continue;
    // These pointers lead into the list above, which therefore must not change while they are in
    // use.
    drawn.push_back(&row);
    if (row.expandable && app.views->browser_expanded.contains(row.id)) shown_open.insert(row.id);
  }
  const std::set<std::string> open_before = app.views->browser_expanded;
  // Hover, press and release, one frame each: ImGui recognises a press by the change from one
  // frame to the next.
  const auto click = [&](float y) {
    frame({150, y}, false);
    frame({150, y}, true);
    frame({150, y}, false);
  };
  std::size_t checked = 0;
  for (std::size_t i = 0; i < drawn.size(); ++i) {
    const BrowserViewRow& row = *drawn[i];
    // Rows are 18 high, one item spacing apart.
    const float pitch = 18.0f + ImGui::GetStyle().ItemSpacing.y;
    // The middle of the row: half of its 18 points added to the top of row i.
    const float y = top + pitch * static_cast<float>(i) + 9;
    // Each row starts from the same open view, so what an earlier row opened cannot pass for the
    // result of this click.
    app.open_view(ViewRef::default_3d());
    const std::optional<ViewRef> before = app.active_view();
    click(y);
    frame({1400, 1890}, false);
    // Thirty frames at 1/60 are half a second, beyond ImGui's default double click time of 0.3.
    // Without the wait the next click could be taken as the second of a pair.
    for (int idle = 0; idle < 30; ++idle) frame({1400, 1890}, false);  // past a double click
    switch (row.action) {
      case BrowserRowAction::None:
        EXPECT_EQ(app.views->browser_expanded, open_before) << row.id;
        EXPECT_EQ(app.active_view(), before) << row.id;
        break;
      case BrowserRowAction::OpenOnClick: EXPECT_EQ(app.active_view(), row.view) << row.id; break;
      case BrowserRowAction::OpenLegend:
        ASSERT_TRUE(app.active_view()) << row.id;
        EXPECT_EQ(app.active_view()->kind, ViewRef::Kind::ModelLegend) << row.id;
        break;
      case BrowserRowAction::OpenOnDoubleClick:
        EXPECT_EQ(app.active_view(), before) << "a single click opened " << row.id;
        // The two presses are three frames apart, 0.05 seconds, well within the double click time.
        click(y);
        click(y);
        EXPECT_EQ(app.active_view(), row.view) << "a double click did not open " << row.id;
        // Waits again, so that the next row's first click is not joined to this pair.
        for (int idle = 0; idle < 30; ++idle) frame({1400, 1890}, false);
        break;
    }
    ++checked;
  }
  ImGui::DestroyContext();
  // Guards against a loop that passed because hardly any row was drawn.
  EXPECT_GE(checked, 20u);
  EXPECT_EQ(app.model->revision, revision) << "the browser changed the model itself";
}

}  // namespace
}  // namespace dorvek
