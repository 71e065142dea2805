// The projects of the corpus with the most triangles, each inserted into a
// small project as the Insert tab's "Геометрия из RVT" does: one element per
// source element with triangles, the source's triangles all there, each new
// element where its source stood, and one undo taking all of them out.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <tbb/parallel_for.h>

#include "quelmar/corpus/corpus.hpp"
#include "quelmar/grep_mesh/model_geometry.hpp"
#include "src/model/load_job.hpp"
#include "src/model/model.hpp"
#include "src/model/native_mesh.hpp"

namespace dorvek {
namespace {

constexpr const char* kSmallProject = "2019_walls-tutorial.rvt";
constexpr std::size_t kSources = 10;

std::optional<Model> open(const std::string& name) {
  LoadProgress progress;
  LoadResult loaded = load_model_file(progress, quelmar::corpus::corpus_file(name), name);
  if (!loaded) return std::nullopt;
  return std::move(loaded->model);
}

// What the source holds to insert: per element with triangles, its id,
// triangle count and box.
struct Expected {
  std::vector<ElementId> ids;
  std::vector<std::array<double, 6>> boxes;  // of the triangles' corners
  std::size_t triangles = 0;
};

Expected expected_of(const Model& source) {
  Expected out;
  for (const auto& [id, element] : source.elements) {
    if (element.parts.empty()) continue;
    const auto mesh = native_mesh_for_element(source, element);
    if (!mesh || mesh->triangles.empty()) continue;
    out.ids.push_back(id);
    out.triangles += mesh->triangles.size();
    std::array<double, 6> box{INFINITY, INFINITY, INFINITY, -INFINITY, -INFINITY, -INFINITY};
    for (const auto& t : mesh->triangles)
      for (const std::uint32_t v : t)
        for (int a = 0; a < 3; ++a) {
          box[a] = std::min<double>(box[a], mesh->positions[v][a]);
          box[a + 3] = std::max<double>(box[a + 3], mesh->positions[v][a]);
        }
    out.boxes.push_back(box);
  }
  return out;
}

TEST(RvtGeometryImportCorpus, TheProjectsWithMostTrianglesGoIntoASmallProjectAsOneStep) {
  std::vector<std::string> projects;
  for (const std::string& name : quelmar::corpus::corpus_files())
    if (name.ends_with(".rvt")) projects.push_back(name);
  ASSERT_FALSE(projects.empty());
  // The triangles each project holds, to take the ten with most.
  std::vector<std::size_t> triangles(projects.size(), 0);
  tbb::parallel_for(std::size_t{0}, projects.size(), [&](std::size_t i) {
    if (const auto model = open(projects[i])) triangles[i] = expected_of(*model).triangles;
  });
  std::vector<std::size_t> order(projects.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return triangles[a] > triangles[b]; });
  order.resize(std::min(kSources, order.size()));

  const std::optional<Model> small = open(kSmallProject);
  ASSERT_TRUE(small);
  std::size_t inserted = 0, inserted_triangles = 0, same_box = 0;
  for (const std::size_t index : order) {
    const std::string& name = projects[index];
    SCOPED_TRACE(name);
    const std::optional<Model> source = open(name);
    ASSERT_TRUE(source);
    const Expected want = expected_of(*source);
    Model target = *small;
    const std::size_t before = target.elements.size();
    const ElementId first = target.next_custom;
    const auto added = target.import_rvt_geometry(*source);
    ASSERT_TRUE(added) << added.error();
    ASSERT_EQ(*added, want.ids.size());
    ASSERT_EQ(target.elements.size(), before + want.ids.size());
    std::size_t total = 0;
    for (std::size_t k = 0; k < want.ids.size(); ++k) {
      const Element& from = source->elements.at(want.ids[k]);
      const Element& made = target.elements.at(first - static_cast<ElementId>(k));
      EXPECT_EQ(made.ifc, from.ifc);
      EXPECT_EQ(made.name, from.name);
      ASSERT_EQ(made.parts.size(), 1u);
      const quelmar::GeometryMesh* mesh = target.mesh(made.parts[0].mesh_index);
      ASSERT_NE(mesh, nullptr);
      total += mesh->indices.size() / 3;
      // Where its source stood: the box of the source's triangles. (An
      // element's own box may be larger: it also holds the lines and
      // points Revit draws with it.)
      bool own_box = true;
      for (int a = 0; a < 3; ++a) {
        EXPECT_FLOAT_EQ(made.lo[a], want.boxes[k][a]) << "element " << from.id << " axis " << a;
        EXPECT_FLOAT_EQ(made.hi[a], want.boxes[k][a + 3]) << "element " << from.id << " axis " << a;
        const double tolerance = 1e-4 * std::max({1.0, std::abs(from.lo[a]), std::abs(from.hi[a])});
        own_box = own_box && std::abs(made.lo[a] - from.lo[a]) <= tolerance &&
                  std::abs(made.hi[a] - from.hi[a]) <= tolerance;
      }
      same_box += own_box;
    }
    EXPECT_EQ(total, want.triangles);
    target.undo();
    EXPECT_EQ(target.elements.size(), before);
    for (std::size_t k = 0; k < want.ids.size(); ++k)
      EXPECT_FALSE(target.elements.contains(first - static_cast<ElementId>(k)));
    inserted += *added;
    inserted_triangles += total;
  }
  std::printf(
      "geometry from RVT: %zu projects, %zu elements, %zu triangles inserted; %zu elements' "
      "boxes equal their sources' own\n",
      order.size(), inserted, inserted_triangles, same_box);
}

}  // namespace
}  // namespace dorvek
