/*
 * Describes records as tuples of (name, reference) pairs, so that generic code can visit their
 * members without knowing the struct. `stored_fields` gives the list for a record,
 * `command_fields` picks the list for one edit command at compile time, and `stored_record_name`
 * supplies the name used in messages. The pairs refer into the record that was passed in, so it
 * must outlive the tuple; reading fills the record by assigning through them. A pair's place is
 * its place in the array form and its text is the key in the map form, so changing either one
 * changes the stored format.
 */
#pragma once

// The stored field lists of the records that have no JSON form, in stored
// order, as (name, member) pairs: the writer and the reader both walk these,
// so the two cannot drift apart. `R` may be const (writing) or not (reading).
// The records that have one are stored through it (the codecs included below).

#include <concepts>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "quelmar/project_info/model_group.hpp"
#include "src/model/model.hpp"
#include "src/model/model_record_codecs.hpp"
#include "src/model/project_data/project_data_codecs.hpp"

namespace dorvek::snapshot {

// `M` is deduced as const when the record is const, so the same lists give read-only references
// for writing and assignable ones for reading. The name is kept as a view; the callers here pass
// string literals, which last for the whole run.
template <class M>
std::pair<std::string_view, M&> named(std::string_view name, M& member) {
  return {name, member};
}

// Only const is stripped before an exact comparison, so `Element` and `const Element` match while
// a derived or convertible type does not. This keeps the `stored_fields` overloads from competing
// with one another.
template <class R, class Plain>
concept RecordOf = std::same_as<std::remove_const_t<R>, Plain>;

// Eleven pairs, which is the 0x9B that opens an element in array form. `params` is at index 9,
// where the Python test looks it up.
template <RecordOf<Element> R>
auto stored_fields(R& e) {
  // The stored order, not the declaration order of the struct.
  return std::tuple{
      named("id", e.id),         named("ifc", e.ifc),        named("name", e.name),
      named("level", e.level),   named("parts", e.parts),    named("lo", e.lo),
      named("hi", e.hi),         named("insert", e.insert),  named("wall_line", e.wall_line),
      named("params", e.params), named("type_id", e.type_id)};
}

// `owner_view` and `linear_format` come last; the latter may be absent, and its own fields are
// listed in the overload below.
template <RecordOf<NativePlanDimension> R>
auto stored_fields(R& d) {
  return std::tuple{named("element", d.element),
                    named("deleted", d.deleted),
                    named("witnesses", d.witnesses),
                    named("level_id", d.level_id),
                    named("level_elevation", d.level_elevation),
                    named("level_index", d.level_index),
                    named("placement", d.placement),
                    named("normal", d.normal),
                    named("axis_distance_mm", d.axis_distance_mm),
                    named("owner_view", d.owner_view),
                    named("linear_format", d.linear_format)};
}

// These nine values are found by position in the array form, and four neighbours from `no_space`
// on could trade places without a compile error if their types agree, so keep the order as it is.
template <RecordOf<quelmar::LinearDimensionFormat> R>
auto stored_fields(R& f) {
  return std::tuple{named("mm_per_unit", f.mm_per_unit),
                    named("increment", f.increment),
                    named("decimals", f.decimals),
                    named("symbol", f.symbol),
                    named("no_space", f.no_space),
                    named("trim_zeros", f.trim_zeros),
                    named("plus", f.plus),
                    named("omit_leading_zero", f.omit_leading_zero),
                    named("comma", f.comma)};
}

template <RecordOf<DimensionFloorPlan> R>
auto stored_fields(R& p) {
  return std::tuple{named("id", p.id), named("level_id", p.level_id), named("name", p.name)};
}

// A view with just its two ids set is stored as [1, 2, nil, "", nil, []]: absent members still
// take up their place.
template <RecordOf<PlacedView> R>
auto stored_fields(R& v) {
  return std::tuple{named("viewport", v.viewport),
                    named("view", v.view),
                    named("label_position", v.label_position),
                    named("name", v.name),
                    named("level", v.level),
                    named("generic_annotations", v.generic_annotations)};
}

template <RecordOf<quelmar::SheetFamilyInstance> R>
auto stored_fields(R& i) {
  return std::tuple{named("id", i.id), named("type", i.type), named("family", i.family),
                    named("category", i.category)};
}

template <RecordOf<quelmar::SheetPlacedSchedule> R>
auto stored_fields(R& s) {
  return std::tuple{named("placement", s.placement), named("view", s.view),
                    named("origin", s.origin), named("rotation", s.rotation),
                    named("revision_title_block", s.revision_title_block)};
}

// `views` holds `PlacedView` records, which are stored through their own list, so a change there
// also changes the bytes of a sheet.
template <RecordOf<NativeSheet> R>
auto stored_fields(R& s) {
  return std::tuple{named("id", s.id),
                    named("number", s.number),
                    named("name", s.name),
                    named("collection", s.collection),
                    named("layout_resolved", s.layout_resolved),
                    named("views", s.views),
                    named("title_blocks", s.title_blocks),
                    named("family_instances", s.family_instances),
                    named("schedules", s.schedules),
                    named("drawn_by", s.drawn_by)};
}

// Eight pairs, hence the header 0x98 in the encoder test. The two flags are neighbours at the end,
// where swapping them would still compile but exchange their meaning in stored data.
template <RecordOf<quelmar::ModelGroup> R>
auto stored_fields(R& g) {
  return std::tuple{named("id", g.id),
                    named("type_id", g.type_id),
                    named("name", g.name),
                    named("level_id", g.level_id),
                    named("members", g.members),
                    named("parent_group", g.parent_group),
                    named("part_of_array", g.part_of_array),
                    named("definition", g.definition)};
}

// The record names of the reader's messages.
inline std::string_view stored_record_name(const Element&) { return "Element"; }
// The argument is unnamed because only its type matters: it selects the overload. A record read
// through `stored_fields` needs an overload here as well, since the decoder calls both.
inline std::string_view stored_record_name(const NativePlanDimension&) {
  return "NativePlanDimension";
}
inline std::string_view stored_record_name(const quelmar::LinearDimensionFormat&) {
  return "LinearDimensionFormat";
}
inline std::string_view stored_record_name(const DimensionFloorPlan&) {
  return "DimensionFloorPlan";
}
inline std::string_view stored_record_name(const PlacedView&) { return "PlacedView"; }
inline std::string_view stored_record_name(const quelmar::SheetFamilyInstance&) {
  return "SheetFamilyInstance";
}
inline std::string_view stored_record_name(const quelmar::SheetPlacedSchedule&) {
  return "SheetPlacedSchedule";
}
// The one name here that differs from its type: messages say "Sheet" for a `NativeSheet`.
inline std::string_view stored_record_name(const NativeSheet&) { return "Sheet"; }
inline std::string_view stored_record_name(const quelmar::ModelGroup&) { return "ModelGroup"; }

// The fields of an edit command after its op text, in stored order. The
// parameter value of `SetParam` is handed over as the member itself; its
// form ([kind, content]) is the codec's business.
template <class C>
auto command_fields(C& c) {
  using P = std::remove_const_t<C>;
  // The comparisons use `P`, without const, so commands being written and being read take the same
  // branch. Branches not taken are discarded at compile time, so `c.pinned` is compiled only for
  // the type that has it.
  if constexpr (std::is_same_v<P, edit::SetPinned>) {
    return std::tuple{named("element", c.element), named("pinned", c.pinned)};
  } else if constexpr (std::is_same_v<P, edit::SetSheetProperties>) {
    return std::tuple{named("element", c.element), named("number", c.number), named("name", c.name),
                      named("drawn_by", c.drawn_by)};
  } else if constexpr (std::is_same_v<P, edit::MoveSheetViewport>) {
    return std::tuple{named("element", c.element), named("sheet", c.sheet),
                      named("offset", c.offset)};
  } else if constexpr (std::is_same_v<P, edit::SetParam>) {
    return std::tuple{named("element", c.element), named("param", c.param),
                      named("value", c.value)};
  } else if constexpr (std::is_same_v<P, edit::Move> || std::is_same_v<P, edit::Copy>) {
    // The two kinds share a list, so only the op text tells a stored move from a stored copy.
    return std::tuple{named("element", c.element), named("dx", c.dx), named("dy", c.dy),
                      named("dz", c.dz)};
  } else if constexpr (std::is_same_v<P, edit::Rotate>) {
    return std::tuple{named("element", c.element), named("angle", c.angle)};
  } else if constexpr (std::is_same_v<P, edit::Place>) {
    // The angle comes before the three offsets.
    return std::tuple{named("element", c.element), named("angle", c.angle), named("dx", c.dx),
                      named("dy", c.dy), named("dz", c.dz)};
  } else if constexpr (std::is_same_v<P, edit::ChangeType>) {
    return std::tuple{named("element", c.element), named("new_type", c.new_type)};
  } else if constexpr (std::is_same_v<P, edit::Rename>) {
    return std::tuple{named("element", c.element), named("name", c.name)};
  } else if constexpr (std::is_same_v<P, edit::Delete>) {
    // Given a single pair, `std::tuple{...}` would deduce a tuple of two elements, the name and
    // the member. `make_tuple` keeps the pair whole, so the field count is 1 and a delete is
    // stored as [op, element].
    return std::make_tuple(named("element", c.element));  // not the pair-to-tuple guide
  } else if constexpr (std::is_same_v<P, edit::ModifyWall> || std::is_same_v<P, edit::CopyWall>) {
    // The pairs carry the member's own type, so `height` can be a plain number in one kind and
    // absent in the other.
    return std::tuple{named("element", c.element), named("p1", c.p1), named("p2", c.p2),
                      named("height", c.height)};
  } else if constexpr (std::is_same_v<P, edit::SetWallBaseOffset>) {
    return std::tuple{named("element", c.element), named("p1", c.p1), named("p2", c.p2)};
  } else if constexpr (std::is_same_v<P, edit::SetWallBaseConstraint>) {
    // The level comes before the points here, but after them in the top constraint below.
    return std::tuple{named("element", c.element), named("base_level", c.base_level),
                      named("p1", c.p1), named("p2", c.p2)};
  } else {
    // Closes the chain: a kind without a branch of its own stops the build here instead of being
    // stored with the wrong fields.
    static_assert(std::is_same_v<P, edit::SetWallTopConstraint>);
    // `top_level` is stored before `offset`, the reverse of their order in the struct's
    // initializer.
    return std::tuple{named("element", c.element), named("p1", c.p1), named("p2", c.p2),
                      named("top_level", c.top_level), named("offset", c.offset)};
  }
}

}  // namespace dorvek::snapshot
