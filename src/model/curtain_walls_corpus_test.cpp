// Every curtain wall of a real project is one element of the Walls category
// whose placed meshes are its panels' and mullions', and the panels and
// mullions are no elements of their own. The curtain walls are found from
// the library's reading of the records (panels and mullions that name a
// wall as their host), not from the model, so that a wall the model left
// out shows here.

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <tbb/parallel_for.h>

#include "quelmar/corpus/corpus.hpp"
#include "quelmar/grep_mesh/direct_shape_app_data.hpp"
#include "quelmar/grep_mesh/model_geometry.hpp"
#include "src/model/curtain_walls.hpp"
#include "src/model/ifc_category/ifc_category_label.hpp"
#include "src/model/load_job.hpp"

namespace dorvek {
namespace {

struct CurtainCount {
  std::string name;
  std::size_t walls = 0, members = 0;
  std::vector<std::string> faults;
};

// The hosts of the placed panels and mullions that are walls, by a walk of
// the catalogue of its own.
std::map<ElementId, std::set<ElementId>> hosted_members(const quelmar::ModelGeometry& g) {
  std::map<ElementId, std::set<ElementId>> out;
  for (const auto& [id, parts] : g.instances) {
    const auto category = g.element_categories.find(id);
    if (category == g.element_categories.end() || (category->second != kCurtainPanelsCategory &&
                                                   category->second != kCurtainMullionsCategory))
      continue;
    const auto info = g.infos.find(id);
    if (info == g.infos.end()) continue;
    for (const auto& [field, host] : info->second.refs) {
      if (field != "m_hostId") continue;
      const auto host_category = g.element_categories.find(host);
      if (host_category != g.element_categories.end() &&
          host_category->second == quelmar::kWallsCategoryId)
        out[host].insert(id);
      break;
    }
  }
  return out;
}

void check_curtain_walls(const Model& m, CurtainCount& r) {
  const quelmar::ModelGeometry& g = *m.catalog.geometry;
  const auto fault = [&](ElementId id, const std::string& text) {
    r.faults.push_back(std::to_string(id) + ": " + text);
  };
  const std::string_view walls_label = category_label_for_ifc_class("IFCWALL");
  for (const auto& [wall, members] : hosted_members(g)) {
    ++r.walls;
    r.members += members.size();
    const Element* e = m.element(wall);
    if (e == nullptr) {
      fault(wall, "the curtain wall is no element");
      continue;
    }
    if (category_label_for_ifc_class(e->ifc) != walls_label)
      fault(wall, "category " + std::string(category_label_for_ifc_class(e->ifc)));
    // Its parts are its own (if any) and then every member's, in id order.
    std::vector<MeshPlacement> expected;
    if (const auto own = g.instances.find(wall); own != g.instances.end())
      for (const auto& part : own->second)
        expected.push_back({part.mesh_index, part.transform.to_array()});
    for (const ElementId member : members) {
      if (m.elements.contains(member)) fault(member, "a member is an element of its own");
      if (curtain_wall_of_member(g, member) != wall) fault(member, "member of another wall");
      for (const auto& part : g.instances.at(member))
        expected.push_back({part.mesh_index, part.transform.to_array()});
    }
    if (e->parts != expected) fault(wall, "its parts are not its members' meshes");
    for (int k = 0; k < 3; ++k)
      if (!(e->lo[k] < e->hi[k])) fault(wall, "an empty box");
    // One list, kept while its entry is read (a list made for each look-up
    // was gone before its entry was compared).
    const CurtainWallMembers listed_members = curtain_wall_members(g);
    const auto listed = listed_members.find(wall);
    if (listed == listed_members.end() ||
        std::set<ElementId>(listed->second.begin(), listed->second.end()) != members)
      fault(wall, "the member list differs from the records");
    // The palette reads the wall's own record: its level and type.
    if (g.infos.contains(wall) && (!e->level || !e->type_id))
      fault(wall, "a read curtain wall without its level or type");
  }
}

TEST(CurtainWallCorpus, EachCurtainWallIsOneWallElementOfItsPanelsAndMullions) {
  std::vector<std::string> projects;
  for (const std::string& name : quelmar::corpus::corpus_files())
    if (name.ends_with(".rvt")) projects.push_back(name);
  std::vector<CurtainCount> results(projects.size());
  tbb::parallel_for(std::size_t{0}, projects.size(), [&](std::size_t i) {
    CurtainCount& r = results[i];
    r.name = projects[i];
    LoadProgress progress;
    const LoadResult loaded =
        load_model_file(progress, quelmar::corpus::corpus_file(r.name), r.name);
    // A file that does not open is the open sweep's business.
    if (loaded) check_curtain_walls(loaded->model, r);
  });
  std::size_t walls = 0;
  for (const CurtainCount& r : results) {
    walls += r.walls;
    std::printf("%-48s %3zu curtain walls, %4zu panels and mullions\n", r.name.c_str(), r.walls,
                r.members);
    for (const std::string& f : r.faults) ADD_FAILURE() << r.name << ": " << f;
  }
  // The corpus holds curtain walls (OfficeLayout's six, the curtain wall
  // sample's): a reading that finds none is broken, not clean.
  EXPECT_GE(walls, 8U);
}

TEST(CurtainWallCorpus, OfficeLayoutHasItsEighteenWallsAsElements) {
  const std::string name = "2024_02-03_OfficeLayout.rvt";
  LoadProgress progress;
  const LoadResult loaded = load_model_file(progress, quelmar::corpus::corpus_file(name), name);
  ASSERT_TRUE(loaded) << loaded.error();
  const Model& m = loaded->model;
  std::size_t walls = 0, curtain = 0;
  for (const auto& [id, e] : m.elements)
    if (e.ifc.starts_with("IFCWALL")) ++walls;
  for (const auto& [wall, members] : curtain_wall_members(*m.catalog.geometry)) {
    ++curtain;
    EXPECT_FALSE(members.empty());
  }
  EXPECT_EQ(walls, 18U);
  EXPECT_EQ(curtain, 6U);
  // Every placed panel belongs to one of them: none is left to pick alone.
  for (const auto& [id, e] : m.elements)
    EXPECT_NE(category_label_for_ifc_class(e.ifc), category_label_for_ifc_class("IFCCURTAINWALL"))
        << id;
}

}  // namespace
}  // namespace dorvek
