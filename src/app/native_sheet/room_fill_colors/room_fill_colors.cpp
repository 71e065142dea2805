/*
 * Decides which rooms a plan view colours, and with what, from the colour schemes and room records
 * stored in the file. load_room_fill_data scans the partitions once for the requested schemes and
 * passes what it finds through read_color_fill_scheme and read_room, which keep only what can be
 * coloured exactly. room_fills_for_view then works on that result alone, without the file, so one
 * load can serve many views. It joins a room to an entry by the room's value of the scheme's
 * parameter, which must match in kind as well as in value. read_view_phase finds the phase to ask
 * for.
 */
#include "src/app/native_sheet/room_fill_colors/room_fill_colors.hpp"

#include <cmath>

#include "quelmar/archive/field_values.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/element_index/element_id_set.hpp"
#include "quelmar/native_views/sheet_scan.hpp"
#include "quelmar/visitors/visit_steps.hpp"

namespace dorvek::native_sheet {
namespace {

namespace av = quelmar::av;
using quelmar::ArchiveValue;
using quelmar::Object;

constexpr std::int64_t kRoomsCategory = -2000160;
constexpr std::int64_t kViewPhaseParameter = -1012102;

// A missing field, or one that is not a boolean, matches neither true nor false. So an entry
// without m_isPlaceholder counts as a real entry, while one without m_bByRange refuses its scheme.
bool is_bool(const ArchiveValue* value, bool wanted) {
  return value && value->eq(av::Bool{wanted});
}

// The entry's key: its stored value of the kind its storage type names.
std::optional<RoomParamValue> entry_key(const Object& entry) {
  const ArchiveValue* storage_value = entry.field("m_paramStorage");
  const Object* storage = storage_value ? storage_value->get_if<av::Obj>() : nullptr;
  const auto type = storage ? quelmar::int_of(storage->field("m_storageType")) : std::nullopt;
  if (!type) return std::nullopt;
  // The kind becomes part of the key: an integer 5 and a number 5.0 are different entries, and a
  // room matches only the one of its own kind.
  switch (*type) {
    case 1:
      if (const auto value = quelmar::int_of(storage->field("m_int")))
        return RoomParamValue::integer(*value);
      return std::nullopt;
    case 2: {
      const ArchiveValue* value = storage->field("m_dbl");
      const auto number = value ? quelmar::finite_number(*value) : std::nullopt;
      if (number) return RoomParamValue::number(*number);
      return std::nullopt;
    }
    case 3: {
      // Texts sit one level deeper than the other kinds: m_str holds an object whose own m_str is
      // the string.
      const ArchiveValue* outer = storage->field("m_str");
      const Object* text = outer ? outer->get_if<av::Obj>() : nullptr;
      if (const std::string* value = text ? quelmar::text_field(*text, "m_str") : nullptr)
        return RoomParamValue::text(*value);
      return std::nullopt;
    }
    case 4:
      if (const auto id = quelmar::field_element_id(*storage, "m_elemId"))
        return RoomParamValue::element_id(*id);
      return std::nullopt;
    default: return std::nullopt;
  }
}

std::string scheme_text(std::int64_t scheme) {
  return "room color fill scheme #" + std::to_string(scheme);
}

}  // namespace

// One entry that cannot be read refuses the whole scheme. If it were merely dropped, its rooms
// would be reported as having no entry, though the scheme has one.
std::optional<ColorFillScheme> read_color_fill_scheme(
    const quelmar::native_sheet::ColourFillScheme& stored) {
  if (stored.category_id != kRoomsCategory || stored.by_range || !stored.param_id)
    return std::nullopt;
  ColorFillScheme scheme;
  scheme.param_id = *stored.param_id;
  for (const ArchiveValue& item : stored.entries) {
    const Object* entry = item.get_if<av::Obj>();
    if (!entry) continue;
    // Has to come before the checks below: a placeholder may carry none of the fields they ask
    // for, and would refuse the scheme.
    if (is_bool(entry->field("m_isPlaceholder"), true)) continue;
    if (!is_bool(entry->field("m_bByRange"), false)) return std::nullopt;
    const auto key = entry_key(*entry);
    const ArchiveValue* hidden = entry->field("m_bHidden");
    if (!key || !hidden || !hidden->is<av::Bool>()) return std::nullopt;
    FillEntry fill;
    // A hidden entry needs no colour or pattern and keeps the defaults. It still goes into the
    // map, so that its rooms are left unfilled without a note instead of being reported as
    // unmatched.
    if (!hidden->get_if<av::Bool>()->value) {
      const auto colour = quelmar::int_of(entry->field("m_color"));
      const auto pattern = quelmar::field_element_id(*entry, "m_fillPatternId");
      if (!colour || *colour < 0 || *colour > 0xFFFFFF || !pattern) return std::nullopt;
      // Red is the lowest byte and blue the highest: 0x804020 gives red 32, green 64, blue 128.
      fill = {true,
              {static_cast<std::uint8_t>(*colour & 0xFF),
               static_cast<std::uint8_t>((*colour >> 8) & 0xFF),
               static_cast<std::uint8_t>((*colour >> 16) & 0xFF)},
              *pattern};
    }
    // emplace keeps the first of two equal keys and reports false for the second. Which colour
    // applies would then be a guess, so the scheme is refused.
    if (!scheme.entries.emplace(*key, fill).second) return std::nullopt;
  }
  if (stored.include_linked_files) {
    if (!stored.linked_values) return std::nullopt;
    // With a stored value of 0 the flag stays false, and the view gives no note about linked
    // rooms.
    scheme.include_linked = *stored.linked_values > 0;
  }
  return scheme;
}

// Area and zone scheme ids below 1 mean that the room has none: -1 passes and 7 is refused, as is
// an id that is absent. The design option has to be present but is not judged here;
// room_fills_for_view does that, so that it can name the room in a note.
std::optional<RoomRecord> read_room(const quelmar::native_sheet::RoomFillData& stored) {
  if (stored.locationless || !stored.circuit_id || *stored.circuit_id < 0) return std::nullopt;
  if (!stored.area_scheme_id || *stored.area_scheme_id >= 1) return std::nullopt;
  if (!stored.zone_scheme_id || *stored.zone_scheme_id >= 1) return std::nullopt;
  if (!stored.level_id || !stored.phase_id || !stored.design_option_id) return std::nullopt;
  RoomRecord room{*stored.level_id, *stored.phase_id, *stored.design_option_id, {}};
  // Texts, then numbers, integers and element ids: a later set's value of
  // one parameter replaces an earlier one's, as Revit's sets are read.
  for (const auto& [param, text] : stored.texts)
    room.params.insert_or_assign(param, RoomParamValue::text(text));
  for (const auto& [param, number] : stored.numbers)
    if (std::isfinite(number)) room.params.insert_or_assign(param, RoomParamValue::number(number));
  for (const auto& [param, integer] : stored.integers)
    room.params.insert_or_assign(param, RoomParamValue::integer(integer));
  for (const auto& [param, id] : stored.element_ids)
    room.params.insert_or_assign(param, RoomParamValue::element_id(id));
  return room;
}

RoomFillData load_room_fill_data(const quelmar::RvtFile& file,
                                 const std::set<std::int64_t>& scheme_ids) {
  RoomFillData out;
  if (scheme_ids.empty()) return out;
  const auto scan = quelmar::native_sheet::prepare_sheet_scan(file);
  const auto ids = quelmar::element_id_set(file);
  if (!scan || !ids) {
    out.state = RoomDataState::Unreadable;
    return out;
  }
  const quelmar::ClassTable& classes = *scan->classes;
  std::map<std::int64_t, quelmar::native_sheet::ColourFillScheme> schemes;
  std::map<std::int64_t, quelmar::native_sheet::RoomFillData> rooms;
  bool incomplete = false;
  // The scan writes legends and solid patterns straight into the result, but schemes and rooms
  // into the local maps, since those still have to pass the readers below. All of them are
  // complete only once the scan has returned.
  quelmar::native_sheet::ColourFillContext context{scan->id_width,
                                                   classes.tag_of("RoomElem"),
                                                   classes.tag_of("ColorFillLegend"),
                                                   classes.tag_of("FillPatternElem"),
                                                   classes.tag_of("ColorFillSchema"),
                                                   scheme_ids,
                                                   (*ids)->members,
                                                   classes,
                                                   schemes,
                                                   rooms,
                                                   out.legends_by_view,
                                                   out.solid_patterns,
                                                   incomplete};
  const auto dropped =
      quelmar::native_sheet::scan_sheet_partitions(file, *scan, [&](quelmar::RunBytes batch) {
        quelmar::native_sheet::visit_colour_fill_records(context, batch);
        return false;
      });
  // A scheme that does not read is simply absent here, and room_fills_for_view turns that absence
  // into its message. A room that does not read leaves no trace at all.
  for (const auto& [id, stored] : schemes)
    if (auto scheme = read_color_fill_scheme(stored)) out.schemes.emplace(id, std::move(*scheme));
  for (const auto& [id, stored] : rooms)
    if (auto room = read_room(stored)) out.rooms.emplace(id, std::move(*room));
  // Dropped partitions outrank a partly decoded room. Either way, what was read stays in the
  // result, and views still fill from it with a note added.
  if (!dropped.empty())
    out.state = RoomDataState::Unreadable;
  else if (incomplete)
    out.state = RoomDataState::PartlyDecodedRoom;
  return out;
}

RoomFills room_fills_for_view(const RoomFillData& data, std::int64_t scheme_id, std::int64_t level,
                              std::int64_t phase, const std::set<std::int64_t>& hidden) {
  RoomFills out;
  const auto found = data.schemes.find(scheme_id);
  if (found == data.schemes.end()) {
    out.messages.push_back(scheme_text(scheme_id) + " has unsupported or unreadable entries");
    return out;
  }
  const ColorFillScheme& scheme = found->second;
  // A set, so that a pattern shared by many rooms is noted once. The order is that of text, not of
  // numbers: "room #10" comes before "room #4".
  std::set<std::string> messages;
  if (data.state != RoomDataState::Complete) messages.insert("incomplete project room data");
  if (scheme.include_linked)
    messages.insert("linked rooms in color fill scheme #" + std::to_string(scheme_id));
  for (const auto& [id, room] : data.rooms) {
    // These rooms are not part of the view, so they get neither a fill nor a note.
    if (room.level_id != level || room.phase_id != phase || hidden.contains(id)) continue;
    const std::string name = "room #" + std::to_string(id);
    if (room.design_option_id >= 1) {
      messages.insert(name + ": design-option visibility unavailable");
      continue;
    }
    // A room without the parameter and a room whose value has no entry both end at entries.end(),
    // so one check below reports both.
    const auto value = room.params.find(scheme.param_id);
    const auto entry =
        value == room.params.end() ? scheme.entries.end() : scheme.entries.find(value->second);
    if (entry == scheme.entries.end()) {
      messages.insert(name + ": no decoded entry for color scheme #" + std::to_string(scheme_id));
      continue;
    }
    // Must precede the pattern check: a hidden entry's pattern id is still the default 0, which
    // would be reported as a pattern that is not solid.
    if (!entry->second.visible) continue;
    if (!data.solid_patterns.contains(entry->second.fill_pattern_id)) {
      messages.insert("room color fill pattern #" + std::to_string(entry->second.fill_pattern_id));
      continue;
    }
    out.fills.emplace(id, entry->second.colour);
  }
  out.messages.assign(messages.begin(), messages.end());
  return out;
}

std::optional<std::int64_t> read_view_phase(const quelmar::DecodedRecord& view) {
  // Starts from the pointers of the record's object 0 and follows each to a parameter set. A
  // target without a readable list is passed over for the next.
  for (const std::uint64_t position : view.field_pointer_targets(0, "m_pParamValueSetElementId")) {
    const Object* set = quelmar::object_at(view, position);
    const ArchiveValue* params = set ? set->field("m_paramSet") : nullptr;
    const auto* list = params ? params->get_if<av::List>() : nullptr;
    if (!list) continue;
    for (const ArchiveValue& item : list->items) {
      const Object* entry = item.get_if<av::Obj>();
      // An entry whose id does not read gives an empty optional, which never equals the constant,
      // so it is skipped too.
      if (!entry || quelmar::field_element_id(*entry, "m_paramId") != kViewPhaseParameter) continue;
      const auto phase = quelmar::field_element_id(*entry, "m_value");
      // The first phase parameter settles the answer, even when it names no phase: with -1
      // followed by 77 the result is none, not 77.
      return phase && *phase > 0 ? phase : std::nullopt;
    }
  }
  return std::nullopt;
}

}  // namespace dorvek::native_sheet
