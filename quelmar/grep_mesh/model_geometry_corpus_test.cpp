// Every real file gives its geometry model or a clear error, never a crash;
// what the model holds is consistent: placements name meshes that exist,
// meshes are well formed, placed boxes are finite and of building size,
// a file with meshed graphics places some of them, and the model comes
// back whole from the engine-state snapshot.

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <tbb/global_control.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include "quelmar/corpus/corpus.hpp"
#include "quelmar/grep_mesh/engine_state.hpp"
#include "quelmar/grep_mesh/partition_feed.hpp"

namespace quelmar {
namespace {

// A building, its site and survey offsets fit in this many feet from the
// origin; a placed vertex beyond it is a wrong transform or a wrong mesh.
constexpr double kSaneExtentFeet = 1e7;

struct Box {
  std::array<double, 3> lo{std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::infinity()};
  std::array<double, 3> hi{-std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity()};
  bool empty() const { return lo[0] > hi[0]; }
  void add(const Vec3& p) {
    for (int k = 0; k < 3; ++k) {
      lo[k] = std::min(lo[k], p[k]);
      hi[k] = std::max(hi[k], p[k]);
    }
  }
};

struct FileResult {
  std::string name;
  std::string error;
  bool has_graphics_classes = false;
  std::size_t partition_errors = 0;
  std::size_t meshes = 0;
  std::size_t placed_elements = 0;
  std::size_t placements = 0;
  std::uint64_t triangles_placed = 0;
  std::uint64_t decode_errors = 0;
  std::uint64_t unresolved = 0;
  std::uint64_t left_out = 0;
  std::uint64_t family_editor = 0;
  std::uint64_t hidden_by_default = 0;
  std::uint64_t not_placed = 0;
  std::uint64_t steps_cut = 0;
  std::size_t class_tags = 0;
  // Faults the checks found; each names what was wrong.
  std::vector<std::string> faults;
  Box extent;
};

// A mesh's box under a transform: the eight corners of its own box.
void add_placed_box(const GeometryMesh& mesh, const Transform& transform, Box& box) {
  Box own;
  for (std::size_t i = 0; i + 2 < mesh.positions.size(); i += 3)
    own.add({mesh.positions[i], mesh.positions[i + 1], mesh.positions[i + 2]});
  if (own.empty()) return;
  for (int corner = 0; corner < 8; ++corner)
    box.add(transform.apply_point({corner & 1 ? own.hi[0] : own.lo[0],
                                   corner & 2 ? own.hi[1] : own.lo[1],
                                   corner & 4 ? own.hi[2] : own.lo[2]}));
}

void check_model(const ModelGeometry& model, FileResult& r) {
  r.meshes = model.meshes.size();
  r.placed_elements = model.instances.size();
  r.decode_errors = model.decode_errors;
  r.unresolved = model.unresolved_instances;
  r.left_out = model.family_editor_elements + model.hidden_by_default + model.not_placed;
  r.family_editor = model.family_editor_elements;
  r.hidden_by_default = model.hidden_by_default;
  r.not_placed = model.not_placed;
  r.steps_cut = model.instance_steps_cut;
  r.class_tags = model.class_tags.size();
  if (model.unresolved_ids.size() != model.unresolved_instances)
    r.faults.push_back("unresolved count differs from the id list");
  for (std::size_t m = 0; m < model.meshes.size(); ++m) {
    const GeometryMesh& mesh = model.meshes[m];
    if (mesh.indices.empty()) r.faults.push_back("mesh " + std::to_string(m) + " has no triangles");
    if (mesh.normals.size() != mesh.positions.size() || mesh.positions.size() % 3 != 0 ||
        mesh.indices.size() % 3 != 0)
      r.faults.push_back("mesh " + std::to_string(m) + " has ragged lists");
    const std::size_t vertices = mesh.positions.size() / 3;
    if (std::any_of(mesh.indices.begin(), mesh.indices.end(),
                    [&](std::uint32_t i) { return i >= vertices; }))
      r.faults.push_back("mesh " + std::to_string(m) + " indexes past its vertices");
  }
  for (const auto& [id, placements] : model.instances) {
    if (placements.empty()) r.faults.push_back("element " + std::to_string(id) + " placed empty");
    if (!model.classes.contains(id))
      r.faults.push_back("placed element " + std::to_string(id) + " has no class");
    for (const MeshInstance& placement : placements) {
      ++r.placements;
      if (placement.mesh_index >= model.meshes.size()) {
        r.faults.push_back("element " + std::to_string(id) + " places a missing mesh");
        continue;
      }
      const GeometryMesh& mesh = model.meshes[placement.mesh_index];
      r.triangles_placed += mesh.indices.size() / 3;
      Box box;
      add_placed_box(mesh, placement.transform, box);
      bool sane = !box.empty();
      for (int k = 0; k < 3 && sane; ++k)
        sane = std::isfinite(box.lo[k]) && std::isfinite(box.hi[k]) &&
               std::abs(box.lo[k]) < kSaneExtentFeet && std::abs(box.hi[k]) < kSaneExtentFeet;
      if (!sane) {
        r.faults.push_back("element " + std::to_string(id) + " has a box beyond building size");
        continue;
      }
      r.extent.add({box.lo[0], box.lo[1], box.lo[2]});
      r.extent.add({box.hi[0], box.hi[1], box.hi[2]});
    }
  }
}

FileResult extract_one(const std::string& name) {
  FileResult r;
  r.name = name;
  auto file = RvtFile::open_bytes(corpus::read_file_bytes(corpus::corpus_file(name)));
  if (!file) {
    r.error = file.error().display();
    return r;
  }
  auto geometry = extract_file_geometry(*file);
  if (!geometry) {
    r.error = geometry.error().display();
    return r;
  }
  r.has_graphics_classes = geometry->has_graphics_classes;
  r.partition_errors = geometry->partition_errors.size();
  for (const std::string& error : geometry->partition_errors)
    std::printf("%s: %s\n", name.c_str(), error.c_str());
  check_model(geometry->model, r);
  // The model cache stores exactly this model: it must come back whole.
  const auto bytes = encode_engine_state(geometry->model);
  auto back = read_engine_state(bytes);
  if (!back)
    r.faults.push_back("snapshot does not read back: " + back.error().text());
  else if (encode_engine_state(*back) != bytes)
    r.faults.push_back("snapshot differs after a round trip");
  return r;
}

TEST(ModelGeometryCorpus, EveryFileGivesAConsistentModelOrAClearError) {
  const auto start = std::chrono::steady_clock::now();
  const auto names = corpus::corpus_files();
  if (names.empty()) GTEST_SKIP() << "no corpus";
  std::vector<FileResult> results(names.size());
  tbb::parallel_for(std::size_t{0}, names.size(),
                    [&](std::size_t i) { results[i] = extract_one(names[i]); });
  std::size_t opened = 0, with_model = 0;
  struct Release {
    std::size_t files = 0;
    std::uint64_t placed = 0, hidden = 0, family_editor = 0, not_placed = 0, decode_errors = 0;
  };
  std::map<std::string, Release> releases;  // by the year the file name starts with
  std::uint64_t placements = 0, triangles = 0, unresolved = 0, cut = 0;
  for (const FileResult& r : results) {
    if (!r.error.empty()) {
      std::printf("%s: %s\n", r.name.c_str(), r.error.c_str());
      continue;
    }
    ++opened;
    Release& release = releases[r.name.substr(0, 4)];
    ++release.files;
    release.placed += r.placed_elements;
    release.hidden += r.hidden_by_default;
    release.family_editor += r.family_editor;
    release.not_placed += r.not_placed;
    release.decode_errors += r.decode_errors;
    for (const std::string& fault : r.faults) ADD_FAILURE() << r.name << ": " << fault;
    // Every file the corpus holds stores element graphics.
    EXPECT_TRUE(r.has_graphics_classes) << r.name;
    EXPECT_GT(r.class_tags, 0u) << r.name << ": no element record was seen";
    if (r.meshes > 0) {
      ++with_model;
      EXPECT_GT(r.placed_elements, 0u) << r.name << ": meshes but nothing placed";
    }
    EXPECT_EQ(r.steps_cut, 0u) << r.name << ": a real file ran out of instance budget";
    placements += r.placements;
    triangles += r.triangles_placed;
    unresolved += r.unresolved;
    cut += r.steps_cut;
    std::printf(
        "%s: %zu meshes, %zu elements placed (%zu placements, %llu triangles), %llu left out, "
        "%llu decode errors, %llu unresolved, extent [%.1f %.1f %.1f]..[%.1f %.1f %.1f] ft\n",
        r.name.c_str(), r.meshes, r.placed_elements, r.placements,
        static_cast<unsigned long long>(r.triangles_placed),
        static_cast<unsigned long long>(r.left_out),
        static_cast<unsigned long long>(r.decode_errors),
        static_cast<unsigned long long>(r.unresolved), r.extent.lo[0], r.extent.lo[1],
        r.extent.lo[2], r.extent.hi[0], r.extent.hi[1], r.extent.hi[2]);
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf(
      "model geometry corpus: %zu files, %zu opened, %zu with meshes, %llu placements, %llu "
      "triangles placed, %llu unresolved, %llu steps cut, %.1f s\n",
      results.size(), opened, with_model, static_cast<unsigned long long>(placements),
      static_cast<unsigned long long>(triangles), static_cast<unsigned long long>(unresolved),
      static_cast<unsigned long long>(cut), seconds);
  // Every release whose files hold elements a model view could show places
  // some of them: a release-specific layout that the extraction misses
  // shows here as a release with candidates and nothing placed.
  for (const auto& [year, release] : releases) {
    std::printf(
        "release %s: %zu files, %llu elements placed, %llu hidden by default, %llu family-editor, "
        "%llu not placed, %llu graphics decode errors\n",
        year.c_str(), release.files, static_cast<unsigned long long>(release.placed),
        static_cast<unsigned long long>(release.hidden),
        static_cast<unsigned long long>(release.family_editor),
        static_cast<unsigned long long>(release.not_placed),
        static_cast<unsigned long long>(release.decode_errors));
    if (release.placed + release.hidden > 0) {
      EXPECT_GT(release.placed, 0u)
          << "release " << year << " holds model elements but places none";
    }
  }
  // Most families and templates hold no solid (tags, symbols, empty
  // templates), but the projects and the model families do.
  EXPECT_GT(with_model * 5, opened);
}

// The passes merge in record order, so one thread and many give the same
// model (timings aside): a small project with meshes, and the largest
// project, long enough to keep the feed's whole window of frames in flight,
// to read its partition again beside the last graphics records and to split
// the finish's look-ups, on a pool of eight where the machine has them.
TEST(ModelGeometryCorpus, OneThreadAndManyGiveTheSameModel) {
  struct Case {
    std::filesystem::path file;
    bool has_meshes;
  };
  const auto names = corpus::corpus_files();
  if (std::find(names.begin(), names.end(), "2019_Wall_Roof.rvt") == names.end())
    GTEST_SKIP() << "no corpus";
  const Case cases[] = {{corpus::corpus_file("2019_Wall_Roof.rvt"), true},
                        {corpus::largest_project(), false}};
  for (const Case& c : cases) {
    auto file = RvtFile::open_bytes(corpus::read_file_bytes(c.file));
    ASSERT_TRUE(file) << c.file << ": " << file.error().display();
    std::optional<RvtResult<FileGeometry>> many;
    std::optional<RvtResult<FileGeometry>> single;
    tbb::task_arena eight(8);
    tbb::task_arena one(1);
    eight.execute([&] { many.emplace(extract_file_geometry(*file)); });
    one.execute([&] { single.emplace(extract_file_geometry(*file)); });
    ASSERT_TRUE(*many) << c.file << ": " << (*many).error().display();
    ASSERT_TRUE(*single) << c.file;
    ModelGeometry a = std::move((**many).model);
    ModelGeometry b = std::move((**single).model);
    // Timings differ from run to run; every count must not.
    a.diagnostics.face_timings = {};
    b.diagnostics.face_timings = {};
    if (c.has_meshes) {
      EXPECT_FALSE(a.meshes.empty()) << c.file;
    }
    EXPECT_FALSE(a.class_tags.empty()) << c.file;
    EXPECT_TRUE(a == b) << c.file << ": one thread gives another model";
  }
}

}  // namespace
}  // namespace quelmar
