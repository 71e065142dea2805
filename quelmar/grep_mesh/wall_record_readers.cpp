/*
 * Finds the line that drives a wall and the elements joined at its two ends, and tells whether the
 * wall is one plain straight wall. The path starts at the root's curve driver; `read_wall_line`
 * gathers the driver's lists and the line's fields into a `WallLineFields`, which both the joins
 * reader and the straight-wall test accept. The overloads differ in how much the caller has
 * already found, and end in the shared `joins_by_end` or `straight_wall_with`. `WallLineFields`
 * keeps raw pointers into the decoded record, so the record must outlive it. Where a name is
 * repeated in an object, its last field decides.
 */
#include "quelmar/grep_mesh/wall_record_readers.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

#include "quelmar/access/room_bounding.hpp"
#include "quelmar/archive/field_values.hpp"
#include "quelmar/archive/named_field_index.hpp"
#include "quelmar/archive/named_field_lookup.hpp"
#include "quelmar/archive/named_field_values.hpp"
#include "quelmar/base/check.hpp"
#include "quelmar/grep_mesh/wall_join_partners.hpp"

namespace quelmar {

namespace {

// An exact match on the class's own name: a class derived from `name` does not count, and a tag
// the table has no class for gives false.
bool class_is(const ClassTable& table, std::uint16_t tag, std::string_view name) {
  const ClassDef* def = table.class_def(tag);
  return def && def->name == name;
}

void sort_unique(std::vector<std::int64_t>& ids) {
  // Most walls' ends are joined to none or one.
  if (ids.size() < 2) return;
  // `std::unique` drops only neighbouring duplicates, so the sort must come first: {9, 4, 9}
  // becomes {4, 9, 9}, then {4, 9}.
  std::ranges::sort(ids);
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
}

// The last field of each of `names` in `object`, found in one walk from its
// last field, where each was a walk of its own (and one it lacks, of all).
// `stop` is handed each value as it is found; the walk ends when it
// returns true (the rest are then left null) or when all are found.
template <std::size_t N, class Stop>
std::array<const ArchiveValue*, N> last_fields_named(const Object& object,
                                                     const std::array<FieldName, N>& names,
                                                     Stop stop) {
  std::array<const ArchiveValue*, N> found{};
  std::size_t left = N;
  // `f` is one past the field looked at, so the unsigned count stops at 0 without wrapping.
  for (std::size_t f = object.fields.size(); f != 0 && left != 0; --f) {
    const ObjectField& field = object.fields[f - 1];
    for (std::size_t k = 0; k < N; ++k) {
      // Walking backwards, the first hit for a name is its last field; an earlier field of that
      // name is passed over because `found[k]` is already set.
      if (field.name != names[k] || found[k]) continue;
      found[k] = &field.value;
      if (stop(field.value)) return found;
      --left;
      break;
    }
  }
  return found;
}

}  // namespace

std::optional<WallEndJoins> wall_join_partners_by_end(const DecodedRecord& record) {
  // Position 0 is the root. A driver that is not found travels on as an empty optional and ends as
  // no answer.
  return wall_join_partners_by_end(record,
                                   single_pointer_target_named(record, 0, "m_pCurveDriver"_field));
}

std::optional<WallEndJoins> wall_join_partners_by_end(const DecodedRecord& record,
                                                      std::optional<std::uint64_t> driver) {
  // The root is dereferenced for its `m_id` just below, so its absence has to be settled here.
  const Object* root = record.root();
  if (!root) return std::nullopt;
  return wall_join_partners_by_end(record, driver, field_element_id(*root, "m_id"_field));
}

namespace {

// `wall_join_partners_by_end`, of the driver's last join set `joins`.
std::optional<WallEndJoins> joins_by_end(const ArchiveValue* joins,
                                         std::optional<std::int64_t> own) {
  // An absent join set or one that is no list gives none, whereas an empty list gives two empty
  // ends: unknown and unjoined stay apart.
  const auto* entries = joins ? joins->get_if<av::List>() : nullptr;
  if (!entries) return std::nullopt;
  WallEndJoins out;
  for (const ArchiveValue& item : entries->items) {
    const auto* entry = item.get_if<av::Obj>();
    if (!entry) return std::nullopt;
    const auto end = int_of(last_field_named(*entry, "m_index"_field));
    const ArchiveValue* info_value = last_field_named(*entry, "m_JoinInfo"_field);
    const auto* info = info_value ? info_value->get_if<av::Obj>() : nullptr;
    // One entry that cannot be read discards the whole answer, so a caller never takes a partial
    // list of neighbours for the full one.
    if (!end || !info) return std::nullopt;
    // An entry for neither end is passed over before its members are read, so an unreadable member
    // there does not spoil the answer.
    if (*end != 0 && *end != 1) continue;
    std::vector<std::int64_t> ids;
    bool read = true;
    const bool listed = for_each_list_item(last_field_named(*info, "m_info"_field),
                                           [&](const ArchiveValue& member) {
                                             // Real files list join entries, not bare ids.
                                             const auto id = join_entry_element(member);
                                             if (id) ids.push_back(*id);
                                             // Remembers an unreadable member apart from the
                                             // walk's own result; returning it also tells the walk
                                             // whether to go on.
                                             read = id.has_value();
                                             return read;
                                           });
    if (!listed || !read) return std::nullopt;
    // An entry that does not list the wall itself says nothing of its joins. `own` is dereferenced
    // unchecked, so callers must have made sure it is set.
    if (std::ranges::find(ids, *own) == ids.end()) continue;
    auto& side = *end == 0 ? out.first : out.second;
    // The wall itself and ids that are not positive are left out. With own id 7, an entry for end
    // 0 listing 7, 12 and -1 adds just 12 to `first`.
    for (const std::int64_t id : ids)
      if (id > 0 && id != *own) side.push_back(id);
  }
  // Several entries may name the same end, so duplicates can be removed only once all of them are
  // gathered.
  sort_unique(out.first);
  sort_unique(out.second);
  return out;
}

}  // namespace

std::optional<WallEndJoins> wall_join_partners_by_end(const DecodedRecord& record,
                                                      std::optional<std::uint64_t> driver,
                                                      std::optional<std::int64_t> own) {
  if (!record.root() || !own || !driver) return std::nullopt;
  // `*driver` indexes the record's objects directly, so it must be a position in this same record.
  return joins_by_end(last_field_named(record.objects[*driver].object, "m_controlJoinsSet"_field),
                      own);
}

std::optional<WallEndJoins> wall_join_partners_by_end(const DecodedRecord& record,
                                                      const WallLineFields& line,
                                                      std::optional<std::int64_t> own) {
  if (!record.root() || !own) return std::nullopt;
  // Place 0 is `m_controlJoinsSet`, by the order of names in `read_wall_line`; changing that order
  // would hand another list to the joins reader.
  return joins_by_end(line.driver_lists[0], own);
}

std::optional<WallLineFields> read_wall_line(const ClassTable& table, const DecodedRecord& record,
                                             std::optional<std::uint64_t> driver) {
  const auto line =
      driver ? single_pointer_target_named(record, *driver, "m_pCrv"_field) : std::nullopt;
  if (!line) return std::nullopt;
  WallLineFields read;
  read.driver = *driver;
  read.line = *line;
  // Read before the line's class is looked at, so the joins of a wall on an arc can still be told
  // from the result.
  read.driver_lists = last_fields_named(record.objects[*driver].object,
                                        std::array{"m_controlJoinsSet"_field, "m_sideJoins"_field,
                                                   "m_sideAlignments"_field, "m_midParams"_field},
                                        [](const ArchiveValue&) { return false; });
  const Object& line_object = record.objects[*line].object;
  read.gline = class_is(table, line_object.tag, "GLine");
  if (!read.gline) return read;
  // Asked of every wall: the line's three fields are found in one walk.
  const auto fields = last_fields_named(
      line_object, std::array{"m_origin"_field, "m_dirVec"_field, "m_endParams"_field},
      [](const ArchiveValue&) { return false; });
  // A missing field, or one that does not read as a point, leaves the optional empty; the
  // straight-wall test then refuses the wall.
  if (fields[0]) read.origin = fields[0]->xyz();
  if (fields[1]) read.direction = fields[1]->xyz();
  // Kept as stored, whatever its shape: `straight_wall_with` reads it as a pair and checks the
  // order.
  read.end_params = fields[2];
  return read;
}

std::expected<StraightWallParts, std::string_view> independent_straight_wall(
    const ClassTable& table, const DecodedRecord& record) {
  return independent_straight_wall(
      table, record,
      record.root() ? single_pointer_target_named(record, 0, "m_pCurveDriver"_field)
                    : std::nullopt);
}

namespace {

// The names of `kStraightWallRootNames`, at their places.
const std::array<FieldName, std::size(kStraightWallRootNames)>& straight_wall_root_names() {
  // Built on the first call and shared afterwards, so the names are not turned into `FieldName`s
  // again for every wall.
  static const auto names = [] {
    std::array<FieldName, std::size(kStraightWallRootNames)> named;
    for (std::size_t i = 0; i < named.size(); ++i)
      named[i] = FieldName::of(kStraightWallRootNames[i]);
    return named;
  }();
  return names;
}

// `independent_straight_wall`, the root's fields asked of `root_value`.
// `root_value` is handed the place of each of `kStraightWallRootNames`.
template <class RootValue>
std::expected<StraightWallParts, std::string_view> straight_wall_with(
    const ClassTable& table, const DecodedRecord& record, const std::optional<WallLineFields>& line,
    const RootValue& root_value) {
  // Asked of every wall of a project as it opens: the refusals are kept
  // texts, and the fields are told by their names' numbers, not their text.
  constexpr std::string_view kJoined = "expected one independent straight wall without joins";
  const Object* root = record.root();
  // Checked before the class, so a record without a root or a readable line gets this text
  // whatever its class. The root is dereferenced next.
  if (!root || !line) return std::unexpected("missing wall driving line");
  const ClassDef* root_class = table.class_def(root->tag);
  const bool wall_class =
      root_class && (root_class->name == "SWall" || root_class->name == "VWall");
  if (!wall_class || !line->gline) return std::unexpected(kJoined);
  // The driver's last list of each name must be empty.
  if (!std::ranges::all_of(line->driver_lists, empty_value)) return std::unexpected(kJoined);
  // A field the root lacks comes as null and counts as empty, like an empty list.
  for (std::size_t name = 0; name < std::size(kStraightWallRootNames); ++name)
    if (!empty_value(root_value(name))) return std::unexpected(kJoined);
  const auto& origin = line->origin;
  const auto& direction = line->direction;
  const auto params = line->end_params ? line->end_params->xy() : std::nullopt;
  const bool finite_origin =
      origin && std::ranges::all_of(*origin, [](double v) { return std::isfinite(v); });
  // The length is taken in plan, so (0.6, 0.8, 0) passes with 1 and (0, 0, 1) fails with 0. A NaN
  // or infinite component fails these comparisons too, which is why there is no finiteness check
  // as for the origin.
  const bool horizontal_unit = direction &&
                               std::fabs(std::hypot((*direction)[0], (*direction)[1]) - 1) < 1e-5 &&
                               std::fabs((*direction)[2]) < 1e-6;
  // Strictly increasing: (0, 4) passes, while (4, 4), a line of no length, and (4, 0) are refused.
  const bool ordered_ends = params && std::isfinite((*params)[0]) && std::isfinite((*params)[1]) &&
                            (*params)[0] < (*params)[1];
  if (!finite_origin || !horizontal_unit || !ordered_ends)
    return std::unexpected("expected a finite horizontal wall axis");
  return StraightWallParts{line->driver, line->line};
}

}  // namespace

std::expected<StraightWallParts, std::string_view> independent_straight_wall(
    const ClassTable& table, const DecodedRecord& record, std::optional<std::uint64_t> driver) {
  const Object* root = record.root();
  // Without a root the line stays empty, and `straight_wall_with` refuses before it asks for any
  // root field.
  const auto line = root ? read_wall_line(table, record, driver) : std::nullopt;
  return straight_wall_with(table, record, line, [&](std::size_t name) {
    return root ? last_field_named(*root, straight_wall_root_names()[name]) : nullptr;
  });
}

std::expected<StraightWallParts, std::string_view> independent_straight_wall(
    const ClassTable& table, const DecodedRecord& record, const std::optional<WallLineFields>& line,
    const NamedFieldIndex& root) {
  // `line` and `root` must come from the same `record`, since the verdict combines all three.
  return straight_wall_with(table, record, line, [&](std::size_t name) {
    return root.last_named(straight_wall_root_names()[name]);
  });
}

std::expected<StraightWallParts, std::string_view> independent_straight_wall(
    const ClassTable& table, const DecodedRecord& record, const std::optional<WallLineFields>& line,
    const NamedFieldIndex& root, const StraightWallPlaces& places) {
  return straight_wall_with(table, record, line, [&](std::size_t name) {
#ifndef NDEBUG
    // `places` follows the order of `kStraightWallRootNames`, not that of the index's set; a place
    // that is off would test some other field for emptiness.
    QUELMAR_CHECK(root.place_of(straight_wall_root_names()[name]) == places[name],
                  "a root name of the test is read at its place in the index's set");
#endif
    return root.last(places[name]);
  });
}

std::optional<bool> derived_room_bounding(const ClassTable& table, const DecodedRecord& record) {
  const auto state = read_room_bounding(table, record);
  // None means the state could not be told and is kept apart from false, which is a roof or floor
  // known not to bound rooms.
  if (!state) return std::nullopt;
  return state->bounding;
}

}  // namespace quelmar
