// The window's side of MCP as an agent meets it: the drain's order and
// expiry, the resources, the routing of names, the view and selection tools
// and the document guard of undo and redo, on an application object without
// a window.

#include "src/app/mcp_live/live_bridge.hpp"

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "quelmar/corpus/corpus.hpp"
#include "src/app/application/app.hpp"
#include "src/app/mcp_live/live_args.hpp"
#include "src/app/mcp_live/live_bridge_test_support.hpp"
#include "src/app/mcp_live/live_state.hpp"
#include "src/app/views/views_state.hpp"
#include "src/files/save_lock_test_support.hpp"
#include "src/i18n/language.hpp"
#include "src/json/document.hpp"
#include "src/linked_models/link_registry.hpp"
#include "src/linked_models/live_links.hpp"
#include "src/mcp/http/desktop_server.hpp"
#include "src/mcp/routing/http_exchange.hpp"
#include "src/mcp/routing/loopback_socket.hpp"
#include "src/mcp/rpc/json_text.hpp"
#include "src/model/edits/model_history.hpp"
#include "src/model/load_job.hpp"
#include "src/model/model.hpp"

namespace dorvek {
namespace {

namespace fs = std::filesystem;
using json::JsonValue;
using test::LiveBridge;
using test::parse;

// A frame of the window as far as the agents' jobs go: their time limits,
// then every finished job collected.
void agent_frame(App& app) {
  check_agent_job_limits(app);
  app.poll_jobs();
}

TEST_F(LiveBridge, ResourcesAnswerFromTheWindowWithAndWithoutAModel) {
  EXPECT_EQ(read_live_resource(app, "dorvek://model/selection").value(), "{\n  \"ids\": []\n}");
  EXPECT_NE(read_live_resource(app, "dorvek://model/summary").value().find("\"open\": false"),
            std::string::npos);
  EXPECT_EQ(read_live_resource(app, "dorvek://model/levels").error(), "Нет открытой модели.");
  EXPECT_EQ(read_live_resource(app, "dorvek://model/categories").error(), "Нет открытой модели.");
  for (std::string_view uri : {"dorvek://model/levels/", "DORVEK://model/levels", "x"}) {
    EXPECT_EQ(read_live_resource(app, uri).error(), "Неизвестный ресурс: " + std::string(uri));
  }
  open_model();
  app.selection = {5, 3};
  EXPECT_EQ(read_live_resource(app, "dorvek://model/selection").value(),
            "{\n  \"ids\": [\n    3,\n    5\n  ]\n}");
  EXPECT_NE(read_live_resource(app, "dorvek://model/levels").value().find("\"count\": 2"),
            std::string::npos);
}

TEST_F(LiveBridge, OneFrameAnswersEveryRequestInOrderAndRefusesExpiredCalls) {
  open_model();
  std::vector<mcp::EditorRequest> requests;
  std::vector<mcp::ReplyReceiver<mcp::ToolReply>> receivers;
  auto queue = [&](std::string name, std::string arguments,
                   std::chrono::steady_clock::duration waited) {
    auto [sender, receiver] = mcp::make_reply_channel<mcp::ToolReply>();
    requests.push_back(mcp::CallToolRequest{std::move(name), parse(arguments),
                                            std::chrono::steady_clock::now() - waited,
                                            std::move(sender), JsonValue()});
    receivers.push_back(std::move(receiver));
  };
  queue("dorvek_select_elements", R"({"ids":[8]})", std::chrono::milliseconds(119'900));
  queue("dorvek_select_elements", R"({"ids":[3]})", std::chrono::seconds(120));
  queue("dorvek_get_selection", "{}", {});
  // A requester that went away does not disturb the ones after it.
  {
    auto [sender, receiver] = mcp::make_reply_channel<mcp::ToolReply>();
    requests.push_back(mcp::CallToolRequest{"dorvek_status", parse("{}"),
                                            std::chrono::steady_clock::now(), std::move(sender),
                                            JsonValue()});
  }
  queue("dorvek_status", "{}", {});
  answer_editor_requests(app, std::move(requests));
  using namespace std::chrono_literals;
  EXPECT_TRUE(receivers[0].wait_for(0s).value().has_value());
  EXPECT_EQ(receivers[1].wait_for(0s).value().error(), "The request expired in the editor queue.");
  EXPECT_EQ(mcp::compact_json(receivers[2].wait_for(0s).value().value()),
            R"({"count":1,"ids":[8]})");
  EXPECT_TRUE(receivers[3].wait_for(0s).value().has_value());
  // The MCP page's log lists every call in order with its outcome.
  ASSERT_EQ(app.mcp.call_log.size(), 5u);
  const std::vector<std::pair<std::string, bool>> expected = {{"dorvek_select_elements", true},
                                                              {"dorvek_select_elements", false},
                                                              {"dorvek_get_selection", true},
                                                              {"dorvek_status", true},
                                                              {"dorvek_status", true}};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(app.mcp.call_log[i].tool, expected[i].first) << i;
    EXPECT_EQ(app.mcp.call_log[i].ok, expected[i].second) << i;
  }
  EXPECT_EQ(app.mcp.call_log[1].result, "The request expired in the editor queue.");
  EXPECT_EQ(app.mcp.call_log[2].result, R"({"count":1,"ids":[8]})");
}

TEST_F(LiveBridge, NamesAreMatchedExactlyAndModelToolsRunOnTheWindowsModel) {
  for (std::string_view name : {"DORVEK_STATUS", "dorvek_status ", "status"}) {
    EXPECT_EQ(error_text(name), "Неизвестный инструмент MCP: " + std::string(name));
  }
  EXPECT_EQ(error_text("dorvek_list_levels"), "Нет открытой модели.");
  EXPECT_EQ(error_text("dorvek_list_native_sheets"), "Open a model first.");
  EXPECT_EQ(error_text("dorvek_get_element", R"({"id":12.5})"), "Укажите id.");
  EXPECT_EQ(error_text("dorvek_inspect_opening"), "Open a model in the DORVEK desktop editor.");
  open_model();
  // Links belong to a host file: this model was never saved.
  for (std::string_view link : {"dorvek_list_links", "dorvek_link_elements", "dorvek_reload_link"})
    EXPECT_EQ(error_text(link, R"({"link_id":"a"})"), "Open a saved desktop RVT project.") << link;
  EXPECT_NE(ok_text("dorvek_list_categories").find(R"("total_elements":4)"), std::string::npos);
  EXPECT_NE(ok_text("dorvek_status").find(R"("active_view":"3D вид: {3D}")"), std::string::npos)
      << ok_text("dorvek_status");
  app.home.visible = true;
  EXPECT_NE(ok_text("dorvek_status").find(R"("active_view":"home")"), std::string::npos);
  // A new project goes the new-project window's way: unsaved edits are
  // kept unless the agent discards them, the window's refusal (a year
  // without a built-in template) is the answer, the open model left as it
  // was, and a built-in year replaces the model with the new project.
  ++app.model->revision;
  EXPECT_EQ(error_text("dorvek_new_project"),
            "The current document has unsaved changes. Save it first or explicitly pass "
            "discard_unsaved=true.");
  EXPECT_EQ(error_text("dorvek_new_project", R"({"discard_unsaved":true,"year":2024})"),
            "Для Revit 2024 нет встроенного пустого шаблона — выберите свой базовый файл .rvt "
            "версии 2024.");
  EXPECT_EQ(error_text("dorvek_new_project", R"({"discard_unsaved":true,"year":-1})"),
            "Укажите year.");
  EXPECT_TRUE(app.model->has_unsaved_changes());
  ok_text("dorvek_new_project", R"({"discard_unsaved":true,"year":2023,"name":"Дом"})");
  ASSERT_TRUE(app.model);
  EXPECT_EQ(app.model->name, "Дом");
  EXPECT_EQ(app.model->rvt_version, 2023u);
  EXPECT_FALSE(app.model->has_unsaved_changes());
}

TEST_F(LiveBridge, SelectionToolsCheckEveryIdBeforeChangingTheSelection) {
  EXPECT_EQ(error_text("dorvek_select_elements", R"({"ids":[3]})"), "Open a model first.");
  EXPECT_EQ(ok_text("dorvek_get_selection"), R"({"count":0,"ids":[]})");
  open_model();
  EXPECT_EQ(ok_text("dorvek_select_elements", R"({"ids":[5,5,3]})"), R"({"ok":true,"selected":2})");
  EXPECT_EQ(error_text("dorvek_select_elements", R"({"ids":[3,999]})"), "Unknown element #999.");
  EXPECT_EQ(error_text("dorvek_select_elements", R"({"ids":[3,2.5]})"),
            "Every element ID must be an integer.");
  EXPECT_EQ(ok_text("dorvek_get_selection"), R"({"count":2,"ids":[3,5]})");
  app.open_view(ViewRef::floor_plan(0));
  EXPECT_EQ(ok_text("dorvek_show_elements", R"({"ids":[]})"), R"({"ok":true,"shown":0})");
  EXPECT_EQ(app.active_view()->kind, ViewRef::Kind::FloorPlan);
  EXPECT_EQ(ok_text("dorvek_show_elements", R"({"ids":[9]})"), R"({"ok":true,"shown":1})");
  EXPECT_EQ(app.active_view()->kind, ViewRef::Kind::Default3d);
}

TEST_F(LiveBridge, ColourOverridesSortIdsIntoThreeHighlightSets) {
  EXPECT_EQ(ok_text("dorvek_override_colors",
                    R"({"overrides":[{"id":1,"rgb":[10,200,30]},{"id":2,"rgb":[0,0,0]},)"
                    R"({"id":3,"rgb":[300,0,0]},{"id":4},{"id":5,"rgb":[0,0,255]},{"id":2.5}]})"),
            R"({"ok":true,"overridden":5})");
  EXPECT_EQ(app.views->view3d_state.highlight_a, (std::unordered_set<std::int64_t>{1}));
  EXPECT_EQ(app.views->view3d_state.highlight_b, (std::unordered_set<std::int64_t>{5}));
  EXPECT_EQ(app.views->view3d_state.highlight_c, (std::unordered_set<std::int64_t>{2, 3, 4}));
  EXPECT_EQ(ok_text("dorvek_override_colors", R"({"clear":false})"),
            R"({"ok":true,"overridden":0})");
  EXPECT_TRUE(app.views->view3d_state.highlight_c.empty());
}

TEST_F(LiveBridge, ViewSwitchAndSectionBoxRefuseBeforeChangingTheView) {
  EXPECT_EQ(error_text("dorvek_switch_view", R"({"kind":"plan"})"),
            "Unknown floor plan level_index.");
  EXPECT_EQ(error_text("dorvek_switch_view", R"({"kind":"3D"})"), "Неизвестный тип вида: 3D");
  open_model();
  EXPECT_EQ(ok_text("dorvek_switch_view", R"({"kind":"plan","level_index":1})"),
            R"({"active_view":"План этажа: Уровень 2","ok":true})");
  EXPECT_EQ(error_text("dorvek_switch_view", R"({"kind":"plan","level_index":2})"),
            "Unknown floor plan level_index.");
  EXPECT_EQ(error_text("dorvek_set_section_box", R"({"preset":"x","level_index":0})"),
            "Choose one section method: preset, level_index, bounds, or disable.");
  EXPECT_EQ(error_text("dorvek_set_section_box", R"({"preset":"x","enabled":false})"),
            "Choose one section method: preset, level_index, bounds, or disable.");
  EXPECT_EQ(error_text("dorvek_set_section_box", R"({"min_m":[0,0,0],"max_m":[1,1,0]})"),
            "Each max_m must exceed the corresponding min_m.");
  EXPECT_EQ(error_text("dorvek_set_section_box", R"({"min_m":[0,0,0],"max_m":[1,1]})"),
            "min_m и max_m должны содержать по 3 числа [x, y, z] в метрах.");
  EXPECT_EQ(error_text("dorvek_set_section_box", R"({"min_m":[0,0,0]})"),
            "Both min_m and max_m are required to set explicit bounds.");
  EXPECT_FALSE(app.views->view3d.section_box);
  EXPECT_EQ(ok_text("dorvek_set_section_box", R"({"min_m":[0,0,0],"max_m":[3.048,3.048,3.048]})"),
            R"({"ok":true,"section_box_active":true})");
  ASSERT_TRUE(app.views->view3d.section_box);
  EXPECT_NEAR(app.views->view3d.section_box->max.x - app.views->view3d.section_box->min.x, 10.0,
              1e-4);
  EXPECT_EQ(ok_text("dorvek_set_section_box", R"({"enabled":false})"),
            R"({"ok":true,"section_box_active":false})");
  EXPECT_FALSE(app.views->view3d.section_box);
}

TEST_F(LiveBridge, UndoAndRedoNameTheOpenDocumentAndItsRevision) {
  EXPECT_EQ(error_text("dorvek_undo"), "Open a model first.");
  open_model();
  const std::string issues = ok_text("dorvek_list_issues");
  ASSERT_NE(issues.find(R"("issues":[])"), std::string::npos) << issues;
  ReviewStore* store = review_store_mut(app).value();
  const std::string guard = R"("model_id":")" + store->model_id() + R"(","document_token":")" +
                            store->document_token + R"(")";
  EXPECT_EQ(store->model_id(), "unsaved-" + store->document_token);
  EXPECT_EQ(error_text("dorvek_undo", "{" + guard + R"(,"expected_model_revision":1})"),
            "No applicable model history step.");
  ASSERT_TRUE(ok_text("dorvek_set_parameter", R"({"id":3,"param":"comments","value":"x"})")
                  .starts_with("{"));
  app.selection = {3};
  EXPECT_EQ(error_text("dorvek_undo", "{" + guard + R"(,"expected_model_revision":1})"),
            "The document or revision changed. Read dorvek_list_issues and verify the intended "
            "operation again.");
  const std::string undone =
      ok_text("dorvek_undo", "{" + guard + R"(,"expected_model_revision":2})");
  EXPECT_NE(undone.find(R"("can_redo":true)"), std::string::npos) << undone;
  EXPECT_NE(undone.find(R"("model_revision":3)"), std::string::npos) << undone;
  EXPECT_NE(ok_text("dorvek_redo", "{" + guard + R"(,"expected_model_revision":3})")
                .find(R"("can_redo":false)"),
            std::string::npos);
}

// Tagging a level tags what has no tag there yet (doors, windows and rooms
// unless a category is named), each call one undo step; a level past the
// list is refused rather than read as every level.
TEST_F(LiveBridge, TagLevelTagsWhatIsUntaggedAsOneUndoStep) {
  EXPECT_EQ(error_text("dorvek_tag_level", R"({"level_index":0})"), "Нет открытой модели.");
  open_model();
  Model& model = *app.model;
  EXPECT_EQ(error_text("dorvek_tag_level", R"({"level_index":2})"),
            "Уровень с таким индексом не найден.");
  EXPECT_EQ(ok_text("dorvek_tag_level", R"({"level_index":0})"),
            R"({"dirty":true,"ok":true,"op":"tag_level","tagged":1})");
  ASSERT_EQ(model.gost.live_tags.size(), 1u);
  EXPECT_EQ(model.gost.live_tags[0].target_id, 9);
  const auto steps = model.history->undo.size();
  EXPECT_NE(ok_text("dorvek_tag_level", R"({"level_index":0})").find(R"("tagged":0)"),
            std::string::npos);
  EXPECT_EQ(model.history->undo.size(), steps);
  EXPECT_NE(
      ok_text("dorvek_tag_level", R"({"level_index":0,"category":"Стены"})").find(R"("tagged":3)"),
      std::string::npos);
  EXPECT_EQ(model.gost.live_tags.size(), 4u);
  model.undo();
  EXPECT_EQ(model.gost.live_tags.size(), 1u);
}

// The window answers in its frame: a FIFO would hold the frame (and every
// later request) until something writes to it. What is no regular file,
// and a path with a control character, is refused at once, no job started.
TEST_F(LiveBridge, TheWindowsOpenRefusesWhatIsNoFileAtOnce) {
  const fs::path fifo = dir / "pipe.rvt";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const fs::path model = dir / "model.rvt";
  std::fclose(std::fopen(model.c_str(), "wb"));
  struct Case {
    std::string path;
    std::string error;
  };
  const Case cases[] = {
      {fifo.string(), "«" + fifo.string() + "» не является обычным файлом."},
      {"/dev/zero", "«/dev/zero» не является обычным файлом."},
      {model.string() + std::string("\0.ifc", 5), "Путь содержит управляющий символ U+0000 (байт " +
                                                      std::to_string(model.string().size()) +
                                                      "); выберите другой путь."},
  };
  for (const Case& c : cases) {
    auto [sender, receiver] = mcp::make_reply_channel<mcp::ToolReply>();
    const auto started = std::chrono::steady_clock::now();
    const auto refused =
        start_open_job(app, parse(R"({"path":)" + mcp::json_string_literal(c.path) + "}"), sender);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
    ASSERT_TRUE(refused.has_value()) << c.path;
    ASSERT_FALSE(refused->has_value()) << c.path;
    EXPECT_EQ(refused->error(), c.error);
    EXPECT_FALSE(live_state(app).open) << "a job was started";
  }
}

TEST_F(LiveBridge, OpeningRunsAsAJobAndRefusesASecondFileJob) {
  auto [sender, receiver] = mcp::make_reply_channel<mcp::ToolReply>();
  EXPECT_EQ(start_open_job(app, parse(R"({"path":"/nonexistent/a.rvt"})"), sender)->error(),
            "Не удалось прочитать /nonexistent/a.rvt: No such file or directory");
  const fs::path junk = dir / "junk.rvt";
  std::FILE* file = std::fopen(junk.c_str(), "wb");
  std::fputs("not a revit file", file);
  std::fclose(file);
  const std::string arguments = R"({"path":")" + junk.string() + R"("})";
  // The window sleeps until something wakes it: the job must, once its
  // answer is ready, or the agent waits until the user moves the mouse.
  auto wakes = std::make_shared<std::atomic<int>>(0);
  app.context.request_frame = [wakes] { ++*wakes; };
  EXPECT_FALSE(start_open_job(app, parse(arguments), sender).has_value());
  auto [second, second_receiver] = mcp::make_reply_channel<mcp::ToolReply>();
  EXPECT_EQ(start_open_job(app, parse(arguments), second)->error(),
            "A model is being opened or saved in this window. Retry when it finishes.");
  for (int i = 0; i < 500 && live_state(app).open; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (*wakes > 0) agent_frame(app);  // a frame only when woken
  }
  EXPECT_GT(*wakes, 0) << "the open job never woke the window";
  using namespace std::chrono_literals;
  const std::optional<mcp::ToolReply> answer = receiver.wait_for(0s);
  ASSERT_TRUE(answer.has_value());
  EXPECT_FALSE(answer->has_value());
  EXPECT_FALSE(app.model);

  // An open still running when its request has waited 120 s is stopped
  // and refused; the window keeps what it had.
  auto [late, late_receiver] = mcp::make_reply_channel<mcp::ToolReply>();
  ASSERT_FALSE(start_open_job(app, parse(arguments), late,
                              std::chrono::steady_clock::now() - std::chrono::seconds(120)));
  agent_frame(app);
  EXPECT_FALSE(live_state(app).open);
  EXPECT_EQ(late_receiver.wait_for(0s).value().error(),
            "Opening the model took longer than the 120 s limit of the request; the window keeps "
            "its current model.");
  EXPECT_EQ(app.status, "Открытие модели для агента остановлено: оно заняло больше 120 с.");
  EXPECT_FALSE(app.model);
}

// The model of `open_model` read from dir/house.rvt: with nothing to write,
// its save writes the file's own bytes again.
class LiveSave : public LiveBridge {
 protected:
  void SetUp() override {
    LiveBridge::SetUp();
    open_model();
    write(file, "baseline");
    app.model->path = file;
    app.model->source =
        quelmar::SharedBytes(std::vector<std::uint8_t>(kBaseline.begin(), kBaseline.end()));
  }
  static void write(const fs::path& path, std::string_view text) {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), out);
    std::fclose(out);
  }
  static std::string read(const fs::path& path) {
    std::string text;
    if (std::FILE* in = std::fopen(path.c_str(), "rb")) {
      char buffer[256];
      for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;)
        text.append(buffer, n);
      std::fclose(in);
    }
    return text;
  }
  // Starts the save (a refusal is returned at once) and answers it once
  // the worker is done.
  mcp::ToolReply save(std::string_view arguments, mcp::NativeSaver saver = {}) {
    auto [sender, receiver] = mcp::make_reply_channel<mcp::ToolReply>();
    const std::optional<mcp::ToolReply> refused =
        saver ? start_save_job(app, parse(arguments), sender, std::move(saver))
              : start_save_job(app, parse(arguments), sender);
    if (refused) return *refused;
    for (int i = 0; i < 1000 && live_state(app).save; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      agent_frame(app);
    }
    using namespace std::chrono_literals;
    std::optional<mcp::ToolReply> answer = receiver.wait_for(0s);
    if (!answer) return std::unexpected(std::string("no answer"));
    return std::move(*answer);
  }
  static constexpr std::string_view kBaseline = "baseline";
  const fs::path file = dir / "house.rvt";
};

