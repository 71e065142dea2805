// The headless session as an agent drives it: the dispatcher's guards, the
// two document tools, the resources and the catalogue the server answers
// from.

#include "src/mcp/headless/headless_tools.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "quelmar/corpus/corpus.hpp"
#include "src/files/killed_writer_test_support.hpp"
#include "src/files/safe_write.hpp"
#include "src/files/save_lock_test_support.hpp"
#include "src/files/temp_file.hpp"
#include "src/i18n/language.hpp"
#include "src/json/python_reading.hpp"
#include "src/linked_models/link_registry.hpp"
#include "src/linked_models/live_links.hpp"
#include "src/mcp/headless/editor_catalog.hpp"
#include "src/mcp/headless/model_tool_routes.hpp"
#include "src/mcp/rpc/headless_backend.hpp"
#include "src/mcp/rpc/json_text.hpp"
#include "src/mcp/rpc/jsonrpc_handler.hpp"
#include "src/mcp/rpc/test_json.hpp"
#include "src/mcp/tool_defs/resource_list.hpp"
#include "src/mcp/tool_defs/tool_list.hpp"
#include "src/model/edits/element_edit.hpp"
#include "src/review_issues/issue_lifecycle.hpp"
#include "src/review_issues/review_source.hpp"
#include "src/review_issues/review_store.hpp"

namespace dorvek::mcp {
namespace {

namespace fs = std::filesystem;
using json::JsonValue;
using testing::parse;

class Headless : public ::testing::Test {
 protected:
  void SetUp() override { set_current_language(Language::Russian); }
  void TearDown() override { set_current_language(Language::Russian); }

  ToolOutcome call(std::string_view name, std::string_view arguments = "{}") {
    return call_headless_tool(session, name, parse(arguments));
  }
  // A model standing in for an opened document.
  void give_model(std::uint64_t revision = 1) {
    Model model;
    model.name = "Исходная";
    model.revision = revision;
    set_session_model(session, std::move(model));
  }
  HeadlessSession session;
};

fs::path temp_file(std::string_view name, std::string_view content) {
  const fs::path path = fs::temp_directory_path() /
                        ("dorvek_headless_" + std::to_string(::getpid()) + "_" + std::string(name));
  std::ofstream(path, std::ios::binary) << content;
  return path;
}

std::string first_corpus_project() {
  for (const std::string& name : quelmar::corpus::corpus_files()) {
    if (name.ends_with("_Wall_Roof.rvt")) return name;
  }
  return {};
}

TEST_F(Headless, ToolsThatNeedAModelSayWhichWay) {
  struct Case {
    std::string_view tool;
    std::string_view message;
  };
  const Case cases[] = {
      {"dorvek_list_levels", "Нет открытой модели."},
      {"dorvek_list_categories", "Нет открытой модели."},
      {"dorvek_query_elements", "Нет открытой модели."},
      {"dorvek_get_element", "Укажите id."},
      {"dorvek_delete_elements", "Нет открытой модели."},
      {"dorvek_save_model", "Нет открытой модели."},
      {"dorvek_list_native_sheets", "Open a model first."},
      {"dorvek_batch_set_params", "Open a model first."},
      {"dorvek_export_sheets_pdf", "Open a model first."},
      {"dorvek_frobnicate", "Неизвестный инструмент MCP: dorvek_frobnicate"},
  };
  for (const Case& c : cases) {
    const ToolOutcome outcome = call(c.tool);
    ASSERT_FALSE(outcome) << c.tool;
    EXPECT_EQ(outcome.error(), c.message) << c.tool;
  }
  // The fixed English text stays English in every language, the others follow.
  set_current_language(Language::English);
  EXPECT_EQ(call("dorvek_list_native_sheets").error(), "Open a model first.");
  EXPECT_EQ(call("dorvek_list_levels").error(), "No model is open.");
}

// The session owns the save, so the model it holds asks the save before a
// floor offset is accepted: here a model never read from a file, which the
// save refuses whole.
TEST_F(Headless, TheSessionModelAsksTheSaveBeforeAFloorOffset) {
  give_model();
  const Model& model = *session_model(session);
  ASSERT_TRUE(model.floor_offset_check);
  const auto verdict = model.floor_offset_check(model, {{30, 1.0}});
  ASSERT_FALSE(verdict);
  EXPECT_EQ(verdict.error(),
            "Модель не прочитана из файла Revit: записывать её изменения не во что.");
}

TEST_F(Headless, GetElementChecksItsIdBeforeTheModel) {
  EXPECT_EQ(call("dorvek_get_element", R"({"id":9223372036854775808})").error(), "Укажите id.");
  EXPECT_EQ(call("dorvek_get_element", R"({"id":5.0})").error(), "Укажите id.");
  EXPECT_EQ(call("dorvek_get_element", R"({"id":5})").error(), "Нет открытой модели.");
  give_model();
  EXPECT_EQ(call("dorvek_get_element", R"({"id":-5})").error(),
            "Элемент #-5 не найден в открытой модели.");
}

TEST_F(Headless, StatusBeforeAnyModel) {
  EXPECT_EQ(compact_json(call("dorvek_status").value()),
            R"({"active_view":"headless","open":false,"section_box_active":false,"selected":0})");
}

TEST_F(Headless, FailedOpensKeepThePreviousModel) {
  give_model();
  const ToolOutcome missing = call("dorvek_open_model", R"({"path":"/no/such/dir/a.rvt"})");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "Не удалось прочитать /no/such/dir/a.rvt: No such file or directory");
  const fs::path text = temp_file("text.rvt", "this is no Revit file");
  const ToolOutcome garbage =
      call_headless_tool(session, "dorvek_open_model",
                         parse(R"({"path":)" + json_string_literal(text.native()) + "}"));
  fs::remove(text);
  ASSERT_FALSE(garbage);
  EXPECT_FALSE(garbage.error().empty());
  // A FIFO would block the open (and with it every later request) until a
  // writer came; it and a folder are refused as not regular files.
  const fs::path fifo = temp_file("pipe.rvt", "");
  fs::remove(fifo);
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const fs::path& odd : {fifo, fifo.parent_path()}) {
    const ToolOutcome refused =
        call_headless_tool(session, "dorvek_open_model",
                           parse(R"({"path":)" + json_string_literal(odd.native()) + "}"));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "«" + odd.native() + "» не является обычным файлом.");
  }
  fs::remove(fifo);
  ASSERT_NE(session_model(session), nullptr);
  EXPECT_EQ(session_model(session)->name, "Исходная");
  EXPECT_EQ(call("dorvek_open_model", "{}").error(), "Укажите path.");
}

