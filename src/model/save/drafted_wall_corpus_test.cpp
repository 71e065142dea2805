// A wall with drafted openings in a real project, as the editor writes one
// (a walls-category DirectShape carrying its "wall-openings-v1:" record),
// then opened as a user opens the file: the model reads the layout as the
// document stores it and shows the file's own geometry through random edit
// sequences with undo and redo; once the layout changes, the wall is
// rebuilt from it, undo to the start gives the model as opened, and the
// save rewrites the wall in place, which the file reads back as the session
// showed it.

#include <atomic>
#include <cstdio>
#include <random>
#include <span>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <tbb/parallel_for.h>

#include "quelmar/corpus/corpus.hpp"
#include "quelmar/direct_shape/create.hpp"
#include "quelmar/grep_mesh/direct_shape_app_data.hpp"
#include "src/i18n/tr.hpp"
#include "src/model/edits/drafted_walls.hpp"
#include "src/model/edits/model_history.hpp"
#include "src/model/edits/step_records.hpp"
#include "src/model/edits/tests/edit_sequence.hpp"
#include "src/model/native_mesh.hpp"
#include "src/model/save/save_native.hpp"
#include "src/model/save/saved_triangles_test_support.hpp"

namespace dorvek {
namespace {

constexpr std::size_t kEditsPerFile = 150;

WallLayout drafted_layout() {
  WallLayout w;
  w.axis = {{{1.5, -2.0, 0.0}, {13.5, -2.0, 0.0}}};
  w.thickness = 0.6;
  w.height = 9;
  w.openings = {WallOpening{2, 5, 0, 7, true, false, false, {}},
                WallOpening{7, 10, 3, 6, false, false, false, {}}};
  return w;
}

quelmar::DirectShapeRequest wall_request(const WallLayout& layout) {
  const quelmar::GeometryMesh mesh = drafted_wall_mesh(layout, quelmar::kNoMaterial);
  quelmar::DirectShapeRequest r;
  r.name = "drafted wall";
  r.category = quelmar::kWallsCategoryId;
  for (std::size_t i = 0; i + 2 < mesh.positions.size(); i += 3)
    r.vertices.push_back({mesh.positions[i], mesh.positions[i + 1], mesh.positions[i + 2]});
  for (std::size_t i = 0; i + 2 < mesh.indices.size(); i += 3)
    r.triangles.push_back({mesh.indices[i], mesh.indices[i + 1], mesh.indices[i + 2]});
  return r;
}

bool near_box(const Element& e, const Point3d& lo, const Point3d& hi) {
  for (int k = 0; k < 3; ++k)
    if (std::abs(e.lo[k] - lo[k]) > 1e-4 || std::abs(e.hi[k] - hi[k]) > 1e-4) return false;
  return true;
}

bool names_wall(const UnwritableEdits& unwritable, ElementId id) {
  const std::string label = tr_format("Стена №{0} с проёмами", id);
  for (const UnwritableEdit& edit : unwritable)
    if (edit.label == label) return true;
  return false;
}

// Undoes down to `height` steps; false when an undo fails.
bool undo_to(Model& m, std::size_t height) {
  while (m.history->undo.size() > height) {
    const std::size_t before = m.history->undo.size();
    m.undo();
    if (m.history->undo.size() == before) return false;
  }
  return true;
}

void check_project(const std::string& name, std::uint32_t seed, std::vector<std::string>& faults,
                   std::atomic<int>& checked) {
  const auto fault = [&](const std::string& what) { faults.push_back(name + ": " + what); };
  const WallLayout layout = drafted_layout();
  const auto record = write_wall_openings_record(layout);
  ASSERT_TRUE(record.has_value());
  const quelmar::DirectShapeRequest request = wall_request(layout);
  auto written = quelmar::create_direct_shapes(
      quelmar::corpus::read_file_bytes(quelmar::corpus::corpus_file(name)), std::span(&request, 1),
      {{0, *record}}, {});
  if (!written) return;  // the DirectShape sweeps say why a project takes none
  const ElementId id = written->ids.front();
  auto opened = Model::from_rvt_bytes(std::move(written->bytes), name);
  if (!opened) return fault("the project with the wall does not open: " + opened.error());
  Model& m = opened->first;
  const auto entry = m.wall_bases.find(id);
  if (entry == m.wall_bases.end()) return fault("the wall's layout is not read");
  if (entry->second != (WallLayoutRecord{layout, 2, true}))
    return fault("the layout reads back other than written");
  const Element* wall = m.element(id);
  if (wall == nullptr || !wall->ifc.starts_with("IFCWALL")) return fault("no wall element");
  const Point3d lo{1.5, -2.3, 0}, hi{13.5, -1.7, 9};
  if (!near_box(*wall, lo, hi)) return fault("the wall is not where its layout is");
  const std::string opened_digest = test::edit_digest(m);

  // The layout as read: the file's geometry through every edit and undo.
  std::mt19937 random(seed);
  std::vector<std::string> sequence_faults;
  test::run_edit_sequence(m, random, kEditsPerFile, sequence_faults, true);
  for (const std::string& f : sequence_faults) fault(f);
  if (const Element* now = m.element(id))
    for (const MeshPlacement& part : now->parts)
      if (part.mesh_index >= m.base_meshes) return fault("the wall lost the file's geometry");
  auto saved = save_native(m);
  if (saved && names_wall(saved->unwritable, id))
    fault("the save counts the layout as read as a change");
  if (!undo_to(m, 0)) return fault("an undo step failed");
  if (test::edit_digest(m) != opened_digest) return fault("undo to the start differs");

  // A drafted window taken out and a new one added: the wall is rebuilt
  // from its layout, edits and undo keep it so, and undo gives the file's.
  WallLayoutRecord changed = m.wall_bases.at(id);
  changed.layout.openings[1] = WallOpening{8, 11, 2, 8, false, false, false, {}};
  changed.from_record = false;
  auto before = std::make_shared<const WallLayoutRecord>(m.wall_bases.at(id));
  m.wall_bases[id] = changed;
  m.push_undo_step(UndoStep{
      history::WallBaseChanged{before, std::make_shared<const WallLayoutRecord>(changed), id}});
  m.regenerate_wall_geometry();
  const Element& rebuilt = m.elements.at(id);
  if (rebuilt.parts.size() != 1 ||
      m.mesh(rebuilt.parts.front().mesh_index)->positions !=
          drafted_wall_mesh(changed.layout, quelmar::kNoMaterial).positions)
    return fault("the changed layout is not what the wall shows");
  if (!near_box(rebuilt, lo, hi)) fault("the rebuilt wall moved");
  // The save rewrites the wall where it stands with the new layout, which
  // the file then reads back with the wall's new triangles.
  saved = save_native(m);
  if (!saved) {
    fault("the changed openings are not saved: " + saved.error());
  } else if (!saved->unwritable.empty()) {
    fault("the save leaves " + saved->unwritable.front().label + " unwritten");
  } else if (auto bytes = saved->bytes.copy(); !bytes) {
    fault("the saved bytes do not copy");
  } else if (auto reread = Model::from_rvt_bytes(std::move(*bytes), name); !reread) {
    fault("the saved file does not open: " + reread.error());
  } else {
    const Model& r = reread->first;
    const auto read = r.wall_bases.find(id);
    if (read == r.wall_bases.end() || read->second != (WallLayoutRecord{changed.layout, 2, true}))
      fault("the saved layout reads back other than the session's");
    const auto mine = native_mesh_for_element(m, rebuilt);
    const Element* there = r.element(id);
    const auto theirs = there ? native_mesh_for_element(r, *there) : mine;
    if (!mine || !theirs || !there ||
        !test::same_triangles(test::triangles_of(*mine), test::triangles_of(*theirs)))
      fault("the saved wall does not read back with the session's triangles");
  }
  const std::string changed_digest = test::edit_digest(m);
  sequence_faults.clear();
  test::run_edit_sequence(m, random, kEditsPerFile, sequence_faults, true);
  for (const std::string& f : sequence_faults) fault(f);
  Model regenerated = m;
  regenerated.regenerate_wall_geometry();
  if (test::edit_digest(regenerated) != test::edit_digest(m))
    fault("the regeneration differs from the edited model");
  // The sequence may have undone the layout's step and then made a new
  // edit, which drops it from the history with the rest of the redo side.
  const bool layout_kept =
      !m.history->undo.empty() && m.history->undo.front().is<history::WallBaseChanged>();
  if (!undo_to(m, layout_kept ? 1 : 0)) return fault("an undo step failed");
  if (layout_kept && test::edit_digest(m) != changed_digest)
    fault("undo back to the changed layout differs");
  const auto now = m.wall_bases.find(id);
  if (!layout_kept &&
      (now == m.wall_bases.end() || now->second != (WallLayoutRecord{layout, 2, true})))
    fault("the layout's step is gone but not its change");
  m.undo();
  if (test::edit_digest(m) != opened_digest) fault("undo of the layout differs from the file");
  ++checked;
}

TEST(DraftedWallCorpus, ReadLayoutsKeepTheFilesGeometryAndChangedOnesAreRebuilt) {
  // One project per release from 2019 (4- and 8-byte ids): each takes two
  // edit sequences and two saves.
  std::vector<std::string> projects;
  std::string last_year;
  for (const std::string& name : quelmar::corpus::corpus_files()) {
    const std::string year = name.substr(0, 4);
    if (name.ends_with(".rvt") && year >= "2019" && year <= "2026" && year != last_year) {
      projects.push_back(name);
      last_year = year;
    }
  }
  ASSERT_FALSE(projects.empty());
  std::vector<std::vector<std::string>> faults(projects.size());
  std::atomic<int> checked = 0;
  tbb::parallel_for(std::size_t{0}, projects.size(), [&](std::size_t i) {
    check_project(projects[i], static_cast<std::uint32_t>(31 + i), faults[i], checked);
  });
  std::string all;
  for (const auto& list : faults)
    for (const std::string& f : list) all += f + "\n";
  EXPECT_TRUE(all.empty()) << all;
  EXPECT_GT(checked.load(), 0) << "no project took the wall";
  RecordProperty("projects", checked.load());
  std::fprintf(stderr, "%d of %zu projects took the drafted wall\n", checked.load(),
               projects.size());
}

}  // namespace
}  // namespace dorvek
