/*
 * Counts gathered during a build go into plain fields, a tag-keyed surface store and a block
 * allocated on demand. The store moves from empty to one inline count to a sorted list as new tags
 * arrive, and readers see all three forms through one span. Builds combine by tag in `merge`; only
 * `add_to` needs the class table, where tags become names.
 */
#include "quelmar/grep_mesh/build_diagnostics.hpp"

#include <algorithm>

#include "quelmar/grep_mesh/class_names.hpp"
#include "quelmar/schema/class_table.hpp"

namespace quelmar {

namespace {
const GraphicsDiagnostics kNothingNoted{};
}  // namespace

BuildDiagnostics::BuildDiagnostics(const BuildDiagnostics& other)
    : triangles(other.triangles),
      faces_attempted(other.faces_attempted),
      faceted_meshes(other.faceted_meshes),
      skipped_nodes(other.skipped_nodes),
      faces_skipped_for_flag(other.faces_skipped_for_flag),
      surfaces_(other.surfaces_),
      rest_(other.rest_ ? std::make_unique<GraphicsDiagnostics>(*other.rest_) : nullptr) {}

BuildDiagnostics& BuildDiagnostics::operator=(const BuildDiagnostics& other) {
  // The copy is complete before anything here changes, so an allocation that throws leaves this
  // object as it was.
  if (this != &other) *this = BuildDiagnostics(other);
  return *this;
}

BuildDiagnostics::~BuildDiagnostics() = default;

GraphicsDiagnostics& BuildDiagnostics::note() {
  if (!rest_) rest_ = std::make_unique<GraphicsDiagnostics>();
  return *rest_;
}

const GraphicsDiagnostics& BuildDiagnostics::noted() const {
  // The shared empty block is not tied to this object: a reference to it does not show what a
  // later `note` gathers.
  return rest_ ? *rest_ : kNothingNoted;
}

// The span views this object's own storage, so adding a new tag can leave it dangling.
std::span<const SurfaceClassCount> BuildDiagnostics::surfaces() const {
  if (const auto* one = std::get_if<SurfaceClassCount>(&surfaces_)) return {one, 1};
  if (const auto* many = std::get_if<std::vector<SurfaceClassCount>>(&surfaces_)) return *many;
  return {};
}

SurfaceClassCount& BuildDiagnostics::surface(std::uint16_t tag) {
  if (std::holds_alternative<std::monostate>(surfaces_))
    return surfaces_.emplace<SurfaceClassCount>(SurfaceClassCount{.tag = tag});
  if (auto* one = std::get_if<SurfaceClassCount>(&surfaces_)) {
    if (one->tag == tag) return *one;
    // Copied out first, as the `emplace` below destroys the inline count that `one` points to.
    const SurfaceClassCount first = *one;
    surfaces_.emplace<std::vector<SurfaceClassCount>>(std::vector{first});
  }
  // A build's faces are of a few classes: a search of a short list.
  auto& many = std::get<std::vector<SurfaceClassCount>>(surfaces_);
  // Inserting at the lower bound keeps tags ascending and unique: tag 7 followed by tag 3 gives
  // the list {3, 7}.
  const auto at = std::ranges::lower_bound(many, tag, {}, &SurfaceClassCount::tag);
  if (at != many.end() && at->tag == tag) return *at;
  return *many.insert(at, SurfaceClassCount{.tag = tag});
}

void BuildDiagnostics::add_surfaces(std::span<const SurfaceClassCount> counts) {
  for (const SurfaceClassCount& count : counts) {
    SurfaceClassCount& mine = surface(count.tag);
    mine.faces += count.faces;
    mine.triangles += count.triangles;
  }
}

void BuildDiagnostics::merge(const BuildDiagnostics& other) {
  triangles += other.triangles;
  faces_attempted += other.faces_attempted;
  faceted_meshes += other.faceted_meshes;
  skipped_nodes += other.skipped_nodes;
  faces_skipped_for_flag += other.faces_skipped_for_flag;
  add_surfaces(other.surfaces());
  // Tested first so that merging a build without a block does not allocate one here.
  if (other.rest_) note().merge(*other.rest_);
}

void BuildDiagnostics::add_to(GraphicsDiagnostics& running, const ClassTable& table) const {
  running.triangles += triangles;
  running.faces_attempted += faces_attempted;
  running.faceted_meshes += faceted_meshes;
  running.skipped_nodes += skipped_nodes;
  running.faces_skipped_for_flag += faces_skipped_for_flag;
  for (const SurfaceClassCount& count : surfaces()) {
    // Tags that share a class name add up in one entry.
    SurfaceStatistic& named = running.surface_statistics[class_name_of_tag(table, count.tag)];
    named.faces += count.faces;
    named.triangles += count.triangles;
  }
  // Counts nothing twice as long as the block's own copies of the fields above stay zero.
  if (rest_) running.merge(*rest_);
}

// Surfaces compare as sorted spans, so the order in which tags were first seen does not matter.
bool operator==(const BuildDiagnostics& a, const BuildDiagnostics& b) {
  return a.triangles == b.triangles && a.faces_attempted == b.faces_attempted &&
         a.faceted_meshes == b.faceted_meshes && a.skipped_nodes == b.skipped_nodes &&
         a.faces_skipped_for_flag == b.faces_skipped_for_flag &&
         std::ranges::equal(a.surfaces(), b.surfaces()) && a.noted() == b.noted();
}

}  // namespace quelmar
