// Authored elements saved into real projects and opened again, as a user
// saves and reopens them: a wall drawn from the project's template wall
// with a door, a window and an empty opening cut into it (so the drawn
// wall is replaced by an authored wall with its leaves), an arc wall that
// is moved, turned and copied, the parametric objects and a plain box. The save must write them
// all; opened again, our reader gives every element's triangles back
// (positions within single precision), the walls' records read back as the
// same layouts and arcs (their doors and windows named by the ids they read
// back under), and nothing else is new in the file (the drawn
// wall the authored one replaced is not written). The plan tools'
// parametric objects (railing, polyline wall, stair, roof, curtain wall,
// ramp, beam) go the same way. A release whose files
// take no DirectShapes refuses the element when it is drawn, and a mesh
// index past its own vertices refuses the save. olefile (not
// our code) finds only partitions and the element table changed. Saving
// the same session again gives the same bytes, and saving the reopened
// file without edits writes nothing. The reopened wall takes a fourth
// opening, which the next save writes into the wall where it stands, and
// the reopened arc wall moved and saved again keeps its arc.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <limits>
#include <map>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <tbb/parallel_for.h>
#include <unistd.h>

#include "quelmar/corpus/corpus.hpp"
#include "quelmar/direct_shape/olefile_stream_digests.hpp"
#include "quelmar/grep_mesh/model_geometry.hpp"
#include "src/i18n/language.hpp"
#include "src/model/edits/arc_wall_store.hpp"
#include "src/model/edits/catalog_meshes.hpp"
#include "src/model/edits/custom_element_edit.hpp"
#include "src/model/edits/drafted_openings.hpp"
#include "src/model/native_mesh.hpp"
#include "src/model/save/authored_shapes.hpp"
#include "src/model/save/save_native.hpp"
#include "src/model/save/saved_triangles_test_support.hpp"

