/*
 * Builds a Dynamo graph file from walls selected in an edited model. Checks on the model alone
 * come first, then the RVT is read from disk, matched by size and CRC against what the model last
 * wrote or read, and parsed into a second model. Each selected wall is looked up in that second
 * model, and its axis there goes into a JSON manifest with the pairs of axes that meet. The
 * manifest and the join script then replace two values in a fixed graph template. The export entry
 * point checks the target path before this work and writes the text after it.
 */
#include "src/model/native_wall_joins/wall_join_graph.hpp"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "quelmar/container/crc32.hpp"
#include "src/files/safe_write.hpp"
#include "src/i18n/tr.hpp"
#include "src/json/document.hpp"
#include "src/model/edits/edit_predicates.hpp"
#include "src/model/native_wall_joins/wall_axis_crossings.hpp"
#include "src/model/native_wall_joins/wall_join_script.hpp"
#include "src/model/records/wall_join_manifest.hpp"

namespace dorvek {
namespace {

constexpr ElementId kFirstAuthoredId = -1'000'000'000'000;

// A Dynamo 2.13 workspace of two nodes, the manifest string feeding the
// script's IN[0]. Its ids are fixed: every export has the same graph
// around another manifest.
constexpr std::string_view kGraphTemplate = R"json({
"Uuid": "3f6d2c1e-8a4b-4f7e-9c2d-5b1a7e0d4c93",
"IsCustomNode": false,
"Description": "Проверяет координаты стен и восстанавливает перечисленные соединения в открытом проекте.",
"Name": "DOR.VEK · Соединения стен",
"ElementResolver": {"ResolutionMap": {}},
"Inputs": [], "Outputs": [],
"Nodes": [
 {"ConcreteType": "CoreNodeModels.Input.StringInput, CoreNodeModels", "NodeType": "StringInputNode",
  "InputValue": "__DORVEK_JOIN_MANIFEST__", "Id": "a1d3c5e7f9b24d6f8a0c2e4b6d8f0a13", "Inputs": [],
  "Outputs": [{"Id": "b2e4f6a8c0d24e6a8c0e2f4a6c8e0b24", "Name": "", "Description": "JSON",
               "UsingDefaultValue": false, "Level": 2, "UseLevels": false, "KeepListStructure": false}],
  "Replication": "Disabled", "Description": "Манифест сохранённой модели DOR.VEK"},
 {"ConcreteType": "PythonNodeModels.PythonNode, PythonNodeModels", "NodeType": "PythonScriptNode",
  "Code": "__DORVEK_JOIN_SCRIPT__", "Engine": "CPython3", "VariableInputPorts": true,
  "Id": "c3f5a7b9d1e34f7b9d1f3a5b7d9f1c35",
  "Inputs": [{"Id": "d4a6b8c0e2f44a8c0e2a4b6c8e0a2d46", "Name": "IN[0]", "Description": "Манифест",
              "UsingDefaultValue": false, "Level": 2, "UseLevels": false, "KeepListStructure": false}],
  "Outputs": [{"Id": "e5b7c9d1f3a54b9d1f3b5c7d9f1b3e57", "Name": "OUT",
               "Description": "Результат проверки узлов", "UsingDefaultValue": false, "Level": 2,
               "UseLevels": false, "KeepListStructure": false}],
  "Replication": "Disabled", "Description": "Пересчёт и проверка соединений Autodesk Revit 2023"}],
"Connectors": [{"Start": "b2e4f6a8c0d24e6a8c0e2f4a6c8e0b24", "End": "d4a6b8c0e2f44a8c0e2a4b6c8e0a2d46",
                "Id": "f6c8d0e2a4b64c0e2a4c6d8e0a2c4f68", "IsHidden": "False"}],
"Dependencies": [], "NodeLibraryDependencies": [], "Bindings": [],
"View": {
 "Dynamo": {"ScaleFactor": 1.0, "HasRunWithoutCrash": true, "IsVisibleInDynamoLibrary": true,
            "Version": "2.13.0.3265", "RunType": "Manual", "RunPeriod": "100"},
 "NodeViews": [
  {"ShowGeometry": false, "Name": "Данные DOR.VEK", "Id": "a1d3c5e7f9b24d6f8a0c2e4b6d8f0a13",
   "IsSetAsInput": false, "IsSetAsOutput": false, "Excluded": false, "X": 0.0, "Y": 0.0},
  {"ShowGeometry": false, "Name": "Соединить стены", "Id": "c3f5a7b9d1e34f7b9d1f3a5b7d9f1c35",
   "IsSetAsInput": false, "IsSetAsOutput": true, "Excluded": false, "X": 430.0, "Y": 0.0}],
 "Annotations": [], "ConnectorPins": [], "X": 50.0, "Y": 50.0, "Zoom": 0.9}
})json";

