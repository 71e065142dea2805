// The model load walks the partitions once for the geometry, the building
// model and the readers of sheets, groups and project information together. On every real file its
// building model must be the one the conversion alone gives, and its geometry the one the plain
// geometry extraction gives, less the elements the project's element table
// does not list (the conversion leaves those out of both), with the
// historical meshes appended after the current ones; and its groups,
// project information, sheets and grids those the readers' own scans find.

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>
#include <tbb/parallel_for.h>

#include "quelmar/container/reader.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/element_index/element_id_set.hpp"
#include "quelmar/grep_mesh/engine_state.hpp"
#include "quelmar/grep_mesh/partition_feed.hpp"
#include "quelmar/ifc/build_ifc_model.hpp"
#include "quelmar/ifc/project_record.hpp"
#include "quelmar/native_views/file_report.hpp"
#include "quelmar/project_info/model_groups.hpp"
#include "quelmar/project_info/project_info.hpp"
#include "quelmar/schema/file_records.hpp"
#include "src/model/document_grids.hpp"
#include "src/model/element_build.hpp"
#include "src/model/geometry_fields_test_support.hpp"
#include "src/model/model_build.hpp"

namespace dorvek {
namespace {

// The geometry the model should hold: the extraction's, without elements
// outside the element table and without the records' class tags, its
// historical meshes appended to the main list (and the historical
// placements left to the element build).
quelmar::ModelGeometry expected_catalog(quelmar::ModelGeometry g, const quelmar::RvtFile& file,
                                        std::uint64_t& left_out) {
  if (auto table = quelmar::element_id_set(file); table && (*table)->size() > 0) {
    const auto outside = [&](const auto& entry) { return !(*table)->contains(entry.first); };
    // Each placed element the table does not list is left out with that reason.
    for (const auto& [id, placements] : g.instances)
      if (!(*table)->contains(id))
        g.left_out.insert_or_assign(id, quelmar::LeftOutReason::NotInElementTable);
    left_out = std::erase_if(g.instances, outside);
    std::erase_if(g.demolished.instances, outside);
    std::erase_if(g.movable, outside);
  }
  for (auto& mesh : g.demolished.meshes) g.meshes.push_back(std::move(mesh));
  g.demolished = {};
  g.class_tags = {};  // the model lets them go once the scan is finished
  return g;
}

struct FileCheck {
  std::string name, refusal;
  std::vector<std::string> faults;
  std::uint64_t left_out = 0;
  std::uint64_t digest = 0;
  std::size_t grids = 0;
};

FileCheck check_file(const std::string& name) {
  FileCheck r;
  r.name = name;
  const auto path = quelmar::corpus::corpus_file(name);
  auto built = build_model_from_rvt(quelmar::SharedBytes(quelmar::corpus::read_file_bytes(path)),
                                    name, false, {});
  if (!built) {
    r.refusal = built.error();
    return r;
  }
  const Model& model = built->first;
  auto file = quelmar::RvtFile::open_path(path.string());
  if (!file) {
    r.faults.push_back("reopen: " + file.error().display());
    return r;
  }
  quelmar::IfcConversionOptions options;
  options.file_stem = quelmar::file_stem(name);
  options.keep_placement_list = true;
  auto alone = quelmar::build_ifc_model(*file, options);
  if (!alone) {
    r.faults.push_back("the conversion alone fails: " + alone.error().display());
    return r;
  }
  // The list the conversion hands the elements' build is every placement
  // the geometry keeps, in order: one that drifted from the map would be
  // set aside there, and the build would walk the tree without a word.
  if (alone->geometry) {
    std::vector<const quelmar::InstanceMap::value_type*> kept;
    for (const auto& entry : alone->geometry->instances) kept.push_back(&entry);
    if (alone->placements != kept)
      r.faults.push_back("the conversion's placements list differs from its geometry's");
  }
  if (model.ifc == nullptr || !(*model.ifc == alone->model))
    r.faults.push_back("the building model differs from the conversion's");
  auto extracted = quelmar::extract_file_geometry(*file);
  if (!extracted) {
    r.faults.push_back("the extraction alone fails: " + extracted.error().display());
    return r;
  }
  // What the walk handed the readers, against their own scans of the file.
  if (auto ids = quelmar::element_id_set(*file)) {
    auto groups = quelmar::scan_partitions_for_groups(*file, (*ids)->members);
    if (groups && *groups != model.groups) r.faults.push_back("the groups differ from the scan's");
  }
  if (auto info = quelmar::lookup_project_info(*file); info && *info != model.project_info)
    r.faults.push_back("the project information differs from the scan's");
  if (auto report = quelmar::read_file_report(*file)) {
    std::vector<std::tuple<ElementId, std::string, std::string>> scanned, held;
    for (const auto& sheet : report->sheets)
      scanned.emplace_back(sheet.id, sheet.number, sheet.name);
    for (const auto& [id, sheet] : model.native_sheets)
      held.emplace_back(id, sheet.number, sheet.name);
    if (scanned != held) r.faults.push_back("the sheets differ from the file report's");
    if (model.catalog.geometry->host_level_ids.empty()) {
      std::set<ElementId> level_ids;
      for (const auto& level : report->levels) level_ids.insert(level.id);
      for (const Level& level : model.levels)
        if (level.id >= 0 && !level_ids.contains(level.id))
          r.faults.push_back("level " + std::to_string(level.id) + " is no level record");
    }
  }
  const DocumentGrids grids = read_document_grids(*file, nullptr);
  if (grids.grids != model.wall_grid.grids || grids.plan_bubbles != model.wall_grid.plan_bubbles)
    r.faults.push_back("the grids differ from the grid reader's own scan");
  r.grids = grids.grids.size();
  const quelmar::ModelGeometry expected =
      expected_catalog(std::move(extracted->model), *file, r.left_out);
  const quelmar::ModelGeometry& held = *model.catalog.geometry;
  // The meshes' boxes, most of them handed on by the conversion, bit for
  // bit the boxes the editor takes of each mesh itself.
  const std::vector<MeshBox> own_boxes = compute_mesh_boxes(held.meshes);
  if (model.mesh_boxes == nullptr || model.mesh_boxes->size() != own_boxes.size() ||
      std::memcmp(model.mesh_boxes->data(), own_boxes.data(), own_boxes.size() * sizeof(MeshBox)) !=
          0)
    r.faults.push_back("the meshes' boxes differ from the editor's own");
  if (const std::string fields = test::differing_geometry_fields(held, expected); !fields.empty())
    r.faults.push_back("the geometry differs from the extraction's in" + fields);
  // A digest of the geometry's stored form, printed so that runs before and
  // after a change can be compared file by file.
  const auto snapshot = quelmar::encode_engine_state(held);
  r.digest = 1469598103934665603ull;
  for (const std::uint8_t byte : snapshot) r.digest = (r.digest ^ byte) * 1099511628211ull;
  return r;
}

TEST(BuildingModelCorpus, OneWalkGivesTheConversionsModelAndTheExtractionsGeometry) {
  const auto names = quelmar::corpus::corpus_files();
  if (names.empty()) GTEST_SKIP() << "no corpus";
  std::vector<FileCheck> results(names.size());
  tbb::parallel_for(std::size_t{0}, names.size(),
                    [&](std::size_t i) { results[i] = check_file(names[i]); });
  std::uint64_t left_out = 0;
  for (const FileCheck& r : results) {
    if (!r.refusal.empty()) {
      std::printf("%s: refused: %s\n", r.name.c_str(), r.refusal.c_str());
      continue;
    }
    for (const std::string& fault : r.faults) ADD_FAILURE() << r.name << ": " << fault;
    left_out += r.left_out;
    if (r.left_out)
      std::printf("%s: %llu placed elements outside the element table left out\n", r.name.c_str(),
                  static_cast<unsigned long long>(r.left_out));
    std::printf("%s: geometry digest %016llx, %zu grids\n", r.name.c_str(),
                static_cast<unsigned long long>(r.digest), r.grids);
  }
  std::printf("%zu files, %llu placed elements outside their element table\n", results.size(),
              static_cast<unsigned long long>(left_out));
}

// The class table is decoded class by class as the open asks: an open that
// walked every class for its fields would hold the whole table decoded at
// its peak again. What the open and the readers before it in this process
// decoded of a file's table stays well below the whole of it.
TEST(BuildingModelCorpus, AnOpenDecodesOnlyTheClassesItAsksFor) {
  for (const char* name :
       {"2017_Empty-Metric.rvt", "2020_revit-curtainwalls_v20.rvt", "2022_DeleteWalls2022.rvt"}) {
    const auto path = quelmar::corpus::corpus_file(name);
    auto bytes = quelmar::corpus::read_file_bytes(path);
    auto built = build_model_from_rvt(quelmar::SharedBytes(bytes), name, false, {});
    ASSERT_TRUE(built) << name << ": " << built.error();
    // The file's table, shared with the open through the schema cache.
    auto file = quelmar::RvtFile::open_bytes(std::move(bytes));
    ASSERT_TRUE(file) << name;
    auto table = quelmar::class_table(*file);
    ASSERT_TRUE(table) << name;
    const quelmar::ClassList& classes = (*table)->classes;
    ASSERT_TRUE(classes.indexed()) << name;
    EXPECT_GT(classes.decoded_classes(), 0u) << name;
    EXPECT_LT(classes.decoded_classes(), classes.size() / 4) << name;
  }
}

}  // namespace
}  // namespace dorvek