TEST_F(LiveSave, TheSaveJobSavesNativelyAndEveryRefusalLeavesTheFileUntouched) {
  // Unsaved, with nothing the bytes of this hand-made file could take (the
  // native save of real edits is tested on real files headless).
  ++app.model->revision;
  // Changed sheets are written by no save: refused as Ctrl+S refuses them.
  app.sheets.push_back({});
  EXPECT_EQ(save("{}").error(),
            "Часть правок не записана в RVT: Изменённые листы: отсутствует нативная запись "
            "компоновки");
  app.sheets = app.sheets_at_open;
  // The file's lock held by another editor.
  test::HeldSaveLock lock(file);
  ASSERT_TRUE(lock.held());
  EXPECT_EQ(save("{}").error(), "Другой редактор записывает этот файл. Повторите сохранение.");
  lock.release();
  // The review history held by another process: refused in the frame.
  {
    auto store = ReviewStore::open(file, new_document_token());
    ASSERT_TRUE(store) << store.error();
    ASSERT_TRUE(save_review_history(store->path, new_review_database(store->model_id())));
    auto held = store->lock();
    ASSERT_TRUE(held) << held.error();
    EXPECT_EQ(save("{}").error(),
              "Review history is busy: lock acquisition failed because the operation would block");
  }
  // Another kind of file.
  EXPECT_EQ(save(R"({"output_path":")" + (dir / "house.ifc").native() + R"("})").error(),
            "Сохраните модель в файл с расширением .rvt.");
  EXPECT_EQ(read(file), kBaseline);
  EXPECT_FALSE(fs::exists(dir / "house.backup.rvt"));
  EXPECT_TRUE(app.model->has_unsaved_changes());

  // Saved in place: the file as the save wrote it, the old one kept, the
  // history that exists locked and still the window's one store.
  const mcp::ToolReply saved = save("{}");
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_FALSE(app.model->has_unsaved_changes());
  EXPECT_EQ(read(file), kBaseline);
  EXPECT_EQ(read(dir / "house.backup.rvt"), kBaseline);
  EXPECT_EQ(app.status, "Сохранено «Дом», Revit 0.");
  ASSERT_TRUE(app.review_store);
  EXPECT_EQ(review_store_mut(app).value(), &*app.review_store);
  EXPECT_EQ(app.review_store->document_token, live_document_token(app));
  // Saved under another name: the history stays with the old one.
  ASSERT_TRUE(save(R"({"output_path":")" + (dir / "copy.rvt").native() + R"("})"));
  EXPECT_EQ(app.model->path, dir / "copy.rvt");
  EXPECT_EQ(read(dir / "copy.rvt"), kBaseline);
  EXPECT_FALSE(app.review_store);
}

