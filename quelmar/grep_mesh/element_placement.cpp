#include "quelmar/grep_mesh/element_placement.hpp"

#include <cmath>

#include "quelmar/access/instance_move_blocker.hpp"
#include "quelmar/access/record_values.hpp"
#include "quelmar/archive/named_field_index.hpp"
#include "quelmar/archive/named_field_lookup.hpp"
#include "quelmar/grep_mesh/geometry_fields.hpp"

namespace quelmar {

std::optional<DatumElevation> datum_elevation(const DecodedRecord& record, bool level_class) {
  // By the name's number: comparing the text of each of the root's fields
  // with the name was most of what finding the surface cost.
  static const FieldName surface_field = FieldName::of(kDatumSurfaceField);
  const auto surface = first_pointer_target(record, 0, surface_field);
  if (!surface) return std::nullopt;
  const auto origin = read_xyz_field(record.objects[*surface].object, kSurfaceOriginField);
  if (!origin) return std::nullopt;
  return DatumElevation{(*origin)[2], level_class && has_no_owner_reference(record.root()->fields)};
}

std::optional<std::array<double, 4>> movable_placement(const ClassTable& table,
                                                       const DecodedRecord& record) {
  return movable_placement(table, record, table.tag_of("GroupMembership"));
}

namespace {

// The placement of an instance the check found movable, `ref_dir` the
// root's last `m_RefDir`.
std::optional<std::array<double, 4>> placement_of(const DecodedRecord& record,
                                                  const InstanceMoveCheck& check,
                                                  const ArchiveValue* ref_dir) {
  // The one InstanceInfo the blocker's last test finds is the first target
  // of the root's pointers to it.
  if (!check.instance_info) return std::nullopt;
  // Told by the names' numbers, as the blocker tells its fields: the pass
  // asks this of every instance of a project.
  static const FieldName transform = FieldName::of(kInstanceTransformField);
  const ArchiveValue* trf =
      last_field_named(record.objects[*check.instance_info].object, transform);
  const auto* trf_object = trf ? trf->get_if<av::Obj>() : nullptr;
  const auto origin = trf_object ? read_xyz_field(*trf_object, "m_or"_field) : std::nullopt;
  if (!origin) return std::nullopt;
  const auto direction = ref_dir ? ref_dir->xyz() : std::nullopt;
  const double angle = direction ? std::atan2((*direction)[1], (*direction)[0]) : 0.0;
  return std::array<double, 4>{(*origin)[0], (*origin)[1], (*origin)[2], angle};
}

}  // namespace

std::optional<std::array<double, 4>> movable_placement(
    const ClassTable& table, const DecodedRecord& record,
    std::optional<std::uint16_t> group_membership) {
  const InstanceMoveCheck check = check_instance_move(table, record, group_membership);
  if (!check.instance_info) return std::nullopt;
  return placement_of(record, check, last_field_named(*record.root(), "m_RefDir"_field));
}

std::optional<std::array<double, 4>> movable_placement(
    const ClassTable& table, const DecodedRecord& record,
    std::optional<std::uint16_t> group_membership, const NamedFieldIndex& root) {
  const InstanceMoveCheck check = check_instance_move(table, record, group_membership, root);
  if (!check.instance_info) return std::nullopt;
  static_assert(std::size(kPlacementRootNames) == 1 && kPlacementRootNames[0] == "m_RefDir");
  return placement_of(record, check, root.last_named("m_RefDir"_field));
}

}  // namespace quelmar
