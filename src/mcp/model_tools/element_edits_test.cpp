// Parameter edits, batches and deletions on a real project: what reaches the
// model, what is refused before it, and that the all-or-nothing forms leave
// the open model untouched when they refuse.

#include "src/mcp/model_tools/element_edits.hpp"

#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

#include "quelmar/corpus/corpus.hpp"
#include "quelmar/grep_mesh/model_geometry.hpp"
#include "src/i18n/language.hpp"
#include "src/json/document.hpp"
#include "src/mcp/model_tools/element_query.hpp"
#include "src/mcp/model_tools/model_summary.hpp"
#include "src/mcp/rpc/json_text.hpp"
#include "src/model/edits/model_history.hpp"
#include "src/model/load_job.hpp"
#include "src/model/param_text/param_info.hpp"

namespace dorvek::mcp {
namespace {

using json::JsonValue;

JsonValue parse(std::string_view text) { return json::parse_json_text(text).value(); }

std::string text_of(const JsonValue& value) {
  const std::string* s = value.as_string();
  return s ? *s : std::string();
}

std::vector<ElementId> wall_ids(const Model& model);

// The smallest corpus project with at least three walls, opened once; each
// test edits a copy.
const Model* project() {
  static const std::optional<Model> model = []() -> std::optional<Model> {
    std::vector<std::filesystem::path> projects;
    for (const std::filesystem::path& path : quelmar::corpus::corpus_paths()) {
      if (path.extension() == ".rvt") projects.push_back(path);
    }
    std::sort(projects.begin(), projects.end(), [](const auto& a, const auto& b) {
      return std::filesystem::file_size(a) < std::filesystem::file_size(b);
    });
    for (const std::filesystem::path& path : projects) {
      LoadProgress progress;
      auto loaded = load_model_file(progress, path, load_display_name(path));
      if (loaded && wall_ids(loaded->model).size() >= 3) return std::move(loaded->model);
    }
    return std::nullopt;
  }();
  return model ? &*model : nullptr;
}

std::vector<ElementId> wall_ids(const Model& model) {
  std::vector<ElementId> ids;
  for (const auto& [id, element] : model.elements) {
    if (element.ifc.starts_with("IFCWALL")) ids.push_back(id);
  }
  return ids;
}

std::string comment_of(const Model& model, ElementId id) {
  const ToolOutcome inspected = mcp_tool_get_element(model, id);
  if (!inspected) return "<" + inspected.error() + ">";
  for (const JsonValue& p : *inspected->find("parameters")->as_array()) {
    if (*p.find("id") == JsonValue(std::int64_t{-1010106})) return text_of(*p.find("raw"));
  }
  return "<none>";
}

class Edits : public ::testing::Test {
 protected:
  void SetUp() override {
    set_current_language(Language::Russian);
    if (!project()) GTEST_SKIP() << "no corpus";
    model = *project();
    walls = wall_ids(model);
    if (walls.size() < 3) GTEST_SKIP() << "too few walls";
  }
  Model model;
  std::vector<ElementId> walls;
};

TEST_F(Edits, ArgumentsAreReadBeforeTheModelIsAsked) {
  const std::string wall = std::to_string(walls[0]);
  struct Case {
    std::string arguments;
    std::string message;
  };
  const Case cases[] = {
      {R"({"id":5.0})", "Требуется числовой id элемента."},
      {R"({"id":"5","param":"mark","value":1})", "Требуется числовой id элемента."},
      {R"({"id":)" + wall + R"(})", "Укажите параметр (id, 'mark' или 'comments')."},
      {R"({"id":)" + wall + R"(,"param":true,"value":1})",
       "Укажите параметр (id, 'mark' или 'comments')."},
      {R"({"id":)" + wall + R"(,"param":12.5,"value":1})", "Некорректный ID параметра."},
      {R"({"id":)" + wall + R"(,"param":"Марка","value":1})", "Неизвестный параметр: Марка"},
      {R"({"id":)" + wall + R"(,"param":"4.2","value":1})", "Неизвестный параметр: 4.2"},
      {R"({"id":)" + wall + R"(,"param":"+","value":1})", "Неизвестный параметр: +"},
      {R"({"id":)" + wall + R"(,"param":"MARK "  ,"value":1})", "Неизвестный параметр: mark "},
      {R"({"id":)" + wall + R"(,"param":"mark"})", "Укажите новое значение value."},
      {R"({"id":)" + wall + R"(,"param":"mark","value":null})", "Укажите новое значение value."},
      {R"({"id":)" + wall + R"(,"param":"mark","value":[1]})", "Укажите новое значение value."},
      // An id that names nothing is refused instead of stored where nothing reads it.
      {R"({"id":987654321987,"param":"comments","value":"x"})",
       "Элемент #987654321987 не найден в открытой модели."},
      // A derived value Revit recomputes is read-only.
      {R"({"id":)" + wall + R"(,"param":-1019000,"value":"guid"})",
       "Параметр -1019000 доступен только для чтения."},
      // An id neither Revit nor the document defines could never be saved.
      {R"({"id":)" + wall + R"(,"param":123456789,"value":"x"})",
       "Параметр 123456789 не встроен в Revit и не определён в документе: такое значение не "
       "сохранить."},
      {R"({"id":)" + wall + R"(,"param":-99999999,"value":1})",
       "Параметр -99999999 не встроен в Revit и не определён в документе: такое значение не "
       "сохранить."},
      {R"({"id":)" + wall + R"(,"param":"5000000000","value":1})",
       "Параметр 5000000000 не встроен в Revit и не определён в документе: такое значение не "
       "сохранить."},
  };
  const std::uint64_t revision = model.revision;
  for (const Case& c : cases) {
    const ToolOutcome outcome = set_element_parameter(model, parse(c.arguments));
    ASSERT_FALSE(outcome) << c.arguments;
    EXPECT_EQ(outcome.error(), c.message) << c.arguments;
  }
  EXPECT_EQ(model.revision, revision);
  EXPECT_TRUE(model.journal.empty());
}

TEST_F(Edits, AliasesResolveAndTheValueReadsBack) {
  const JsonValue arguments =
      parse(R"({"id":)" + std::to_string(walls[0]) + R"(,"param":"COMMENTS","value":"проверено"})");
  const ToolOutcome done = set_element_parameter(model, arguments);
  ASSERT_TRUE(done) << done.error();
  EXPECT_EQ(*done->find("param"), JsonValue(std::int64_t{-1010106}));
  EXPECT_EQ(*done->find("dirty"), JsonValue(true));
  EXPECT_EQ(comment_of(model, walls[0]), "проверено");
  // A pinned element stays editable.
  model.pinned.insert(walls[1]);
  EXPECT_TRUE(set_element_parameter(model, parse(R"({"id":)" + std::to_string(walls[1]) +
                                                 R"(,"param":"-1010106","value":"p"})")));
}

// A text sent for a length reads as the palette reads typed text: its unit
// mark is converted (dropping it was a thousandfold error) and a mark that is
// no length is refused with the reason, the model untouched.
TEST_F(Edits, TextForALengthConvertsItsUnitMark) {
  // A project parameter of kind length on the first wall.
  const ElementId wall = walls[0];
  const std::int64_t param = 990001;
  auto geometry = std::make_shared<quelmar::ModelGeometry>(*model.catalog.geometry);
  geometry->param_spec[param] = "autodesk.spec.aec:length-2.0.0";
  model.catalog.geometry = geometry;
  model.elements.at(wall).params.emplace_back(param, ParamValue{ParamValue::Double{0}});
  ASSERT_EQ(param_info(model, param).value_kind, ParamValueKind::Length);
  const auto feet_of = [&] {
    for (const auto& [p, value] : model.element(wall)->params)
      if (p == param) return std::get<ParamValue::Double>(value.value).value;
    return -1.0;
  };
  const auto set = [&](std::string_view text) {
    return set_element_parameter(
        model, parse(R"({"id":)" + std::to_string(wall) + R"(,"param":)" + std::to_string(param) +
                     R"(,"value":")" + std::string(text) + R"("})"));
  };
  for (const std::string_view text : {"1,2 м", "1200 мм", "120 см", "1200"}) {
    const ToolOutcome done = set(text);
    ASSERT_TRUE(done) << text << ": " << done.error();
    EXPECT_NEAR(feet_of() * 304.8, 1200, 1e-9) << text;
  }
  const Model before = model;
  const ToolOutcome refused = set("3 кг");
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("«кг»"), std::string::npos) << refused.error();
  EXPECT_TRUE(model.element(wall)->params == before.element(wall)->params);
}

// Refusing ids that name nothing must not refuse what is not an element of
// the element map but still names a record: a wall's type and the project
// information element take parameters as the properties panel gives them.
TEST_F(Edits, TypesAndTheProjectInformationStayEditable) {
  std::vector<ElementId> targets;
  if (const auto type = model.elements.at(walls[0]).type_id) targets.push_back(*type);
  if (model.project_info) targets.push_back(model.project_info->element_id);
  if (targets.empty()) GTEST_SKIP() << "no type or project information";
  for (ElementId target : targets) {
    const std::uint64_t revision = model.revision;
    const ToolOutcome done = set_element_parameter(
        model, parse(R"({"id":)" + std::to_string(target) + R"(,"param":"comments","value":"t"})"));
    ASSERT_TRUE(done) << target << ": " << done.error();
    EXPECT_EQ(model.revision, revision + 1) << target;
  }
}

TEST_F(Edits, BatchesApplyWhollyOrNotAtAll) {
  EXPECT_EQ(mcp_tool_batch_set_params(model, parse(R"({"edits":{}})")).error(),
            "Expected edits array.");
  EXPECT_EQ(mcp_tool_batch_set_params(model, parse(R"({"edits":[]})")).error(),
            "Supply between 1 and 256 parameter edits.");
  auto edit = [&](std::size_t i, std::string_view value) {
    return R"({"id":)" + std::to_string(walls[i]) + R"(,"param":"comments","value":)" +
           std::string(value) + "}";
  };
  const std::string failing = "[" + edit(0, "\"a\"") + "," + edit(1, "\"b\"") + "," + R"({"id":)" +
                              std::to_string(walls[2]) + R"(,"param":"mark"}])";
  const std::uint64_t revision = model.revision;
  const ToolOutcome refused =
      mcp_tool_batch_set_params(model, parse(R"({"edits":)" + failing + "}"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Edit 3 failed. No changes applied. Укажите новое значение value.");
  EXPECT_EQ(model.revision, revision);
  EXPECT_NE(comment_of(model, walls[0]), "a");
  const std::string good =
      "[" + edit(0, "\"a\"") + "," + edit(1, "\"b\"") + "," + edit(2, "\"c\"") + "]";
  const std::size_t undo_before = model.history->undo.size();
  const ToolOutcome applied = mcp_tool_batch_set_params(model, parse(R"({"edits":)" + good + "}"));
  ASSERT_TRUE(applied) << applied.error();
  EXPECT_EQ(*applied->find("applied"), JsonValue(3));
  EXPECT_EQ(*applied->find("model_revision"), JsonValue(model.revision));
  EXPECT_EQ(comment_of(model, walls[2]), "c");
  // One undo reverts the whole batch; the summary says what can be undone.
  EXPECT_EQ(model.history->undo.size(), undo_before + 1);
  EXPECT_EQ(*mcp_tool_status(&model, "headless", 0, false).find("can_undo"), JsonValue(true));
  model.undo();
  EXPECT_EQ(*mcp_tool_status(&model, "headless", 0, false).find("can_redo"), JsonValue(true));
  EXPECT_NE(comment_of(model, walls[0]), "a");
  EXPECT_NE(comment_of(model, walls[2]), "c");
}

TEST_F(Edits, DeletionModes) {
  EXPECT_TRUE(mcp_tool_delete_elements(model, parse("{}"))
                  .error()
                  .starts_with("Invalid deletion request: "));
  EXPECT_TRUE(mcp_tool_delete_elements(model, parse(R"({"ids":[1.0]})"))
                  .error()
                  .starts_with("Invalid deletion request: "));
  EXPECT_TRUE(mcp_tool_delete_elements(model, parse(R"({"ids":[],"atomic":null})"))
                  .error()
                  .starts_with("Invalid deletion request: "));
  const ToolOutcome empty = mcp_tool_delete_elements(model, parse(R"({"ids":[]})"));
  ASSERT_TRUE(empty);
  EXPECT_EQ(*empty->find("ok"), JsonValue(true));

  const std::string a = std::to_string(walls[0]), b = std::to_string(walls[1]);
  // A dry run changes nothing and says what would go.
  const std::uint64_t revision = model.revision;
  const ToolOutcome dry = mcp_tool_delete_elements(
      model, parse(R"({"ids":[)" + a + R"(,987654321987],"dry_run":true})"));
  ASSERT_TRUE(dry);
  EXPECT_EQ(model.revision, revision);
  EXPECT_TRUE(model.elements.contains(walls[0]));
  EXPECT_EQ(json::JsonArray(*dry->find("deleted")->as_array()).size(), 0u);
  EXPECT_EQ(*dry->find("ok"), JsonValue(false));
  EXPECT_EQ((*dry->find("skipped")->as_array())[0], JsonValue(std::int64_t{987654321987}));
  // Atomic with a pinned id in the middle: all skipped, nothing changed.
  model.pinned.insert(walls[1]);
  const ToolOutcome atomic_refused = mcp_tool_delete_elements(
      model,
      parse(R"({"ids":[)" + a + "," + b + "," + std::to_string(walls[2]) + R"(],"atomic":true})"));
  ASSERT_TRUE(atomic_refused);
  EXPECT_EQ(atomic_refused->find("skipped")->as_array()->size(), 3u);
  EXPECT_EQ(atomic_refused->find("deleted")->as_array()->size(), 0u);
  const JsonValue& failure = (*atomic_refused->find("failures")->as_array())[0];
  EXPECT_EQ(*failure.find("reason"), JsonValue("Элемент закреплён (PN)."));
  EXPECT_TRUE(model.elements.contains(walls[0]));
  EXPECT_EQ(model.revision, revision);
  // Atomic without refusals: all go, one undo brings them back.
  model.pinned.clear();
  const ToolOutcome atomic =
      mcp_tool_delete_elements(model, parse(R"({"ids":[)" + a + "," + b + R"(],"atomic":true})"));
  ASSERT_TRUE(atomic);
  EXPECT_EQ(*atomic->find("ok"), JsonValue(true)) << compact_json(*atomic);
  EXPECT_FALSE(model.elements.contains(walls[0]));
  EXPECT_FALSE(model.elements.contains(walls[1]));
  model.undo();
  EXPECT_TRUE(model.elements.contains(walls[0]));
  EXPECT_TRUE(model.elements.contains(walls[1]));
  // Default mode, an id twice: the second time it names nothing.
  const ToolOutcome twice =
      mcp_tool_delete_elements(model, parse(R"({"ids":[)" + a + "," + a + "]}"));
  ASSERT_TRUE(twice);
  EXPECT_EQ(twice->find("deleted")->as_array()->size(), 1u);
  EXPECT_EQ(twice->find("skipped")->as_array()->size(), 1u);
}

// A reference parameter set through the tool is judged as the editor judges
// it, by the classes the opened file gives the records: the editor's open
// keeps none of them, and judged without them a wall's material took a 3D
// view. No element of the corpus carries a material reference, so a wall of
// a real project is given one naming a real material record.
TEST(ReferenceParameters, TakeARecordOfTheClassTheyNameNow) {
  set_current_language(Language::English);
  constexpr std::int64_t kStructuralMaterial = -1005500;  // STRUCTURAL_MATERIAL_PARAM
  constexpr ElementId kWall = 128356;                     // SWall
  const std::filesystem::path path = quelmar::corpus::corpus_file("2019_LittleHouse.rvt");
  LoadProgress progress;
  auto loaded = load_model_file(progress, path, load_display_name(path));
  ASSERT_TRUE(loaded) << loaded.error();
  Model& opened = loaded->model;
  ASSERT_TRUE(opened.elements.contains(kWall));
  opened.elements.at(kWall).params.push_back(
      {kStructuralMaterial, ParamValue{ParamValue::Id{19101}}});  // MaterialElem
  opened.base = std::make_shared<const std::map<ElementId, Element>>(opened.elements);
  struct Case {
    const char* what;
    ElementId given;
    const char* refusal;  // a part of the reason; empty when taken
  };
  const Case cases[] = {
      {"another material", 20485, ""},
      {"a 3D view", 127481, "another kind"},
      {"a level", 15913, "another kind"},
      {"an id the file lacks", 9'999'999, "is not in"},
  };
  for (const Case& c : cases) {
    Model model = opened;
    const ToolOutcome outcome =
        set_element_parameter(model, parse(R"({"id":)" + std::to_string(kWall) + R"(,"param":)" +
                                           std::to_string(kStructuralMaterial) + R"(,"value":)" +
                                           std::to_string(c.given) + "}"));
    if (std::string_view(c.refusal).empty()) {
      EXPECT_TRUE(outcome) << c.what << ": " << outcome.error();
      continue;
    }
    EXPECT_FALSE(outcome) << c.what;
    if (!outcome) {
      EXPECT_NE(outcome.error().find(c.refusal), std::string::npos)
          << c.what << ": " << outcome.error();
    }
    EXPECT_TRUE(model.journal.empty()) << c.what;
  }
}

}  // namespace
}  // namespace dorvek::mcp
