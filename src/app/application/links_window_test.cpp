// The links window's actions as a user's clicks make them, on an open saved
// project: the command opens the window, "Подключить RVT…" attaches the file
// chosen in the open dialog (and refuses what cannot be linked), a linked
// element is shown on the 3D view (outlined, and framed when asked), picking
// the host's elements takes the outline away, and a detach takes the link and
// its registry record away.

#include "src/app/links_window/links_window.hpp"

#include <chrono>
#include <thread>

#include <gtest/gtest.h>
#include <unistd.h>

#include "quelmar/corpus/corpus.hpp"
#include "src/app/application/app.hpp"
#include "src/app/application/window_services.hpp"
#include "src/app/views/views_state.hpp"
#include "src/files/file_dialogs.hpp"
#include "src/i18n/language.hpp"
#include "src/linked_models/live_links.hpp"
#include "src/model/model.hpp"

namespace dorvek {
namespace {

namespace fs = std::filesystem;

class LinksWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    set_current_language(Language::Russian);
    dir = fs::temp_directory_path() /
          ("dorvek_links_window_" + std::to_string(::getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
    ::setenv("DORVEK_LINKS_DIR", (dir / "links").c_str(), 1);
    holder.emplace(App::create({}, std::nullopt, false, dir / "data"));
    App& app = *holder;
    app.file_dialogs = dialogs;
    app.adopt_loaded_model(make_loaded_model("host", {{"Уровень 1", 0.0}}, 0));
    app.model->path = dir / "host.rvt";
    services.emplace(app);
  }
  void TearDown() override {
    services.reset();
    holder.reset();
    ::unsetenv("DORVEK_LINKS_DIR");
    fs::remove_all(dir);
  }
  // Polls as the frames do until the open dialog's answer is taken.
  void take_dialog_answer() {
    App& app = *holder;
    LinksWindowState& window = app.links;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (window.pick && std::chrono::steady_clock::now() < until) {
      app.poll_jobs();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_FALSE(window.pick) << "the dialog never answered";
  }
  // Attaches `source` as "Подключить RVT…" does with it chosen in the dialog.
  void attach_chosen(const fs::path& source) {
    LinksWindowState& window = holder->links;
    dialogs->answer_next(source);
    run_link_action(window, *services, {LinkAction::Kind::Attach, {}, 0});
    take_dialog_answer();
    ASSERT_FALSE(window.message.has_value()) << *window.message;
  }

  fs::path dir;
  std::shared_ptr<HeadlessFileDialogs> dialogs = std::make_shared<HeadlessFileDialogs>();
  std::optional<App> holder;
  std::optional<WindowServices> services;
};

TEST_F(LinksWindowTest, AttachShowAndDetachAsTheWindowsButtonsDoThem) {
  const fs::path source = quelmar::corpus::corpus_file("2019_walls-tutorial.rvt");
  if (!fs::exists(source)) GTEST_SKIP() << "no corpus";
  App& app = *holder;
  app.status.clear();
  app.execute_command(Command::of(CommandId::LinkedFiles));
  EXPECT_TRUE(app.status.empty()) << "the command is refused: " << app.status;
  LinksWindowState& window = app.links;
  ASSERT_TRUE(window.open);

  // An IFC file is not a link; a cancelled dialog changes nothing.
  dialogs->answer_next(dir / "model.ifc");
  run_link_action(app.links, *services, {LinkAction::Kind::Attach, {}, 0});
  take_dialog_answer();
  EXPECT_EQ(window.message, "Выберите файл RVT.");
  dialogs->answer_next(std::nullopt);
  run_link_action(app.links, *services, {LinkAction::Kind::Attach, {}, 0});
  take_dialog_answer();
  EXPECT_FALSE(window.message.has_value());
  EXPECT_TRUE(app.links.live->links.empty());
  ASSERT_EQ(dialogs->shown().size(), 2u);
  EXPECT_EQ(dialogs->shown()[0].request.filters.at(0).extensions, std::vector<std::string>{"rvt"});

  dialogs->answer_next(source);
  run_link_action(app.links, *services, {LinkAction::Kind::Attach, {}, 0});
  take_dialog_answer();
  ASSERT_FALSE(window.message.has_value()) << *window.message;
  ASSERT_EQ(app.links.live->links.size(), 1u);
  const std::string id = app.links.live->links.begin()->first;
  EXPECT_EQ(window.chosen_link, id);
  // The same file twice is refused.
  dialogs->answer_next(source);
  run_link_action(app.links, *services, {LinkAction::Kind::Attach, {}, 0});
  take_dialog_answer();
  EXPECT_EQ(window.message, "Этот RVT уже подключён.");
  app.links.live->wait_idle();
  const links::LiveLink& link = app.links.live->links.at(id);
  ASSERT_TRUE(link.elements.has_value()) << link.error.value_or("");

  // An element with a real box: shown without moving, the view stays.
  std::int64_t element = 0;
  links::LinkedElementEntry entry;
  for (const auto& [candidate, e] : *link.elements) {
    if (e.max_ft[0] > e.min_ft[0] && e.max_ft[2] > e.min_ft[2]) {
      element = candidate;
      entry = e;
      break;
    }
  }
  ASSERT_NE(element, 0) << "no linked element with a box";
  app.selection = {5};
  ++app.selection_revision;
  const glm::vec3 target_before = app.views->view3d.target;
  EXPECT_EQ(show_linked_element(app.links, *services, id, element, false), std::nullopt);
  EXPECT_TRUE(app.selection.empty()) << "the host's selection stays beside the linked element";
  ASSERT_TRUE(app.views->view3d_state.marked_box.has_value());
  EXPECT_EQ(app.views->view3d_state.marked_box->min, entry.min_ft);
  EXPECT_EQ(app.views->view3d_state.marked_box->max, entry.max_ft);
  EXPECT_EQ(app.views->view3d.target, target_before);
  EXPECT_TRUE(window.open);

  // "Показать": the 3D view in front, framed on the element's centre, the
  // window closed.
  app.views->view3d.distance = 100000;
  run_link_action(app.links, *services, {LinkAction::Kind::ShowElement, id, element});
  EXPECT_FALSE(window.message.has_value()) << *window.message;
  ASSERT_TRUE(app.active_view().has_value());
  EXPECT_TRUE(app.active_view()->is_3d());
  const glm::vec3 centre = app.views->view3d_state.to_scene(std::array<double, 3>{
      (entry.min_ft[0] + entry.max_ft[0]) / 2, (entry.min_ft[1] + entry.max_ft[1]) / 2,
      (entry.min_ft[2] + entry.max_ft[2]) / 2});
  EXPECT_NEAR(app.views->view3d.target.x, centre.x, 1e-3);
  EXPECT_NEAR(app.views->view3d.target.y, centre.y, 1e-3);
  EXPECT_NEAR(app.views->view3d.target.z, centre.z, 1e-3);
  EXPECT_LT(app.views->view3d.distance, 100000) << "not framed on the element";
  EXPECT_FALSE(window.open);
  EXPECT_EQ(app.links.live->shown, (std::pair<std::string, std::int64_t>{id, element}));

  // A missing element is refused and the shown one stays.
  window.open = true;
  run_link_action(app.links, *services, {LinkAction::Kind::ShowElement, id, 999'999'999});
  EXPECT_EQ(window.message, "Связанный элемент отсутствует.");
  EXPECT_TRUE(window.open);
  follow_shown_linked_element(app.links, *services);
  EXPECT_TRUE(app.views->view3d_state.marked_box.has_value());
  // Picking a host element takes the linked one out of the selection.
  app.selection = {5};
  ++app.selection_revision;
  follow_shown_linked_element(app.links, *services);
  EXPECT_FALSE(app.views->view3d_state.marked_box.has_value());
  EXPECT_FALSE(app.links.live->shown.has_value());

  // Detach: the record file and the link go.
  const fs::path record = *app.links.live->registry_dir / (id + ".json");
  ASSERT_TRUE(fs::exists(record));
  run_link_action(app.links, *services, {LinkAction::Kind::Detach, id, 0});
  EXPECT_FALSE(window.message.has_value()) << *window.message;
  EXPECT_FALSE(fs::exists(record));
  EXPECT_TRUE(app.links.live->links.empty());
  EXPECT_FALSE(window.chosen_link.has_value());
  run_link_action(app.links, *services, {LinkAction::Kind::Refresh, id, 0});
  EXPECT_EQ(window.message, "Unknown link_id.");
}

// A link's reading is one of the window's jobs: the frames' poll of jobs
// takes it in with nothing else asked, and a reading whose link went (the
// host was bound anew) is dropped, never taken in by the links that replaced it.
TEST_F(LinksWindowTest, TheFramesPollOfJobsTakesInALinkReadingAndDropsAStaleOne) {
  const fs::path source = quelmar::corpus::corpus_file("2019_walls-tutorial.rvt");
  if (!fs::exists(source)) GTEST_SKIP() << "no corpus";
  App& app = *holder;
  LinksWindowState& window = app.links;
  const auto poll_frames_until_idle = [&app](const links::LiveLinks& live) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    while ((live.any_loading() || app.jobs.size() != 0) &&
           std::chrono::steady_clock::now() < until) {
      app.poll_jobs();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return !live.any_loading() && app.jobs.size() == 0;
  };

  ASSERT_NO_FATAL_FAILURE(attach_chosen(source));
  links::LiveLinks& live = *window.live;
  const std::string id = live.links.begin()->first;
  ASSERT_TRUE(live.links.at(id).loading());
  ASSERT_TRUE(poll_frames_until_idle(live)) << "the reading was never taken in";
  const links::LiveLink& link = live.links.at(id);
  ASSERT_TRUE(link.elements.has_value()) << link.error.value_or("");
  EXPECT_FALSE(link.elements->empty());
  EXPECT_EQ(link.revision, 1u);

  // Reading again, then bound to another host before it ends: the other
  // host has no links, and the dropped reading lands nowhere.
  ASSERT_TRUE(live.attach(id, source).has_value());
  ASSERT_TRUE(live.any_loading());
  live.rebind(dir / "other.rvt");
  ASSERT_TRUE(poll_frames_until_idle(live)) << "the dropped reading kept a job";
  EXPECT_TRUE(live.links.empty());
}

// The link on the views: its edges given to them while it is shown and read,
// taken away when "Показывать на виде" is cleared; "Отметить элемент на виде"
// shows it again and waits on the 3D view for a click on an edge, whose
// element becomes the shown one; "Комментировать элемент связи" opens the
// comments panel with a draft anchored to that element.
TEST_F(LinksWindowTest, ALinkIsDrawnPickedOnTheViewAndCommented) {
  const fs::path source = quelmar::corpus::corpus_file("2019_walls-tutorial.rvt");
  if (!fs::exists(source)) GTEST_SKIP() << "no corpus";
  App& app = *holder;
  LinksWindowState& window = app.links;
  window.open = true;
  ASSERT_NO_FATAL_FAILURE(attach_chosen(source));
  links::LiveLinks& live = *window.live;
  const std::string id = live.links.begin()->first;
  live.wait_idle();
  links::LiveLink& link = live.links.at(id);
  ASSERT_TRUE(link.elements.has_value()) << link.error.value_or("");
  ASSERT_FALSE(link.elements->empty());
  View3dState& state = app.views->view3d_state;

  follow_shown_linked_element(window, *services);
  ASSERT_TRUE(state.linked_edges);
  EXPECT_EQ(state.linked_edges->elements.size(), link.elements->size());
  EXPECT_EQ(state.linked_edges->elements.front().link_id, id);
  // Cleared, as the check box clears it: nothing drawn.
  link.shown = false;
  ++live.drawn_generation;
  follow_shown_linked_element(window, *services);
  EXPECT_FALSE(state.linked_edges);

  // Open a plan first: the pick goes to the 3D view.
  app.open_view(ViewRef::floor_plan(0));
  run_link_action(window, *services, {LinkAction::Kind::PickOnView, id, 0});
  EXPECT_FALSE(window.message.has_value()) << *window.message;
  EXPECT_TRUE(link.shown);
  EXPECT_EQ(state.linked_pick_for, id);
  EXPECT_FALSE(window.open);
  EXPECT_EQ(app.status, "Щёлкните ребро связанного элемента. Esc — выйти.");
  ASSERT_TRUE(app.active_view().has_value());
  EXPECT_TRUE(app.active_view()->is_3d());
  follow_shown_linked_element(window, *services);
  ASSERT_TRUE(state.linked_edges) << "shown again for the pick";

  // The 3D view's click found an edge of this element.
  const std::int64_t element = link.elements->begin()->first;
  state.linked_pick_for.reset();
  state.linked_pick = LinkedEdgeHit{id, element};
  follow_shown_linked_element(window, *services);
  EXPECT_FALSE(state.linked_pick.has_value());
  EXPECT_EQ(live.shown, (std::pair<std::string, std::int64_t>{id, element}));
  EXPECT_TRUE(state.marked_box.has_value());
  EXPECT_NE(app.status.find("#" + std::to_string(element)), std::string::npos) << app.status;

  // A pick waits only while its link can be picked.
  state.linked_pick_for = id;
  link.shown = false;
  follow_shown_linked_element(window, *services);
  EXPECT_FALSE(state.linked_pick_for.has_value());
  link.shown = true;

  run_link_action(window, *services, {LinkAction::Kind::ShowElement, id, element, true});
  EXPECT_FALSE(window.message.has_value()) << *window.message;
  EXPECT_TRUE(app.comment_draft.panel_open);
  EXPECT_EQ(app.command_state.ribbon_tab, RibbonTab::Comments);
  ASSERT_TRUE(app.comment_draft.anchor.has_value());
  const auto* anchored = std::get_if<LinkedElementAnchor>(&app.comment_draft.anchor->anchor);
  ASSERT_NE(anchored, nullptr);
  EXPECT_EQ(anchored->link_id, id);
  EXPECT_EQ(anchored->source_element_id, element);
  // An element the link does not have is refused, the draft kept.
  run_link_action(window, *services, {LinkAction::Kind::ShowElement, id, 999'999'999, true});
  EXPECT_EQ(window.message, "Связанный элемент отсутствует.");
  EXPECT_EQ(std::get<LinkedElementAnchor>(app.comment_draft.anchor->anchor).source_element_id,
            element);
}

// A project never saved has no links: the window says so, attaching is
// refused before any dialog, and a path given later binds the links to it.
TEST_F(LinksWindowTest, AnUnsavedProjectHasNoLinks) {
  App& app = *holder;
  app.model->path.reset();
  run_link_action(app.links, *services, {LinkAction::Kind::Attach, {}, 0});
  EXPECT_EQ(app.links.message, "Сначала сохраните проект RVT на диске.");
  EXPECT_TRUE(dialogs->shown().empty());
  EXPECT_FALSE(app.links.live->host_path.has_value());
  app.model->path = dir / "saved.rvt";
  EXPECT_EQ(bind_live_links(app.links, *services).host_path, dir / "saved.rvt");
  app.model->path.reset();
  EXPECT_FALSE(bind_live_links(app.links, *services).host_path.has_value());
}

}  // namespace
}  // namespace dorvek