// An agent's Save As in a window keeps the project's links, whether the
// window holds them (they move with their readings) or never showed them
// (the records are copied); the old name keeps its own.
TEST_F(LiveSave, AnAgentsSaveUnderAnotherNameKeepsTheLinks) {
  ::setenv("DORVEK_LINKS_DIR", (dir / "links").c_str(), 1);
  links::Record record;
  record.id = std::string(64, 'a');
  record.source = dir / "linked.rvt";
  record.revision = 2;
  record.baseline.source_hash = std::string(64, '0');
  record.identities = {{7, 3}};
  record.next_identity = 4;
  const fs::path registry = links::link_registry_dir(file).value();
  fs::create_directories(registry);
  std::FILE* out = std::fopen((registry / (record.id + ".json")).c_str(), "wb");
  const std::string text = links::write_live_links_record(record).value();
  std::fwrite(text.data(), 1, text.size(), out);
  std::fclose(out);
  for (const bool window_holds_links : {true, false}) {
    const fs::path copy = dir / (window_holds_links ? "held.rvt" : "unseen.rvt");
    app.model->path = file;
    app.links.live.reset();
    if (window_holds_links) {
      app.links.live = std::make_shared<links::LiveLinks>();
      app.links.live->rebind(file);
      app.links.live->wait_idle();  // the linked file is missing: the record stays
    }
    ASSERT_TRUE(save(R"({"output_path":")" + copy.string() + R"("})").has_value()) << copy;
    EXPECT_EQ(app.model->path, copy);
    for (const fs::path& host : {file, copy}) {
      const links::RegistryListing listing =
          links::list_link_records(links::link_registry_dir(host).value());
      EXPECT_EQ(listing.records, std::vector<links::Record>{record}) << host;
    }
    if (window_holds_links) {
      EXPECT_EQ(app.links.live->host_path, copy);
      EXPECT_EQ(app.links.live->links.size(), 1u);
    }
  }
  ::unsetenv("DORVEK_LINKS_DIR");
}

