/*
 * Makes the three archive bodies of a new dimension between two grids out of a stored one, and
 * packs or splits the length-prefixed layout such bodies are kept in.
 * `instantiate_dimension_prototype` walks the entries through one shrinking span: `read_entry`
 * decodes and checks an entry, `adapt_header` or `adapt_dimension` overwrites fields in the
 * decoded objects, and `encode_body` writes them out and decodes the result once more. The first
 * failure ends the call, so no half-made set of bodies is returned. The field accessors return
 * pointers into the decoded record, so a write through them changes what is encoded later.
 */
#include "quelmar/native_dimensions/dimension_prototype.hpp"

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "quelmar/archive/object_encoder.hpp"
#include "quelmar/archive/record_decoder.hpp"
#include "quelmar/base/endian.hpp"
#include "quelmar/native_dimensions/dimension_records.hpp"
#include "quelmar/visitors/visit_steps.hpp"
#include "quelmar/writeback/id_renewal.hpp"

namespace quelmar {
namespace {

// Every refusal made here has the same error kind, so only the text tells a caller which check
// failed.
RvtError refusal(std::string text) { return RvtError::malformed(std::move(text)); }

// Decoding and encoding share this one default value, so the byte comparison in `read_entry` sets
// like against like.
const OverrideLengths kNoOverrides{};

ArchiveValue f64(double v) { return av::F64{v}; }

ArchiveValue point_value(const DimensionPoint& p) {
  return av::List{{f64(p[0]), f64(p[1]), f64(p[2])}};
}

// The field accessors every part of the dimension prototype uses; their
// texts name the field the prototype lacks.
RvtResult<ArchiveValue*> required_field(Object& object, std::string_view name) {
  // The pointer leads into the object itself: assigning through it edits the record, and it must
  // not be used after its list has been replaced or cut short.
  ArchiveValue* value = object.field(name);
  if (value == nullptr) return fail(refusal(fmt::format("missing {} in dimension archive", name)));
  return value;
}

RvtResult<Object*> required_inline_object(Object& object, std::string_view name) {
  auto value = required_field(object, name);
  if (!value) return fail(value.error());
  auto* inner = (*value)->get_if<av::Obj>();
  if (inner == nullptr)
    return fail(refusal(fmt::format("expected an object at {} in dimension archive", name)));
  return inner;
}

RvtResult<av::List*> required_list(Object& object, std::string_view name) {
  auto value = required_field(object, name);
  if (!value) return fail(value.error());
  auto* list = (*value)->get_if<av::List>();
  if (list == nullptr)
    return fail(refusal(fmt::format("expected a list at {} in dimension archive", name)));
  return list;
}

// A list item has no field name, so this text cannot say where the mismatch was, unlike those of
// the named accessors.
RvtResult<Object*> inline_item(ArchiveValue& item) {
  auto* object = item.get_if<av::Obj>();
  if (object == nullptr) return fail(refusal("expected an inline object in dimension archive"));
  return object;
}

// Puts the id inside the value already there instead of assigning a fresh one, so the value keeps
// the form it has in the prototype. A value that cannot take an id becomes a refusal with the
// replacer's own text.
RvtResult<void> set_element_id(Object& object, std::string_view name, std::int64_t id) {
  auto value = required_field(object, name);
  if (!value) return fail(value.error());
  if (auto replaced = replace_element_id_in_value(**value, id); !replaced)
    return fail(refusal(std::move(replaced.error())));
  return {};
}

// Rebuilds a parent list as the ascending, distinct ids, each entry a copy
// of the list's first entry pointing at its id.
RvtResult<void> set_parent_id_list(Object& parents, std::string_view name,
                                   std::initializer_list<std::int64_t> ids) {
  auto list = required_list(parents, name);
  if (!list) return fail(list.error());
  // With no first entry there is no form to copy, so an empty list is refused instead of being
  // filled with invented entries.
  if ((*list)->items.empty()) return fail(refusal("missing dimension parent prototype"));
  const ArchiveValue exemplar = (*list)->items.front();
  std::vector<ArchiveValue> items;
  // The set sorts and drops repeats: ids 50, 7, 50, 9 are written as 7, 9, 50.
  for (const std::int64_t id : std::set<std::int64_t>(ids)) {
    ArchiveValue entry = exemplar;
    if (auto replaced = replace_element_id_in_value(entry, id); !replaced)
      return fail(refusal(std::move(replaced.error())));
    items.push_back(std::move(entry));
  }
  (*list)->items = std::move(items);
  return {};
}

// `body` is a view into the prototype's bytes, which must outlive it, while `record` is an owned
// decoding. Edits to `record` leave `body` as it was read, and `adapt_dimension` still looks at
// those original bytes.
struct Entry {
  std::span<const std::uint8_t> body;
  DecodedRecord record;
};

// Decodes one entry and proves it is what Revit wrote and what this
// project's classes read: whole, of the expected class, and encoding back
// to its own bytes object by object.
RvtResult<Entry> read_entry(const ClassTable& classes, std::span<const std::uint8_t>& rest,
                            std::string_view root_class) {
  // `rest` belongs to the caller and is moved past the entry, so consecutive calls read
  // consecutive entries.
  if (rest.size() < 4) return fail(refusal("truncated dimension prototype"));
  const std::uint32_t n = load_u32le(rest.data());
  rest = rest.subspan(4);
  // Two bytes is the least a body can have, since the class tag is read from its first two. The
  // length is compared with what follows the prefix: a length of 9 with two bytes left is refused.
  if (n < 2 || n > rest.size()) return fail(refusal("truncated dimension prototype body"));
  Entry entry{rest.first(n), {}};
  rest = rest.subspan(n);
  const RvtError incompatible = refusal("incompatible native dimension prototype");
  // The tag is little-endian: bytes 12, 0 give 12.
  const std::uint16_t tag = static_cast<std::uint16_t>(entry.body[0] | entry.body[1] << 8);
  // Class tags start at 12, so tag 12 is index 0 of the table. Testing for a smaller tag first
  // keeps the unsigned subtraction from wrapping.
  if (tag < 12 || tag - 12u >= classes.classes.size()) return fail(incompatible);
  if (classes.classes[tag - 12u].name != root_class) return fail(incompatible);
  // Decoding starts at offset 2, just after the tag, and the object spans used below are offsets
  // into the whole body.
  entry.record = decode_record(classes, kNoOverrides, entry.body, 2, tag, kElementRootIndex);
  // A record that decodes but stops before `n` has bytes nothing accounts for, so it is refused as
  // well.
  if (!entry.record.complete() || entry.record.end != n) return fail(incompatible);
  // Without this comparison, an object that decodes but encodes differently would change in fields
  // nobody set once it is written again.
  for (std::size_t i = 0; i < entry.record.objects.size(); ++i) {
    auto encoded = encode_object_to_vec(classes, kNoOverrides, entry.record.objects[i].object);
    const ByteRange span = entry.record.spans[i];
    // The span is checked against the body before iterators are built from it.
    if (!encoded || span.end > n || span.start > span.end ||
        !std::equal(encoded->begin(), encoded->end(), entry.body.begin() + span.start,
                    entry.body.begin() + span.end) ||
        encoded->size() != span.end - span.start)
      return fail(incompatible);
  }
  return entry;
}

RvtResult<void> adapt_header(const ClassTable& classes, DecodedRecord& header,
                             const DimensionParents& p) {
  // `read_entry` has already matched the class name; this adds the category and the class the
  // header says it describes.
  if (!is_dimension_header(classes, header, *header.root()))
    return fail(refusal("unexpected dimension header class"));
  // The parent lists sit in a separate object reached by pointer, so exactly one target is needed
  // to know which object to edit.
  const auto targets = header.field_pointer_targets(0, "m_parents");
  if (targets.size() != 1) return fail(refusal("missing dimension parent graph"));
  // The same view is also written to `m_ownerDBViewId` in `adapt_dimension`; the two records must
  // agree.
  if (auto set = set_element_id(header.objects[0].object, "m_ownerViewId", p.owner_view); !set)
    return set;
  Object& parents = header.objects[targets.front()].object;
  // The three lists differ on purpose: the deletion list has the dimension itself and its view but
  // no units, the regeneration list has the units alone, and the appearance list has units, style
  // and both grids.
  if (auto set = set_parent_id_list(parents, "m_deletion",
                                    {p.dimension, p.owner_view, p.style, p.grid_a, p.grid_b});
      !set)
    return set;
  if (auto set = set_parent_id_list(parents, "m_regenOnly", {p.units}); !set) return set;
  return set_parent_id_list(parents, "m_appearanceParents", {p.units, p.style, p.grid_a, p.grid_b});
}

// Overwrites an integer one level down, in the object held inline at `inner`. A missing holder or
// field is refused, not created.
RvtResult<void> set_int(Object& object, std::string_view inner, std::string_view name,
                        std::int64_t value) {
  auto holder = required_inline_object(object, inner);
  if (!holder) return fail(holder.error());
  auto field = required_field(**holder, name);
  if (!field) return fail(field.error());
  **field = av::Int{value};
  return {};
}

// Stores the grid's segment ends and its length together, so the two agree with each other.
RvtResult<void> set_grid_witness(ArchiveValue& item, const DimensionPoint& start,
                                 const DimensionPoint& end) {
  auto witness = inline_item(item);
  if (!witness) return fail(witness.error());
  auto ends = required_field(**witness, "m_oldRefSegEnds");
  if (!ends) return fail(ends.error());
  **ends = av::List{{point_value(start), point_value(end)}};
  // The length is measured in plan, with z left out: from (0, 0, 0) to (3, 4, 9) it is 5.
  auto length = required_field(**witness, "m_refLength");
  if (!length) return fail(length.error());
  **length = f64(std::hypot(end[0] - start[0], end[1] - start[1]));
  return {};
}

// The `LinearDimString` made the new dimension's; the positions of the
// objects to write, in order (the root, both witness targets, the line and
// the type state).
RvtResult<std::array<std::uint64_t, 5>> adapt_dimension(DecodedRecord& dim,
                                                        std::span<const std::uint8_t> body,
                                                        std::size_t witness_targets,
                                                        const DimensionParents& p,
                                                        const GridDimensionGeometry& g) {
  // These are positions in `dim.objects`. They are taken before the witness list is cut to two and
  // stay valid, because the objects themselves are neither moved nor removed.
  const auto targets = dim.field_pointer_targets(0, "m_witnessRefs");
  const auto line = dim.single_field_pointer_target(0, "m_pDimLine");
  if (!line) return fail(refusal("missing dimension axis"));
  const auto state = dim.single_field_pointer_target(0, "m_pTypeState");
  if (!state) return fail(refusal("missing dimension state"));
  // The first byte of each target, as stored in the original body, has to be zero. All targets are
  // tested, including those dropped later.
  const bool flags_clear = std::all_of(targets.begin(), targets.end(), [&](std::uint64_t t) {
    return dim.spans[t].start < body.size() && body[dim.spans[t].start] == 0;
  });
  // The count must equal the one recorded with the prototype, and two are needed because one is
  // tied to each grid.
  if (targets.size() != witness_targets || targets.size() < 2 || !flags_clear)
    return fail(refusal("unexpected grid dimension prototype witnesses"));

  Object& root = dim.objects[0].object;
  if (auto set = set_element_id(root, "m_id", p.dimension); !set) return fail(set.error());
  if (auto set = set_element_id(root, "m_ownerDBViewId", p.owner_view); !set)
    return fail(set.error());
  if (auto set = set_element_id(root, "m_styleSymbolId", p.style); !set) return fail(set.error());
  auto ref_points = required_field(root, "m_refPnts");
  if (!ref_points) return fail(ref_points.error());
  **ref_points = av::List{{point_value(g.witness_a), point_value(g.witness_b)}};
  auto old_origin = required_field(root, "m_oldOrigin");
  if (!old_origin) return fail(old_origin.error());
  **old_origin = point_value(g.line_origin);
  // Both counters become 1, the same number the first equality segment is given further down.
  if (auto set = set_int(root, "m_lastUsedId", "m_id", 1); !set) return fail(set.error());
  if (auto set = set_int(root, "m_lastDimSegInfoId", "m_id1", 1); !set) return fail(set.error());

  auto segments = required_list(root, "m_ArrSegInfo");
  if (!segments) return fail(segments.error());
  // Since an empty list is refused, the resize can only shrink the list and never adds a
  // default-made segment.
  if ((*segments)->items.empty()) return fail(refusal("missing dimension segment"));
  (*segments)->items.resize(1);
  auto segment = inline_item((*segments)->items.front());
  if (!segment) return fail(segment.error());
  auto segment_origin = required_field(**segment, "m_origin");
  if (!segment_origin) return fail(segment_origin.error());
  **segment_origin = point_value(g.segment_origin);
  // The locked value and the segment's first value are both set from `g.value`, so they cannot
  // disagree.
  auto locked = required_field(**segment, "m_lockedValue");
  if (!locked) return fail(locked.error());
  **locked = f64(g.value);
  auto values = required_list(**segment, "m_values");
  if (!values) return fail(values.error());
  // Only the first value is rewritten; any further ones keep what the prototype had.
  if ((*values)->items.empty()) return fail(refusal("missing dimension value"));
  auto first_value = inline_item((*values)->items.front());
  if (!first_value) return fail(first_value.error());
  auto value = required_field(**first_value, "m_value");
  if (!value) return fail(value.error());
  **value = f64(g.value);

  auto equality = required_inline_object(root, "m_ArrEqualityFormulaInfo_DimEqSegInfoArr");
  if (!equality) return fail(equality.error());
  auto equality_segments = required_list(**equality, "m_arr");
  if (!equality_segments) return fail(equality_segments.error());
  // Unlike the segment list, this one is not cut: its first item is renumbered and the rest stay.
  if ((*equality_segments)->items.empty())
    return fail(refusal("missing dimension equality segment"));
  auto first_equality = inline_item((*equality_segments)->items.front());
  if (!first_equality) return fail(first_equality.error());
  auto number = required_field(**first_equality, "m_equalitySegNumber");
  if (!number) return fail(number.error());
  **number = av::Int{1};
  if (auto set = set_int(**first_equality, "m_id", "m_id1", 1); !set) return fail(set.error());

  auto witnesses = required_list(root, "m_witnessRefs");
  if (!witnesses) return fail(witnesses.error());
  // Checked again because this counts the inline items, while the earlier test counted the objects
  // they point to.
  if ((*witnesses)->items.size() < 2)
    return fail(refusal("unexpected grid dimension prototype witnesses"));
  (*witnesses)->items.resize(2);
  if (auto set = set_grid_witness((*witnesses)->items[0], g.grid_a_start, g.grid_a_end); !set)
    return fail(set.error());
  if (auto set = set_grid_witness((*witnesses)->items[1], g.grid_b_start, g.grid_b_end); !set)
    return fail(set.error());
  // First target to `grid_a`, second to `grid_b`: the same order as the witness ends above.
  // Swapping one without the other would tie a reference to the wrong grid's segment.
  for (const auto& [target, grid] : {std::pair{targets[0], p.grid_a}, {targets[1], p.grid_b}}) {
    auto reference = required_inline_object(dim.objects[target].object, "m_geomRef");
    if (!reference) return fail(reference.error());
    if (auto set = set_element_id(**reference, "m_elemId", grid); !set) return fail(set.error());
  }

  Object& axis = dim.objects[*line].object;
  // The same point as the root's `m_oldOrigin`, so the line and the root keep one origin.
  auto axis_origin = required_field(axis, "m_origin");
  if (!axis_origin) return fail(axis_origin.error());
  **axis_origin = point_value(g.line_origin);
  auto axis_direction = required_field(axis, "m_dirVec");
  if (!axis_direction) return fail(axis_direction.error());
  **axis_direction = point_value(g.direction);
  // Witness targets after the second are left out here, which is how they disappear from the
  // encoded body now that the list no longer refers to them.
  return std::array<std::uint64_t, 5>{0, targets[0], targets[1], *line, *state};
}

// The class tag followed by the encoded objects; it must decode again and
// end where it ends.
RvtResult<std::vector<std::uint8_t>> encode_body(const ClassTable& classes,
                                                 const DecodedRecord& record,
                                                 std::span<const std::uint64_t> kept) {
  // One text covers both a failed encoding and a failed read-back.
  const RvtError broken = refusal("dimension archive failed a structural read-back");
  const std::uint16_t tag = record.objects[0].object.tag;
  std::vector<std::uint8_t> out{static_cast<std::uint8_t>(tag & 0xFF),
                                static_cast<std::uint8_t>(tag >> 8)};
  // The context writes into `out`, so each object is appended after the two tag bytes.
  EncodeContext ctx{classes, kNoOverrides, out};
  for (const std::uint64_t position : kept)
    if (!encode_object(ctx, record.objects[position].object)) return fail(broken);
  // This catches a `kept` list that does not match the pointers in the objects: the decoding then
  // comes out incomplete or does not end at the last byte.
  const DecodedRecord again = decode_record(classes, kNoOverrides, out, 2, tag, kElementRootIndex);
  if (!again.complete() || again.end != out.size()) return fail(broken);
  return out;
}

}  // namespace

RvtResult<DimensionBodies> instantiate_dimension_prototype(const ClassTable& classes,
                                                           const DimensionPrototype& prototype,
                                                           const DimensionParents& parents,
                                                           const GridDimensionGeometry& geometry) {
  // Shared by the three `read_entry` calls, whose order has to be that of the stored entries:
  // header, dimension, graphics.
  std::span<const std::uint8_t> rest = prototype.records;
  DimensionBodies out;

  auto header = read_entry(classes, rest, "ElementHeader");
  if (!header) return fail(header.error());
  if (auto adapted = adapt_header(classes, header->record, parents); !adapted)
    return fail(adapted.error());
  // The header loses no objects, so all positions are written in their decoded order.
  std::vector<std::uint64_t> all(header->record.objects.size());
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
  auto header_body = encode_body(classes, header->record, all);
  if (!header_body) return fail(header_body.error());
  out[0] = std::move(*header_body);

  auto dimension = read_entry(classes, rest, "LinearDimString");
  if (!dimension) return fail(dimension.error());
  auto kept = adapt_dimension(dimension->record, dimension->body, prototype.witness_targets,
                              parents, geometry);
  if (!kept) return fail(kept.error());
  auto dimension_body = encode_body(classes, dimension->record, *kept);
  if (!dimension_body) return fail(dimension_body.error());
  out[1] = std::move(*dimension_body);

  auto graphics = read_entry(classes, rest, "SerializedDummy");
  if (!graphics) return fail(graphics.error());
  // No field of the graphics entry is set, so its checked bytes are copied as they are, with no
  // second encoding.
  out[2].assign(graphics->body.begin(), graphics->body.end());
  // Tested last, so a fault inside one of the three entries is reported ahead of trailing bytes.
  if (!rest.empty()) return fail(refusal("trailing native dimension prototype data"));
  return out;
}

// The inverse of `dimension_record_bodies` for three bodies of at least two bytes each. An empty
// body is still packed, as four zero bytes, but that reader turns such an entry down.
std::vector<std::uint8_t> pack_dimension_records(
    std::span<const std::vector<std::uint8_t>> bodies) {
  std::vector<std::uint8_t> out;
  for (const std::vector<std::uint8_t>& body : bodies) {
    const auto n = static_cast<std::uint32_t>(body.size());
    // Lowest byte first: a length of 300 is written as 44, 1, 0, 0.
    for (int shift = 0; shift < 32; shift += 8)
      out.push_back(static_cast<std::uint8_t>(n >> shift));
    out.insert(out.end(), body.begin(), body.end());
  }
  return out;
}

// Checks the layout only; no class or object is decoded. The spans returned point into `records`,
// so the caller must keep those bytes alive.
std::optional<std::array<std::span<const std::uint8_t>, 3>> dimension_record_bodies(
    std::span<const std::uint8_t> records) {
  std::array<std::span<const std::uint8_t>, 3> out;
  for (std::span<const std::uint8_t>& body : out) {
    if (records.size() < 4) return std::nullopt;
    const std::uint32_t n = load_u32le(records.data());
    records = records.subspan(4);
    // The same limits as in `read_entry`, so a layout refused here is refused there too.
    if (n < 2 || n > records.size()) return std::nullopt;
    body = records.first(n);
    records = records.subspan(n);
  }
  // A fourth entry or a single stray byte rejects the whole layout.
  if (!records.empty()) return std::nullopt;
  return out;
}

}  // namespace quelmar
