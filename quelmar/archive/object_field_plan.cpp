#include "quelmar/archive/object_field_plan.hpp"

#include <limits>
#include <new>
#include <string_view>

namespace quelmar {

std::unique_ptr<ObjectFieldPlan> ObjectFieldPlan::make(std::uint32_t count, bool usable) {
  void* room = ::operator new(sizeof(ObjectFieldPlan) + count * sizeof(FieldStep));
  auto plan = std::unique_ptr<ObjectFieldPlan>(new (room) ObjectFieldPlan(count, usable));
  for (std::uint32_t i = 0; i < count; ++i)
    new (&plan->step(i)) FieldStep(FieldStep::scalar(FieldStepKind::Other, FieldName()));
  return plan;
}

FieldStepKind field_step_kind(const FieldDef& field) {
  const std::uint32_t type = field.type_code;
  if (((type >> 12) & 0xF) != 0) return FieldStepKind::Other;  // a string or a list
  const unsigned code = type & 0xFF;
  if (code == 13) return FieldStepKind::Other;  // a compound
  const unsigned pointer = (type >> 8) & 0xF;
  if (pointer > 4) return FieldStepKind::Other;  // refused, with the field's name
  if (pointer == 3) return FieldStepKind::Ref;
  if (pointer != 0) {
    // An Extensible Storage blob: a GUID follows instead of a class tag.
    if (pointer == 1 && !field.class_ref && std::string_view(field.name_text()) == "m_blob")
      return FieldStepKind::Other;
    return FieldStepKind::Ptr;
  }
  switch (code) {
    case 1: return FieldStepKind::Bool;
    case 2: return FieldStepKind::Int8;
    case 3: return FieldStepKind::Int16;
    case 4: return FieldStepKind::Int32;
    case 5: return FieldStepKind::UInt32;
    case 6: return FieldStepKind::F32;
    case 7: return FieldStepKind::F64;
    case 10: return FieldStepKind::UInt16;
    case 11: return FieldStepKind::Int64;
    case 0:
    case 8:
    case 9:
    case 12: return FieldStepKind::Other;  // strings, GUIDs, refused types
    default:
      // Without a class the read refuses it, with the field's name.
      return field.class_ref ? FieldStepKind::Embedded : FieldStepKind::Other;
  }
}

namespace {

std::unique_ptr<ObjectFieldPlan> plan_lineage(const ClassTable& table, std::uint16_t tag) {
  const std::optional<ClassLineage> lineage = table.lineage_of(tag);
  if (!lineage) return ObjectFieldPlan::make(0, false);
  std::size_t fields = 0;
  for (const std::uint16_t d : lineage->ancestry) {
    const ClassDef* cd = table.class_def(d);
    if (!cd) return ObjectFieldPlan::make(0, false);
    fields += cd->fields.size();
  }
  // A class holds at most some thousands of fields, a lineage a few of them.
  if (fields > std::numeric_limits<std::uint32_t>::max()) return ObjectFieldPlan::make(0, false);
  auto plan = ObjectFieldPlan::make(static_cast<std::uint32_t>(fields), true);
  std::size_t at = 0;
  for (const std::uint16_t d : lineage->ancestry)
    for (const FieldDef& fd : table.class_def(d)->fields) {
      const FieldStepKind kind = field_step_kind(fd);
      plan->step(at++) = kind == FieldStepKind::Other ? FieldStep::other(fd)
                         : kind == FieldStepKind::Embedded
                             ? FieldStep::embedded(fd.name, *fd.class_ref)
                             : FieldStep::scalar(kind, fd.name);
    }
  return plan;
}

}  // namespace

const ObjectFieldPlan& make_object_field_plan(const ClassTable& table, std::uint16_t tag,
                                              const ClassDef& cd) {
  return static_cast<const ObjectFieldPlan&>(*cd.decode_plan.keep(plan_lineage(table, tag)));
}

}  // namespace quelmar