TEST_F(Headless, UnsavedEditsGuardTheDocumentTools) {
  constexpr std::string_view kRefusal =
      "The current document has unsaved changes. Save it first or explicitly pass "
      "discard_unsaved=true.";
  give_model(/*revision=*/2);
  for (std::string_view tool : {"dorvek_open_model", "dorvek_new_project"}) {
    for (std::string_view arguments :
         {R"({"path":"/x.rvt"})", R"({"path":"/x.rvt","discard_unsaved":false})"}) {
      const ToolOutcome refused = call(tool, arguments);
      ASSERT_FALSE(refused) << tool;
      EXPECT_EQ(refused.error(), kRefusal) << tool << " " << arguments;
    }
  }
  EXPECT_EQ(session_model(session)->name, "Исходная");
  // Told to discard, the open goes on (and here fails on the missing file).
  EXPECT_EQ(call("dorvek_open_model", R"({"path":"/x.rvt","discard_unsaved":true})").error(),
            "Не удалось прочитать /x.rvt: No such file or directory");
}

TEST_F(Headless, OpeningAProjectAnswersItsSummaryWithThePathAsGiven) {
  const std::string name = first_corpus_project();
  if (name.empty()) GTEST_SKIP() << "no corpus";
  const fs::path path = quelmar::corpus::corpus_file(name);
  // A spelling with a "." component: kept as the agent wrote it.
  const std::string spelled = (path.parent_path() / "." / path.filename()).native();
  const ToolOutcome opened =
      call("dorvek_open_model", R"({"path":)" + json_string_literal(spelled) + "}");
  ASSERT_TRUE(opened) << opened.error();
  EXPECT_EQ(*opened->find("ok"), JsonValue(true));
  EXPECT_TRUE(opened->find("millis")->as_u64());
  const JsonValue& summary = *opened->find("summary");
  EXPECT_EQ(*summary.find("path"), JsonValue(spelled));
  EXPECT_EQ(*summary.find("dirty"), JsonValue(false));
  const Model& model = *session_model(session);
  EXPECT_EQ(*summary.find("elements"),
            JsonValue(static_cast<std::uint64_t>(model.elements.size())));
  EXPECT_EQ(*summary.find("levels"), JsonValue(static_cast<std::uint64_t>(model.levels.size())));
  // The same model behind the other read tools.
  EXPECT_EQ(*call("dorvek_list_categories")->find("total_elements"), *summary.find("elements"));
  EXPECT_EQ(*call("dorvek_list_levels")->find("count"), *summary.find("levels"));
}

// A save killed while it wrote leaves its temporary file beside the
// project; the next open removes it and says so in its answer. A file of
// the same naming that a live writer holds stays.
TEST_F(Headless, OpeningAProjectRemovesWhatAKilledSaveLeftAndSaysSo) {
  const std::string name = first_corpus_project();
  if (name.empty()) GTEST_SKIP() << "no corpus";
  const fs::path folder =
      fs::temp_directory_path() / ("dorvek_headless_left_" + std::to_string(::getpid()));
  fs::create_directories(folder);
  const fs::path project = folder / name;
  fs::copy_file(quelmar::corpus::corpus_file(name), project);
  const auto left = test::leave_killed_writers_temp_file(folder);
  ASSERT_TRUE(left.has_value());
  // This process's own write, still going on.
  std::optional<TempFile> held;
  {
    auto made = TempFile::create(folder);
    ASSERT_TRUE(made.has_value()) << made.error();
    held.emplace(std::move(*made));
  }
  const ToolOutcome opened =
      call("dorvek_open_model", R"({"path":)" + json_string_literal(project.native()) + "}");
  ASSERT_TRUE(opened) << opened.error();
  const JsonValue* removed = opened->find("removed_temporary_files");
  ASSERT_NE(removed, nullptr);
  ASSERT_NE(removed->as_array(), nullptr);
  ASSERT_EQ(removed->as_array()->size(), 1u);
  EXPECT_EQ(removed->as_array()->front(), JsonValue(left->native()));
  EXPECT_FALSE(fs::exists(*left));
  EXPECT_TRUE(fs::exists(held->path()));
  // Nothing left: the next open says nothing of it.
  const ToolOutcome again =
      call("dorvek_open_model",
           R"({"path":)" + json_string_literal(project.native()) + R"(,"discard_unsaved":true})");
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(again->find("removed_temporary_files"), nullptr);
  held.reset();
  fs::remove_all(folder);
}

TEST_F(Headless, ClashToolRunsOnTheOpenModel) {
  give_model();
  // An empty model has nothing to clash; the answer is a result, not an error.
  const auto clashes = call("dorvek_find_clashes", R"({"category_a":"Стены"})");
  ASSERT_TRUE(clashes) << clashes.error();
  EXPECT_EQ(*clashes->find("total"), JsonValue(0));
  EXPECT_EQ(*clashes->find("pairs_tested"), JsonValue(0));
}

