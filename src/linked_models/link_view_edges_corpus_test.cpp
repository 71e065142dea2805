// A real Revit file linked into a host and drawn: every segment the views
// get lies in its element's box as the editor's own model of the same file
// places it, each element has as many segments as the drawn edges of its
// placed meshes, the digest is the one Python's hashlib gives, and a link
// that is not shown is not drawn.

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>
#include <unistd.h>

#include "quelmar/corpus/corpus.hpp"
#include "quelmar/grep_mesh/model_geometry.hpp"
#include "src/linked_models/link_view_edges.hpp"
#include "src/linked_models/live_links.hpp"
#include "src/model/model.hpp"
#include "src/model/model_build.hpp"
#include "src/view3d/mesh_edges.hpp"

namespace dorvek::links {
namespace {

namespace fs = std::filesystem;

std::string python_sha256(const fs::path& path) {
  std::string out;
  const std::string command =
      "python3 -c 'import hashlib,sys; print(hashlib.sha256(open(sys.argv[1]"
      ",\"rb\").read()).hexdigest())' '" +
      path.string() + "' 2>/dev/null";
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[65] = {};
    if (std::fread(buffer, 1, 64, pipe) == 64) out.assign(buffer, 64);
    ::pclose(pipe);
  }
  return out;
}

std::vector<std::uint8_t> file_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class LinkDrawingCorpusTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() /
          ("dorvek_link_drawing_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    fs::create_directories(dir);
    ::setenv("DORVEK_LINKS_DIR", (dir / "registry").c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("DORVEK_LINKS_DIR");
    fs::remove_all(dir);
  }
  fs::path dir;
  static inline int counter = 0;
};

TEST_P(LinkDrawingCorpusTest, DrawnSegmentsLieInTheirElementsBoxesAndFollowTheirMeshes) {
  const fs::path linked = quelmar::corpus::corpus_file(GetParam());
  const fs::path host_file = quelmar::corpus::corpus_file("2023_02-03_OfficeLayout.rvt");
  if (!fs::exists(linked) || !fs::exists(host_file)) GTEST_SKIP() << "corpus file missing";
  // The host is a copy: its registry is keyed by its path.
  const fs::path host = dir / "host.rvt";
  fs::copy_file(host_file, host);

  LiveLinks links;
  links.rebind(host);
  auto id = links.attach(std::nullopt, linked);
  ASSERT_TRUE(id) << id.error();
  links.wait_idle();
  const LiveLink& link = links.links.at(*id);
  ASSERT_FALSE(link.error) << *link.error;
  ASSERT_TRUE(link.elements);
  ASSERT_FALSE(link.elements->empty());
  EXPECT_EQ(link.record.baseline.source_hash, python_sha256(linked));

  // The editor's own model of the same file, built apart.
  const std::vector<std::uint8_t> bytes = file_bytes(linked);
  auto built = build_model_from_rvt(quelmar::SharedBytes(bytes), "linked.rvt", true, {});
  ASSERT_TRUE(built) << built.error();
  const Model& model = built->first;
  ASSERT_TRUE(model.catalog.geometry);
  const auto& meshes = model.catalog.geometry->meshes;
  const std::vector<MeshEdgeList> mesh_edges = derive_mesh_edges(meshes);

  constexpr double kSlackFt = 0.01;
  std::uint64_t segments = 0;
  std::uint64_t with_parts = 0;
  for (const auto& [element_id, element] : model.elements) {
    const auto found = link.elements->find(element_id);
    std::uint64_t expected = 0;
    for (const MeshPlacement& part : element.parts)
      if (part.mesh_index < meshes.size() && meshes[part.mesh_index].vertex_count() > 0)
        expected += mesh_edges[part.mesh_index].size();
    const bool placed = std::ranges::any_of(element.parts, [&](const MeshPlacement& part) {
      return part.mesh_index < meshes.size() && meshes[part.mesh_index].vertex_count() > 0;
    });
    // Only elements with a placed vertex are linked elements.
    ASSERT_EQ(found != link.elements->end(), placed) << element_id;
    if (!placed) continue;
    ++with_parts;
    const LinkedElementEntry& entry = found->second;
    EXPECT_EQ(entry.edges.size(), expected) << element_id;
    segments += entry.edges.size();
    for (const auto& [a, b] : entry.edges)
      for (const EdgePoint* p : {&a, &b})
        for (int axis = 0; axis < 3; ++axis) {
          ASSERT_GE((*p)[axis], element.lo[axis] - kSlackFt) << element_id << " axis " << axis;
          ASSERT_LE((*p)[axis], element.hi[axis] + kSlackFt) << element_id << " axis " << axis;
        }
  }
  EXPECT_EQ(with_parts, link.elements->size());
  EXPECT_EQ(link.record.baseline.elements.size(), link.elements->size());

  // What the views get: every element and segment of the shown link, none
  // once it is hidden.
  const auto drawn = shown_link_edges(links);
  ASSERT_TRUE(drawn);
  EXPECT_EQ(drawn->elements.size(), link.elements->size());
  EXPECT_EQ(drawn->segment_count(), segments);
  links.links.at(*id).shown = false;
  EXPECT_EQ(shown_link_edges(links), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Links, LinkDrawingCorpusTest,
                         ::testing::Values("2024_02-03_OfficeLayout.rvt",
                                           "2020_revit-curtainwalls_v20.rvt"));

}  // namespace
}  // namespace dorvek::links
