/*
 * Builds the record edits that move a placed instance to another type and holds the work of each
 * pass. A pass returns the positions of the objects it changed or a refusal text; the two probes
 * return an empty list because they only read. The graphics probe fills the boxes cell and the
 * element pass fills the transform cell. The graphics and header passes need both, so the order of
 * the returned edits has to stay as it is, and a pass that finds a cell empty refuses.
 */
#include "quelmar/writeback/type_change_edit.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "quelmar/access/record_values.hpp"
#include "quelmar/archive/decoded_record.hpp"
#include "quelmar/base/refusable.hpp"
#include "quelmar/schema/class_table.hpp"
#include "quelmar/schema/free_family_categories.hpp"
#include "quelmar/writeback/id_renewal.hpp"

namespace quelmar {
namespace {

using TransformCell = std::shared_ptr<std::optional<InstanceTransform>>;
using BoxesCell = std::shared_ptr<std::optional<TypeBoxes>>;

// The numbers are taken in stored order, the first three as min and the last three as max. A null
// pointer gives none, so the result of a field lookup can be passed straight in.
std::optional<Box3> box_of(const ArchiveValue* value) {
  if (!value) return std::nullopt;
  const std::vector<double> n = value->collect_numbers();
  if (n.size() != 6) return std::nullopt;
  return Box3{{n[0], n[1], n[2]}, {n[3], n[4], n[5]}};
}

const char* class_name_of(const ClassTable& table, std::uint16_t tag) {
  // A tag below kFirstClassTag is not looked up and ends as null, like a tag without a definition.
  // The name returned belongs to the table and must not outlive it.
  const ClassDef* def = tag >= kFirstClassTag ? table.class_def(tag) : nullptr;
  return def ? def->name.c_str() : nullptr;
}

bool class_is(const ClassTable& table, std::uint16_t tag, std::string_view name) {
  const char* n = class_name_of(table, tag);
  return n && name == n;
}

NumbersOrRefusal retarget_symbol(Object& object, std::string_view field, std::int64_t type_id) {
  ArchiveValue* value = object.field(field);
  if (!value) return std::unexpected(fmt::format("missing {}", field));
  if (auto r = replace_element_id_in_value(*value, type_id); !r) return std::unexpected(r.error());
  return std::vector<std::uint64_t>{};
}

NumbersOrRefusal type_family_probe(DecodedRecord& record) {
  // The root is tested first, so a record without objects is refused before its pointers are asked
  // for.
  if (record.root() == nullptr || record.field_pointer_targets(0, "m_symbolInfo").empty())
    return std::unexpected(std::string("the new type is not a family type"));
  return std::vector<std::uint64_t>{};
}

NumbersOrRefusal type_graphics_probe(const BoxesCell& cell, DecodedRecord& record) {
  // A record that decodes to no object has no box to offer.
  const Object* root = record.root();
  const auto box = root ? box_of(root->field("m_bBox")) : std::nullopt;
  if (!box) return std::unexpected(std::string("the new type has no graphics box"));
  // The tight box is optional: when it is missing or does not hold six numbers, the ordinary box
  // takes its place, so a filled cell holds two boxes in either case.
  const auto tight = box_of(root->field("m_tightbBox"));
  *cell = TypeBoxes{*box, tight.value_or(*box)};
  return std::vector<std::uint64_t>{};
}

NumbersOrRefusal retype_element_record(const TransformCell& cell, std::int64_t type_id,
                                       const ClassTable& table, DecodedRecord& record) {
  // The guard runs before anything is read or written, so a record it refuses leaves the cell
  // empty and both type ids as they were.
  if (auto guard = check_instance_movable(table, record); !guard)
    return std::unexpected(guard.error());
  const std::uint64_t e = record.field_pointer_targets(0, "m_pInstanceInfo").front();
  auto transform = read_instance_transform(record.objects[e].object.fields);
  if (!transform) return std::unexpected(transform.error());
  *cell = *transform;
  if (auto r = retarget_symbol(record.objects[e].object, "m_symbolId", type_id); !r) return r;
  if (auto r = retarget_symbol(record.objects[0].object, "m_masterSymbolId", type_id); !r) return r;
  // When the instance info is the root object itself, position 0 is reported once; with the info
  // at position 3 the result is {0, 3}.
  if (e == 0) return std::vector<std::uint64_t>{0};
  return std::vector<std::uint64_t>{0, e};
}

NumbersOrRefusal retype_graphics_record(const TransformCell& transform, const BoxesCell& boxes,
                                        std::int64_t type_id, const ClassTable& table,
                                        DecodedRecord& record) {
  // Only boxes and symbol ids are rewritten below, so geometry stored with the instance would keep
  // the shape of the old type.
  if (!is_bare_instance_graphics(table, record))
    return std::unexpected(
        std::string("instance graphics hold geometry of their own: changing the type needs Revit"));
  if (!transform->has_value()) return std::unexpected(std::string("element record not read"));
  if (!boxes->has_value()) return std::unexpected(std::string("new type graphics not read"));
  const InstanceTransform& t = **transform;
  std::vector<std::uint64_t> changed;
  for (std::size_t p = 0; p < record.objects.size(); ++p) {
    Object& object = record.objects[p].object;
    if (p == 0 && class_is(table, object.tag, "GElement")) {
      if (auto w = write_box_value(object.field("m_bBox"), box_under_transform((*boxes)->box, t));
          !w)
        return std::unexpected(w.error());
      // The tight box is refitted only where the instance already stores one of six numbers; a
      // record without it is not given one.
      if (box_of(object.field("m_tightbBox"))) {
        if (auto w = write_box_value(object.field("m_tightbBox"),
                                     box_under_transform((*boxes)->tight_box, t));
            !w)
          return std::unexpected(w.error());
      }
      changed.push_back(p);
    } else if (class_is(table, object.tag, "InstanceInfo")) {
      if (auto r = retarget_symbol(object, "m_symbolId", type_id); !r) return r;
      changed.push_back(p);
    }
  }
  return changed;
}

NumbersOrRefusal retype_header_record(const TransformCell& transform, const BoxesCell& boxes,
                                      DecodedRecord& record) {
  const auto category = record_category_id(record);
  if (!category) return std::unexpected(std::string("element header without category"));
  if (!is_free_family_category(*category))
    return std::unexpected(std::string("instances of this category belong to their host system"));
  if (!transform->has_value()) return std::unexpected(std::string("element record not read"));
  if (!boxes->has_value()) return std::unexpected(std::string("new type graphics not read"));
  const auto targets = record.field_pointer_targets(0, "m_pBBox");
  // A header that points to no box has nothing to refit, which counts as success with no changed
  // object.
  if (targets.empty()) return std::vector<std::uint64_t>{};
  const std::uint64_t target = targets.front();
  if (auto w = write_box_value(record.objects[target].object.field("m_minmax"),
                               box_under_transform((*boxes)->box, **transform));
      !w)
    return std::unexpected(w.error());
  return std::vector<std::uint64_t>{target};
}

RecordEdit edit_of(std::uint64_t element_id, const std::string& label, RecordKind kind,
                   RecordEditFn fn) {
  RecordEdit edit;
  edit.label = label;
  edit.element_id = element_id;
  edit.record_kind = static_cast<std::uint8_t>(kind);
  edit.edit_fn = std::move(fn);
  return edit;
}

}  // namespace

// Row i of the matrix gives output axis i. Example: a box from (0,0,0) to (4,2,0) has centre
// (2,1,0) and half extents (2,1,0). Under the rows (0,-1,0), (1,0,0), (0,0,1) and origin (10,0,0),
// x becomes 9 ± 1 and y becomes 2 ± 2, so the result runs from (8,0,0) to (10,4,0).
Box3 box_under_transform(const Box3& box, const InstanceTransform& t) {
  const auto& m = t.matrix;
  Box3 out;
  for (int i = 0; i < 3; ++i) {
    double c = t.origin[i];
    double h = 0;
    for (int k = 0; k < 3; ++k) {
      const double ck = (box.min[k] + box.max[k]) / 2;
      const double hk = (box.max[k] - box.min[k]) / 2;
      c += m[i * 3 + k] * ck;
      // With signed entries the extents could cancel: a row of (0.707, -0.707, 0) over half
      // extents of 1 and 1 would give 0, where the turned box reaches about 1.414.
      h += std::fabs(m[i * 3 + k]) * hk;
    }
    out.min[i] = c - h;
    out.max[i] = c + h;
  }
  return out;
}

std::vector<RecordEdit> change_type_record_edit(std::uint64_t element_id,
                                                std::uint64_t new_type_id) {
  const std::int64_t type_id = static_cast<std::int64_t>(new_type_id);
  const std::string label =
      fmt::format("change element {} to type {}", static_cast<std::int64_t>(element_id), type_id);
  // The edits run after this function has returned, so the lambdas hold the cells by shared
  // pointer. Each call makes its own pair, which keeps the values of two changes apart.
  auto transform = std::make_shared<std::optional<InstanceTransform>>();
  auto boxes = std::make_shared<std::optional<TypeBoxes>>();
  std::vector<RecordEdit> edits;
  edits.push_back(
      edit_of(new_type_id, label, RecordKind::ElementProbe,
              [](const ClassTable&, DecodedRecord& r) { return type_family_probe(r); }));
  edits.push_back(edit_of(
      new_type_id, label, RecordKind::GraphicsProbe,
      [boxes](const ClassTable&, DecodedRecord& r) { return type_graphics_probe(boxes, r); }));
  edits.push_back(edit_of(element_id, label, RecordKind::Element,
                          [transform, type_id](const ClassTable& table, DecodedRecord& r) {
                            return retype_element_record(transform, type_id, table, r);
                          }));
  edits.push_back(edit_of(element_id, label, RecordKind::Graphics,
                          [transform, boxes, type_id](const ClassTable& table, DecodedRecord& r) {
                            return retype_graphics_record(transform, boxes, type_id, table, r);
                          }));
  edits.push_back(edit_of(element_id, label, RecordKind::Header,
                          [transform, boxes](const ClassTable&, DecodedRecord& r) {
                            return retype_header_record(transform, boxes, r);
                          }));
  return edits;
}

}  // namespace quelmar