TEST_F(Headless, ArcWallToolAddsTheWallOrSaysWhyNot) {
  Model model;
  model.levels = {{1, "Level 1", 0.0}};
  set_session_model(session, std::move(model));
  set_current_language(Language::English);
  const auto made =
      call("dorvek_create_arc_wall", R"({"start_m":[0,0],"through_m":[1,1],"end_m":[2,0]})");
  ASSERT_TRUE(made) << made.error();
  EXPECT_EQ(*made->find("op"), JsonValue("create_arc_wall"));
  EXPECT_EQ(made->find("created_ids")->as_array()->size(), 1u);
  EXPECT_EQ(*made->find("dirty"), JsonValue(true));
  // The wall is there, 3 m high and 200 mm thick by default, through the
  // three points as given.
  const auto shown = call(
      "dorvek_get_element",
      "{\"id\":" + std::to_string(*(*made->find("created_ids")->as_array())[0].as_i64()) + "}");
  ASSERT_TRUE(shown) << shown.error();
  const JsonValue* arc = shown->find("arc_wall");
  ASSERT_NE(arc, nullptr);
  EXPECT_EQ(*arc->find("through_m"), JsonValue(json::JsonArray{JsonValue(1.0), JsonValue(1.0)}));
  EXPECT_DOUBLE_EQ(*arc->find("height_m")->as_f64(), 3.0);
  EXPECT_DOUBLE_EQ(*arc->find("width_m")->as_f64(), 0.2);
  struct Case {
    const char* arguments;
    const char* error;
  };
  const Case refused[] = {
      {R"({"start_m":[0,0],"through_m":[1,0],"end_m":[2,0]})",
       "An arc needs three different points that are not on one line."},
      {R"({"start_m":[0,0],"through_m":[0.09,0.09],"end_m":[0.18,0]})",
       "The arc radius must be greater than half the wall thickness."},
      {R"({"start_m":[0,0],"through_m":[1,1],"end_m":[2,0],"level_index":1})",
       "Open a floor plan."},
  };
  for (const Case& c : refused) {
    const auto outcome = call("dorvek_create_arc_wall", c.arguments);
    ASSERT_FALSE(outcome) << c.arguments;
    EXPECT_EQ(outcome.error(), c.error) << c.arguments;
  }
}

TEST_F(Headless, ToolsWhoseSubsystemIsMissingSaySoPlainly) {
  give_model();
  set_current_language(Language::English);
  // Each names what the build lacks, so the agent does not retry.
  EXPECT_EQ(call("dorvek_new_project", R"({"discard_unsaved":true})").error(),
            "The tool dorvek_new_project is not available yet: this DORVEK build has no built-in "
            "empty Revit 2023 and 2026 templates.");
  EXPECT_EQ(tool_not_available("dorvek_preview_issue").error(),
            "The tool dorvek_preview_issue is not available in this DORVEK build yet.");
}

TEST_F(Headless, TheJoinGraphChecksItsArgumentsThenTheModelsRelease) {
  give_model();
  set_current_language(Language::English);
  struct Case {
    const char* arguments;
    const char* error;
  };
  const Case cases[] = {
      {"{}", "Expected element_ids array."},
      {R"({"element_ids":[1,"2"],"output_path":"/tmp/a.dyn"})",
       "Every wall ID must be an integer."},
      {R"({"element_ids":[1,2.5],"output_path":"/tmp/a.dyn"})",
       "Every wall ID must be an integer."},
      {R"({"element_ids":[3,3],"output_path":"/tmp/a.dyn"})",
       "Each wall ID must appear only once in element_ids."},
      {R"({"element_ids":[1,2]})", "Expected output_path."},
      {R"({"element_ids":[1,2],"output_path":"a.dyn"})",
       "Supply an absolute path for the .dyn file."},
      // The arguments are sound: the model's release is the first refusal.
      {R"({"element_ids":[1,2],"output_path":"/nonexistent-dir/a.dyn"})",
       "The join graph is made for Autodesk Revit 2023 and an RVT 2023 file."},
  };
  for (const Case& c : cases) {
    const auto outcome = call("dorvek_export_wall_join_graph", c.arguments);
    ASSERT_FALSE(outcome) << c.arguments;
    EXPECT_EQ(outcome.error(), c.error) << c.arguments;
  }
}

TEST_F(Headless, TheCsvExportWritesTheElementList) {
  give_model();
  Element wall;
  wall.id = 7;
  wall.ifc = "IFCWALL";
  wall.name = "Стена";
  session_model(session)->elements.emplace(wall.id, wall);
  const fs::path target = fs::temp_directory_path() /
                          ("dorvek_headless_csv_" + std::to_string(::getpid())) / "list.CSV";
  const ToolOutcome done = call("dorvek_export", R"({"format":"CSV","output_path":)" +
                                                     json_string_literal(target.string()) + "}");
  ASSERT_TRUE(done) << done.error();
  EXPECT_EQ(*done->find("format"), JsonValue("csv"));
  EXPECT_EQ(*done->find("bytes"), JsonValue(static_cast<std::uint64_t>(fs::file_size(target))));
  std::ifstream in(target, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "\xEF\xBB\xBFId;Категория;Имя;Уровень;X;Y;Z\n7;Стены;Стена;;0;0;0\n");
  fs::remove_all(target.parent_path());
}