std::unexpected<std::string> refuse(std::string_view text) {
  return std::unexpected(std::string(tr(text)));
}

// The selected wall as the saved copy holds it.
std::expected<StraightWallAxis, std::string> saved_axis(const Model& model, const Model& saved,
                                                        ElementId id) {
  // The wall is looked up in the edited model, the one the selection's ids belong to; the saved
  // copy may hold the same wall under another id.
  const Element* wall = model.element(id);
  if (wall == nullptr || id < kFirstAuthoredId + 1 || !wall->ifc.starts_with("IFCWALL"))
    return std::unexpected(
        tr_format("Выберите только нативные стены. Элемент №{0} не подходит.", id));
  // One refusal serves a copy without geometry, an absent element, an axis that is not straight,
  // and an editor-made wall with no match or several.
  const auto not_found = [id] {
    return std::unexpected(
        tr_format("В сохранённой копии не найдена однозначная прямая ось стены №{0}.", id));
  };
  if (!saved.catalog.geometry) return not_found();
  const quelmar::ModelGeometry& catalog = *saved.catalog.geometry;
  // A positive id is looked up directly in the saved copy, and the axis is taken from there, so
  // the manifest has the coordinates on disk, not those in memory.
  if (id > 0) {
    const Element* there = saved.element(id);
    if (there == nullptr) return not_found();
    auto axis = straight_wall_axis(catalog, *there);
    if (!axis) return not_found();
    return *axis;
  }
  // A wall the editor made has no id in the file: it is found by where it
  // stands, of its level and type, and must be the only one there.
  if (!wall->wall_line) return refuse("У стены нет прямой оси.");
  const StraightWallAxis here{wall->wall_line->start, wall->wall_line->end, id,
                              wall->level.value_or(0)};
  // `next` is shared by both searches: the second resumes past the first match, so finding
  // anything there means two candidates and a refusal.
  auto next = saved.elements.begin();
  const auto first = find_matching_saved_wall(next, saved.elements.end(), *wall, catalog, here);
  if (!first || find_matching_saved_wall(next, saved.elements.end(), *wall, catalog, here))
    return not_found();
  // This axis has the id the wall was given in the saved file, not the negative id it has in the
  // editor.
  return first->axis;
}

}  // namespace

