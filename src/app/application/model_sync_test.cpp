// What adoption and the per-frame sync take from the model: the project
// dialogs' working copies (the model's own unit labels and view settings)
// and the plan edges shared with the plan tabs.

#include <chrono>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "quelmar/corpus/corpus.hpp"
#include "quelmar/grep_mesh/model_geometry.hpp"
#include "src/app/application/app.hpp"
#include "src/app/application/project_dialog_data.hpp"
#include "src/app/views/views_state.hpp"
#include "src/i18n/language.hpp"
#include "src/model/load_job.hpp"
#include "src/model/model.hpp"
#include "src/plan_view/plan_edges.hpp"
#include "src/plan_view/plan_symbol_lines.hpp"
#include "src/plan_view/plan_views.hpp"

namespace dorvek {
namespace {

App bare_app() {
  set_current_language(Language::Russian);
  return App::create({}, std::nullopt, false, {});
}

// A unit cube of twelve triangles, `dx` feet along x.
quelmar::GeometryMesh cube(float dx) {
  quelmar::GeometryMesh mesh;
  for (int i = 0; i < 8; ++i)
    mesh.push_vertex({dx + (i & 1), static_cast<double>((i >> 1) & 1), static_cast<double>(i >> 2)},
                     {0, 0, 0});
  mesh.indices = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                  2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
  return mesh;
}

LoadedModelPtr model_with_meshes(std::size_t count) {
  LoadedModelPtr loaded = make_loaded_model("m", {{"Этаж 1", 0.0}}, 10);
  auto geometry = std::make_shared<quelmar::ModelGeometry>();
  for (std::size_t i = 0; i < count; ++i)
    geometry->meshes.push_back(cube(static_cast<float>(i) * 3));
  loaded->model.catalog.geometry = std::move(geometry);
  loaded->model.base_meshes = count;
  return loaded;
}

// A project saved with units and filters of its own keeps them, whatever
// language the editor runs in: the labels are the model's keys, compared and
// stored untranslated, never replaced by the dialog's defaults.
TEST(ProjectDialogDataTest, AdoptionKeepsTheModelsOwnProjectData) {
  App app = bare_app();
  set_current_language(Language::English);
  LoadedModelPtr loaded = make_loaded_model("Office", {}, 10);
  ProModelData& stored = loaded->model.pro_data;
  stored.units = {"см²", "л", "Радианы (рад)", "Промилле (‰)", 3};
  stored.filters.resize(1);
  stored.filters[0].name = "Скрыть мебель";
  stored.filters[0].hide = true;
  stored.custom_templates.resize(1);
  stored.custom_templates[0].name = "Рабочий";
  stored.project_info.name.clear();
  stored.project_info.number = "П-17";
  loaded->model.original_name = "Office_v1.rvt";
  const ProModelData before = stored;
  app.adopt_loaded_model(std::move(loaded));
  const ProjectDialogData& data = app.project_dialogs;
  EXPECT_EQ(data.project_data.units, before.units);
  EXPECT_EQ(data.view_settings.filters, before.filters);
  EXPECT_EQ(data.view_settings.templates, before.custom_templates);
  EXPECT_EQ(data.project_data.project_info.number, "П-17");
  // A project information without a name shows the document's.
  EXPECT_EQ(data.project_data.project_info.name, "Office");
  EXPECT_EQ(data.original_name, "Office_v1.rvt");

  // Stored back (as before a save), the model's units and filters are what
  // it had; a second store changes nothing more.
  app.store_project_data_in_model();
  ProModelData once = app.model->pro_data;
  EXPECT_EQ(once.units, before.units);
  EXPECT_EQ(once.filters, before.filters);
  EXPECT_EQ(once.custom_templates, before.custom_templates);
  app.store_project_data_in_model();
  EXPECT_EQ(app.model->pro_data, once);
  // An edit in the dialog reaches the model exactly.
  app.project_dialogs.view_settings.filters.clear();
  app.store_project_data_in_model();
  EXPECT_TRUE(app.model->pro_data.filters.empty());
  set_current_language(Language::Russian);
}

// The plan tabs get one edge list per mesh from the window; a mesh added in
// the editor gets its edges appended, a replaced base document drops them
// and the selected ids it no longer has.
TEST(PlanEdgeSyncTest, AdoptionTakesTheEdgesAndTheSyncKeepsThemInStep) {
  App app = bare_app();
  app.adopt_loaded_model(model_with_meshes(2));
  ASSERT_TRUE(app.document.plan_mesh_edges);
  EXPECT_EQ(app.document.plan_mesh_edges->size(), 2u);
  EXPECT_EQ(*app.document.plan_mesh_edges, *build_plan_edges(app.model->catalog.geometry->meshes));
  const auto shared = app.document.plan_mesh_edges;
  app.sync_with_model_revision();
  EXPECT_EQ(app.document.plan_mesh_edges, shared) << "nothing changed: nothing recomputed";

  // A mesh made in the editor: the first two lists are kept, one appended.
  auto grown = std::make_shared<quelmar::ModelGeometry>(*app.model->catalog.geometry);
  grown->meshes.push_back(cube(10));
  app.model->catalog.geometry = grown;
  ++app.model->revision;
  app.sync_with_model_revision();
  ASSERT_EQ(app.document.plan_mesh_edges->size(), 3u);
  EXPECT_EQ((*app.document.plan_mesh_edges)[0], (*shared)[0]);
  EXPECT_EQ(*app.document.plan_mesh_edges, *build_plan_edges(grown->meshes));
  EXPECT_EQ(shared->size(), 2u) << "a reader of the old list keeps it whole";

  // A new base document: edges derived again, missing ids leave the selection.
  app.model->elements[7] = Element{};
  app.selection = {5, 7};
  const std::uint64_t revision = app.selection_revision;
  ++app.model->source_generation;
  app.sync_with_model_revision();
  EXPECT_EQ(app.selection, (std::set<std::int64_t>{7}));
  EXPECT_GT(app.selection_revision, revision);
  ASSERT_TRUE(app.document.plan_mesh_edges);
  EXPECT_EQ(app.document.plan_mesh_edges->size(), 3u);
}

// A project opened through the load job arrives with its plan edges, derived
// on the job's thread: adoption takes the model's own list.
TEST(PlanEdgeSyncTest, ALoadedProjectBringsItsPlanEdges) {
  if (quelmar::corpus::corpus_files().empty()) GTEST_SKIP() << "no corpus";
  App app = bare_app();
  app.start_model_load(quelmar::corpus::corpus_file("2019_walls-tutorial.rvt"));
  const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (app.document.model_load.active() && std::chrono::steady_clock::now() < until) {
    app.poll_jobs();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(app.model);
  ASSERT_TRUE(app.model->plan_edges);
  EXPECT_EQ(app.document.plan_mesh_edges, app.model->plan_edges);
  EXPECT_EQ(app.document.plan_mesh_edges->size(), app.model->catalog.geometry->meshes.size());
}

// The doors' family lines come with the model too: the job read them from
// the file, and the first plan tab takes the model's set instead of reading
// every graphics record of the file on the interface thread.
TEST(PlanEdgeSyncTest, ALoadedProjectBringsItsDoorsFamilyLines) {
  if (quelmar::corpus::corpus_files().empty()) GTEST_SKIP() << "no corpus";
  App app = bare_app();
  app.start_model_load(quelmar::corpus::corpus_file("2022_RoomsAndExits.rvt"));
  const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (app.document.model_load.active() && std::chrono::steady_clock::now() < until) {
    app.poll_jobs();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(app.model);
  const std::shared_ptr<const PlanSymbolLines> lines = app.model->plan_symbol_lines;
  ASSERT_TRUE(lines);
  EXPECT_EQ(app.model->plan_symbol_lines_error, "");
  EXPECT_FALSE(lines->elements.empty());
  const auto read = read_plan_symbol_lines(*app.model);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(*lines, *read);
  PlanViews views;
  EXPECT_EQ(views.state_for(*app.model, 0, false).symbol_lines, lines);
  EXPECT_EQ(views.symbol_lines_error(), "");
}

Element named(ElementId id, std::string name, std::optional<std::int64_t> created = std::nullopt,
              std::optional<std::int64_t> demolished = std::nullopt) {
  Element element;
  element.id = id;
  element.name = std::move(name);
  element.ifc = "IFCFURNITURE";
  if (created) element.params.push_back({-1012100, ParamValue{ParamValue::Id{*created}}});
  if (demolished) element.params.push_back({-1012101, ParamValue{ParamValue::Id{*demolished}}});
  return element;
}

ViewFilterRule name_rule(std::string value, bool hide, std::optional<RgbColor> color = {}) {
  ViewFilterRule rule;
  rule.enabled = true;
  rule.param_label = "Имя";
  rule.op = FilterOp::Equals;
  rule.value = std::move(value);
  rule.hide = hide;
  rule.color = color;
  return rule;
}

std::unordered_set<std::int64_t> ids(std::initializer_list<std::int64_t> list) { return list; }

// The active view hides its own temporary set, what its saved view hides,
// what hiding filters catch and what its phase leaves out; filters that
// colour give their colour, the later one winning.
TEST(HiddenElementsTest, TheActiveViewHidesWhatItsViewFiltersAndPhaseSay) {
  App app = bare_app();
  app.refresh_hidden_elements();  // no tab: nothing to do
  EXPECT_FALSE(app.views->hidden_key);
  app.adopt_loaded_model(make_loaded_model("m", {{"Этаж 1", 0.0}}, 10));
  Model& model = *app.model;
  // Phases 1 "Существующие", 2 "Новое строительство" (the defaults).
  model.elements = {{1, named(1, "Кресло")},
                    {2, named(2, "Стол", 2)},
                    {3, named(3, "Шкаф", 1, 1)},
                    {4, named(4, "Полка", 1, 2)},
                    {5, named(5, "Лампа")}};
  model.views_3d.push_back({});
  model.views_3d.back().id = 900;
  model.views_3d.back().source_visibility = SavedViewVisibility{{4}, {}};
  ++model.revision;

  // A temporary hide of the 3D view, none in the plan.
  app.views->per_view_display[ViewRef::default_3d()].hidden = {5};
  app.refresh_hidden_elements();
  EXPECT_EQ(app.views->hidden_elements, ids({5}));
  app.open_view(ViewRef::floor_plan(0));
  app.refresh_hidden_elements();
  EXPECT_TRUE(app.views->hidden_elements.empty());

  // Filters: "Стол" hidden; "Кресло" coloured by both colour filters, the
  // later wins; a hiding filter stops the walk for its element.
  auto& filters = app.project_dialogs.view_settings.filters;
  filters = {name_rule("Кресло", false, RgbColor{1, 2, 3}), name_rule("Стол", true),
             name_rule("Кресло", false, RgbColor{200, 100, 50}),
             name_rule("Стол", false, RgbColor{9, 9, 9})};
  app.selection = {2};
  ++app.selection_revision;
  app.refresh_hidden_elements();
  EXPECT_EQ(app.views->hidden_elements, ids({2}));
  EXPECT_EQ(app.views->filter_colors,
            (std::unordered_map<std::int64_t, std::uint32_t>{{1, 0xc86432}}));
  EXPECT_EQ(app.selection, (std::set<std::int64_t>{2})) << "a filter keeps the selection";
  filters.clear();

  // The saved view hides 4 and takes it out of the selection.
  app.open_view(ViewRef::saved_view(900));
  app.selection = {1, 4};
  ++app.selection_revision;
  app.refresh_hidden_elements();
  EXPECT_EQ(app.views->hidden_elements, ids({4}));
  EXPECT_EQ(app.selection, (std::set<std::int64_t>{1}));

  // The complete state of phase 1: what phase 2 builds is not there yet,
  // what phase 1 demolishes is gone, what phase 2 demolishes still stands.
  app.open_view(ViewRef::default_3d());
  app.views->per_view_display.clear();
  app.project_dialogs.project_data.active_phase_id = 1;
  app.project_dialogs.project_data.phase_filter = PhaseFilter::ShowComplete;
  ++model.revision;
  app.refresh_hidden_elements();
  EXPECT_EQ(app.views->hidden_elements, ids({2, 3}));
  // New in phase 1 only: elements without a created phase go too.
  app.project_dialogs.project_data.phase_filter = PhaseFilter::ShowNewOnly;
  ++model.revision;
  app.refresh_hidden_elements();
  EXPECT_EQ(app.views->hidden_elements, ids({1, 2, 5}));
  // A phase the model does not have gives no phase test.
  app.project_dialogs.project_data.active_phase_id = 77;
  ++model.revision;
  app.refresh_hidden_elements();
  EXPECT_TRUE(app.views->hidden_elements.empty());

  // The same result again leaves the highlight sets alone; a new one clears them.
  app.views->view3d_state.set_highlight_sets({1}, {}, {});
  ++app.selection_revision;
  app.refresh_hidden_elements();
  EXPECT_EQ(app.views->view3d_state.highlight_a.size(), 1u);
  app.views->per_view_display[ViewRef::default_3d()].hidden_categories = {"Мебель"};
  ++app.selection_revision;
  app.refresh_hidden_elements();
  EXPECT_EQ(app.views->hidden_elements.size(), 5u) << "every element is furniture";
  EXPECT_TRUE(app.views->view3d_state.highlight_a.empty());
}

}  // namespace
}  // namespace dorvek