// The model's mesh and metadata files beside GLB, OBJ and CSV: each written
// where asked, with its format's own start; a view drawing has no model
// writer, so it answers that the build lacks one.
TEST_F(Headless, TheMeshAndMetadataFormatsWriteTheirFiles) {
  give_model();
  Element wall;
  wall.id = 7;
  wall.ifc = "IFCWALL";
  session_model(session)->elements.emplace(wall.id, wall);
  const fs::path dir =
      fs::temp_directory_path() / ("dorvek_headless_mesh_" + std::to_string(::getpid()));
  struct Case {
    std::string_view format;
    std::string_view starts;
  } cases[] = {{"stl", "DORVEK 2026 Binary STL (mm, Z-up)"},
               {"gltf", "{\n  \"asset\""},
               {"json", "{\n  \"categories\": {\n    \"Стены\": 1"},
               {"ifc", "ISO-10303-21;\nHEADER;\n"}};
  for (const Case& c : cases) {
    const fs::path target = dir / ("model." + std::string(c.format));
    const ToolOutcome done =
        call("dorvek_export", R"({"format":")" + std::string(c.format) + R"(","output_path":)" +
                                  json_string_literal(target.string()) + "}");
    ASSERT_TRUE(done) << c.format << ": " << done.error();
    EXPECT_EQ(*done->find("bytes"), JsonValue(static_cast<std::uint64_t>(fs::file_size(target))));
    std::ifstream in(target, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(text.starts_with(c.starts)) << c.format << ": " << text.substr(0, 80);
  }
  EXPECT_FALSE(call("dorvek_export", R"({"format":"dxf","output_path":)" +
                                         json_string_literal((dir / "plan.dxf").string()) + "}"));
  EXPECT_FALSE(fs::exists(dir / "plan.dxf"));
  fs::remove_all(dir);
}

// A copy of a real project in a folder of its own, with the review
// histories beside it; the session opens it through the tool.
class HeadlessSave : public Headless {
 protected:
  void SetUp() override {
    Headless::SetUp();
    dir = fs::temp_directory_path() /
          ("dorvek_headless_save_" + std::to_string(::getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    ::setenv("DORVEK_REVIEW_DIR", (dir / "reviews").c_str(), 1);
    original = quelmar::corpus::read_file_bytes(quelmar::corpus::corpus_file(kProject));
    file = dir / "walls.rvt";
    write_bytes(file, original);
    ASSERT_TRUE(call("dorvek_open_model", R"({"path":")" + file.native() + R"("})"));
  }
  void TearDown() override {
    ::unsetenv("DORVEK_REVIEW_DIR");
    if (!dir.empty()) fs::remove_all(dir);
    Headless::TearDown();
  }
  static void write_bytes(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }
  std::vector<std::uint8_t> on_disk(const fs::path& path) const {
    return quelmar::corpus::read_file_bytes(path);
  }
  // Comments on the first element that takes them, through the tool.
  std::int64_t comment_an_element(std::string_view text) {
    std::vector<std::int64_t> ids;
    for (const auto& [id, e] : session_model(session)->elements)
      if (id >= 1 && !e.parts.empty()) ids.push_back(id);
    for (std::int64_t id : ids) {
      const std::string arguments = R"({"id":)" + std::to_string(id) +
                                    R"(,"param":"comments","value":")" + std::string(text) +
                                    R"("})";
      if (call("dorvek_set_parameter", arguments)) return id;
    }
    return 0;
  }
  std::string save_at(const fs::path& path) {
    const ToolOutcome outcome =
        call("dorvek_save_model", R"({"output_path":")" + path.native() + R"("})");
    return outcome ? "saved" : outcome.error();
  }

  static constexpr const char* kProject = "2020_revit-walls_v20.rvt";
  fs::path dir;
  fs::path file;
  std::vector<std::uint8_t> original;
};

// Every way the save can be refused leaves every file as it was and the
// model unsaved; then the save writes the edit, keeps the backup, and the
// file reads back with the edit.
TEST_F(HeadlessSave, TheToolSavesNativelyAndEveryRefusalLeavesTheFileUntouched) {
  const std::int64_t id = comment_an_element("Сохранено через MCP");
  ASSERT_NE(id, 0);
  Model& model = *session_model(session);
  ASSERT_TRUE(model.has_unsaved_changes());
  const fs::path other = dir / "other.rvt";
  write_bytes(other, {'o', 't', 'h', 'e', 'r'});

  // Changed on disk by someone else since it was opened.
  write_bytes(file, {'t', 'h', 'e', 'i', 'r', 's'});
  EXPECT_EQ(save_at(file),
            "Файл на диске был изменён. Используйте «Сохранить как…» для отдельной копии.");
  EXPECT_EQ(on_disk(file), (std::vector<std::uint8_t>{'t', 'h', 'e', 'i', 'r', 's'}));
  write_bytes(file, original);
  // Its lock held by another editor; another file's lock likewise.
  for (const fs::path& target : {file, other}) {
    const std::vector<std::uint8_t> before = on_disk(target);
    test::HeldSaveLock lock(target);
    ASSERT_TRUE(lock.held());
    EXPECT_EQ(save_at(target), "Другой редактор записывает этот файл. Повторите сохранение.");
    lock.release();
    EXPECT_EQ(on_disk(target), before) << target;
  }
  // The review history held by another process while the model's own file
  // would be written.
  {
    auto store = ReviewStore::open(file, new_document_token());
    ASSERT_TRUE(store) << store.error();
    ASSERT_TRUE(save_review_history(store->path, new_review_database(store->model_id())));
    auto held = store->lock();
    ASSERT_TRUE(held) << held.error();
    EXPECT_EQ(save_at(file),
              "Review history is busy: lock acquisition failed because the operation would block");
    EXPECT_EQ(on_disk(file), original);
  }
  // A change the save cannot write yet.
  model.floor_offsets[id] = 1.0;
  EXPECT_TRUE(save_at(file).starts_with("Часть правок не записана в RVT: ")) << save_at(file);
  model.floor_offsets.clear();
  EXPECT_EQ(on_disk(file), original);
  EXPECT_FALSE(fs::exists(dir / "walls.backup.rvt"));
  EXPECT_EQ(on_disk(other), (std::vector<std::uint8_t>{'o', 't', 'h', 'e', 'r'}));
  EXPECT_TRUE(model.has_unsaved_changes());
  EXPECT_EQ(model.path, file);

  // In place, with the review history free: written, the old file kept.
  ASSERT_EQ(save_at(file), "saved");
  EXPECT_FALSE(session_model(session)->has_unsaved_changes());
  EXPECT_EQ(on_disk(dir / "walls.backup.rvt"), original);
  auto reread = Model::from_rvt_bytes(on_disk(file), "walls.rvt");
  ASSERT_TRUE(reread) << reread.error();
  const Element* commented = reread->first.element(id);
  ASSERT_NE(commented, nullptr);
  const ParamValue* comments = find_param(*commented, -1010106);
  ASSERT_NE(comments, nullptr);
  EXPECT_EQ(*comments, (ParamValue{ParamValue::Text{"Сохранено через MCP"}}));
  // A second save expects the file the first one wrote.
  ASSERT_TRUE(comment_an_element("Второй раз"));
  EXPECT_EQ(save_at(file), "saved");
}