std::expected<WallJoinGraph, std::string> write_wall_join_graph(const Model& model,
                                                                const std::set<ElementId>& ids) {
  // An unknown release is refused too, since an empty optional differs from 2023.
  if (model.rvt_version != 2023u)
    return refuse("Граф соединений проверен для Autodesk Revit 2023 и файла RVT 2023.");
  if (ids.size() < 2) return refuse("Выделите как минимум две прямые стены одного уровня.");
  // Editor-made walls are found in the copy by position, which works only while the model and its
  // last save agree.
  if (model.revision != model.saved_revision)
    return refuse("Сохраните изменения стен в RVT перед созданием графа.");
  if (!model.path) return refuse("Сначала сохраните копию RVT на диск.");
  // Only the name goes into the manifest, without folders. A path ending in a separator has no
  // name and is refused.
  const std::filesystem::path file_name = std::filesystem::path(*model.path).filename();
  if (file_name.empty()) return refuse("Не удалось прочитать имя сохранённого файла RVT.");
  const std::string name = file_name.string();

  // The file is read once into memory, and the same bytes are checksummed and then parsed, so a
  // later change on disk cannot slip between the two steps.
  std::ifstream in(*model.path, std::ios::binary);
  if (!in) return std::unexpected("cannot read " + *model.path);
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
  if (in.bad()) return std::unexpected("cannot read " + *model.path);
  // The copy the graph is for must be the one the model last wrote or read.
  SavedFile recorded;
  // Without a record of a save, the size and CRC come from the source bytes the model was opened
  // from.
  if (model.saved_file) {
    recorded = *model.saved_file;
  } else {
    auto source = model.source.copy();
    if (!source) return std::unexpected(source.error().display());
    recorded = SavedFile{source->size(), quelmar::crc32(*source)};
  }
  if (SavedFile{bytes.size(), quelmar::crc32(bytes)} != recorded)
    return refuse("Файл RVT на диске изменился. Откройте его заново и проверьте выделение.");

  // The bytes are moved away here, so the comparison above has to come first. `saved` below refers
  // into `read`, which must stay alive while the walls are resolved.
  auto read = Model::from_rvt_source(quelmar::SharedBytes(std::move(bytes)), name, false);
  if (!read) return std::unexpected(std::move(read.error()));
  const Model& saved = read->first;

  std::vector<StraightWallAxis> walls;
  for (ElementId id : ids) {
    auto axis = saved_axis(model, saved, id);
    if (!axis) return std::unexpected(std::move(axis.error()));
    walls.push_back(*axis);
  }
  // The set's order no longer holds once editor ids become file ids: {-1, 500} may resolve to 900
  // and 500, sorted here to 500, 900. The pairs index this vector, so it must not be reordered
  // after they are found.
  std::sort(walls.begin(), walls.end(),
            [](const StraightWallAxis& a, const StraightWallAxis& b) { return a.id < b.id; });
  // Sorting put equal ids side by side. Selecting both -1 and 900 ends here if -1 resolves to 900.
  for (std::size_t i = 1; i < walls.size(); ++i)
    if (walls[i].id == walls[i - 1].id)
      return refuse("Две выбранные стены указывают на один элемент сохранённой модели.");

  std::uint32_t crossings = 0;
  std::vector<WallCrossing> pairs;
  // The join table passed is empty, so each meeting counted is also listed.
  find_unjoined_wall_crossings(walls, {}, crossings, pairs);
  if (pairs.empty())
    return refuse(crossings > 0 ? "Все найденные соединения уже записаны в RVT."
                                : "Оси выбранных прямых стен одного уровня не пересекаются.");

  std::vector<JoinManifestWall> listed;
  for (const StraightWallAxis& w : walls) listed.push_back({w.id, {w.start, w.end}});
  json::JsonArray rows;
  // A wall crossed away from its ends gets null. With wall 0 from (0,0) to (10,0) and wall 1 from
  // (5,0) to (5,10), the row is [0, 1, null, 0].
  const auto end_value = [](std::optional<std::uint8_t> end) {
    return end ? json::JsonValue(static_cast<unsigned>(*end)) : json::JsonValue(nullptr);
  };
  for (const WallCrossing& c : pairs)
    rows.push_back(json::JsonArray{json::JsonValue(c.first), json::JsonValue(c.second),
                                   end_value(c.first_end), end_value(c.second_end)});
  json::JsonObject manifest;
  manifest.insert("file", json::JsonValue(name));
  manifest.insert("revit_year", json::JsonValue(2023));
  manifest.insert("walls", join_manifest_walls(listed));
  manifest.insert("pairs", std::move(rows));
  // The manifest becomes a string value inside the graph, so it is JSON within JSON and the
  // graph's own serialisation escapes its quotes.
  auto manifest_text =
      json::to_json(json::JsonValue(std::move(manifest)), json::JsonLayout::Compact);
  if (!manifest_text) return std::unexpected(manifest_text.error().display());

  auto graph = json::parse_json_text(kGraphTemplate);
  if (!graph) return std::unexpected(graph.error().display());
  // The pointers are followed unchecked because the template is a constant. Its Nodes array must
  // keep the string node first and the Python node second.
  json::JsonArray& nodes = *graph->as_object()->find("Nodes")->as_array();
  nodes[0].as_object()->insert("InputValue", json::JsonValue(std::move(*manifest_text)));
  // Setting the script on the parsed tree, not by text replacement, leaves the escaping of its
  // quotes and line breaks to the JSON writer.
  nodes[1].as_object()->insert("Code", json::JsonValue(wall_join_script_text()));
  auto text = json::to_json(*graph, json::JsonLayout::Indented);
  if (!text) return std::unexpected(text.error().display());
  return WallJoinGraph{std::move(*text), static_cast<std::uint32_t>(pairs.size())};
}

std::expected<std::uint32_t, std::string> export_wall_join_graph_file(
    const Model& model, const std::set<ElementId>& ids, const std::filesystem::path& path) {
  // Lower-casing lets ".DYN" pass as ".dyn". The unsigned char parameter matters because
  // std::tolower is undefined for negative values other than EOF.
  std::string extension = path.extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  std::error_code ec;
  // Whatever stands there, even a dangling link, is not written over.
  if (extension != ".dyn" || std::filesystem::exists(std::filesystem::symlink_status(path, ec)))
    return refuse("Выберите новое имя с расширением .dyn.");
  // Built only after the path is accepted, as this step reads and parses the whole project.
  auto graph = write_wall_join_graph(model, ids);
  if (!graph) return std::unexpected(std::move(graph.error()));
  // A view of the graph's own text, so `graph` must outlive the write.
  const auto* data = reinterpret_cast<const std::uint8_t*>(graph->text.data());
  if (auto written = write_file_atomic_new(path, {data, graph->text.size()}); !written)
    return std::unexpected(std::move(written.error()));
  return graph->pairs;
}

}  // namespace dorvek
