#include "quelmar/grep_mesh/model_geometry.hpp"

namespace quelmar {

std::optional<std::int64_t> ModelGeometry::type_id_of(std::int64_t id) const {
  const auto info = infos.find(id);
  if (info == infos.end()) return std::nullopt;
  // Whichever reference names a type first wins: no record field is known
  // to hold the type in every class.
  for (const auto& [field, target] : info->second.refs)
    if (types.contains(target) && names.contains(target)) return target;
  return std::nullopt;
}

std::optional<std::int64_t> ModelGeometry::family_id_of(std::int64_t id) const {
  const auto info = infos.find(id);
  if (info == infos.end()) return std::nullopt;
  if (const auto type = type_id_of(id))
    if (const auto family = type_family.find(*type); family != type_family.end())
      return family->second;
  for (const auto& [field, target] : info->second.refs)
    if (const auto family = type_family.find(target); family != type_family.end())
      return family->second;
  return std::nullopt;
}

}  // namespace quelmar
