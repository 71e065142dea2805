// The view package of every real project as the editor opens it: each placed
// triangle of the file, as the file report (rvt-mesh-report) counts them, is
// in the package once per placement, and the meshes' blocks follow each
// other in the stream without a gap. The report also places the records
// that linger in a partition after their element was deleted (the file's
// element table no longer lists them); the editor leaves them out, so their
// triangles are taken from the report's count.

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <tbb/parallel_for.h>

#include "quelmar/container/reader.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/element_index/element_id_set.hpp"
#include "quelmar/grep_mesh/model_report.hpp"
#include "quelmar/grep_mesh/partition_feed.hpp"
#include "src/model/load_job.hpp"
#include "src/review_view/view_package.hpp"

namespace dorvek {
namespace {

struct PackageCount {
  std::string name;
  bool opened = false;
  std::uint64_t reported = 0, unlisted = 0, packaged = 0, instances = 0;
  std::string fault;
};

std::uint64_t member(const json::JsonValue& object, std::string_view key) {
  const json::JsonValue* value = object.find(key);
  return value && value->as_u64() ? *value->as_u64() : ~std::uint64_t{0};
}

void count_package(PackageCount& r) {
  const auto path = quelmar::corpus::corpus_file(r.name);
  auto file = quelmar::RvtFile::open_bytes(quelmar::corpus::read_file_bytes(path));
  // A file the library cannot read is the readers' sweeps' business.
  if (!file) return;
  auto report = quelmar::model_file_report(*file);
  auto geometry = quelmar::extract_file_geometry(*file);
  auto listed = quelmar::element_id_set(*file);
  if (!report || !geometry || !listed) return;
  for (const auto& [id, parts] : geometry->model.instances) {
    if ((*listed)->contains(id)) continue;
    for (const quelmar::MeshInstance& part : parts)
      if (part.mesh_index < geometry->model.meshes.size())
        r.unlisted += geometry->model.meshes[part.mesh_index].indices.size() / 3;
  }
  LoadProgress progress;
  const LoadResult loaded = load_model_file(progress, path, r.name);
  if (!loaded) return;
  r.opened = true;
  r.reported = report->triangles_placed;
  if (r.unlisted > r.reported) r.fault = "more unlisted triangles than placed ones";
  const auto package = review_view_package(loaded->model, {}, {});
  if (!package) {
    // A project that places nothing has nothing to package.
    if (r.reported != r.unlisted) r.fault = "no package: " + package.error();
    return;
  }
  const json::JsonArray* meshes = package->json.find("meshes")->as_array();
  const json::JsonArray* instances = package->json.find("instances")->as_array();
  std::uint64_t at = 0;
  for (const json::JsonValue& mesh : *meshes) {
    if (member(mesh, "offset") != at) r.fault = "a gap or overlap before a mesh";
    at += 12 * (member(mesh, "vertices") + member(mesh, "triangles"));
  }
  for (const json::JsonValue& instance : *instances) {
    const std::uint64_t mesh = member(instance, "mesh");
    if (mesh >= meshes->size()) {
      r.fault = "an instance of no mesh";
      return;
    }
    r.packaged += member((*meshes)[mesh], "triangles");
  }
  r.instances = instances->size();
}

TEST(ViewPackageCorpus, EveryPlacedTriangleOfAProjectIsPackagedOncePerPlacement) {
  std::vector<PackageCount> results;
  for (const std::string& name : quelmar::corpus::corpus_files())
    if (name.ends_with(".rvt")) {
      PackageCount count;
      count.name = name;
      results.push_back(std::move(count));
    }
  ASSERT_FALSE(results.empty());
  tbb::parallel_for(std::size_t{0}, results.size(),
                    [&](std::size_t i) { count_package(results[i]); });
  std::size_t opened = 0;
  for (const PackageCount& r : results) {
    if (!r.opened) continue;
    ++opened;
    std::printf(
        "%-48s %9llu triangles reported (%llu of deleted elements), %9llu packaged in %6llu "
        "instances\n",
        r.name.c_str(), static_cast<unsigned long long>(r.reported),
        static_cast<unsigned long long>(r.unlisted), static_cast<unsigned long long>(r.packaged),
        static_cast<unsigned long long>(r.instances));
    EXPECT_EQ(r.fault, "") << r.name;
    EXPECT_EQ(r.packaged, r.reported - r.unlisted) << r.name;
  }
  EXPECT_GT(opened, results.size() / 2) << "most projects did not open";
}

}  // namespace
}  // namespace dorvek