namespace dorvek {
namespace {

using test::same_triangles;
using test::triangles_of;

bool near_arc(const ArcWall& a, const ArcWall& b) {
  for (int p = 0; p < 3; ++p)
    for (int k = 0; k < 2; ++k)
      if (std::abs(a.points_mm[p][k] - b.points_mm[p][k]) > 1e-6) return false;
  return std::abs(a.base_mm - b.base_mm) < 1e-6 && a.height_mm == b.height_mm &&
         a.width_mm == b.width_mm;
}

// The layout as the file should store it: each leaf made in the session
// named by the id its element reads back under.
WallLayout stored_leaves(WallLayout layout, const std::map<ElementId, ElementId>& file_ids) {
  for (WallOpening& o : layout.openings)
    if (o.leaf && *o.leaf < 0) {
      const auto found = file_ids.find(*o.leaf);
      o.leaf = found == file_ids.end() ? std::nullopt : std::optional(found->second);
    }
  return layout;
}

// olefile's list of the streams whose bytes differ, or its complaint.
std::string olefile_changed_streams(const std::filesystem::path& before,
                                    const std::filesystem::path& after) {
  std::string failure;
  const auto a = quelmar::testing::olefile_stream_digests(before, failure);
  const auto b = quelmar::testing::olefile_stream_digests(after, failure);
  if (!failure.empty()) return failure;
  std::vector<std::string> only_one;
  for (const auto& [stream, digest] : a)
    if (!b.contains(stream)) only_one.push_back(stream);
  for (const auto& [stream, digest] : b)
    if (!a.contains(stream)) only_one.push_back(stream);
  if (!only_one.empty()) return fmt::format("streams differ [{}]", fmt::join(only_one, ", "));
  std::vector<std::string> changed;
  for (const auto& [stream, digest] : a)
    if (b.at(stream) != digest) changed.push_back(stream);
  return fmt::format("{}", fmt::join(changed, " "));
}

struct Session {
  std::vector<ElementId> authored;  // shown, in the order they were added
  ElementId drafted_wall = 0;
  std::vector<ElementId> arc_walls;
};

// Draws the session's elements; false when the project takes none of them.
bool draw_session(Model& m, Session& s, std::vector<std::string>& faults) {
  std::optional<std::size_t> level;
  for (std::size_t i = 0; i < m.levels.size() && !level; ++i)
    if (m.levels[i].id >= 0) level = i;
  if (!level) return false;
  const double e_mm = m.levels[*level].elevation * 304.8;
  const PlanPoint origin{1000, 1000};

  // A wall copied from a template wall, then given three openings.
  for (ElementId sample : m.template_wall_candidates()) {
    auto created = m.create_wall_from_template(
        sample, m.levels[*level].id, {origin, {origin[0] + 6000, origin[1]}}, 3000, false, 0);
    if (!created) continue;
    ElementId wall = created->front();
    struct Cut {
      double at_mm, width_mm, height_mm, sill_mm;
      int kind;  // 0 door, 1 window, 2 empty
    };
    for (const Cut& cut : {Cut{1200, 900, 2100, 0, 0}, Cut{3200, 1200, 1400, 900, 1},
                           Cut{5000, 600, 500, 1800, 2}}) {
      const PlanPoint at{origin[0] + cut.at_mm, origin[1]};
      const OpeningSize size{cut.width_mm, cut.height_mm, cut.sill_mm};
      if (cut.kind == 2) {
        auto cut_wall = cut_drafted_opening(m, wall, at, e_mm / 304.8, size);
        if (!cut_wall) return faults.push_back("empty opening: " + cut_wall.error()), false;
        wall = *cut_wall;
        continue;
      }
      auto span = locate_opening_span(m, *level, at, 50, size, {});
      if (!span || !*span) return faults.push_back("no span for an opening"), false;
      auto leaf = apply_drafted_openings(m, *level, **span, size, cut.kind == 0, false);
      if (!leaf) return faults.push_back("opening: " + leaf.error()), false;
      for (const auto& [id, entry] : m.wall_bases)
        for (const WallOpening& o : entry.layout.openings)
          if (o.leaf == *leaf) wall = id;
    }
    s.drafted_wall = wall;
    break;
  }

  // An arc wall, moved, turned and copied.
  auto arc = m.add_arc_wall(*level, {origin[0], origin[1] + 3000}, {origin[0] + 2000, 6000},
                            {origin[0] + 4000, origin[1] + 3000}, 2800, 250);
  if (!arc) return faults.push_back("arc wall: " + arc.error()), false;
  if (auto moved = move_custom_element(m, {*arc}, 1.5, -0.75, false); !moved)
    return faults.push_back("arc move: " + moved.error()), false;
  if (auto turned = m.apply_edit(edit::Rotate{*arc, std::numbers::pi / 7}); !turned)
    return faults.push_back("arc turn: " + turned.error()), false;
  auto copies = move_custom_element(m, {*arc}, 0, 12, true);
  if (!copies) return faults.push_back("arc copy: " + copies.error()), false;
  s.arc_walls = {*arc, copies->front()};

  // The parametric objects the plan tools draw, each a DirectShape of its
  // own category.
  const PlanPoint far{-8000, -8000};
  const auto beside = [&](double dx, double dy) { return PlanPoint{far[0] + dx, far[1] + dy}; };
  const std::vector<PlanPoint> polyline{beside(0, 0), beside(3000, 0), beside(3000, 2000)};
  for (const auto& [what, made] :
       std::initializer_list<std::pair<const char*, std::expected<ElementId, std::string>>>{
           {"railing", m.add_railing(*level, beside(0, 3000), beside(4000, 3000))},
           {"polyline wall", m.add_polyline_wall(*level, polyline, 2700, 200)},
           {"stair", m.add_stair_flight(*level, beside(5000, 0), beside(8000, 0), 16, 1200, 175)},
           {"roof", m.add_roof(*level, beside(0, 5000), beside(4000, 9000), 1500, 3000, false)},
           {"curtain wall",
            m.add_curtain_wall(*level, beside(0, 10000), beside(5000, 10000), 3000, 1500)},
           {"ramp", m.add_ramp(*level, beside(6000, 5000), beside(10000, 5000))},
           {"beam",
            m.add_linear_element("IFCBEAM", "beam", *level, beside(0, 12000), beside(6000, 12000),
                                 2800, 200, 400, false, {90, 90, 90, 255})}})
    if (!made) return faults.push_back(std::string(what) + ": " + made.error()), false;

  auto box = m.add_box_element("IFCBUILDINGELEMENTPROXY", "box", *level, {-2000, -2000},
                               {-1000, -500}, 0, 1200, {10, 200, 30, 255});
  if (!box) return faults.push_back("box: " + box.error()), false;

  for (const CustomElementEntry& entry : m.custom_elements)
    if (m.elements.contains(entry.element.id) && !m.suppressed.contains(entry.element.id))
      s.authored.push_back(entry.element.id);
  return true;
}

void check_project(const std::string& name, std::vector<std::string>& faults, int& saved_count) {
  const auto fault = [&](const std::string& what) { faults.push_back(name + ": " + what); };
  const auto path = quelmar::corpus::corpus_file(name);
  auto opened = Model::from_rvt_bytes(quelmar::corpus::read_file_bytes(path), name);
  if (!opened) return;  // the readers' sweeps own unreadable files
  Model& m = opened->first;
  // A release whose files take no new DirectShapes refuses the element
  // when it is drawn, not when it is saved.
  if (m.rvt_version && *m.rvt_version < 2015) {
    const std::string why = fmt::format(
        "Изменение не удастся записать в файл Revit: новые элементы записываются в файлы Revit "
        "2015–2027, а это Revit {}.",
        *m.rvt_version);
    const auto box = m.add_box_element("IFCBUILDINGELEMENTPROXY", "box", 0, {0, 0}, {500, 500}, 0,
                                       500, {10, 200, 30, 255});
    const auto arc = m.add_arc_wall(0, {0, 0}, {2000, 1200}, {4000, 0}, 2800, 250);
    const auto beam = m.add_linear_element("IFCBEAM", "beam", 0, {0, 0}, {3000, 0}, 2800, 200, 400,
                                           false, {90, 90, 90, 255});
    for (const auto* refused : {&box, &arc, &beam})
      if (*refused || refused->error() != why)
        fault("an element the save cannot write is not refused when drawn: " +
              (*refused ? std::string("drawn") : refused->error()));
    if (!m.custom_elements.empty()) fault("the refused element stays");
    return;
  }
  Session s;
  std::vector<std::string> drawn;
  if (!draw_session(m, s, drawn)) {
    for (const std::string& f : drawn) fault(f);
    return;
  }
  auto expected = authored_shapes(m);
  if (!expected) return fault("the session's shapes: " + expected.error());

  auto saved = save_native(m);
  if (!saved) return fault("the save refused: " + saved.error());
  if (!saved->unwritable.empty())
    return fault("the save left " + saved->unwritable.front().label + ": " +
                 saved->unwritable.front().reason);
  auto again = save_native(m);
  if (!again || again->bytes.span().size() != saved->bytes.span().size() ||
      !std::equal(again->bytes.span().begin(), again->bytes.span().end(),
                  saved->bytes.span().begin()))
    fault("a second save of the same session writes other bytes");

  // An index past its own mesh's vertices refuses the save, naming the
  // element, rather than taking another part's vertices into the file.
  {
    Model damaged = m;
    const ElementId box = s.authored.back();
    quelmar::GeometryMesh broken;
    broken.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    broken.indices = {0, 1, 3};
    const std::uint32_t index = append_catalog_mesh(damaged, std::move(broken));
    damaged.elements.at(box).parts.edit().front().mesh_index = index;
    const auto refused = save_native(damaged);
    if (refused ||
        refused.error() != fmt::format("Элемент {0}: Повреждена сетка элемента {0}.", box))
      fault("a mesh index past its vertices is not refused: " +
            (refused ? std::string("saved") : refused.error()));
  }

  auto copy = saved->bytes.copy();
  if (!copy) return fault("the saved bytes do not copy");
  auto reopened = Model::from_rvt_bytes(*copy, name);
  if (!reopened) return fault("the saved file does not open: " + reopened.error());
  Model& r = reopened->first;

  // The new elements of the file are the session's, each with its triangles.
  std::vector<ElementId> added;
  for (const auto& [id, e] : r.elements)
    if (id >= 0 && !m.base->contains(id)) added.push_back(id);
  if (added.size() != s.authored.size())
    fault(fmt::format("{} new elements in the file for {} authored", added.size(),
                      s.authored.size()));
  std::vector<bool> used(added.size());
  std::map<ElementId, ElementId> file_id;
  for (const AuthoredShape& shape : *expected) {
    NativeMesh mine;
    mine.positions = shape.request.vertices;
    mine.triangles = shape.request.triangles;
    const auto want = triangles_of(mine);
    bool found = false;
    for (std::size_t k = 0; k < added.size() && !found; ++k) {
      if (used[k]) continue;
      const auto theirs = native_mesh_for_element(r, r.elements.at(added[k]));
      if (theirs && same_triangles(triangles_of(*theirs), want)) {
        used[k] = found = true;
        file_id[shape.element] = added[k];
      }
    }
    if (!found)
      fault(fmt::format("element {} does not read back with its triangles", shape.element));
  }
  for (ElementId arc : s.arc_walls) {
    const auto mine = arc_wall_arc(m, arc);
    const auto there = file_id.find(arc);
    if (!mine || there == file_id.end()) continue;
    const auto theirs = arc_wall_arc(r, there->second);
    if (!theirs || !near_arc(*mine, *theirs))
      fault(fmt::format("arc wall {} reads back with another arc", arc));
  }
  if (s.drafted_wall != 0) {
    const auto there = file_id.find(s.drafted_wall);
    const auto entry = r.wall_bases.find(there == file_id.end() ? 0 : there->second);
    if (entry == r.wall_bases.end() || !entry->second.from_record ||
        entry->second.layout != stored_leaves(m.wall_bases.at(s.drafted_wall).layout, file_id))
      fault("the drafted wall's layout does not read back");
  }

  // Saved again without edits: nothing to write.
  auto unchanged = save_native(r);
  if (!unchanged || !unchanged->unwritable.empty() ||
      unchanged->bytes.span().data() != r.baseline_bytes().span().data())
    fault("the reopened file without edits is written again");

  // The saved wall takes one more opening in the reopened file, and the
  // save rewrites it where it stands: opened once more, it holds the four
  // openings and the triangles the session showed.
  if (const auto there = file_id.find(s.drafted_wall); there != file_id.end()) {
    Model next = r;
    const ElementId wall = there->second;
    const Level* level = next.level_of_element(next.elements.at(wall));
    auto cut = cut_drafted_opening(next, wall, {3125, 1000}, level ? level->elevation : 0,
                                   {400, 400, 1500});
    if (!cut || *cut != wall) {
      fault("the saved wall takes no opening: " + (cut ? std::string("replaced") : cut.error()));
    } else if (auto resaved = save_native(next); !resaved || !resaved->unwritable.empty()) {
      fault("the saved wall's new opening is not saved: " +
            (resaved ? resaved->unwritable.front().reason : resaved.error()));
    } else if (auto bytes = resaved->bytes.copy(); !bytes) {
      fault("the resaved bytes do not copy");
    } else if (auto third = Model::from_rvt_bytes(std::move(*bytes), name); !third) {
      fault("the resaved file does not open: " + third.error());
    } else {
      const Model& t = third->first;
      const auto entry = t.wall_bases.find(wall);
      if (entry == t.wall_bases.end() || entry->second.layout.openings.size() != 4 ||
          entry->second.layout != stored_leaves(next.wall_bases.at(wall).layout, {}))
        fault("the rewritten wall's layout does not read back");
      const auto mine = native_mesh_for_element(next, next.elements.at(wall));
      const auto theirs = t.element(wall) ? native_mesh_for_element(t, *t.element(wall)) : mine;
      if (!mine || !theirs || !t.element(wall) ||
          !same_triangles(triangles_of(*mine), triangles_of(*theirs)))
        fault("the rewritten wall does not read back with its triangles");
    }
  }

  // A saved arc wall moved in the reopened file keeps its arc, moved, once
  // saved and opened again.
  if (const auto there = file_id.find(s.arc_walls.front()); there != file_id.end()) {
    Model next = r;
    const ElementId arc = there->second;
    const auto moved = next.apply_edit(edit::Move{arc, 1.0, 0.5, 0});
    const auto want = arc_wall_arc(next, arc);
    std::optional<ArcWall> got;
    if (moved)
      if (auto resaved = save_native(next); resaved && resaved->unwritable.empty())
        if (auto bytes = resaved->bytes.copy())
          if (auto third = Model::from_rvt_bytes(std::move(*bytes), name))
            got = arc_wall_arc(third->first, arc);
    if (!want || !got || !near_arc(*want, *got))
      fault("a saved arc wall moved and saved again loses its arc");
  }

  // olefile on the two files.
  const auto file = std::filesystem::temp_directory_path() /
                    fmt::format("dorvek_authored_{}_{}.rvt", ::getpid(), saved_count);
  {
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(copy->data()),
              static_cast<std::streamsize>(copy->size()));
  }
  const std::string changed = olefile_changed_streams(path, file);
  std::filesystem::remove(file);
  bool partitions = false;
  std::size_t from = 0;
  while (from < changed.size()) {
    std::size_t to = changed.find_first_of(" \n", from);
    if (to == std::string::npos) to = changed.size();
    const std::string stream = changed.substr(from, to - from);
    from = to + 1;
    if (stream.empty()) continue;
    if (stream.starts_with("Partitions/"))
      partitions = true;
    else if (stream != "Global/ElemTable")
      fault("olefile: " + stream + " changed too (" + changed + ")");
  }
  if (!partitions) fault("olefile finds no partition changed: " + changed);
  ++saved_count;
}

TEST(AuthoredShapesSaveCorpus, AuthoredWallsArcWallsAndBoxesReadBackAsTheSessionShowedThem) {
  set_current_language(Language::Russian);
  std::vector<std::string> projects;
  for (const std::string& name : quelmar::corpus::corpus_files())
    if (name.ends_with(".rvt")) projects.push_back(name);
  if (projects.empty()) GTEST_SKIP() << "no corpus";
  std::vector<std::vector<std::string>> faults(projects.size());
  std::vector<int> saved(projects.size());
  tbb::parallel_for(std::size_t{0}, projects.size(), [&](std::size_t i) {
    int n = static_cast<int>(i) * 1000;
    check_project(projects[i], faults[i], n);
    saved[i] = n - static_cast<int>(i) * 1000;
  });
  std::string all;
  int total = 0;
  for (std::size_t i = 0; i < projects.size(); ++i) {
    total += saved[i];
    for (const std::string& f : faults[i]) all += f + "\n";
  }
  EXPECT_TRUE(all.empty()) << all;
  EXPECT_GT(total, 0);
  std::fprintf(stderr, "%d of %zu projects saved and reopened\n", total, projects.size());
}

}  // namespace
}  // namespace dorvek