// An issue written on the agent's model before its save in place is still
// the model's issue afterwards: it follows the saved bytes' digest and can
// be claimed, its anchor as it was.
TEST_F(HeadlessSave, IssuesMadeBeforeTheAgentsSaveFollowTheSavedBytes) {
  const std::int64_t id = comment_an_element("До сохранения");
  ASSERT_NE(id, 0);
  const Model& model = *session_model(session);
  auto store = ReviewStore::open_for_document(model);
  ASSERT_TRUE(store) << store.error();
  ElementContext context;
  context.id = id;
  context.ifc = model.element(id)->ifc;  // an anchor resolves while the class stays
  const Anchor anchor(ElementsAnchor{{context}});
  ViewContext view;
  view.kind = "3d";
  view.name = "{3D}";
  auto issue = create_issue(*store, "Проверить стену", anchor, view, model.revision, "text", true);
  ASSERT_TRUE(issue) << issue.error();
  const std::string before = issue->source_id;

  const ToolOutcome outcome =
      call("dorvek_save_model", R"({"output_path":")" + file.native() + R"("})");
  ASSERT_TRUE(outcome) << outcome.error();
  EXPECT_FALSE(outcome->find("review_notice")) << "the history took the save";
  const std::string saved = revision_digest(on_disk(file));
  ASSERT_NE(saved, before) << "the edit changed the bytes";
  auto reopened = ReviewStore::open_for_document(*session_model(session));
  ASSERT_TRUE(reopened) << reopened.error();
  ASSERT_EQ(reopened->database.issues.size(), 1u);
  const Issue& kept = reopened->database.issues.front();
  EXPECT_EQ(kept.source_id, saved);
  EXPECT_EQ(kept.status, IssueStatus::Queued);
  EXPECT_EQ(kept.anchor, anchor);
  auto claimed = claim_issue(*reopened, kept.id, kept.version, true);
  ASSERT_TRUE(claimed) << claimed.error();
  ASSERT_TRUE(claimed->second);
  EXPECT_EQ(claimed->second->size(), 64u) << "a protected claim's token";
}

// A copy saved by an agent keeps the project's links: the records of the
// old name are carried to the new one, whose earlier records (of the file
// the copy replaced) go; the old name keeps its own.
TEST_F(HeadlessSave, ASaveUnderAnotherNameKeepsTheProjectsLinks) {
  ::setenv("DORVEK_LINKS_DIR", (dir / "links").c_str(), 1);
  links::Record record;
  record.id = std::string(64, 'a');
  record.source = dir / "linked.rvt";
  record.revision = 2;
  record.baseline.source_hash = std::string(64, '0');
  record.identities = {{7, 3}};
  record.next_identity = 4;
  links::Record replaced = record;
  replaced.id = std::string(64, 'b');
  replaced.source = dir / "other.rvt";
  const fs::path copy = dir / "copy.rvt";
  for (const auto& [host, stored] : {std::pair{file, record}, std::pair{copy, replaced}}) {
    const fs::path registry = links::link_registry_dir(host).value();
    fs::create_directories(registry);
    std::ofstream(registry / (stored.id + ".json"))
        << links::write_live_links_record(stored).value();
  }
  ASSERT_EQ(save_at(copy), "saved");
  EXPECT_EQ(session_model(session)->path, copy);
  for (const fs::path& host : {file, copy}) {
    const links::RegistryListing listing =
        links::list_link_records(links::link_registry_dir(host).value());
    EXPECT_TRUE(listing.errors.empty()) << host;
    EXPECT_EQ(listing.records, std::vector<links::Record>{record}) << host;
  }
  ::unsetenv("DORVEK_LINKS_DIR");
}

// A real link read into the project survives an agent's Save As: the copy
// reopens with the same link and its record as written (ids, identities,
// baseline), a refresh of the unchanged source keeps revision and
// identities, and the old name's registry stays byte for byte.
TEST_F(HeadlessSave, ARealLinkReopensFromTheSavedCopyWithItsIdentities) {
  ::setenv("DORVEK_LINKS_DIR", (dir / "links").c_str(), 1);
  const fs::path linked = dir / "linked.rvt";
  write_bytes(linked, original);
  links::LiveLinks links;
  links.rebind(file);
  const std::string id = links.attach(std::nullopt, linked).value();
  links.wait_idle();
  links.poll();
  ASSERT_EQ(links.links.at(id).error, std::nullopt);
  const links::Record record = links.links.at(id).record;
  ASSERT_FALSE(record.identities.empty());
  const auto registry_bytes = [](const fs::path& registry) {
    std::map<std::string, std::vector<std::uint8_t>> files;
    for (const auto& entry : fs::directory_iterator(registry))
      files[entry.path().filename()] = quelmar::corpus::read_file_bytes(entry.path());
    return files;
  };
  const fs::path old_registry = links::link_registry_dir(file).value();
  const auto before = registry_bytes(old_registry);

  const fs::path copy = dir / "copy.rvt";
  ASSERT_EQ(save_at(copy), "saved");
  links::LiveLinks reopened;
  reopened.rebind(copy);
  reopened.wait_idle();
  reopened.poll();
  ASSERT_EQ(reopened.links.size(), 1u);
  ASSERT_TRUE(reopened.links.contains(id));
  EXPECT_EQ(reopened.links.at(id).error, std::nullopt);
  EXPECT_EQ(reopened.links.at(id).record, record) << "the record the original wrote";

  ASSERT_TRUE(reopened.attach(id, linked).has_value());
  reopened.wait_idle();
  reopened.poll();
  const links::Record refreshed = reopened.links.at(id).record;
  EXPECT_EQ(refreshed.revision, record.revision) << "an unchanged source is no new revision";
  EXPECT_EQ(refreshed.identities, record.identities);
  EXPECT_EQ(refreshed.next_identity, record.next_identity);
  EXPECT_EQ(registry_bytes(old_registry), before) << "the old name's registry is left alone";
  ::unsetenv("DORVEK_LINKS_DIR");
}

