/*
 * Compares decoded records from before and after an opening was inserted and accepts just the
 * differences each rule names. The shared base is a field-by-field walk that asks a rule's
 * callback whenever two values differ; the header, flag and activation checks are such callbacks.
 * On top of it, one routine works out which neighbouring walls were joined to the host and checks
 * each of them, and another checks the opening's type. A rule that fails gives false or a refusal,
 * and records that cannot be decoded pass their own error on.
 */
#include "quelmar/native_openings/compacted_opening_checks.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "quelmar/access/record_values.hpp"
#include "quelmar/archive/field_values.hpp"
#include "quelmar/base/endian.hpp"
#include "quelmar/native_openings/hosted_opening.hpp"
#include "quelmar/native_openings/witness_partition_records.hpp"
#include "quelmar/partitions/frame_layout.hpp"

namespace quelmar {
namespace {

RvtError refused(std::string text) { return RvtError::malformed(std::move(text)); }

// Rules use these masks in two ways: an XOR equal to the mask means exactly those bits flipped, in
// either direction, while the opening header flag may only go from set to clear.
constexpr std::int64_t kRegenerationFlag = 0x1000;
constexpr std::int64_t kOpeningHeaderFlag = 0x10000;
constexpr std::int64_t kActivatedTypeFlags = 0x10022;
// Plan geometry is compared within the line tolerance, and box heights within the wider height
// tolerance.
constexpr double kLineTolerance = 1e-7;
constexpr double kHeightTolerance = 1e-5;

using AllowedChange =
    std::function<bool(std::string_view, const ArchiveValue&, const ArchiveValue&)>;

// The two decodes agree in shape and in every value but the allowed ones.
bool equal_except(const DecodedRecord& a, const DecodedRecord& b, const AllowedChange& allowed) {
  // Object counts are compared first, so the loop can index both lists with one counter; different
  // pointer targets refuse even where the field values agree.
  if (a.pointer_targets != b.pointer_targets || a.objects.size() != b.objects.size()) return false;
  for (std::size_t i = 0; i < a.objects.size(); ++i) {
    const ObjectEntry& x = a.objects[i];
    const ObjectEntry& y = b.objects[i];
    if (x.index != y.index || x.object.tag != y.object.tag ||
        x.object.fields.size() != y.object.fields.size())
      return false;
    for (std::size_t f = 0; f < x.object.fields.size(); ++f) {
      const ObjectField& u = x.object.fields[f];
      const ObjectField& v = y.object.fields[f];
      if (u.name_text() != v.name_text()) return false;
      // The callback is asked only about values that differ, so no rule demands its change: two
      // identical records pass all of them.
      if (!u.value.eq(v.value) && !allowed(u.name_text(), u.value, v.value)) return false;
    }
  }
  return true;
}

std::optional<std::int64_t> int_value(const ArchiveValue& v) {
  const auto* i = v.get_if<av::Int>();
  return i ? std::optional(i->value) : std::nullopt;
}

// The change has one direction: true to false, or a value that is not stored as a Bool, is
// refused.
bool turns_true(const ArchiveValue& a, const ArchiveValue& b) {
  return a.eq(av::Bool{false}) && b.eq(av::Bool{true}) && a.is<av::Bool>() && b.is<av::Bool>();
}

// The root must derive from GElement and point to at least one sub-node, so an empty drawing does
// not pass.
bool is_gelement(const ClassTable& classes, const DecodedRecord& record) {
  return record.root() && class_derives_from(classes, record.root()->tag, "GElement") &&
         !record.field_pointer_targets(0, "m_subNodes").empty();
}

// Offsets 0 and 3 are the start and end points of a line, so all four pairings of ends are tried.
// A pair matches when x, y and z each differ by at most 1e-7; lines that merely cross or touch
// along their length do not match.
bool point_matches_line_end(const DrivingLine& point_line, const DrivingLine& line) {
  for (const std::size_t p : {0u, 3u})
    for (const std::size_t e : {0u, 3u}) {
      bool near = true;
      for (std::size_t k = 0; k < 3; ++k)
        near = near && std::abs(point_line[p + k] - line[e + k]) <= kLineTolerance;
      if (near) return true;
    }
  return false;
}

// Looks at the root object alone. Differences in the objects below it go unseen, so a caller that
// cares about those needs a further check, as the join code does with driving lines and cutouts.
bool roots_equal(const DecodedRecord& a, const DecodedRecord& b) {
  const Object* x = a.root();
  const Object* y = b.root();
  if (!x || !y || x->tag != y->tag || x->fields.size() != y->fields.size()) return false;
  for (std::size_t f = 0; f < x->fields.size(); ++f)
    if (x->fields[f].name_text() != y->fields[f].name_text() ||
        !x->fields[f].value.eq(y->fields[f].value))
      return false;
  return true;
}

bool has_wall_cutout(const ClassTable& classes, const DecodedRecord& record) {
  return std::ranges::any_of(record.objects, [&](const ObjectEntry& e) {
    return object_class_is(classes, e.object, "WallCutoutGStep");
  });
}

}  // namespace

// Follows the root's curve driver to its curve, which must be a GLine, and evaluates it at both
// end parameters. With origin (10, 0, 0), direction (1, 0, 0) and parameters 0 and 20, the result
// is (10, 0, 0, 30, 0, 0). A sloping line is refused, as is a curve of another class.
RvtResult<DrivingLine> wall_line_endpoints(const ClassTable& classes, const DecodedRecord& wall) {
  const RvtError refusal =
      refused("native join needs a straight wall with an unchanged driving line");
  if (!wall.root() || !class_derives_from(classes, wall.root()->tag, "VWall")) return fail(refusal);
  const auto driver = wall.single_field_pointer_target(0, "m_pCurveDriver");
  const auto curve = driver ? wall.single_field_pointer_target(*driver, "m_pCrv") : std::nullopt;
  if (!curve || !object_class_is(classes, wall.objects[*curve].object, "GLine"))
    return fail(refusal);
  const Object& line = wall.objects[*curve].object;
  const auto numbers = [&](std::string_view name) {
    const ArchiveValue* v = line.field(name);
    return v ? v->collect_numbers() : std::vector<double>{};
  };
  const auto origin = numbers("m_origin");
  const auto direction = numbers("m_dirVec");
  const auto params = numbers("m_endParams");
  // The comparisons are written negated so that a NaN parameter or slope refuses too; infinite
  // values are caught by the loop that follows.
  if (origin.size() != 3 || direction.size() != 3 || params.size() != 2 ||
      !(params[0] < params[1]) || !(std::abs(direction[2]) <= kLineTolerance))
    return fail(refusal);
  for (const auto* list : {&origin, &direction, &params})
    for (const double x : *list)
      if (!std::isfinite(x)) return fail(refusal);
  DrivingLine out{};
  for (std::size_t k = 0; k < 3; ++k) {
    out[k] = origin[k] + params[0] * direction[k];
    out[3 + k] = origin[k] + params[1] * direction[k];
  }
  return out;
}

// Gives no box when the root, the single box pointer, the field or its six numbers are missing, so
// callers must test the result before indexing it.
std::optional<RecordBox> record_bounding_box(const DecodedRecord& record) {
  if (!record.root()) return std::nullopt;
  const auto box = record.single_field_pointer_target(0, "m_pBBox");
  if (!box) return std::nullopt;
  const ArchiveValue* minmax = record.objects[*box].object.field("m_minmax");
  if (!minmax) return std::nullopt;
  return minmax->numbers6();
}

// Old ids {5, 9} and new ids {5, 9, 12} give {12}; if 9 had gone from the new list, the call would
// refuse, because an insertion may add dependencies but not drop them.
RvtResult<std::set<std::int64_t>> added_deletion_dependencies(const DecodedRecord& a,
                                                              const DecodedRecord& b) {
  // Reads the first object that has the field. A value that is no list, an item that is no element
  // id or an id listed twice makes the whole list invalid, and so does a record without the field.
  const auto read = [](const DecodedRecord& r) -> std::optional<std::set<std::int64_t>> {
    for (const ObjectEntry& e : r.objects) {
      const ArchiveValue* v = e.object.field("m_deletion");
      if (!v) continue;
      const auto* list = v->get_if<av::List>();
      if (!list) return std::nullopt;
      std::set<std::int64_t> ids;
      for (const ArchiveValue& item : list->items) {
        const auto id = element_id_of_value(item);
        if (!id || !ids.insert(*id).second) return std::nullopt;
      }
      return ids;
    }
    return std::nullopt;
  };
  const auto old_ids = read(a);
  const auto new_ids = read(b);
  if (!old_ids || !new_ids) return fail(refused("invalid native wall deletion dependencies"));
  // Both includes and set_difference need sorted ranges, which std::set provides.
  if (!std::ranges::includes(*new_ids, *old_ids))
    return fail(refused("compacted opening removes unrelated wall dependencies"));
  std::set<std::int64_t> out;
  std::ranges::set_difference(*new_ids, *old_ids, std::inserter(out, out.end()));
  return out;
}

// The tolerance covers the plan extents alone, so a caller can let a box grow sideways without
// loosening its heights. Records that are equal throughout also pass.
bool only_regeneration_changes(const DecodedRecord& a, const DecodedRecord& b, double tolerance) {
  const auto box_a = record_bounding_box(a);
  const auto box_b = record_bounding_box(b);
  return equal_except(a, b,
                      [&](std::string_view name, const ArchiveValue& x, const ArchiveValue& y) {
                        if (name == "m_minmax") {
                          if (!box_a || !box_b) return false;
                          for (std::size_t k = 0; k < 6; ++k) {
                            // Indexes 2 and 5 are the lowest and highest z of the box.
                            const double limit = k == 2 || k == 5 ? kHeightTolerance : tolerance;
                            if (!(std::abs((*box_a)[k] - (*box_b)[k]) <= limit)) return false;
                          }
                          return true;
                        }
                        // Any change between two lists is let through here, so this result says
                        // nothing about which ids changed. Callers must also run
                        // added_deletion_dependencies on the same pair, as opening_join_partners
                        // does for the host and each neighbour.
                        if (name == "m_deletion") return x.is<av::List>() && y.is<av::List>();
                        if (name == "m_abFlags4Bytes") {
                          const auto u = int_value(x);
                          const auto v = int_value(y);
                          // Exactly this one bit must flip, in either direction; a second changed
                          // bit refuses the header.
                          return u && v && (*u ^ *v) == kRegenerationFlag;
                        }
                        if (name == "m_hasNonDetermRegenChildren") return turns_true(x, y);
                        return false;
                      });
}

bool symbol_records_equal_but_flags(const DecodedRecord& a, const DecodedRecord& b) {
  return equal_except(
      a, b, [](std::string_view name, const ArchiveValue& x, const ArchiveValue& y) {
        const auto u = int_value(x);
        const auto v = int_value(y);
        // All three bits of 0x10022 must flip together: a change of 0x10020 is refused.
        return name == "m_abFlags4Bytes" && u && v && (*u ^ *v) == kActivatedTypeFlags;
      });
}

bool symbol_record_activated(const DecodedRecord& a, const DecodedRecord& b) {
  return equal_except(a, b,
                      [](std::string_view name, const ArchiveValue& x, const ArchiveValue& y) {
                        return name == "m_active" && turns_true(x, y);
                      });
}

// False means the headers differ in more than the cleared bit, while an error means one of them
// did not decode. Argument order matters: flags 0x31000 then 0x21000 pass, the reverse does not.
RvtResult<bool> flag_only_change(const ClassTable& classes, std::int64_t id,
                                 std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  auto x = decode_opening_record(classes, kPlainFrameKind, id, a);
  if (!x) return fail(x.error());
  auto y = decode_opening_record(classes, kPlainFrameKind, id, b);
  if (!y) return fail(y.error());
  return equal_except(
      *x, *y, [](std::string_view name, const ArchiveValue& u, const ArchiveValue& v) {
        const auto p = int_value(u);
        const auto q = int_value(v);
        return name == "m_abFlags4Bytes" && p && q && *q == (*p & ~kOpeningHeaderFlag);
      });
}

// Derives the joined walls from the host's new deletion dependencies, then requires each of them
// to confirm the join from its own side. An empty set is a valid result and means that the opening
// caused no joins.
RvtResult<std::set<std::int64_t>> opening_join_partners(const ClassTable& classes,
                                                        const RawRecordMap& a,
                                                        const RawRecordMap& b, std::int64_t host,
                                                        std::int64_t opening) {
  const auto decode = [&](const RawRecordMap& map, std::uint32_t kind, std::int64_t id) {
    return decode_keyed_opening_record(classes, map, {kind, id});
  };
  auto host_a = decode(a, kPlainFrameKind, host);
  if (!host_a) return fail(host_a.error());
  auto host_b = decode(b, kPlainFrameKind, host);
  if (!host_b) return fail(host_b.error());
  auto added = added_deletion_dependencies(*host_a, *host_b);
  if (!added) return fail(added.error());
  std::set<std::int64_t> joined = std::move(*added);
  // The opening itself must be among the new dependencies and is taken out here. What remains are
  // the neighbours, at most two.
  if (joined.erase(opening) != 1 || joined.size() > 2 ||
      !only_regeneration_changes(*host_a, *host_b, kHeightTolerance))
    return fail(refused("compacted opening changes unrelated host dependencies"));
  // Returning here spares a host without joins the conditions below, so it need not be straight or
  // axis-aligned to pass this function.
  if (joined.empty()) return joined;

  auto wall_a = decode(a, kElementFrameKind, host);
  if (!wall_a) return fail(wall_a.error());
  auto wall_b = decode(b, kElementFrameKind, host);
  if (!wall_b) return fail(wall_b.error());
  auto line = wall_line_endpoints(classes, *wall_a);
  if (!line) return fail(line.error());
  const auto box = record_bounding_box(*host_a);
  if (!box) return fail(refused("missing compacted host bounds"));
  const double dx = std::abs((*line)[3] - (*line)[0]);
  const double dy = std::abs((*line)[4] - (*line)[1]);
  // The width is the box's extent across the wall's axis: for a wall along x whose box runs from y
  // = 0 to y = 0.5, it is 0.5. On a diagonal wall the box does not show the width, hence the
  // refusal.
  double width = 0;
  if (dx > kLineTolerance && dy < kLineTolerance)
    width = (*box)[4] - (*box)[1];
  else if (dx < kLineTolerance && dy > kLineTolerance)
    width = (*box)[3] - (*box)[0];
  else
    return fail(refused("compacted native corner joins require axis-aligned walls"));
  auto line_b = wall_line_endpoints(classes, *wall_b);
  // The driving line must be bit-for-bit the same before and after, with no tolerance; the negated
  // comparison also refuses a NaN width.
  if (!line_b || *line_b != *line || !(width > 0) || !std::isfinite(width))
    return fail(refused("unexpected compacted host line or width"));

  const RvtError adjacent = refused("unexpected adjacent wall edit during native opening join");
  for (const std::int64_t id : joined) {
    auto wa = decode(a, kElementFrameKind, id);
    if (!wa) return fail(wa.error());
    auto wb = decode(b, kElementFrameKind, id);
    if (!wb) return fail(wb.error());
    auto ha = decode(a, kPlainFrameKind, id);
    if (!ha) return fail(ha.error());
    auto hb = decode(b, kPlainFrameKind, id);
    if (!hb) return fail(hb.error());
    auto la = wall_line_endpoints(classes, *wa);
    if (!la) return fail(la.error());
    double dot = 0;
    // The direction vectors are not normalised, so the dot product grows with both wall lengths;
    // near zero means the neighbour stands at a right angle to the host.
    for (std::size_t k = 0; k < 3; ++k)
      dot += ((*line)[3 + k] - (*line)[k]) * ((*la)[3 + k] - (*la)[k]);
    auto lb = wall_line_endpoints(classes, *wb);
    // A neighbour must share an end point with the host, be perpendicular to it and keep its line
    // and root object. It may hold no cutout in either revision.
    if (!point_matches_line_end(*line, *la) || !(std::abs(dot) <= kLineTolerance) || !lb ||
        *lb != *la || !roots_equal(*wa, *wb) || has_wall_cutout(classes, *wa) ||
        has_wall_cutout(classes, *wb))
      return fail(adjacent);
    auto dependencies = added_deletion_dependencies(*ha, *hb);
    if (!dependencies) return fail(dependencies.error());
    // The link must be mutual: the neighbour gains the host as its one new dependency. With a host
    // 0.5 wide, its box sides may move by 0.25 + 1e-5 in plan, its heights still by no more than
    // 1e-5.
    if (*dependencies != std::set<std::int64_t>{host} ||
        !only_regeneration_changes(*ha, *hb, width / 2 + kHeightTolerance))
      return fail(adjacent);
    // Graphics may differ between the revisions; both must exist, decode and hold a drawing with
    // sub-nodes.
    for (const RawRecordMap* map : {&a, &b}) {
      auto drawn = decode(*map, kGraphicsFrameKind, id);
      if (!drawn) return fail(drawn.error());
      if (!is_gelement(classes, *drawn))
        return fail(refused("unexpected adjacent wall graphics during native opening join"));
    }
  }
  return joined;
}

// Compares the type across both revisions and its new graphics with those of the opening's own
// symbol.
RvtResult<void> check_symbol_activation(const ClassTable& classes, const RawRecordMap& a,
                                        const RawRecordMap& b, std::int64_t type,
                                        std::int64_t symbol, bool is_window) {
  const auto decode = [&](const RawRecordMap& map, std::uint32_t kind, std::int64_t id) {
    return decode_keyed_opening_record(classes, map, {kind, id});
  };
  // Every record is decoded before anything is judged, so an undecodable one reports its own error
  // and not the activation refusal. The old graphics are left out because they are examined as raw
  // bytes.
  auto element_a = decode(a, kElementFrameKind, type);
  if (!element_a) return fail(element_a.error());
  auto element_b = decode(b, kElementFrameKind, type);
  if (!element_b) return fail(element_b.error());
  auto header_a = decode(a, kPlainFrameKind, type);
  if (!header_a) return fail(header_a.error());
  auto header_b = decode(b, kPlainFrameKind, type);
  if (!header_b) return fail(header_b.error());
  const auto dummy = classes.tag_of("SerializedDummy");
  auto drawn = decode(b, kGraphicsFrameKind, type);
  if (!drawn) return fail(drawn.error());
  auto symbol_drawn = decode(b, kGraphicsFrameKind, symbol);
  if (!symbol_drawn) return fail(symbol_drawn.error());

  const std::int64_t category = is_window ? kWindowsCategory : kDoorsCategory;
  // A missing or non-Bool field gives an empty optional, which equals neither false nor true and
  // so fails both tests below.
  const auto active = [](const DecodedRecord& r) {
    const ArchiveValue* v = r.root()->field("m_active");
    return v && v->is<av::Bool>() ? std::optional(v->get_if<av::Bool>()->value) : std::nullopt;
  };
  // A type whose graphics were never loaded holds only the placeholder
  // class's tag.
  const auto placeholder = a.find({kGraphicsFrameKind, type});
  // The size is tested before the two tag bytes are read.
  const bool placeholder_ok = dummy && placeholder != a.end() && placeholder->second.size() == 2 &&
                              load_u16le(placeholder->second.data()) == *dummy;
  // Graphics count as the same when they list the same object classes in the same order; the
  // values inside them are not compared.
  bool same_graphics = drawn->objects.size() == symbol_drawn->objects.size();
  for (std::size_t i = 0; same_graphics && i < drawn->objects.size(); ++i)
    same_graphics = drawn->objects[i].object.tag == symbol_drawn->objects[i].object.tag;
  const bool ok =
      object_class_is(classes, *element_a->root(), "FamilySymbol") &&
      record_category_id(*header_a) == category && record_category_id(*header_b) == category &&
      symbol_records_equal_but_flags(*header_a, *header_b) && active(*element_a) == false &&
      active(*element_b) == true && symbol_record_activated(*element_a, *element_b) &&
      placeholder_ok && is_gelement(classes, *drawn) && same_graphics;
  if (!ok)
    return fail(refused("compacted opening changed the loaded master type beyond activation"));
  return {};
}

}  // namespace quelmar
