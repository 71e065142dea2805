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

std::uint32_t plain_scalar_bytes(FieldStepKind kind) {
  switch (kind) {
    case FieldStepKind::Bool:
    case FieldStepKind::Int8: return 1;
    case FieldStepKind::Int16:
    case FieldStepKind::UInt16: return 2;
    case FieldStepKind::Int32:
    case FieldStepKind::UInt32:
    case FieldStepKind::F32: return 4;
    case FieldStepKind::F64:
    case FieldStepKind::Int64: return 8;
    default: return 0;
  }
}

namespace {

// The bytes of every object of class `tag` when its lineage, every class of
// which the table holds, has plain scalars alone (of at least one byte all
// told); 0 else, or past what a step can say.
std::uint32_t fixed_object_bytes(const ClassTable& table, std::uint16_t tag) {
  const std::optional<ClassLineage> lineage = table.lineage_of(tag);
  if (!lineage || !table.class_def(tag)) return 0;
  std::uint32_t bytes = 0;
  for (const std::uint16_t d : lineage->ancestry) {
    const ClassDef* cd = table.class_def(d);
    if (!cd) return 0;
    for (const FieldDef& fd : cd->fields) {
      const std::uint32_t own = plain_scalar_bytes(field_step_kind(fd));
      if (own == 0) return 0;
      bytes += own;
      if (bytes > FieldStep::kMostFixedObjectBytes) return 0;
    }
  }
  return bytes;
}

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
                             ? FieldStep::embedded(fd.name, *fd.class_ref,
                                                   fixed_object_bytes(table, *fd.class_ref))
                             : FieldStep::scalar(kind, fd.name);
    }
  // Each plain scalar's run, from the last step back: the run of the step
  // after it, one step longer, while it can say so.
  std::uint32_t steps = 0, bytes = 0;
  for (std::size_t i = fields; i-- > 0;) {
    FieldStep& step = plan->step(i);
    const std::uint32_t own = plain_scalar_bytes(step.kind());
    if (own == 0) {
      steps = bytes = 0;
      continue;
    }
    if (steps + 1 > FieldStep::kMostRunSteps || bytes + own > FieldStep::kMostRunBytes)
      steps = bytes = 0;
    steps += 1;
    bytes += own;
    step = step.with_run(steps, bytes);
  }
  return plan;
}

}  // namespace

const ObjectFieldPlan& make_object_field_plan(const ClassTable& table, std::uint16_t tag,
                                              const ClassDef& cd) {
  return static_cast<const ObjectFieldPlan&>(*cd.decode_plan.keep(plan_lineage(table, tag)));
}

}  // namespace quelmar
