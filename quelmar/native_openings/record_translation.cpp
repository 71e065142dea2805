/*
 * Shifts the coordinates of a decoded record in place and judges whether one mesh is a shifted
 * copy of another. The record walk looks up each object's class by its tag and sends it to the
 * point, box or text helper for that class, which edits the object's own fields. Helpers report a
 * refusal as text, and the first one ends the walk, with objects handled earlier already
 * rewritten. The mesh check shares only the offset with the walk and works on finished vertex
 * positions.
 */
#include "quelmar/native_openings/record_translation.hpp"

#include <cmath>
#include <limits>
#include <set>

#include <fmt/format.h>

#include "quelmar/access/record_accessors.hpp"
#include "quelmar/access/record_values.hpp"
#include "quelmar/archive/field_values.hpp"
#include "quelmar/writeback/instance_record_values.hpp"

namespace quelmar {
namespace {

// The limit is the largest float, about 3.4e38, although the value is held as a double: 3.5e38 is
// finite as a double and still fails here. NaN and infinities fail the first test.
bool finite_as_float(double v) {
  return std::isfinite(v) && std::abs(v) <= std::numeric_limits<float>::max();
}

// When a name occurs twice the later field wins, so the loop does not stop at the first hit. The
// pointer leads into `fields` and lasts only as long as that list is not resized.
ArchiveValue* last_field(FieldList& fields, std::string_view name) {
  ArchiveValue* found = nullptr;
  for (ObjectField& f : fields)
    if (f.name_text() == name) found = &f.value;
  return found;
}

std::unexpected<std::string> refuse(std::string text) { return std::unexpected(std::move(text)); }

// A required point field moved, or the missing text.
std::expected<void, std::string> move_point(Object& object, std::string_view name,
                                            PlanOffset offset, std::string_view missing) {
  // Looks among the object's own fields only; a point inside an embedded object needs that object
  // passed in, as the walk does for a placement's transform.
  ArchiveValue* point = last_field(object.fields, name);
  if (!point) return refuse(std::string(missing));
  return translate_point_field(*point, offset);
}

// The copy's door number, else its Mark values, emptied; whether a
// non-empty text was.
bool clear_marks(Object& object) {
  // A door number held as text settles the matter, even when it is already empty, and the
  // parameter list is then left alone. A field of another kind falls through to the list.
  if (ArchiveValue* number = last_field(object.fields, "m_doorNumber"))
    if (auto* text = number->get_if<av::Str>()) {
      const bool had = !text->value.empty();
      text->value.clear();
      return had;
    }
  bool cleared = false;
  ArchiveValue* set = last_field(object.fields, "m_paramSet");
  auto* list = set ? set->get_if<av::List>() : nullptr;
  if (!list) return false;
  for (ArchiveValue& item : list->items) {
    auto* entry = item.get_if<av::Obj>();
    // An entry without a readable id compares unequal to the Mark id, so it is skipped like
    // another parameter's entry.
    if (!entry || field_element_id(*entry, "m_paramId") != kMarkParameter) continue;
    ArchiveValue* value = last_field(entry->fields, "m_value");
    auto* text = value ? value->get_if<av::Str>() : nullptr;
    if (!text) continue;
    // Stays true once a non-empty text was met, so a later Mark entry that is already empty does
    // not hide the change.
    cleared = cleared || !text->value.empty();
    text->value.clear();
  }
  return cleared;
}

}  // namespace

std::expected<void, std::string> translate_point_field(ArchiveValue& point, PlanOffset offset) {
  // The numbers come out flat, whatever nesting holds them, so the count is the only check on
  // shape.
  const auto numbers = point.collect_numbers();
  if (numbers.size() != 3) return refuse("invalid native point");
  // With offset (10, -1) the point (1, 2, 3) becomes (11, 1, 3). The sums are checked before the
  // write, so a point refused here keeps its old numbers.
  const std::array<double, 3> moved{numbers[0] + offset.dx, numbers[1] + offset.dy, numbers[2]};
  for (const double v : moved)
    if (!finite_as_float(v)) return refuse("non-finite translated native point");
  return write_xyz_value(&point, moved);
}

std::expected<bool, std::string> translate_box_field(FieldList& fields, std::string_view name,
                                                     PlanOffset offset) {
  ArchiveValue* box = last_field(fields, name);
  if (!box) return false;
  const auto n = box->collect_numbers();
  if (n.size() != 6) return refuse("invalid native bounding box");
  // Numbers 0 to 2 are the minimum corner and 3 to 5 the maximum. A box from x 2 to x 1 is left as
  // it is, while one from 0 to 0 still moves because the test is strict.
  if (n[0] > n[3]) return false;  // an empty box
  const Box3 moved{{n[0] + offset.dx, n[1] + offset.dy, n[2]},
                   {n[3] + offset.dx, n[4] + offset.dy, n[5]}};
  for (const double v : moved.min)
    if (!finite_as_float(v)) return refuse("non-finite translated native bound");
  for (const double v : moved.max)
    if (!finite_as_float(v)) return refuse("non-finite translated native bound");
  if (auto written = write_box_value(box, moved); !written) return std::unexpected(written.error());
  return true;
}

std::expected<std::vector<std::uint64_t>, std::string> translate_record_geometry(
    const ClassTable& classes, DecodedRecord& record, PlanOffset offset, bool component_refs) {
  // Gathered before the walk, because a reference may stand before or after the placement it
  // names.
  std::set<std::uint64_t> kept;
  if (component_refs)
    for (const std::uint64_t at : component_ref_instance_infos(record, classes)) kept.insert(at);
  std::vector<std::uint64_t> changed;
  for (std::uint64_t at = 0; at < record.objects.size(); ++at) {
    Object& object = record.objects[at].object;
    // A tag the table does not know gives an empty name, which matches no class and ends in the
    // last branch: it passes only without an origin or transform field.
    const ClassDef* def = classes.class_def(object.tag);
    const std::string_view name = def ? std::string_view(def->name) : std::string_view();
    std::expected<void, std::string> moved{};
    bool counts = false;
    if (name == "Plane" || name == "GLine") {
      moved = move_point(object, "m_origin", offset, "missing wall geometry origin");
      counts = true;
    } else if (name == "CylSurf" && component_refs) {
      moved = move_point(object, "m_center", offset, "missing cylinder center");
      counts = true;
    } else if (name == "Outline") {
      auto box = translate_box_field(object.fields, "m_minmax", offset);
      if (!box) return std::unexpected(box.error());
      counts = *box;
    } else if (name == "GElement") {
      // Both boxes are tried before deciding, so an absent or empty first box does not stop the
      // tight one from moving.
      auto box = translate_box_field(object.fields, "m_bBox", offset);
      if (!box) return std::unexpected(box.error());
      auto tight = translate_box_field(object.fields, "m_tightbBox", offset);
      if (!tight) return std::unexpected(tight.error());
      counts = *box || *tight;
    } else if (name == "FillGrid") {
    } else if (name == "FamInstDoor" || name == "ParamValueSetAString") {
      // The object is listed as changed only if a non-empty text was emptied.
      counts = clear_marks(object);
    } else if (name == "InstanceInfo") {
      if (!kept.contains(at)) {
        ArchiveValue* trf = last_field(object.fields, "m_Trf");
        auto* transform = trf ? trf->get_if<av::Obj>() : nullptr;
        if (!transform) return refuse("missing placement transform");
        moved = move_point(*transform, "m_or", offset, "missing placement origin");
        counts = true;
      }
    } else if (name == "FamilyInstance") {
      moved = move_point(object, "m_instOrigin", offset, "missing family origin");
      counts = true;
    } else if (object.field("m_origin") || object.field("m_Trf")) {
      return refuse(fmt::format("unsupported coordinate archive {}", name));
    }
    if (!moved) return std::unexpected(moved.error());
    // Positions are appended as the walk goes up, so the result is ascending and free of
    // duplicates.
    if (counts) changed.push_back(at);
  }
  return changed;
}

bool mesh_is_plan_translation(const GeometryMesh& source, const GeometryMesh& moved,
                              PlanOffset offset) {
  // Index lists must match exactly, in order; the same triangle wound the other way is a
  // difference.
  if (source.indices.empty() || source.indices != moved.indices ||
      source.positions.size() != moved.positions.size())
    return false;
  for (std::size_t i = 0; i < source.positions.size(); ++i) {
    // Positions are x, y, z triples, so the remainder of i by 3 picks dx, dy or no shift.
    const double o = i % 3 == 0 ? offset.dx : i % 3 == 1 ? offset.dy : 0.0;
    const double off =
        static_cast<double>(moved.positions[i]) - static_cast<double>(source.positions[i]) - o;
    // Written as a negated "less than" so that a NaN difference, which fails every comparison, is
    // refused too.
    if (!(std::abs(off) < kMeshTranslationToleranceFt)) return false;
  }
  return true;
}

}  // namespace quelmar