// A real link read in the window survives the agent's Save As: the window
// keeps its reading, the copy reopens with the link's record as written
// (identities, baseline), and the old name's registry stays as it was.
TEST_F(LiveSave, ARealLinkReopensFromTheAgentsCopyWithItsIdentities) {
  ::setenv("DORVEK_LINKS_DIR", (dir / "links").c_str(), 1);
  const fs::path linked = dir / "linked.rvt";
  fs::copy_file(quelmar::corpus::corpus_file("2020_revit-walls_v20.rvt"), linked);
  app.links.live = std::make_shared<links::LiveLinks>();
  app.links.live->rebind(file);
  const std::string id = app.links.live->attach(std::nullopt, linked).value();
  app.links.live->wait_idle();
  app.links.live->poll();
  ASSERT_EQ(app.links.live->links.at(id).error, std::nullopt);
  const links::Record record = app.links.live->links.at(id).record;
  ASSERT_FALSE(record.identities.empty());
  const fs::path old_registry = links::link_registry_dir(file).value();
  const std::string before = read(old_registry / (id + ".json"));

  const fs::path copy = dir / "copy.rvt";
  ASSERT_TRUE(save(R"({"output_path":")" + copy.string() + R"("})").has_value());
  EXPECT_EQ(app.model->path, copy);
  EXPECT_EQ(app.links.live->host_path, copy);
  EXPECT_TRUE(app.links.live->links.at(id).elements) << "the reading stays in the window";
  links::LiveLinks reopened;
  reopened.rebind(copy);
  reopened.wait_idle();
  reopened.poll();
  ASSERT_TRUE(reopened.links.contains(id));
  EXPECT_EQ(reopened.links.at(id).error, std::nullopt);
  EXPECT_EQ(reopened.links.at(id).record, record);
  EXPECT_EQ(read(old_registry / (id + ".json")), before);
  EXPECT_EQ(links::list_link_records(old_registry).records.size(), 1u);
  ::unsetenv("DORVEK_LINKS_DIR");
}