// A linked project edited and saved: its link's next reading is revision 2,
// the one commented element is "changed" and every element keeps its
// identity number, as the file's history and element births prove.
TEST_F(HeadlessSave, AnEditedLinkedProjectShowsTheOneChangedElementAndKeepsIdentities) {
  ::setenv("DORVEK_LINKS_DIR", (dir / "links").c_str(), 1);
  links::LiveLinks links;
  links.rebind(dir / "host.rvt");
  const std::string id = links.attach(std::nullopt, file).value();
  links.wait_idle();
  ASSERT_EQ(links.links.at(id).error, std::nullopt);
  const links::Record first = links.links.at(id).record;
  const std::int64_t commented = comment_an_element("Изменено в связи");
  ASSERT_NE(commented, 0);
  ASSERT_EQ(save_at(file), "saved");
  ASSERT_TRUE(links.attach(id, file).has_value());
  links.wait_idle();
  ASSERT_EQ(links.links.at(id).error, std::nullopt);
  const fs::path stored = *links.registry_dir / (id + ".json");
  std::ifstream in(stored, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // As Python's json module reads the record file.
  const std::string seen = json::python_json_reading(text);
  EXPECT_NE(seen.find(R"("changes":{")" + std::to_string(commented) + R"(":"changed"})"),
            std::string::npos)
      << seen.substr(0, 400);
  EXPECT_NE(seen.find(R"("revision":2,)"), std::string::npos);
  const links::Record second = links.links.at(id).record;
  EXPECT_EQ(second.identities, first.identities);
  EXPECT_EQ(second.next_identity, first.next_identity);
  ::unsetenv("DORVEK_LINKS_DIR");
}

// A NUL ends the path for the system, so "victim.rvt\0.csv" would pass as a
// CSV export and replace victim.rvt: every path argument of every tool is
// refused with its first control character before any file is touched.
TEST_F(HeadlessSave, PathArgumentsWithControlCharactersAreRefusedBeforeAnyFileIsTouched) {
  set_current_language(Language::English);
  ASSERT_NE(comment_an_element("unsaved"), 0);
  const fs::path victim_rvt = dir / "victim.rvt";
  const fs::path victim_csv = dir / "victim.csv";
  write_bytes(victim_rvt, {'r', 'v', 't'});
  write_bytes(victim_csv, {'c', 's', 'v'});
  struct Argument {
    std::string_view tool;
    std::string_view key;
    std::string_view other;  // the tool's other arguments
    fs::path victim;         // what the path's text up to the character names
    std::string_view tail;   // after the character
  };
  const Argument arguments[] = {
      {"dorvek_open_model", "path", R"("discard_unsaved":true,)", victim_rvt, ".csv"},
      {"dorvek_export", "output_path", R"("format":"csv",)", victim_rvt, ".csv"},
      {"dorvek_save_model", "output_path", "", victim_csv, ".rvt"},
  };
  const std::string_view characters[] = {
      std::string_view("\0", 1), "\n", "\r", "\t", "\x1b", "\x7f", "\xc2\x85"};
  const auto names_in_dir = [&] {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  };
  const std::vector<std::string> before = names_in_dir();
  for (const Argument& a : arguments) {
    for (std::string_view c : characters) {
      const std::string path = a.victim.native() + std::string(c) + std::string(a.tail);
      const std::string json = "{" + std::string(a.other) + "\"" + std::string(a.key) +
                               "\":" + json_string_literal(path) + "}";
      SCOPED_TRACE(std::string(a.tool) + " " + json);
      const ToolOutcome refused = call(a.tool, json);
      ASSERT_FALSE(refused);
      EXPECT_TRUE(refused.error().starts_with("The path contains the control character U+00"))
          << refused.error();
      EXPECT_NE(refused.error().find("(byte " + std::to_string(a.victim.native().size()) + ")"),
                std::string::npos)
          << refused.error();
    }
  }
  EXPECT_EQ(on_disk(victim_rvt), (std::vector<std::uint8_t>{'r', 'v', 't'}));
  EXPECT_EQ(on_disk(victim_csv), (std::vector<std::uint8_t>{'c', 's', 'v'}));
  EXPECT_EQ(names_in_dir(), before) << "no backup, lock or temporary file appeared";
  ASSERT_NE(session_model(session), nullptr);
  EXPECT_EQ(session_model(session)->path, file) << "the open model stays";
  EXPECT_TRUE(session_model(session)->has_unsaved_changes());
}

// Targets a save cannot take are refused with the reason before the write:
// the open model's backup (its last good copy), a folder, a read-only file,
// each before the save is made.
TEST_F(HeadlessSave, SaveTargetsThatCannotTakeTheSaveAreRefusedWithTheReason) {
  set_current_language(Language::English);
  ASSERT_NE(comment_an_element("unsaved"), 0);
  ASSERT_EQ(save_at(file), "saved");  // now a backup exists
  ASSERT_NE(comment_an_element("again"), 0);
  const fs::path backup = dir / "walls.backup.rvt";
  const std::vector<std::uint8_t> backup_bytes = on_disk(backup);
  const fs::path folder = dir / "folder.rvt";
  fs::create_directory(folder);
  const fs::path read_only = dir / "read-only.rvt";
  write_bytes(read_only, {'k', 'e', 'p', 't'});
  ::chmod(read_only.c_str(), 0444);
  struct Case {
    fs::path target;
    std::string_view reason;
  };
  const Case cases[] = {
      {backup, "is the backup of the open model"},
      {folder, "is a folder, not a file"},
      {read_only, "is read-only"},
  };
  for (const Case& c : cases) {
    const std::string refused = save_at(c.target);
    EXPECT_NE(refused.find(c.reason), std::string::npos) << c.target << ": " << refused;
    EXPECT_FALSE(fs::exists(lock_path_for(c.target))) << c.target;
  }
  EXPECT_EQ(on_disk(backup), backup_bytes);
  EXPECT_EQ(on_disk(read_only), (std::vector<std::uint8_t>{'k', 'e', 'p', 't'}));
  EXPECT_TRUE(fs::is_empty(folder));
  EXPECT_TRUE(session_model(session)->has_unsaved_changes());
}

TEST_F(Headless, AModelNotReadFromAFileIsNeverSaved) {
  give_model();
  const fs::path target =
      fs::temp_directory_path() / ("dorvek_headless_" + std::to_string(::getpid()) + "_empty.rvt");
  EXPECT_EQ(call("dorvek_save_model", R"({"output_path":")" + target.native() + R"("})").error(),
            "Модель не прочитана из файла Revit: записывать её изменения не во что.");
  EXPECT_FALSE(fs::exists(target));
}

TEST_F(Headless, ResourcesReadTheSessionModel) {
  EXPECT_EQ(
      read_headless_resource(session, "dorvek://model/summary").value(),
      indented_json_text(parse(
          R"({"active_view":"headless","open":false,"section_box_active":false,"selected":0})")));
  EXPECT_EQ(read_headless_resource(session, "dorvek://model/selection").value(),
            indented_json_text(parse(R"({"ids":[]})")));
  EXPECT_EQ(read_headless_resource(session, "dorvek://model/levels").error(),
            "Нет открытой модели.");
  EXPECT_EQ(read_headless_resource(session, "dorvek://Model/Summary").error(),
            "Неизвестный ресурс: dorvek://Model/Summary");
  EXPECT_EQ(read_headless_resource(session, "dorvek://model/summary/").error(),
            "Неизвестный ресурс: dorvek://model/summary/");
  give_model();
  const std::string levels = read_headless_resource(session, "dorvek://model/levels").value();
  EXPECT_EQ(levels, "{\n  \"count\": 0,\n  \"levels\": []\n}");
}

// What the server answers from: both lists as the catalogue builds them, and
// every name the instructions text advertises answering in its mode.
TEST(EditorCatalog, ServesBothListsAndEveryAdvertisedName) {
  const McpCatalog& catalog = editor_catalog();
  EXPECT_EQ(catalog.tool_list(false), list_tools(false));
  EXPECT_EQ(catalog.tool_list(true), list_tools(true));
  EXPECT_EQ(catalog.resource_list().size(), 5u);
  for (bool live : {false, true}) {
    const std::string text = instructions_text(live);
    // Every "dorvek_<words>" tool and "dorvek://<path>" resource the text names.
    std::set<std::string> advertised;
    const auto lower = [](char c) { return c >= 'a' && c <= 'z'; };
    for (std::size_t at = text.find("dorvek"); at != std::string::npos;
         at = text.find("dorvek", at + 1)) {
      std::size_t end = at + 6;
      if (text.compare(end, 3, "://") == 0) {
        end += 3;
        while (end < text.size() && (lower(text[end]) || text[end] == '/')) ++end;
        if (end > at + 9) advertised.insert(text.substr(at, end - at));
        continue;
      }
      while (end + 1 < text.size() && text[end] == '_' && lower(text[end + 1])) {
        ++end;
        while (end < text.size() && lower(text[end])) ++end;
      }
      if (end > at + 6) advertised.insert(text.substr(at, end - at));
    }
    EXPECT_FALSE(advertised.empty());
    for (const std::string& name : advertised) {
      const bool listed =
          name.starts_with("dorvek://") ? catalog.find_resource(name) != nullptr : [&] {
            for (const JsonValue& e : catalog.tool_list(live)) {
              if (tool_name(e) == name) return true;
            }
            return false;
          }();
      EXPECT_TRUE(listed) << name << (live ? " (window)" : " (headless)");
    }
  }
}

TEST(EditorCatalog, PluginToolsAndSdkResourceAnswerWithoutAModel) {
  HeadlessSession session;
  HeadlessBackend backend(session, editor_catalog());
  auto reply = [&](std::string_view request) {
    return handle_jsonrpc_message(parse(request), false, backend, editor_catalog()).value();
  };
  const JsonValue sdk = reply(
      R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"dorvek_plugin_sdk"}})");
  const JsonValue* result = sdk.find("result");
  ASSERT_TRUE(result) << compact_json(sdk);
  EXPECT_EQ(*result->find("isError"), JsonValue(false));
  const JsonValue& descriptor = *result->find("structuredContent");
  EXPECT_EQ(*descriptor.find("api_version"), JsonValue(1));
  EXPECT_EQ(*descriptor.find("manifest_filename"), JsonValue("dorvek.plugin.json"));
  EXPECT_TRUE(descriptor.find("manifest_schema")->as_object());
  // The contract names the resource this server serves it under.
  EXPECT_EQ(*descriptor.find("mcp")->find("resource"), JsonValue(kPluginSdkResource));
  const JsonValue read = reply(
      R"({"jsonrpc":"2.0","id":2,"method":"resources/read","params":{"uri":"dorvek://plugins/sdk"}})");
  const JsonValue& item = (*read.find("result")->find("contents")->as_array())[0];
  EXPECT_EQ(parse(*item.find("text")->as_string()), descriptor);
  // A window-only tool is refused by name, not as unknown.
  const JsonValue refused = reply(
      R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"dorvek_undo","arguments":{}}})");
  EXPECT_EQ(*refused.find("error")->find("message"),
            JsonValue("dorvek_undo is available in a running DORVEK desktop window. Connect to "
                      "that window."));
}

