#pragma once

// The diagnostics of one record's build, in a compact form: the scan keeps
// a build for every element with graphics until the model is finished (some
// 330,000 on a large project), and nearly every one of them notes only its
// triangles, its faces (and those their flag skips) and the surface classes
// they were of. Those stay
// inline, the surface classes by tag; the rest (face timings, the rarer
// counters, unsupported surfaces and failures by text) lies in a block of
// its own made on the first note of any of it. Held in full, every build
// carried some 280 bytes of mostly empty diagnostics, and the finish merged
// three maps of each by name.
//
// Summed into a model's `GraphicsDiagnostics` with the class table, which
// names the surface classes; a sum gives the same totals as the builds'
// diagnostics added one by one in full, in any order.

#include <cstdint>
#include <memory>
#include <span>
#include <variant>
#include <vector>

#include "quelmar/grep_mesh/graphics_diagnostics.hpp"

namespace quelmar {

struct ClassTable;

// Faces and their triangles of one surface class, by class tag.
struct SurfaceClassCount {
  std::uint64_t faces = 0;
  std::uint16_t tag = 0;
  std::uint64_t triangles = 0;

  friend bool operator==(const SurfaceClassCount&, const SurfaceClassCount&) = default;
};

class BuildDiagnostics {
 public:
  // Counted by nearly every build: as `GraphicsDiagnostics`'s.
  std::uint64_t triangles = 0;
  std::uint64_t faces_attempted = 0;
  std::uint64_t faceted_meshes = 0;
  std::uint64_t skipped_nodes = 0;
  std::uint64_t faces_skipped_for_flag = 0;

  BuildDiagnostics() = default;
  BuildDiagnostics(const BuildDiagnostics& other);
  BuildDiagnostics(BuildDiagnostics&&) noexcept = default;
  BuildDiagnostics& operator=(const BuildDiagnostics& other);
  BuildDiagnostics& operator=(BuildDiagnostics&&) noexcept = default;
  ~BuildDiagnostics();

  // Every other count, made on the first call. The block's counts of the
  // fields above and its surface statistics stay as they are: the fields
  // above and the surfaces by tag hold them.
  GraphicsDiagnostics& note();
  // What `note` gathered, or an empty block where nothing was noted.
  const GraphicsDiagnostics& noted() const;

  // The surface classes' counts, ascending by tag, a tag at most once.
  std::span<const SurfaceClassCount> surfaces() const;
  // The counts of `tag`'s surfaces, added at zero where it has none; the
  // reference holds until the next `surface`, `add_surfaces` or `merge`.
  SurfaceClassCount& surface(std::uint16_t tag);
  void add_surfaces(std::span<const SurfaceClassCount> counts);

  // Adds every count of `other`, the surfaces by tag.
  void merge(const BuildDiagnostics& other);
  // Adds every count to a model's running diagnostics, the surfaces by
  // their class names (`class_name_of_tag`).
  void add_to(GraphicsDiagnostics& running, const ClassTable& table) const;

  // Alike when every count is: a block made but left empty is as none.
  friend bool operator==(const BuildDiagnostics& a, const BuildDiagnostics& b);

 private:
  // None, the one class of a build whose faces are all of one (nearly
  // every build: a wall's are planes), or the list of several. Held as a
  // list always, each build that drew a face took a heap block for its one
  // count, some 260,000 of them on a large project.
  using Surfaces = std::variant<std::monostate, SurfaceClassCount, std::vector<SurfaceClassCount>>;
  Surfaces surfaces_;
  std::unique_ptr<GraphicsDiagnostics> rest_;
};

}  // namespace quelmar