TEST_F(LiveSave, OnlyTheRevisionTheWorkerSavedCountsAsSaved) {
  auto release = std::make_shared<std::atomic<bool>>(false);
  mcp::NativeSaver slow =
      [release](const Model& m) -> std::expected<mcp::NativeSaveResult, std::string> {
    while (!release->load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const std::string text = "r" + std::to_string(m.revision);
    return mcp::NativeSaveResult{
        std::vector<std::uint8_t>(text.begin(), text.end()), {}, std::nullopt};
  };
  auto [sender, receiver] = mcp::make_reply_channel<mcp::ToolReply>();
  const std::uint64_t saved_revision = app.model->revision;
  ASSERT_FALSE(start_save_job(app, parse("{}"), sender, slow));
  // An edit while the worker writes the revision it copied.
  ASSERT_TRUE(ok_text("dorvek_set_parameter", R"({"id":3,"param":"comments","value":"y"})")
                  .starts_with("{"));
  release->store(true);
  for (int i = 0; i < 1000 && live_state(app).save; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    agent_frame(app);
  }
  EXPECT_EQ(app.model->saved_revision, saved_revision);
  EXPECT_TRUE(app.model->has_unsaved_changes());
  EXPECT_EQ(read(file), "r" + std::to_string(saved_revision));
}

// The window's Ctrl+S and an agent's save are one save at a time, whichever
// started first: the other is refused (the agent in its words, the window
// on its status line) and nothing is written twice.
TEST_F(LiveSave, TheWindowsSaveAndAnAgentsSaveRunOneAtATime) {
  ++app.model->revision;
  auto release = std::make_shared<std::atomic<bool>>(false);
  mcp::NativeSaver slow =
      [release](const Model&) -> std::expected<mcp::NativeSaveResult, std::string> {
    while (!release->load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return mcp::NativeSaveResult{std::vector<std::uint8_t>{'a'}, {}, std::nullopt};
  };
  auto [sender, receiver] = mcp::make_reply_channel<mcp::ToolReply>();
  ASSERT_FALSE(start_save_job(app, parse("{}"), sender, slow));
  app.save_to_rvt(false);
  EXPECT_EQ(app.status, "Сохранение уже идёт: дождитесь его окончания.");
  EXPECT_FALSE(app.document.window_save);
  release->store(true);
  for (int i = 0; i < 1000 && live_state(app).save; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    agent_frame(app);
  }
  EXPECT_EQ(read(file), "a");
  EXPECT_FALSE(app.save_running());

  // The window's save, held on its worker: the agent's save and open wait.
  write(file, std::string(kBaseline));
  app.model->saved_file.reset();
  ++app.model->revision;
  auto gate = std::make_shared<std::atomic<bool>>(false);
  app.window_saver = [gate](WindowSaveRequest request) {
    while (!gate->load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return run_window_save(std::move(request));
  };
  app.save_to_rvt(false);
  ASSERT_TRUE(app.document.window_save);
  constexpr std::string_view kBusy =
      "A model is being opened or saved in this window. Retry when it finishes.";
  auto [second, second_answer] = mcp::make_reply_channel<mcp::ToolReply>();
  const std::optional<mcp::ToolReply> busy_save = start_save_job(app, parse("{}"), second, slow);
  ASSERT_TRUE(busy_save);
  EXPECT_EQ(busy_save->error(), kBusy);
  const std::string open_arguments =
      R"({"path":")" + file.string() + R"(","discard_unsaved":true})";
  const std::optional<mcp::ToolReply> busy_open =
      start_open_job(app, parse(open_arguments), second);
  ASSERT_TRUE(busy_open);
  EXPECT_EQ(busy_open->error(), kBusy);
  gate->store(true);
  app.document.window_save.wait();
  app.poll_jobs();
  EXPECT_FALSE(app.dialogs.error_notice) << app.dialogs.error_notice->detail;
  EXPECT_EQ(read(file), kBaseline);
  EXPECT_FALSE(app.model->has_unsaved_changes());
}

// A save still writing when its agent's request runs out of time is not
// stopped: the agent hears at once that it goes on (not a bare timeout),
// a second save is refused meanwhile, and once the file is written the
// revision that was saved is marked saved and the status line says so; a
// late failure is told by the status line, the agent having gone.
// An agent's save is waited for when the window closes, as the window's
// own is: the file is written whole, never cut off half-way.
TEST_F(LiveSave, ClosingTheWindowWaitsForAnAgentsSave) {
  ++app.model->revision;
  auto release = std::make_shared<std::atomic<bool>>(false);
  mcp::NativeSaver slow =
      [release](const Model&) -> std::expected<mcp::NativeSaveResult, std::string> {
    while (!release->load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return mcp::NativeSaveResult{
        std::vector<std::uint8_t>{'w', 'h', 'o', 'l', 'e'}, {}, std::nullopt};
  };
  auto [sender, receiver] = mcp::make_reply_channel<mcp::ToolReply>();
  ASSERT_FALSE(start_save_job(app, parse("{}"), sender, slow));
  std::thread later([release] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    release->store(true);
  });
  // What dropping the window's jobs does with a save: wait for it.
  app.jobs.wait_for_kept();
  EXPECT_EQ(read(file), "whole");
  later.join();
  agent_frame(app);
  EXPECT_FALSE(live_state(app).save);
}

TEST_F(LiveSave, ASaveOutlastingItsRequestAnswersClearlyAndEndsSanely) {
  live_state(app).save_answer_limit = std::chrono::milliseconds(50);
  struct Case {
    const char* name;
    bool fails;
  };
  for (const Case c : {Case{"written", false}, Case{"refused late", true}}) {
    SCOPED_TRACE(c.name);
    ++app.model->revision;
    auto release = std::make_shared<std::atomic<bool>>(false);
    mcp::NativeSaver slow =
        [release,
         fails = c.fails](const Model& m) -> std::expected<mcp::NativeSaveResult, std::string> {
      while (!release->load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      if (fails) return std::unexpected(std::string("диск переполнен"));
      const std::string text = "r" + std::to_string(m.revision);
      return mcp::NativeSaveResult{
          std::vector<std::uint8_t>(text.begin(), text.end()), {}, std::nullopt};
    };
    const std::uint64_t revision = app.model->revision;
    auto [sender, receiver] = mcp::make_reply_channel<mcp::ToolReply>();
    ASSERT_FALSE(start_save_job(app, parse("{}"), sender, slow));
    // The window is woken for the answer even with nothing else going on.
    std::optional<mcp::ToolReply> answer;
    for (int i = 0; i < 400 && !answer; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      agent_frame(app);
      answer = receiver.wait_for(std::chrono::seconds(0));
    }
    ASSERT_TRUE(answer);
    ASSERT_FALSE(*answer);
    EXPECT_NE(answer->error().find("goes on in the window"), std::string::npos) << answer->error();
    EXPECT_NE(answer->error().find("dorvek_status"), std::string::npos);
    EXPECT_TRUE(app.model->has_unsaved_changes());
    auto [second, second_answer] = mcp::make_reply_channel<mcp::ToolReply>();
    const std::optional<mcp::ToolReply> busy = start_save_job(app, parse("{}"), second, slow);
    ASSERT_TRUE(busy);
    EXPECT_EQ(busy->error(),
              "A model is being opened or saved in this window. Retry when it finishes.");

    release->store(true);
    for (int i = 0; i < 1000 && live_state(app).save; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      agent_frame(app);
    }
    ASSERT_FALSE(live_state(app).save);
    if (c.fails) {
      EXPECT_EQ(app.status, "Сохранение для агента не удалось: диск переполнен");
      EXPECT_TRUE(app.model->has_unsaved_changes());
      EXPECT_EQ(read(file), "r" + std::to_string(revision - 1));
    } else {
      EXPECT_EQ(app.status, "Сохранено «Дом», Revit 0.");
      EXPECT_EQ(app.model->saved_revision, revision);
      EXPECT_FALSE(app.model->has_unsaved_changes());
      EXPECT_EQ(read(file), "r" + std::to_string(revision));
    }
  }
}

TEST_F(LiveBridge, TheWindowKeepsOneReviewStoreForItsDocument) {
  open_model();
  ReviewStore* store = review_store_mut(app).value();
  EXPECT_EQ(store, &*app.review_store);
  EXPECT_EQ(review_store_mut(app).value(), store);
  // A new document never works on the last one's history.
  open_model();
  EXPECT_FALSE(app.review_store);
  EXPECT_NE(review_store_mut(app).value()->document_token, "");
}

TEST_F(LiveBridge, TheServerSwitchStartsOnceAndStopsOnce) {
  // The registration goes to this test's own data folder.
  ::setenv("LOCALAPPDATA", dir.c_str(), 1);
  start_mcp_server(app);
  ASSERT_TRUE(app.mcp.server) << app.status;
  EXPECT_EQ(app.status, "MCP-сервер запущен: " + app.mcp.server->url());
  const std::uint16_t port = app.mcp.server->port();
  app.status = "x";
  start_mcp_server(app);
  EXPECT_EQ(app.mcp.server->port(), port);
  EXPECT_EQ(app.status, "x");
  process_mcp_requests(app);  // nothing waits: nothing happens
  stop_mcp_server(app);
  EXPECT_FALSE(app.mcp.server);
  EXPECT_EQ(app.status, "MCP-сервер остановлен.");
  app.status = "y";
  stop_mcp_server(app);
  process_mcp_requests(app);
  EXPECT_EQ(app.status, "y");
  ::unsetenv("LOCALAPPDATA");
}

// One tools/call over loopback HTTP, as an agent's client sends it; the
// reply's body, or the failure.
std::string post_tool_call(const mcp::McpServerHandle& server, std::string_view name,
                           std::string_view arguments) {
  using namespace std::chrono_literals;
  const std::string body = R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":")" +
                           std::string(name) + R"(","arguments":)" + std::string(arguments) + "}}";
  const std::string request =
      "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port()) +
      "\r\nX-DORVEK-Instance: " + server.instance() +
      "\r\nContent-Type: application/json\r\nAccept: application/json, text/event-stream"
      "\r\nContent-Length: " +
      std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
  auto fd = mcp::connect_loopback(server.port(), 2000ms);
  if (!fd) return "no connection: " + fd.error();
  if (!mcp::send_all(fd->get(), request)) return "not sent";
  auto response = mcp::read_http_response(fd->get(), std::chrono::steady_clock::now() + 20s);
  return response ? response->body : "no response: " + response.error();
}

