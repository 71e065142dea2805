/*
 * Moves or turns a DirectShape by rewriting its facet coordinates in place, and hooks that rewrite
 * into the record edits of the family-instance move. transform_direct_shape_record does the
 * geometry for both record kinds: it checks the rotation, finds the facet objects, transforms them
 * while growing a box, then renews the arc wall's data or the root's boxes. The public functions
 * at the end wrap the instance edits around one shared cell. The element pass must run first,
 * because it fills the cell with pivot and box; the graphics and header passes read them, or run
 * the wrapped instance edit when the cell is empty.
 */
#include "quelmar/direct_shape/move.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>

#include <fmt/format.h>

#include "quelmar/access/record_values.hpp"
#include "quelmar/archive/field_values.hpp"
#include "quelmar/base/refusable.hpp"
#include "quelmar/direct_shape/app_data.hpp"
#include "quelmar/grep_mesh/direct_shape_app_data.hpp"
#include "quelmar/grep_mesh/geometry_fields.hpp"

namespace quelmar {
namespace {

using Matrix = std::array<double, 9>;
using Vec = std::array<double, 3>;

// Serves functions with different success types, because an unexpected string converts to an
// expected whose error is a string.
std::unexpected<std::string> refuse(std::string text) { return std::unexpected(std::move(text)); }

// The matrix is row by row and the vector a column: {0, -1, 0, 1, 0, 0, 0, 0, 1} takes (1, 0, 0)
// to (0, 1, 0).
Vec times(const Matrix& m, const Vec& v) {
  return {m[0] * v[0] + m[1] * v[1] + m[2] * v[2], m[3] * v[0] + m[4] * v[1] + m[5] * v[2],
          m[6] * v[0] + m[7] * v[1] + m[8] * v[2]};
}

// Orthonormal rows within the tolerance the arc-wall motion uses, and a
// positive determinant: anything else mirrors or distorts the solid, and
// its normals would no longer be unit or outward.
bool is_proper_rotation(const Matrix& m) {
  // Non-finite entries go first: NaN > 1e-12 is false, so a NaN would slip through the tolerance
  // test below.
  for (const double v : m)
    if (!std::isfinite(v)) return false;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      // Row i times row j has to be 1 on the diagonal and 0 elsewhere. A scale by 2 gives 4 for a
      // row with itself; a shear of 1e-6 gives 1e-6 between two rows, still far above the
      // tolerance.
      const double dot =
          m[3 * i] * m[3 * j] + m[3 * i + 1] * m[3 * j + 1] + m[3 * i + 2] * m[3 * j + 2];
      if (std::fabs(dot - (i == j ? 1.0 : 0.0)) > 1e-12) return false;
    }
  // Orthonormal rows leave a determinant close to 1 or -1, so its sign is enough. Negating only x
  // passes the loop above and is caught here with -1.
  const double det = m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
                     m[2] * (m[3] * m[7] - m[4] * m[6]);
  return det > 0;
}

bool is_class(const ClassTable& table, std::uint16_t tag, std::string_view name) {
  // A name the table does not know matches no tag, so the answer is false.
  const auto wanted = table.tag_of(name);
  return wanted && *wanted == tag;
}

// Holds references only, so it must not outlive the arguments it was built from.
struct Motion {
  const Matrix& m;
  const Vec& pivot;
  const Vec& t;
};

// Rewrites the points (or normals) of one facet object; widens the box by
// the new points.
std::expected<void, std::string> transform_list(Object& facets, std::string_view field, bool points,
                                                const Motion& motion, std::array<double, 6>& box) {
  ArchiveValue* value = facets.field(field);
  // An absent field and a field that is not a list end in the same refusal.
  auto* list = value ? value->get_if<av::List>() : nullptr;
  if (!list) return refuse(fmt::format("missing {}", field));
  // With empty lists refused, a points pass that succeeds has widened the box, and no infinity
  // from the caller's starting values is left in it.
  if (list->items.empty()) return refuse(fmt::format("empty {}", field));
  // Three consecutive points make one triangle, so ten points would leave one over. Normals are
  // not held to this count.
  if (points && list->items.size() % 3 != 0)
    return refuse("unexpected DirectShape triangle vertex count");
  // Outlives one iteration because a triangle is gathered over three of them.
  std::array<Vec, 3> corners{};
  for (std::size_t k = 0; k < list->items.size(); ++k) {
    const auto* item = list->items[k].get_if<av::List>();
    if (!item || item->items.size() != 3) return refuse("invalid DirectShape coordinate");
    Vec v{};
    for (std::size_t a = 0; a < 3; ++a) {
      // Only 32-bit floats are accepted; a coordinate held as a double is refused, not converted.
      const auto* f = item->items[a].get_if<av::F32>();
      if (!f || !std::isfinite(f->value)) return refuse("invalid DirectShape coordinate");
      v[a] = f->value;
    }
    Vec moved{};
    if (points) {
      // The pivot is taken off before the turn and put back after it. A quarter turn about z with
      // pivot (10, 0, 0) takes (11, 0, 0) to (1, 0, 0), then (0, 1, 0), then (10, 1, 0).
      const Vec turned =
          times(motion.m, {v[0] - motion.pivot[0], v[1] - motion.pivot[1], v[2] - motion.pivot[2]});
      for (std::size_t a = 0; a < 3; ++a) moved[a] = turned[a] + motion.pivot[a] + motion.t[a];
    } else {
      // Normals are directions, so pivot and translation do not apply to them.
      moved = times(motion.m, v);
    }
    std::array<float, 3> narrowed{};
    Vec widened{};
    for (std::size_t a = 0; a < 3; ++a) {
      // The arithmetic runs in doubles and is rounded once, here. A result such as 1e39 is finite
      // as a double but beyond a float's range, hence the second finiteness test.
      narrowed[a] = static_cast<float>(moved[a]);
      if (!std::isfinite(narrowed[a]))
        return refuse("DirectShape placement exceeds its native coordinate range");
      // The box and the triangle test use the rounded value, so they describe what is stored and
      // not the exact result.
      widened[a] = narrowed[a];
    }
    av::List stored;
    stored.items.reserve(3);
    for (const float f : narrowed) stored.items.emplace_back(av::F32{f});
    if (points) {
      corners[k % 3] = widened;
      for (std::size_t a = 0; a < 3; ++a) {
        box[a] = std::min(box[a], widened[a]);
        box[a + 3] = std::max(box[a + 3], widened[a]);
      }
      // The third corner completes a triangle: k = 2, 5, 8 and so on.
      if (k % 3 == 2) {
        const Vec e1{corners[1][0] - corners[0][0], corners[1][1] - corners[0][1],
                     corners[1][2] - corners[0][2]};
        const Vec e2{corners[2][0] - corners[0][0], corners[2][1] - corners[0][1],
                     corners[2][2] - corners[0][2]};
        // The length of the cross product is twice the triangle's area. Rounding can bring it to
        // zero: near 1,000,000 neighbouring floats lie 0.0625 apart, so corners 0.001 apart can
        // become one point.
        const double length =
            std::hypot(e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                       e1[0] * e2[1] - e1[1] * e2[0]);
        // Written as a negated comparison so that a NaN would be refused too.
        if (!(length >= 1e-12))
          return refuse("DirectShape placement would collapse a native triangle");
      }
    }
    // The point is replaced only after its checks, but earlier points of the list are already
    // rewritten when a later one is refused.
    list->items[k] = std::move(stored);
  }
  return {};
}

}  // namespace

