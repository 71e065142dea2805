// The join graph's refusals in their order, and the graph of a real Revit
// 2023 project with a wall copied across another and saved, checked with
// Python's own json reader and compiler: one connector from the manifest
// to the script, pairs that index the walls, each wall's axis as the saved
// copy holds it, a script Dynamo's CPython3 can compile.

#include "src/model/native_wall_joins/wall_join_graph.hpp"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>

#include <gtest/gtest.h>
#include <unistd.h>

#include "quelmar/corpus/corpus.hpp"
#include "src/i18n/language.hpp"
#include "src/json/document.hpp"
#include "src/model/edits/edit_predicates.hpp"
#include "src/model/native_wall_joins/wall_axis_crossings.hpp"
#include "src/model/save/save_native.hpp"
#include "src/model/save/wall_join_hint.hpp"

namespace dorvek {
namespace {

namespace fs = std::filesystem;

fs::path scratch_dir() {
  return fs::temp_directory_path() / ("dorvek-join-graph-" + std::to_string(::getpid()));
}

fs::path scratch(std::string_view name) {
  fs::create_directories(scratch_dir());
  return scratch_dir() / name;
}

// Each test leaves nothing behind in the temporary folder.
class WallJoinGraphFiles : public ::testing::Environment {
 public:
  void TearDown() override { fs::remove_all(scratch_dir()); }
};
const auto* const kFiles = ::testing::AddGlobalTestEnvironment(new WallJoinGraphFiles);

TEST(WallJoinGraph, RefusesInOrderBeforeReadingAnything) {
  set_current_language(Language::Russian);
  const fs::path changed = scratch("changed.rvt");
  std::ofstream(changed, std::ios::binary) << "not the file the model saved";
  const auto base = [&] {
    Model m;
    m.rvt_version = 2023;
    m.revision = m.saved_revision = 4;
    m.path = changed;
    m.saved_file = SavedFile{5, 0x1234};
    return m;
  };
  struct Case {
    const char* name;
    std::function<void(Model&)> change;
    std::set<ElementId> ids;
    std::string refusal;
  };
  const Case cases[] = {
      {"another release before anything else",
       [](Model& m) {
         m.rvt_version = 2026;
         m.revision = 5;
       },
       {1},
       "Граф соединений проверен для Autodesk Revit 2023 и файла RVT 2023."},
      {"one wall", [](Model&) {}, {1}, "Выделите как минимум две прямые стены одного уровня."},
      {"unsaved changes",
       [](Model& m) { m.revision = 5; },
       {1, 2},
       "Сохраните изменения стен в RVT перед созданием графа."},
      {"no file", [](Model& m) { m.path.reset(); }, {1, 2}, "Сначала сохраните копию RVT на диск."},
      {"a file that changed on disk",
       [](Model&) {},
       {1, 2},
       "Файл RVT на диске изменился. Откройте его заново и проверьте выделение."},
  };
  for (const Case& c : cases) {
    Model m = base();
    c.change(m);
    auto graph = write_wall_join_graph(m, c.ids);
    ASSERT_FALSE(graph) << c.name;
    EXPECT_EQ(graph.error(), c.refusal) << c.name;
  }
  // The file's name is checked before any graph is made, and nothing is
  // written over an existing file.
  for (const fs::path& path : {scratch("graph.json"), changed, scratch("graph")}) {
    auto written = export_wall_join_graph_file(base(), {1, 2}, path);
    ASSERT_FALSE(written) << path;
    EXPECT_EQ(written.error(), "Выберите новое имя с расширением .dyn.") << path;
  }
  std::string kept;
  std::getline(std::ifstream(changed), kept);
  EXPECT_EQ(kept, "not the file the model saved");
}

// A copy of `wall` laid across the middle of `crossed`, 4 ft long, at its
// base height.
EditCommand across(const StraightWallAxis& wall, const StraightWallAxis& crossed) {
  const double length =
      std::hypot(crossed.end[0] - crossed.start[0], crossed.end[1] - crossed.start[1]);
  const double nx = -(crossed.end[1] - crossed.start[1]) / length;
  const double ny = (crossed.end[0] - crossed.start[0]) / length;
  const double mx = (crossed.start[0] + crossed.end[0]) / 2;
  const double my = (crossed.start[1] + crossed.end[1]) / 2;
  const double z = crossed.start[2];
  return edit::CopyWall{
      wall.id, {mx - 2 * nx, my - 2 * ny, z}, {mx + 2 * nx, my + 2 * ny, z}, std::nullopt};
}

std::expected<Model, std::string> open_copy(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  auto read = Model::from_rvt_source(quelmar::SharedBytes(std::move(bytes)),
                                     path.filename().string(), false);
  if (!read) return std::unexpected(read.error());
  read->first.path = path;
  return std::move(read->first);
}

TEST(WallJoinGraphCorpus, AWallCopiedAcrossAnotherGetsTheHintAndAGraphRevitCanRun) {
  set_current_language(Language::Russian);
  bool tried = false;
  for (const std::string& name : quelmar::corpus::corpus_files()) {
    if (!name.starts_with("2023_") || !name.ends_with(".rvt")) continue;
    const fs::path copy = scratch(name);
    fs::remove(copy);
    fs::copy_file(quelmar::corpus::corpus_file(name), copy);
    fs::permissions(copy, fs::perms::owner_write, fs::perm_options::add);
    auto opened = open_copy(copy);
    if (!opened) continue;  // the readers' own sweeps judge the file
    Model model = std::move(*opened);
    // The walls of the document cleaned at their joins cannot be moved on
    // their own here; a copy of one is laid across another wall instead,
    // which is what the join graph is for as much as a moved wall.
    std::vector<StraightWallAxis> walls;
    for (const auto& [id, e] : model.elements)
      if (id > 0 && model.catalog.geometry && !model.is_group_member(id))
        if (auto axis = straight_wall_axis(*model.catalog.geometry, e)) walls.push_back(*axis);
    std::optional<std::pair<ElementId, StraightWallAxis>> laid;  // the copy's id, the crossed wall
    for (std::size_t i = 0; i < walls.size() && !laid; ++i) {
      const StraightWallAxis& crossed = walls[(i + 1) % walls.size()];
      if (crossed.id == walls[i].id) continue;
      Model trial = model;
      if (trial.apply_edit(across(walls[i], crossed))) {
        laid.emplace(walls[i].id, crossed);
        model = std::move(trial);
      }
    }
    if (!laid) continue;
    tried = true;
    SCOPED_TRACE(name);
    const ElementId copy_id = model.elements.begin()->first;  // the newest copy, -1
    ASSERT_LT(copy_id, 0);
    const StraightWallAxis crossed = laid->second;

    // Only a parameter edit of the document: no hint.
    Model edited = *open_copy(copy);
    ASSERT_TRUE(edited.apply_edit(edit::SetParam{crossed.id, -1010106, "проверено"}));
    EXPECT_FALSE(wall_join_hint(edited));

    EXPECT_EQ(wall_join_hint(model),
              "Для нативных стыков выделите стены и экспортируйте граф Dynamo через меню «Файл» "
              "→ «Экспорт».");
    auto saved = save_native(model);
    ASSERT_TRUE(saved) << saved.error();
    const std::vector<std::uint8_t> bytes(saved->bytes.span().begin(), saved->bytes.span().end());
    std::ofstream(copy, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    note_saved_file(model, bytes);
    EXPECT_FALSE(wall_join_hint(model)) << "nothing changed since the save";
    {
      // A later save of a parameter edit only: the walls stand where the
      // last save wrote them, so the hint is not given again.
      Model later = model;
      ASSERT_TRUE(later.apply_edit(edit::SetParam{crossed.id, -1010106, "после сохранения"}));
      EXPECT_FALSE(wall_join_hint(later)) << "a parameter edit after the save";
    }

    // Only walls of the document: a door or an element made here is refused
    // by its id.
    for (const auto& [id, e] : model.elements) {
      if (!e.ifc.starts_with("IFCDOOR")) continue;
      auto door = write_wall_join_graph(model, {crossed.id, id});
      ASSERT_FALSE(door);
      EXPECT_EQ(door.error(),
                "Выберите только нативные стены. Элемент №" + std::to_string(id) + " не подходит.");
      break;
    }
    const fs::path dyn = scratch(name + " - Wall Joins.dyn");
    fs::remove(dyn);
    auto written = export_wall_join_graph_file(model, {copy_id, crossed.id}, dyn);
    ASSERT_TRUE(written) << written.error();
    EXPECT_GE(*written, 1u);

    // Every straight wall as the saved copy holds it, read here on its own:
    // the graph's walls must be among them, at these axes.
    auto reread = open_copy(copy);
    ASSERT_TRUE(reread) << reread.error();
    json::JsonObject expected;
    for (const auto& [id, e] : reread->elements) {
      const auto axis = straight_wall_axis(*reread->catalog.geometry, e);
      if (!axis) continue;
      const auto point = [](const Point3d& p) {
        return json::JsonValue(json::JsonArray{p[0], p[1], p[2]});
      };
      expected.insert(std::to_string(id), json::JsonArray{point(axis->start), point(axis->end)});
    }
    auto expected_text =
        json::to_json(json::JsonValue(std::move(expected)), json::JsonLayout::Compact);
    ASSERT_TRUE(expected_text);
    const fs::path expected_path = scratch("expected.json");
    std::ofstream(expected_path) << *expected_text;
    if (std::system("python3 -c 'import json' 2>/dev/null") != 0) GTEST_SKIP() << "no python3";
    const fs::path check = scratch("check.py");
    std::ofstream(check) << R"py(import json, os, py_compile, sys, tempfile
graph = json.load(open(sys.argv[1], encoding="utf-8"))
expected = json.load(open(sys.argv[2], encoding="utf-8"))
source, script = graph["Nodes"]
manifest = json.loads(source["InputValue"])
assert len(graph["Connectors"]) == 1, graph["Connectors"]
link = graph["Connectors"][0]
assert link["Start"] == source["Outputs"][0]["Id"], link
assert link["End"] == script["Inputs"][0]["Id"], link
assert script["Inputs"][0]["Name"] == "IN[0]" and script["Engine"] == "CPython3"
assert manifest["revit_year"] == 2023 and manifest["file"] == sys.argv[3], manifest["file"]
walls = manifest["walls"]
assert len(walls) == 2 and [w["id"] for w in walls] == sorted(w["id"] for w in walls), walls
assert int(sys.argv[4]) in [w["id"] for w in walls], (sys.argv[4], walls)
for w in walls:
    for got, want in zip(w["axis_ft"], expected[str(w["id"])]):
        assert all(abs(g - e) <= 1e-9 for g, e in zip(got, want)), (w, want)
assert manifest["pairs"], manifest
for first, second, first_end, second_end in manifest["pairs"]:
    assert 0 <= first < len(walls) and 0 <= second < len(walls) and first != second
    assert first_end in (None, 0, 1) and second_end in (None, 0, 1)
code = os.path.join(tempfile.mkdtemp(), "join_script.py")
open(code, "w", encoding="utf-8").write(script["Code"])
py_compile.compile(code, doraise=True)
print("graph checked:", len(walls), "walls,", len(manifest["pairs"]), "pairs")
)py";
    const std::string command = "python3 '" + check.string() + "' '" + dyn.string() + "' '" +
                                expected_path.string() + "' '" + name + "' " +
                                std::to_string(crossed.id);
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    fs::remove(dyn);
    fs::remove(copy);
    break;
  }
  if (!tried) GTEST_SKIP() << "no Revit 2023 project with crossing walls in the corpus";
}

}  // namespace
}  // namespace dorvek