TEST_F(LiveBridge, ACallThatArrivesWhileAFrameWorksIsAnsweredByThatFrame) {
  ::setenv("LOCALAPPDATA", dir.c_str(), 1);
  // The window's wake-ups, counted: each one follows a request put on the
  // channel.
  std::mutex mutex;
  std::condition_variable woken;
  int wakes = 0;
  app.context.request_frame = [&] {
    {
      std::lock_guard lock(mutex);
      ++wakes;
    }
    woken.notify_all();
  };
  app.context.process_mcp_requests = process_mcp_requests;
  app.context.answer_late_mcp_requests = answer_late_mcp_requests;
  start_mcp_server(app);
  ASSERT_TRUE(app.mcp.server) << app.status;
  open_model();
  {
    std::lock_guard lock(mutex);
    wakes = 0;  // only the calls' own from here on
  }
  auto wait_for_wakes = [&](int count) {
    std::unique_lock lock(mutex);
    return woken.wait_for(lock, std::chrono::seconds(20), [&] { return wakes >= count; });
  };

  // The client calls back to back: the second call leaves once the first
  // is answered, while the frame that answered it is still at work.
  std::string first, second;
  std::thread client([&] {
    first = post_tool_call(*app.mcp.server, "dorvek_select_elements", R"({"ids":[8]})");
    second = post_tool_call(*app.mcp.server, "dorvek_get_selection", "{}");
  });
  ASSERT_TRUE(wait_for_wakes(1));
  // One frame: its drain answers the first call, the second arrives while
  // its panels are laid out, and its end answers that one too.
  app.poll_jobs();
  const bool second_arrived = wait_for_wakes(2);
  app.answer_late_requests();
  client.join();
  ASSERT_TRUE(second_arrived);
  EXPECT_NE(first.find(R"(\"selected\":1)"), std::string::npos) << first;
  // Answered in order: the second call sees what the first one selected.
  EXPECT_NE(second.find(R"(\"ids\":[8])"), std::string::npos) << second;
  ASSERT_EQ(app.mcp.call_log.size(), 2u);
  EXPECT_EQ(app.mcp.call_log[1].tool, "dorvek_get_selection");
  // Nothing is left for a later frame, and nothing is answered twice.
  app.answer_late_requests();
  app.poll_jobs();
  EXPECT_EQ(app.mcp.call_log.size(), 2u);
  stop_mcp_server(app);
  ::unsetenv("LOCALAPPDATA");
}