// The numbered sheets of the real projects, listed as an agent lists them
// after opening the file: each carries the title blocks its records place
// on it, and a sheet whose links were all followed can be edited.
struct ListedSheet {
  const char* file;
  const char* number;
  std::uint64_t title_blocks, viewports;
};
constexpr ListedSheet kListedSheets[] = {
    {"2020_DocumentPurgeUnusedTest.rvt", "A100", 1, 0},
    {"2021_Opening.rvt", "A100", 1, 0},
    {"2023_02-03_OfficeLayout.rvt", "A100", 1, 0},
    {"2024_02-03_OfficeLayout.rvt", "A100", 1, 0},
    {"2025_02-03_OfficeLayout.rvt", "A100", 1, 0},
    {"2026_02-03_OfficeLayout.rvt", "A100", 1, 0},
    {"2022_Revit_2022-48e29b22.rvt", "SPLASH", 0, 0},
    {"2023_Revit_2023-7ce73910.rvt", "SPLASH", 0, 0},
    {"2023_Revit_2023.rvt", "SPLASH", 0, 0},
    {"2025_Actions_Sample.rvt", "A101", 0, 10},
};

class HeadlessSheetCorpus : public Headless, public ::testing::WithParamInterface<ListedSheet> {};

TEST_P(HeadlessSheetCorpus, ListsWhatTheSheetCarries) {
  const ListedSheet& want = GetParam();
  const fs::path path = quelmar::corpus::corpus_file(want.file);
  if (!fs::exists(path)) GTEST_SKIP() << "no corpus";
  ASSERT_TRUE(call("dorvek_open_model", R"({"path":)" + json_string_literal(path.native()) + "}"));
  const ToolOutcome listed = call("dorvek_list_native_sheets");
  ASSERT_TRUE(listed) << listed.error();
  ASSERT_EQ(*listed->find("total"), JsonValue(std::uint64_t{1}));
  const JsonValue& sheet = listed->find("sheets")->as_array()->front();
  EXPECT_EQ(*sheet.find("number"), JsonValue(std::string(want.number)));
  EXPECT_EQ(*sheet.find("title_blocks"), JsonValue(want.title_blocks));
  EXPECT_EQ(*sheet.find("viewports"), JsonValue(want.viewports));
  EXPECT_EQ(*sheet.find("layout_resolved"), JsonValue(true));
  // The sheet's properties are no longer refused for want of its layout.
  Model copy = *session_model(session);
  const JsonValue& id_value = *sheet.find("id");
  const ElementId id =
      id_value.as_i64() ? *id_value.as_i64() : static_cast<ElementId>(*id_value.as_u64());
  const auto applied = copy.apply_edit(edit::SetSheetProperties{id, "Z9", "Renamed", "Agent"});
  EXPECT_TRUE(applied) << applied.error();
}

