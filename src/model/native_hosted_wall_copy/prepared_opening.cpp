/*
 * Lets a project file cut elsewhere take the place of the document's bytes. The build step
 * compares the length and crc32 of the current bytes with the recorded baseline and hands out the
 * finished file as it is. The verify step then looks at the host wall in the models from before
 * and after the re-read. `prepared_opening_addition` ties both steps to one request, and the id
 * the build reports is the one the verify step expects back.
 */
#include "src/model/native_hosted_wall_copy/prepared_opening.hpp"

#include "quelmar/container/crc32.hpp"
#include "quelmar/grep_mesh/model_geometry.hpp"

namespace dorvek {
namespace {

// The crc runs on from piece to piece, so how the bytes are split does not change the result.
std::optional<std::uint32_t> checksum(const quelmar::SharedBytes& bytes) {
  if (!bytes.load(0, bytes.size())) return std::nullopt;
  std::uint32_t crc = 0;
  for (std::uint64_t at = 0; at < bytes.size();) {
    const std::span<const std::uint8_t> part = bytes.piece(at, bytes.size() - at);
    // An empty piece before the end would leave `at` where it is and loop forever, so it counts as
    // unreadable.
    if (part.empty()) return std::nullopt;
    crc = quelmar::crc32_update(crc, part);
    at += part.size();
  }
  return crc;
}

// The document class name of `id`, if the catalogue has one.
std::optional<std::string> class_of(const Model& model, ElementId id) {
  // No catalogue and no entry both give none, so the host check treats them as equal.
  const auto& geometry = model.catalog.geometry;
  if (!geometry) return std::nullopt;
  const auto found = geometry->classes.find(id);
  if (found == geometry->classes.end()) return std::nullopt;
  return found->second;
}

}  // namespace

std::expected<NativeAdditionBuild, std::string> check_prepared_opening_baseline(
    const PreparedNativeOpening& opening, const quelmar::SharedBytes& current) {
  // Comparing lengths first spares loading and summing a file that already differs in size.
  if (current.size() != opening.baseline_length)
    return std::unexpected(std::string(kOtherBaseline));
  const std::optional<std::uint32_t> crc = checksum(current);
  if (!crc || *crc != opening.baseline_crc) return std::unexpected(std::string(kOtherBaseline));
  return NativeAdditionBuild{opening.result, {opening.new_opening}};
}

std::optional<std::string> check_prepared_opening_host(const PreparedNativeOpening& opening,
                                                       const Model& before, const Model& reread,
                                                       const std::vector<ElementId>& new_ids) {
  const Element* original = nullptr;
  // The original wall is looked up in `base`, not in `elements`; a model without a base gets the
  // same refusal as a base without the wall.
  if (before.base) {
    const auto found = before.base->find(opening.host_wall);
    if (found != before.base->end()) original = &found->second;
  }
  if (!original) return std::string(kMissingOriginalWall);
  const auto kept = reread.elements.find(opening.host_wall);
  if (kept == reread.elements.end()) return std::string(kLostHostWall);
  const Element& wall = kept->second;
  // Absent on both sides or the same: a wall that lost its type or level
  // is no longer the wall the cut was made in.
  const bool same_wall = new_ids.size() == 1 && new_ids.front() == opening.new_opening &&
                         original->type_id == wall.type_id && original->level == wall.level &&
                         class_of(before, opening.host_wall) == class_of(reread, opening.host_wall);
  if (!same_wall) return std::string(kHostIdentityChanged);
  return std::nullopt;
}

NativeAdditionRequest prepared_opening_addition(PreparedNativeOpening opening) {
  NativeAdditionRequest request;
  request.kind = NativeAdditionKind::ReviewOpening;
  // Each closure keeps its own copy of the opening, so the request may outlive the caller's.
  request.build = [opening](const quelmar::SharedBytes& current) {
    return check_prepared_opening_baseline(opening, current);
  };
  request.verify = [opening](const Model& before, const Model& reread,
                             const std::vector<ElementId>& new_ids) {
    return check_prepared_opening_host(opening, before, reread, new_ids);
  };
  return request;
}

}  // namespace dorvek