// Nothing is written before the facet loop. From there on the record is edited in place, so a
// refusal can leave it partly transformed, and its contents count only when a shape is returned.
std::expected<TransformedShape, std::string> transform_direct_shape_record(
    const ClassTable& table, DecodedRecord& record, bool graphics_record, const Matrix& rotation,
    const Vec& pivot, const Vec& translation) {
  if (!is_proper_rotation(rotation)) return refuse("DirectShape motion is not a proper rotation");
  if (record.objects.empty()) return refuse("unexpected DirectShape geometry");
  const Motion motion{rotation, pivot, translation};
  // These two are set together, and only for an arc wall in an element record.
  std::optional<std::string> arc_text;
  std::optional<std::uint64_t> shape_data;
  // Index 0 is the root, which is the graphics element in a graphics record; an element record
  // replaces it below.
  std::uint64_t element = 0;
  if (!graphics_record) {
    // An empty rest is plain data with nothing to move. Any other rest has to read as an arc wall,
    // and is read now because its checksum covers the facets the loop is about to change.
    if (const auto data = read_direct_shape_app_data(record); data && !data->rest.empty()) {
      auto arc = read_direct_shape_arc_wall(record);
      if (!arc) return refuse("unsupported DirectShape application data or altered facets");
      auto text = transform_arc_wall_data(arc->second, rotation, pivot, translation);
      if (!text) return refuse(text.error());
      arc_text = std::move(*text);
      shape_data = arc->first;
    }
    // The element record reaches its geometry in two steps, from the root to the cell and from the
    // cell to the graphics element.
    const auto cell = first_pointer_target(record, 0, "m_oGeometryData");
    if (!cell) return refuse("missing DirectShape cell");
    const auto found = first_pointer_target(record, *cell, "m_oGElement");
    if (!found) return refuse("missing DirectShape geometry");
    element = *found;
  }
  if (!is_class(table, record.objects[element].object.tag, "GElement"))
    return refuse("unexpected DirectShape geometry");
  const auto nodes = record.field_pointer_targets(element, "m_subNodes");
  if (nodes.empty()) return refuse("empty DirectShape geometry");

  constexpr double inf = std::numeric_limits<double>::infinity();
  TransformedShape out;
  // The box starts inside out so that the first point sets both ends: after (1, 2, 0) it is 1, 2,
  // 0, 1, 2, 0.
  out.box = {inf, inf, inf, -inf, -inf, -inf};
  for (const std::uint64_t node : nodes) {
    const auto facets = record.field_pointer_targets(node, "m_pFacetedTopology");
    // Exactly one facet object per node is accepted, which also makes the front() calls below
    // valid.
    if (facets.size() != 1) return refuse("missing DirectShape mesh topology");
    if (!is_class(table, record.objects[node].object.tag, "GPolyMesh") ||
        !is_class(table, record.objects[facets.front()].object.tag, "FacetedTopology8"))
      return refuse("unexpected DirectShape topology");
    Object& object = record.objects[facets.front()].object;
    if (auto done = transform_list(object, "m_pointsArr", true, motion, out.box); !done)
      return refuse(done.error());
    // The box is passed only to fit the signature; a normals pass leaves it alone.
    if (auto done = transform_list(object, "m_normalsArr", false, motion, out.box); !done)
      return refuse(done.error());
    out.changed.push_back(facets.front());
  }

  if (arc_text) {
    const auto id = field_element_id(*record.root(), "m_id");
    if (!id) return refuse("missing DirectShape id");
    // The checksum is taken over the objects in out.changed, so this has to run after the facet
    // loop and before the shape-data index is added to that list.
    const auto summary = topology_summary_at(record, out.changed);
    if (!summary) return refuse("invalid transformed DirectShape facets");
    auto text = format_direct_shape_app_data(*id, summary->checksum, *arc_text);
    if (!text) return refuse(text.error().text());
    ArchiveValue* slot = record.objects[*shape_data].object.field("m_appDataGUID");
    if (!slot) return refuse("missing DirectShape data id");
    *slot = av::Str{std::move(*text)};
    out.changed.push_back(*shape_data);
  }
  // Only a graphics record gets its boxes rewritten; in an element record the graphics element's
  // own box stays as it was.
  if (graphics_record) {
    const Box3 box{{out.box[0], out.box[1], out.box[2]}, {out.box[3], out.box[4], out.box[5]}};
    Object& root = record.objects[element].object;
    if (auto w = write_box_value(root.field("m_bBox"), box); !w) return refuse(w.error());
    // The tight box is optional and is skipped when the field is absent.
    if (ArchiveValue* tight = root.field("m_tightbBox"))
      if (auto w = write_box_value(tight, box); !w) return refuse(w.error());
    out.changed.push_back(element);
  }
  return out;
}

