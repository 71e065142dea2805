// Every mesh of every corpus project, as a DirectShape of that project's own
// release would store it: the topology bytes written straight from the mesh
// equal those of the objects built and encoded (or both refuse alike).

#include <cstdio>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <tbb/parallel_for.h>

#include "quelmar/container/reader.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/direct_shape/faceted_topology.hpp"
#include "quelmar/direct_shape/faceted_topology_bytes.hpp"
#include "quelmar/grep_mesh/partition_feed.hpp"
#include "quelmar/schema/file_records.hpp"

namespace quelmar {
namespace {

// The mesh as a request, its triangles without area left out as the
// writers' callers do.
DirectShapeRequest request_of(const GeometryMesh& mesh, std::size_t index) {
  DirectShapeRequest r;
  r.name = fmt::format("mesh {}", index);
  r.category = -2000151;
  // Positions are a flat list of coordinates; one or two left over at the end are ignored. All
  // vertices are kept, even unused ones, so the mesh's indices hold without renumbering.
  for (std::size_t v = 0; v + 2 < mesh.positions.size(); v += 3)
    r.vertices.push_back({mesh.positions[v], mesh.positions[v + 1], mesh.positions[v + 2]});
  for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
    const std::array<std::uint32_t, 3> tri{mesh.indices[t], mesh.indices[t + 1],
                                           mesh.indices[t + 2]};
    // The range checks come first so that short-circuiting keeps the area test from being asked
    // about vertices that do not exist.
    if (tri[0] < r.vertices.size() && tri[1] < r.vertices.size() && tri[2] < r.vertices.size() &&
        !is_degenerate_triangle(r.vertices, tri))
      r.triangles.push_back(tri);
  }
  return r;
}

// The outcome for one project. `direct` holds for all its meshes, as the layout comes from the
// project's class table.
struct Tally {
  std::size_t meshes = 0;
  bool direct = false;  // written straight, not through the objects
  std::vector<std::string> faults;
};

// A project that cannot be opened, or lacks a usable schema or geometry, returns early with no
// meshes and no faults, so it adds nothing to the totals and fails nothing.
Tally check_file(const std::string& name) {
  Tally out;
  auto file = RvtFile::open_bytes(corpus::read_file_bytes(corpus::corpus_file(name)));
  if (!file) return out;
  auto table = class_table(*file);
  if (!table) return out;
  auto schema = direct_shape_schema(*file, **table);
  if (!schema) return out;
  out.direct = writes_topology_directly(**table);
  auto geometry = extract_file_geometry(*file);
  if (!geometry) return out;
  const auto& meshes = geometry->model.meshes;
  for (std::size_t m = 0; m < meshes.size(); ++m) {
    const DirectShapeRequest request = request_of(meshes[m], m);
    // Filtering may leave a mesh with no triangles; it is neither compared nor counted.
    if (request.triangles.empty()) continue;
    ++out.meshes;
    const auto direct = encode_faceted_topology_bytes(*schema, request);
    const auto built = encode_faceted_topology(*schema, request);
    // Folds both stages of the object path into one result, so that a refusal from building or
    // from encoding is compared with the direct one in the same way.
    const auto objects = built ? encode_objects(schema->classes(), built->topologies)
                               : RvtResult<EncodedObjects>(fail(built.error()));
    std::string fault;
    // The order matters: later branches read errors or values that the earlier ones have shown to
    // exist on both sides. The box is taken from `built`, as the encoded objects carry none.
    if (direct.has_value() != objects.has_value())
      fault = direct ? "written where the objects refuse: " + objects.error().display()
                     : "refused where the objects are written: " + direct.error().display();
    else if (!direct && direct.error() != objects.error())
      fault = "refused otherwise: " + direct.error().display();
    else if (direct && (direct->topologies.bytes != objects->bytes ||
                        direct->topologies.count != objects->count ||
                        direct->bbox_min != built->bbox_min || direct->bbox_max != built->bbox_max))
      fault = "other bytes or box";
    if (!fault.empty()) out.faults.push_back(fmt::format("mesh {}: {}", m, fault));
    // Stops at the fourth fault, so one broken layout does not flood the report.
    if (out.faults.size() > 3) break;
  }
  return out;
}

TEST(FacetedTopologyBytesCorpus, EveryMeshIsWrittenAsItsObjectsEncode) {
  std::vector<std::string> names;
  for (const std::string& name : corpus::corpus_files())
    if (name.ends_with(".rvt") || name.ends_with(".rte")) names.push_back(name);
  if (names.empty()) GTEST_SKIP() << "no corpus";
  // Sized up front so that each task writes only its own element, with no lock.
  std::vector<Tally> tallies(names.size());
  tbb::parallel_for(std::size_t{0}, names.size(),
                    [&](std::size_t i) { tallies[i] = check_file(names[i]); });
  std::size_t meshes = 0, direct = 0;
  for (std::size_t i = 0; i < names.size(); ++i) {
    meshes += tallies[i].meshes;
    if (tallies[i].direct) direct += tallies[i].meshes;
    // Faults are raised here, after the parallel loop, which keeps them in project order.
    for (const std::string& fault : tallies[i].faults) ADD_FAILURE() << names[i] << ": " << fault;
  }
  std::printf("%zu meshes of %zu projects compared, %zu of them written straight\n", meshes,
              names.size(), direct);
  // On the fallback path both sides are built by the same functions, so agreement there says
  // little. At least one mesh must have gone through the direct writer.
  EXPECT_GT(direct, 0u);
}

}  // namespace
}  // namespace quelmar
