/*
 * Turns one JSON value into a ReviewEdit, driven by tables. The "op" tag picks a row of kKinds;
 * that row lists the fields, and each field's Slot tells read_slot which member to fill and how to
 * read it. Objects go through read_by_name and arrays through read_by_position, and both stop at
 * the first error. The tag list, the kind rows and the ReviewEditOp enumerators are joined by
 * index alone, so their order must stay the same.
 */
#include "src/app/mcp_live/issues/review_edit.hpp"

#include <limits>
#include <span>
#include <string_view>

#include <fmt/format.h>

#include "quelmar/ifc/stored_form_errors.hpp"
#include "src/json/messages.hpp"
#include "src/json/value_forms.hpp"

namespace dorvek {

using json::found_of_value;
using json::JsonValue;

namespace {

using namespace std::string_view_literals;

// Position is meaning here: read_tag casts the index of a match to ReviewEditOp, and
// review_edit_tag indexes back. "move" sits at 2, as does ReviewEditOp::Move.
constexpr std::array kTags{"set_parameter"sv,    "change_type"sv,       "move"sv,
                           "delete"sv,           "create_wall"sv,       "create_arc_wall"sv,
                           "create_opening"sv,   "place_hosted_door"sv, "lock_wall_to_grid"sv,
                           "unlock_wall_grid"sv, "move_locked_grid"sv};

// Where a field's value goes, and by which rule it is read.
enum class Slot : std::uint8_t {
  Id,
  TypeId,
  WallId,
  DonorId,
  Param,
  Value,
  Delta3,
  Start,
  End,
  // One JSON name can lead to different slots by kind: "height_m" is WallHeight, OpeningHeight or
  // ArcHeight, and "delta_m" is Delta3 for a move but GridDelta for a grid.
  WallHeight,
  WallLevel,
  Center,
  Width,
  OpeningHeight,
  Sill,
  Grid,
  Face,
  Offset,
  GridDelta,
  // The arc slots write into the nested arc request, so they cannot share the straight wall's
  // slots even where the JSON names agree.
  ArcStart,
  ArcThrough,
  ArcEnd,
  ArcHeight,
  ArcWidth,
  ArcLevel,
};

// Ties a JSON key to the slot that receives its value.
struct Field {
  std::string_view name;
  Slot slot;
};

// One row per edit kind. The spans refer to the constant tables below, so a row owns nothing.
struct Kind {
  std::span<const Field> fields;
  std::span<const std::string_view> names;  // the same, for the unknown-field message
  std::string_view short_array;             // what a too short array form expected
};

// In this and the following tables the order is part of the format: it is the order of the array
// form, and also the order in which missing fields are looked for.
constexpr Field kSetParameter[] = {
    {"id", Slot::Id}, {"param", Slot::Param}, {"value", Slot::Value}};
constexpr Field kChangeType[] = {{"id", Slot::Id}, {"type_id", Slot::TypeId}};
constexpr Field kMove[] = {{"id", Slot::Id}, {"delta_m", Slot::Delta3}};
constexpr Field kDelete[] = {{"id", Slot::Id}};
constexpr Field kCreateWall[] = {{"start_m", Slot::Start},
                                 {"end_m", Slot::End},
                                 {"height_m", Slot::WallHeight},
                                 {"level_index", Slot::WallLevel}};
constexpr Field kCreateArcWall[] = {{"start_m", Slot::ArcStart}, {"through_m", Slot::ArcThrough},
                                    {"end_m", Slot::ArcEnd},     {"height_m", Slot::ArcHeight},
                                    {"width_m", Slot::ArcWidth}, {"level_index", Slot::ArcLevel}};
// The sill is the one field here with a default, and it comes last so that the array form can
// leave it out.
constexpr Field kCreateOpening[] = {{"wall_id", Slot::WallId},
                                    {"center_m", Slot::Center},
                                    {"width_m", Slot::Width},
                                    {"height_m", Slot::OpeningHeight},
                                    {"sill_m", Slot::Sill}};
constexpr Field kPlaceHostedDoor[] = {
    {"wall_id", Slot::WallId}, {"donor_id", Slot::DonorId}, {"center_m", Slot::Center}};
constexpr Field kLockWallToGrid[] = {{"wall_id", Slot::WallId},
                                     {"grid", Slot::Grid},
                                     {"face", Slot::Face},
                                     {"offset_m", Slot::Offset}};
constexpr Field kUnlockWallGrid[] = {{"wall_id", Slot::WallId}};
constexpr Field kMoveLockedGrid[] = {{"grid", Slot::Grid}, {"delta_m", Slot::GridDelta}};

// These lists repeat the names of the field tables because the unknown-field message takes a span
// of plain names. A field added above must be added here too, or the message will not mention it.
constexpr std::string_view kSetParameterNames[] = {"id", "param", "value"};
constexpr std::string_view kChangeTypeNames[] = {"id", "type_id"};
constexpr std::string_view kMoveNames[] = {"id", "delta_m"};
constexpr std::string_view kDeleteNames[] = {"id"};
constexpr std::string_view kCreateWallNames[] = {"start_m", "end_m", "height_m", "level_index"};
constexpr std::string_view kCreateArcWallNames[] = {"start_m",  "through_m", "end_m",
                                                    "height_m", "width_m",   "level_index"};
constexpr std::string_view kCreateOpeningNames[] = {"wall_id", "center_m", "width_m", "height_m",
                                                    "sill_m"};
constexpr std::string_view kPlaceHostedDoorNames[] = {"wall_id", "donor_id", "center_m"};
constexpr std::string_view kLockWallToGridNames[] = {"wall_id", "grid", "face", "offset_m"};
constexpr std::string_view kUnlockWallGridNames[] = {"wall_id"};
constexpr std::string_view kMoveLockedGridNames[] = {"grid", "delta_m"};

// Rows are indexed by the numeric value of ReviewEditOp.
constexpr Kind kKinds[] = {
    {kSetParameter, kSetParameterNames, "struct variant ReviewEdit::SetParameter with 3 elements"},
    {kChangeType, kChangeTypeNames, "struct variant ReviewEdit::ChangeType with 2 elements"},
    {kMove, kMoveNames, "struct variant ReviewEdit::Move with 2 elements"},
    {kDelete, kDeleteNames, "struct variant ReviewEdit::Delete with 1 element"},
    {kCreateWall, kCreateWallNames, "struct variant ReviewEdit::CreateWall with 4 elements"},
    {kCreateArcWall, kCreateArcWallNames, "struct Request with 6 elements"},
    {kCreateOpening, kCreateOpeningNames,
     "struct variant ReviewEdit::CreateOpening with 5 elements"},
    {kPlaceHostedDoor, kPlaceHostedDoorNames,
     "struct variant ReviewEdit::PlaceHostedDoor with 3 elements"},
    {kLockWallToGrid, kLockWallToGridNames,
     "struct variant ReviewEdit::LockWallToGrid with 4 elements"},
    {kUnlockWallGrid, kUnlockWallGridNames,
     "struct variant ReviewEdit::UnlockWallGrid with 1 element"},
    {kMoveLockedGrid, kMoveLockedGridNames,
     "struct variant ReviewEdit::MoveLockedGrid with 2 elements"},
};
// Catches a kind added to one table only. It compares counts, not order, so two swapped rows would
// still build.
static_assert(std::size(kKinds) == kTags.size());

using Read = std::expected<void, std::string>;

Read fail(std::string message) { return std::unexpected(std::move(message)); }

// Reads an integer within low..high and names the given type in the error. The upper bound is
// tested on the unsigned form and the lower on the signed form, so the range passed in has to
// include zero.
std::expected<std::int64_t, std::string> signed_integer(const JsonValue& v, std::string_view type,
                                                        std::int64_t low, std::int64_t high) {
  if (const auto* u = v.as_u64()) {
    // For the "i8" range, 200 is above 127 and is reported as an invalid value, whereas a string
    // falls through to the invalid type message at the end.
    if (*u > static_cast<std::uint64_t>(high))
      return std::unexpected(json::invalid_value_message(found_of_value(v), type));
    return static_cast<std::int64_t>(*u);
  }
  if (const auto* i = v.as_i64()) {
    if (*i < low) return std::unexpected(json::invalid_value_message(found_of_value(v), type));
    return *i;
  }
  return std::unexpected(json::invalid_type_message(found_of_value(v), type));
}

std::expected<std::uint64_t, std::string> unsigned_index(const JsonValue& v) {
  if (const auto* u = v.as_u64()) return *u;
  // An integer that reads only as signed has the right type but a wrong value, so it gets a
  // different message from a string or a fraction.
  if (v.as_i64()) return std::unexpected(json::invalid_value_message(found_of_value(v), "usize"));
  return std::unexpected(json::invalid_type_message(found_of_value(v), "usize"));
}

std::expected<double, std::string> float_value(const JsonValue& v) {
  double out = 0.0;
  if (!v.to_double(out))
    return std::unexpected(json::invalid_type_message(found_of_value(v), "f64"));
  return out;
}

// Moves a successful read into its member, or passes on the message and leaves the member as it
// was. The two error types in use, JsonError and plain string, are told apart at compile time.
template <class T, class E>
Read store(T& slot, std::expected<T, E> read) {
  if (!read) {
    if constexpr (std::is_same_v<E, json::JsonError>) {
      return fail(std::move(read.error().message));
    } else {
      return fail(std::move(read.error()));
    }
  }
  slot = std::move(*read);
  return {};
}

// Null and an absent key end up the same, an empty optional; a value that is not a number is still
// an error.
Read store_optional(std::optional<double>& slot, const JsonValue& v) {
  if (v.is_null()) {
    slot.reset();
    return {};
  }
  auto read = float_value(v);
  if (!read) return fail(std::move(read.error()));
  slot = *read;
  return {};
}

// Reads one value into the member its slot stands for. Callers match slot to kind through the
// tables; nothing here looks at e.op.
Read read_slot(ReviewEdit& e, Slot slot, const JsonValue& v) {
  constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  switch (slot) {
    case Slot::Id: return store(e.id, signed_integer(v, "i64", kMin, kMax));
    case Slot::TypeId: return store(e.type_id, signed_integer(v, "i64", kMin, kMax));
    case Slot::WallId: return store(e.wall_id, signed_integer(v, "i64", kMin, kMax));
    case Slot::DonorId: return store(e.donor_id, signed_integer(v, "i64", kMin, kMax));
    // The parameter and its value are kept as raw JSON without a check of their type, so null is
    // accepted here as well.
    case Slot::Param: e.param = v; return {};
    case Slot::Value: e.value = v; return {};
    case Slot::Delta3: return store(e.delta_m, json::point3_from_value(v));
    case Slot::Start: return store(e.start_m, json::point2_from_value(v));
    case Slot::End: return store(e.end_m, json::point2_from_value(v));
    case Slot::WallHeight: return store_optional(e.height_m, v);
    // Handled by hand because the member is an optional index: null clears it, and a number must
    // pass unsigned_index.
    case Slot::WallLevel:
      if (v.is_null()) {
        e.level_index.reset();
        return {};
      }
      if (auto index = unsigned_index(v); index) {
        e.level_index = *index;
        return {};
      } else {
        return fail(std::move(index.error()));
      }
    case Slot::Center: return store(e.center_m, json::point2_from_value(v));
    case Slot::Width: return store(e.width_m, float_value(v));
    case Slot::OpeningHeight: return store(e.opening_height_m, float_value(v));
    case Slot::Sill: return store(e.sill_m, float_value(v));
    case Slot::Grid:
      if (!v.as_string()) return fail(json::invalid_type_message(found_of_value(v), "a string"));
      e.grid = *v.as_string();
      return {};
    case Slot::Face: {
      // The range check makes the narrowing cast below exact. Any value from -128 to 127 gets
      // through; which faces have a meaning is not decided here.
      auto face = signed_integer(v, "i8", -128, 127);
      if (!face) return fail(std::move(face.error()));
      e.face = static_cast<std::int8_t>(*face);
      return {};
    }
    case Slot::Offset: return store(e.offset_m, float_value(v));
    case Slot::GridDelta: return store(e.grid_delta_m, float_value(v));
    case Slot::ArcStart: return store(e.arc.start_m, json::point2_from_value(v));
    case Slot::ArcThrough: return store(e.arc.through_m, json::point2_from_value(v));
    case Slot::ArcEnd: return store(e.arc.end_m, json::point2_from_value(v));
    case Slot::ArcHeight: return store_optional(e.arc.height_m, v);
    case Slot::ArcWidth: return store_optional(e.arc.width_m, v);
    // Unlike the straight wall's level, null is refused here, since the member is a plain index.
    case Slot::ArcLevel: return store(e.arc.level_index, unsigned_index(v));
  }
  return {};
}

// Fields that take a value when absent: the opening's sill and the arc
// wall's level. The optional ones are absent instead; every other field is
// required.
bool has_default(Slot slot) { return slot == Slot::Sill || slot == Slot::ArcLevel; }
// An optional field may be missing from the object form only. In the array form its place has to
// be filled, with null if need be.
bool is_optional(Slot slot) {
  return slot == Slot::WallHeight || slot == Slot::WallLevel || slot == Slot::ArcHeight ||
         slot == Slot::ArcWidth;
}

// The comparison is exact, so a tag in another case is an unknown variant.
std::expected<ReviewEditOp, std::string> read_tag(const JsonValue& v) {
  const std::string* text = v.as_string();
  if (!text)
    return std::unexpected(json::invalid_type_message(found_of_value(v), "variant identifier"));
  for (std::size_t i = 0; i < kTags.size(); ++i)
    if (kTags[i] == *text) return static_cast<ReviewEditOp>(i);
  return std::unexpected(json::unknown_variant_message(*text, kTags));
}

// Reads the object form in two passes: first each member present, then the fields that never
// appeared. A bad or unknown key is therefore reported ahead of a missing one.
std::expected<ReviewEdit, std::string> read_by_name(ReviewEditOp op,
                                                    const json::JsonObject& object) {
  const Kind& kind = kKinds[static_cast<std::size_t>(op)];
  ReviewEdit edit;
  edit.op = op;
  // Bit i is set once field i has been met. The longest table has six fields, well within 32 bits.
  std::uint32_t seen = 0;
  for (const json::JsonMember& member : object) {  // keys in byte order
    if (member.key == "op") continue;
    // The field count serves as "not found", since no valid index can equal it.
    std::size_t index = kind.fields.size();
    for (std::size_t i = 0; i < kind.fields.size(); ++i)
      if (kind.fields[i].name == member.key) index = i;
    if (index == kind.fields.size())
      return std::unexpected(quelmar::stored_form::unknown_field(member.key, kind.names));
    // The bit records presence, not content, so "value": null satisfies the required field.
    seen |= 1u << index;
    if (auto read = read_slot(edit, kind.fields[index].slot, member.value); !read)
      return std::unexpected(std::move(read.error()));
  }
  for (std::size_t i = 0; i < kind.fields.size(); ++i) {
    const Field& field = kind.fields[i];
    // For a lock_wall_to_grid object with only "wall_id" and "face", seen is binary 101. Bit 1 is
    // the first gap, so "grid" is named although "offset_m" is missing too.
    if ((seen >> i) & 1u || has_default(field.slot) || is_optional(field.slot)) continue;
    return std::unexpected(json::missing_field_message(field.name));
  }
  return edit;
}

// Reads the array form, with the tag already removed from values, so counts in the messages do not
// include it.
std::expected<ReviewEdit, std::string> read_by_position(ReviewEditOp op,
                                                        std::span<const JsonValue> values) {
  const Kind& kind = kKinds[static_cast<std::size_t>(op)];
  ReviewEdit edit;
  edit.op = op;
  for (std::size_t i = 0; i < kind.fields.size(); ++i) {
    if (i >= values.size()) {
      for (std::size_t rest = i; rest < kind.fields.size(); ++rest) {
        // The input may end early only if each remaining field has a default. A create_opening
        // with four values keeps its sill of 0, but a create_wall with just two points fails at
        // length 2 because its height is optional, not defaulted.
        if (!has_default(kind.fields[rest].slot))
          return std::unexpected(json::invalid_length_message(i, kind.short_array));
      }
      return edit;
    }
    if (auto read = read_slot(edit, kind.fields[i].slot, values[i]); !read)
      return std::unexpected(std::move(read.error()));
  }
  // Surplus values are refused only after the known ones were read, so a bad field is reported
  // first. A delete with two values gives length 2 against "1 element in sequence".
  if (values.size() > kind.fields.size()) {
    const std::size_t n = kind.fields.size();
    return std::unexpected(json::invalid_length_message(
        values.size(), fmt::format("{} element{} in sequence", n, n == 1 ? "" : "s")));
  }
  return edit;
}

}  // namespace

// The view points at constant text, so it stays valid for the whole run. The op must be one of the
// enumerators, as the index is not checked.
std::string_view review_edit_tag(ReviewEditOp op) { return kTags[static_cast<std::size_t>(op)]; }

std::expected<ReviewEdit, std::string> read_review_edit(const JsonValue& value) {
  if (const json::JsonObject* object = value.as_object()) {
    const JsonValue* tag = object->find("op");
    if (!tag) {
      // The tag decides before any field is looked at, so a missing one is
      // reported even when other keys are wrong.
      return std::unexpected(json::missing_field_message("op"));
    }
    auto op = read_tag(*tag);
    if (!op) return std::unexpected(std::move(op.error()));
    return read_by_name(*op, *object);
  }
  if (const json::JsonArray* array = value.as_array()) {
    // The emptiness test has to come before front(), and an empty array gets the same message as
    // an object without a tag.
    if (array->empty()) return std::unexpected(json::missing_field_message("op"));
    auto op = read_tag(array->front());
    if (!op) return std::unexpected(std::move(op.error()));
    // The span only borrows the array's elements; what the edit keeps is stored in its own
    // members.
    return read_by_position(*op, std::span(*array).subspan(1));
  }
  return std::unexpected(
      json::invalid_type_message(found_of_value(value), "internally tagged enum ReviewEdit"));
}

}  // namespace dorvek