namespace {

// What the element pass of a DirectShape hands the other two.
struct ShapeMoveCell {
  // Pivot and box are filled together, after the element's transform succeeded. While they are
  // empty, the later passes treat the element as a family instance.
  std::optional<Vec> pivot;
  std::optional<std::array<double, 6>> box;
};
using Cell = std::shared_ptr<ShapeMoveCell>;

bool is_direct_shape(const ClassTable& table, const DecodedRecord& record) {
  const Object* root = record.root();
  const auto tag = table.tag_of("DirectShape");
  // The tag has to be in the class range and defined in the table before its ancestry is asked
  // for. Classes derived from DirectShape count as well.
  return root && tag && root->tag >= kFirstClassTag && table.class_def(root->tag) &&
         table.derives_from(root->tag, *tag);
}

// A copy's application data named for the copy: "dorvek-<source>" and its
// rest become "dorvek-<copy>" and the same rest (the facets, and so the
// checksum, are the source's); an arc wall's key follows. Nothing when the
// shape does not carry the source's data.
std::optional<std::uint64_t> take_data_over(DecodedRecord& record, std::int64_t source_id,
                                            std::int64_t new_id) {
  const auto shape = first_pointer_target(record, 0, "m_oShapeData");
  if (!shape) return std::nullopt;
  Object& data = record.objects[*shape].object;
  const std::string* guid = text_field(data, "m_appGUID");
  ArchiveValue* slot = data.field("m_appDataGUID");
  const auto* text = slot ? slot->get_if<av::Str>() : nullptr;
  if (!guid || *guid != kDirectShapeAppGuid || !text) return std::nullopt;
  const std::string head = fmt::format("{}{}", kDirectShapeDataPrefix, source_id);
  if (!text->value.starts_with(head)) return std::nullopt;
  const std::string rest = text->value.substr(head.size());
  // Guards against an id that merely begins with the source's digits: for source 80, the text
  // "dorvek-801" matches the head but leaves "1", which is not a separator.
  if (!rest.empty() && rest.front() != ':') return std::nullopt;
  *slot = av::Str{fmt::format("{}{}{}", kDirectShapeDataPrefix, new_id, rest)};
  (void)rekey_arc_wall_app_data(record, new_id);
  return *shape;
}

// Empties the cell before anything else, so that a refusal or the instance route leaves no pivot
// or box from an earlier run.
NumbersOrRefusal move_shape_element(
    const InstanceMove& move, const Cell& cell, const RecordEditFn& instance,
    const ClassTable& table, DecodedRecord& record,
    std::optional<std::pair<std::int64_t, std::int64_t>> copy = {}) {
  *cell = {};
  if (!is_direct_shape(table, record)) return instance(table, record);
  std::optional<std::uint64_t> renamed;
  // Comes before the transform, which reads the application data again and then sees the copy's
  // id.
  if (copy) renamed = take_data_over(record, copy->first, copy->second);
  if (!move.finite()) return refuse("the motion is not finite");
  // The anchor is required even when the move brings its own pivot, so a shape without one is
  // refused either way.
  const auto anchor = direct_shape_anchor(record);
  if (!anchor) {
    // Ours, but with a payload that cannot follow the facets (or no longer
    // matches them), or not ours at all.
    if (read_direct_shape_app_data(record))
      return refuse("unsupported DirectShape application data or altered facets");
    return refuse(
        "a DirectShape that this program did not write, or whose data no longer verifies, moves "
        "only in Revit");
  }
  const Vec pivot = move.pivot.value_or(*anchor);
  auto moved =
      transform_direct_shape_record(table, record, false, move.matrix, pivot, move.translation);
  if (!moved) return refuse(moved.error());
  cell->pivot = pivot;
  cell->box = moved->box;
  // The transform has already listed an arc wall's data object but not a plain shape's, so the
  // index is added only when missing.
  if (renamed &&
      std::find(moved->changed.begin(), moved->changed.end(), *renamed) == moved->changed.end())
    moved->changed.push_back(*renamed);
  return std::move(moved->changed);
}

NumbersOrRefusal move_shape_graphics(const InstanceMove& move, const Cell& cell,
                                     const RecordEditFn& instance, const ClassTable& table,
                                     DecodedRecord& record) {
  // Takes the pivot from the cell and not from the move, which may carry none, so both records
  // turn about the same point.
  if (!cell->pivot) return instance(table, record);
  auto moved = transform_direct_shape_record(table, record, true, move.matrix, *cell->pivot,
                                             move.translation);
  if (!moved) return refuse(moved.error());
  // Exact comparison is right here: both boxes hold rounded floats from the same arithmetic, so
  // equal facets give equal boxes.
  if (moved->box != *cell->box)
    return refuse("DirectShape display and authoritative bounds differ");
  return std::move(moved->changed);
}

NumbersOrRefusal move_shape_header(const Cell& cell, const RecordEditFn& instance,
                                   const ClassTable& table, DecodedRecord& record) {
  // The header holds no facets to measure, so it takes the box the element pass left.
  if (!cell->box) return instance(table, record);
  const auto targets = record.field_pointer_targets(0, "m_pBBox");
  if (targets.empty()) return refuse("missing DirectShape header box");
  const auto& b = *cell->box;
  if (auto w = write_box_value(record.objects[targets.front()].object.field("m_minmax"),
                               Box3{{b[0], b[1], b[2]}, {b[3], b[4], b[5]}});
      !w)
    return refuse(w.error());
  return std::vector<std::uint64_t>{targets.front()};
}

}  // namespace

