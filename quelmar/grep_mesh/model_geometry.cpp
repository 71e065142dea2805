#include "quelmar/grep_mesh/model_geometry.hpp"

#include "quelmar/grep_mesh/element_facts_lookup.hpp"

namespace quelmar {

ModelGeometry::ModelGeometry(const ModelGeometry& other) = default;
ModelGeometry::ModelGeometry(ModelGeometry&& other) noexcept = default;
ModelGeometry& ModelGeometry::operator=(const ModelGeometry& other) = default;
ModelGeometry& ModelGeometry::operator=(ModelGeometry&& other) noexcept = default;
ModelGeometry::~ModelGeometry() = default;

std::string_view left_out_reason_label(LeftOutReason reason) {
  switch (reason) {
    case LeftOutReason::FamilyEditorClass: return "family-editor class";
    case LeftOutReason::HiddenByDefault: return "hidden by default";
    case LeftOutReason::Family: return "family";
    case LeftOutReason::UnplacedOwner: return "unplaced owner";
    case LeftOutReason::OwnerElement: return "owner element";
    case LeftOutReason::OwnerView: return "view";
    case LeftOutReason::Demolished: return "demolished";
    case LeftOutReason::SecondaryOption: return "secondary option";
    case LeftOutReason::DrawnByAnother: return "drawn by another element";
    case LeftOutReason::NothingPlaced: return "nothing placed";
    case LeftOutReason::NotInElementTable: return "not in the element table";
  }
  return "unknown";
}

std::optional<std::int64_t> ModelGeometry::type_id_of(std::int64_t id) const {
  const ElementInfo* info = find_info(*this, id);
  if (info == nullptr) return std::nullopt;
  // Whichever reference names a type first wins: no record field is known
  // to hold the type in every class.
  for (const auto& [field, target] : info->refs)
    if (is_named_type(target)) return target;
  return std::nullopt;
}

std::optional<std::int64_t> ModelGeometry::family_id_of(std::int64_t id) const {
  const ElementInfo* info = find_info(*this, id);
  if (info == nullptr) return std::nullopt;
  return family_id_of(*info, type_id_of(id));
}

std::optional<std::int64_t> ModelGeometry::family_id_of(const ElementInfo& info,
                                                        std::optional<std::int64_t> type) const {
  if (type)
    if (const auto family = find_type_family(*this, *type)) return family;
  for (const auto& [field, target] : info.refs)
    if (const auto family = find_type_family(*this, target)) return family;
  return std::nullopt;
}

}  // namespace quelmar