// The links of a saved project as an agent meets them over loopback: a real
// Revit file attached as a link is listed and its elements read, and opening
// another project answers for that project's links.
TEST_F(LiveBridge, LinkToolsAnswerForTheLinksOfTheOpenSavedProject) {
  const fs::path source = quelmar::corpus::corpus_file("2024_02-03_OfficeLayout.rvt");
  if (!fs::exists(source)) GTEST_SKIP() << "no corpus";
  ::setenv("LOCALAPPDATA", dir.c_str(), 1);
  ::setenv("DORVEK_LINKS_DIR", (dir / "links").c_str(), 1);
  std::mutex mutex;
  std::condition_variable woken;
  int wakes = 0;
  app.context.request_frame = [&] {
    {
      std::lock_guard lock(mutex);
      ++wakes;
    }
    woken.notify_all();
  };
  open_model();
  app.model->path = dir / "host.rvt";
  EXPECT_EQ(ok_text("dorvek_list_links"),
            R"({"coordinates":"internal_project_metres","links":[],"registry_error":null})");
  const std::string id = app.links.live->attach(std::nullopt, source).value();
  // The reading wakes the idle window, whose frame takes it in.
  const links::LiveLink& link = app.links.live->links.at(id);
  for (int frame = 0; frame < 600 && link.loading(); ++frame) {
    std::unique_lock lock(mutex);
    woken.wait_for(lock, std::chrono::milliseconds(100), [&] { return wakes > 0; });
    wakes = 0;
    lock.unlock();
    app.poll_jobs();
  }
  ASSERT_TRUE(link.elements.has_value()) << link.error.value_or("still reading");
  const std::string key = R"({"link_id":")" + id + R"("})";
  app.context.process_mcp_requests = process_mcp_requests;
  start_mcp_server(app);
  ASSERT_TRUE(app.mcp.server) << app.status;
  std::string listed, elements;
  auto frames_until_answered = [&](const std::function<void()>& calls, int count) {
    {
      std::lock_guard lock(mutex);
      wakes = 0;
    }
    std::thread client(calls);
    for (int answered = 0; answered < count; ++answered) {
      std::unique_lock lock(mutex);
      ASSERT_TRUE(woken.wait_for(lock, std::chrono::seconds(20), [&] { return wakes > answered; }));
      lock.unlock();
      app.poll_jobs();
    }
    client.join();
  };
  frames_until_answered(
      [&] {
        listed = post_tool_call(*app.mcp.server, "dorvek_list_links", "{}");
        elements = post_tool_call(*app.mcp.server, "dorvek_link_elements",
                                  R"({"link_id":")" + id + R"(","limit":1})");
      },
      2);
  EXPECT_NE(listed.find(R"("link_id":")" + id), std::string::npos) << listed;
  EXPECT_NE(listed.find(R"("loaded":true)"), std::string::npos) << listed;
  EXPECT_NE(elements.find(R"("next_offset":1)"), std::string::npos) << elements;
  EXPECT_NE(elements.find(R"("present":true)"), std::string::npos) << elements;
  stop_mcp_server(app);

  EXPECT_EQ(ok_text("dorvek_reload_link", key), R"({"link_id":")" + id + R"(","queued":true})");
  app.links.live->wait_idle();
  // Another project in the window: its own (no) links, and the old id is unknown.
  app.model->path = dir / "other.rvt";
  EXPECT_EQ(ok_text("dorvek_list_links"),
            R"({"coordinates":"internal_project_metres","links":[],"registry_error":null})");
  EXPECT_EQ(error_text("dorvek_link_elements", key), "Unknown link_id in the open project.");
  // Back to the first: the link comes back from the registry.
  app.model->path = dir / "host.rvt";
  EXPECT_NE(ok_text("dorvek_list_links").find(id), std::string::npos);
  app.links.live->wait_idle();
  ::unsetenv("DORVEK_LINKS_DIR");
  ::unsetenv("LOCALAPPDATA");
}

TEST_F(LiveBridge, ArgumentReaders) {
  EXPECT_EQ(mcp::require_u64_arg(parse(R"({"v":7})"), "v").value(), 7u);
  for (std::string_view bad : {R"({"v":-1})", R"({"v":1.0})", R"({"v":"1"})", "{}", "[]"}) {
    EXPECT_EQ(mcp::require_u64_arg(parse(bad), "v").error(), "Expected an unsigned integer for v.");
  }
  EXPECT_EQ(mcp::require_text_arg(parse(R"({"t":" a "})"), "t").value(), " a ");
  for (std::string_view bad : {R"({"t":""})", R"({"t":"  "})", R"({"t":1})"}) {
    EXPECT_EQ(mcp::require_text_arg(parse(bad), "t").error(), "Expected a nonempty string for t.");
  }
  std::vector<JsonValue> items = {parse(R"({"status":"queued","n":1})"), parse(R"({"n":2})"),
                                  parse(R"({"status":1})"), parse(R"({"status":"queued","n":4})")};
  mcp::retain_by_status(items, "queued");
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(mcp::compact_json(items[1]), R"({"n":4,"status":"queued"})");
  mcp::retain_by_status(items, "draft");
  EXPECT_TRUE(items.empty());
}

}  // namespace
}  // namespace dorvek