namespace {

std::vector<RecordEdit> shape_or_instance_edits(
    std::uint64_t element_id, const std::string& label, const InstanceMove& move,
    std::optional<std::pair<std::int64_t, std::int64_t>> copy) {
  std::vector<RecordEdit> edits = instance_move_record_edit(element_id, label, move);
  // One cell per call, held by each wrapper, so it outlives this function and is not shared
  // between elements.
  const auto cell = std::make_shared<ShapeMoveCell>();
  for (RecordEdit& e : edits) {
    // Taken out before edit_fn is overwritten, because the wrapper still needs it as its fallback.
    RecordEditFn instance = std::move(e.edit_fn);
    e.root_only = false;  // the wrapped edit reads the shape's other objects
    // Kind 1 is the element record, 2 the graphics record, and anything else is handled as the
    // header.
    switch (e.record_kind) {
      case 1:
        e.edit_fn = [move, cell, instance, copy](const ClassTable& t, DecodedRecord& r) {
          return move_shape_element(move, cell, instance, t, r, copy);
        };
        break;
      case 2:
        e.edit_fn = [move, cell, instance](const ClassTable& t, DecodedRecord& r) {
          return move_shape_graphics(move, cell, instance, t, r);
        };
        break;
      default:
        e.edit_fn = [cell, instance](const ClassTable& t, DecodedRecord& r) {
          return move_shape_header(cell, instance, t, r);
        };
        break;
    }
  }
  return edits;
}

}  // namespace

std::vector<RecordEdit> element_move_record_edits(std::uint64_t element_id,
                                                  const std::string& label,
                                                  const InstanceMove& move) {
  return shape_or_instance_edits(element_id, label, move, std::nullopt);
}

std::vector<RecordEdit> element_copy_move_record_edits(std::uint64_t source_id, std::int64_t new_id,
                                                       const std::string& label,
                                                       const InstanceMove& move) {
  // The edits are still built for the source's id; the new id serves only to rename the
  // application data.
  return shape_or_instance_edits(source_id, label, move,
                                 std::pair{static_cast<std::int64_t>(source_id), new_id});
}

}  // namespace quelmar