// The same sheets published by an agent without a window: a titled sheet
// becomes a one-page PDF whose answer names its bytes and what the page
// leaves out; an untitled one, an unknown id or a destination that cannot
// be written gives the window's refusal and no file.
constexpr std::string_view kFolderRefusal =
    "Choose another destination. The path names a symbolic link or something that is not a "
    "regular file.";

TEST_P(HeadlessSheetCorpus, ExportsTheSheetAsOnePageOrSaysWhyNot) {
  const ListedSheet& want = GetParam();
  const fs::path path = quelmar::corpus::corpus_file(want.file);
  if (!fs::exists(path)) GTEST_SKIP() << "no corpus";
  ASSERT_TRUE(call("dorvek_open_model", R"({"path":)" + json_string_literal(path.native()) + "}"));
  const ElementId id = session_model(session)->native_sheets.begin()->first;
  const fs::path dir =
      fs::temp_directory_path() / ("dorvek_headless_sheets_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path pdf = dir / "set.pdf";
  const auto export_to = [&](const std::string& ids, const fs::path& target) {
    return call("dorvek_export_sheets_pdf", R"({"sheet_ids":)" + ids + R"(,"output_path":)" +
                                                json_string_literal(target.native()) +
                                                R"(,"allow_partial":true})");
  };
  // A file there before stays as it was through every refusal.
  std::ofstream(pdf, std::ios::binary) << "old";
  const auto old_kept = [&] {
    std::ifstream in(pdf, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {}) == "old";
  };
  EXPECT_EQ(export_to("[99]", pdf).error(), "Лист 99 отсутствует в открытой модели.");
  EXPECT_TRUE(old_kept());
  fs::create_symlink(pdf, dir / "link.pdf");
  EXPECT_EQ(export_to("[" + std::to_string(id) + "]", dir / "link.pdf").error(), kFolderRefusal);
  // A folder named like a PDF is not replaced.
  fs::create_directories(dir / "folder.pdf");
  EXPECT_EQ(export_to("[" + std::to_string(id) + "]", dir / "folder.pdf").error(), kFolderRefusal);
  EXPECT_EQ(export_to("[" + std::to_string(id) + "]", dir / "set.txt").error(),
            "Choose a PDF destination with the .pdf extension.");
  EXPECT_TRUE(old_kept());
  const ToolOutcome exported = export_to("[" + std::to_string(id) + "]", pdf);
  if (want.title_blocks == 0) {
    ASSERT_FALSE(exported);
    EXPECT_EQ(exported.error(),
              "Лист " + std::string(want.number) + ": не удалось прочитать рамку и размер бумаги.");
    EXPECT_TRUE(old_kept());
  } else {
    ASSERT_TRUE(exported) << exported.error();
    EXPECT_EQ(*exported->find("pages"), JsonValue(std::uint64_t{1}));
    EXPECT_EQ(*exported->find("bytes"), JsonValue(static_cast<std::uint64_t>(fs::file_size(pdf))));
    EXPECT_EQ(exported->find("warnings")->as_array()->size(), 1u);
    std::ifstream in(pdf, std::ios::binary);
    std::string head(5, '\0');
    in.read(head.data(), 5);
    EXPECT_EQ(head, "%PDF-");
  }
  fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Files, HeadlessSheetCorpus, ::testing::ValuesIn(kListedSheets),
                         [](const auto& info) {
                           std::string name = info.param.file;
                           std::erase_if(name, [](char c) {
                             return !std::isalnum(static_cast<unsigned char>(c));
                           });
                           return name;
                         });

}  // namespace
}  // namespace dorvek::mcp
