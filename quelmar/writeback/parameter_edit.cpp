/*
 * Applies a single parameter write to a decoded record and reports the indices of the objects it
 * changed, or a refusal text. parameter_edit tries the special places for text first and hands
 * everything else to the parameter-set edit. parameter_edit_guard sits in front of it: it refuses
 * ids that belong to wall, roof or floor geometry and sends Room Bounding on roofs and floors to
 * its own edit, which keeps two stored flags in step. parameter_record_edit packs a write into a
 * RecordEdit that runs parameter_edit when it is called.
 */
#include "quelmar/writeback/parameter_edit.hpp"

#include <array>
#include <cmath>
#include <optional>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "quelmar/access/room_bounding.hpp"
#include "quelmar/archive/class_queries.hpp"
#include "quelmar/archive/decoded_record.hpp"
#include "quelmar/base/refusable.hpp"

namespace quelmar {
namespace {

std::unexpected<std::string> refuse(std::string text) { return std::unexpected(std::move(text)); }

// Ids in these three tables are refused by parameter_edit_guard for the matching class. The lookup
// is linear, so their order does not matter, but the array size must follow the number of ids.
constexpr std::array<std::int64_t, 12> kWallGeometryParams = {
    -1001123, -1001122, -1001118, -1001117, -1001111, -1001109,
    -1001108, -1001107, -1001105, -1001103, -1001102, -1001101};
constexpr std::array<std::int64_t, 13> kRoofGeometryParams = {
    -1006016, -1001716, -1001715, -1001711, -1001710, -1001709, -1001708,
    -1001703, -1001702, -1001701, -1001652, -1001651, -1001601};
constexpr std::array<std::int64_t, 3> kFloorGeometryParams = {-1001952, -1001951, -1001900};

template <std::size_t N>
bool listed(const std::array<std::int64_t, N>& ids, std::int64_t id) {
  for (const std::int64_t i : ids)
    if (i == id) return true;
  return false;
}

// Tags below kFirstClassTag are not looked up and give null, which callers must handle.
const ClassDef* class_of(const ClassTable& table, std::uint16_t tag) {
  return tag < kFirstClassTag ? nullptr : table.class_def(tag);
}

ArchiveValue* last_field(Object& object, std::string_view name) { return object.field(name); }

// Step 1: the Mark stored where doors and windows keep it.
std::optional<NumbersOrRefusal> write_mark(DecodedRecord& record, const std::string& text) {
  // The first object that has the field takes the text and the search ends there. If none has it,
  // the empty optional lets the caller try the next place.
  for (std::size_t p = 0; p < record.objects.size(); ++p) {
    ArchiveValue* slot = last_field(record.objects[p].object, "m_doorNumber");
    if (!slot) continue;
    *slot = av::Str{text};
    return NumbersOrRefusal(std::vector<std::uint64_t>{p});
  }
  return std::nullopt;
}

// Step 3: a text parameter of the family, stored in the root's parameter list.
std::optional<NumbersOrRefusal> write_family_text(DecodedRecord& record, const std::string& text,
                                                  std::int64_t parameter_id) {
  const auto targets = record.field_pointer_targets(0, "m_pParams");
  // An empty optional means "not stored here, go on", whereas a refusal inside the optional ends
  // the whole write.
  if (targets.empty()) return std::nullopt;
  const std::uint64_t owner = targets.front();
  ArchiveValue* params = last_field(record.objects[owner].object, "m_params");
  auto* list = params ? params->get_if<av::List>() : nullptr;
  if (!list || list->items.empty()) return std::nullopt;
  for (ArchiveValue& item : list->items) {
    auto* object = item.get_if<av::Obj>();
    if (!object) continue;
    const ArchiveValue* id = object->field("m_paramId");
    if (!id || element_id_of_value(*id) != parameter_id) continue;
    const ArchiveValue* expression = object->field("m_oExpression");
    // Only an explicit Null counts as "no formula"; a missing field is refused as well, before the
    // text is touched.
    if (!expression || !expression->is<av::Null>())
      return NumbersOrRefusal(refuse("the value comes from a formula in the family"));
    ArchiveValue* slot = object->field("m_str");
    if (!slot || !slot->is<av::Str>())
      return NumbersOrRefusal(refuse("family parameter without text slot"));
    *slot = av::Str{text};
    return NumbersOrRefusal(std::vector<std::uint64_t>{owner});
  }
  return std::nullopt;
}

}  // namespace

NumbersOrRefusal parameter_edit(const ClassTable& table, DecodedRecord& record,
                                const ParameterWrite& write) {
  // NaN and infinities are turned away before any object is looked at.
  if (const auto* d = std::get_if<double>(&write.value); d && !std::isfinite(*d))
    return refuse("a parameter value must be a finite number");
  if (record.objects.empty()) return refuse("record has no objects");
  if (const auto* text = std::get_if<std::string>(&write.value)) {
    // The order matters for text: the Mark field wins, then the family's list, and only then the
    // parameter set. Integers and doubles go straight to the parameter set.
    if (write.parameter_id == kAllModelMarkParam)
      if (auto mark = write_mark(record, *text)) return std::move(*mark);
    if (auto family = write_family_text(record, *text, write.parameter_id))
      return std::move(*family);
  }
  return parameter_set_archive_edit(table, record, value_set_field_of(write.value), write);
}

NumbersOrRefusal parameter_edit_guard(const ClassTable& table, DecodedRecord& record,
                                      const ParameterWrite& write) {
  const Object* root = record.root();
  const ClassDef* root_class = root ? class_of(table, root->tag) : nullptr;
  // Without a class for the root object the class rules below cannot be applied, so the write
  // takes the general path.
  if (!root_class) return parameter_edit(table, record, write);
  const std::int64_t id = write.parameter_id;
  if (listed(kWallGeometryParams, id) && is_wall_class(table, root->tag))
    return refuse(fmt::format("parameter {} requires a coordinated wall geometry edit", id));
  const std::string& name = root_class->name;
  // Exact class names are compared, so a class derived from one of these is not covered by the
  // roof and floor rules.
  const bool roof = name == "Roof" || name == "ProfileRoof";
  const bool floor = name == "Floor";
  if ((roof && listed(kRoofGeometryParams, id)) || (floor && listed(kFloorGeometryParams, id)))
    return refuse(fmt::format("parameter {} requires a coordinated {} geometry edit", id, name));
  // This must come before the general path, which would not go through room_bounding_edit and its
  // paired flags.
  if (id == kWallRoomBoundingParam && (roof || floor))
    return room_bounding_edit(table, record, write.value);
  return parameter_edit(table, record, write);
}

NumbersOrRefusal room_bounding_edit(const ClassTable& table, DecodedRecord& record,
                                    const ParamWriteValue& value) {
  const auto* flag = std::get_if<std::int64_t>(&value);
  // The double 1.0 and the text "1" are refused too, since only the integer alternative is read.
  if (!flag || (*flag != 0 && *flag != 1))
    return refuse("Room Bounding requires the integer value 0 or 1");
  const bool wanted = *flag == 1;
  const auto state = read_room_bounding(table, record);
  // The writes below dereference both fields without a check and rely on this refusal for records
  // where they are missing.
  if (!state) return refuse("native Room Bounding fields are missing or disagree");
  // An empty list is a success with nothing changed, not a refusal.
  if (state->bounding == wanted) return std::vector<std::uint64_t>{};
  *record.objects[0].object.field("m_roomBounding") = av::Bool{wanted};
  *record.objects[state->cell].object.field("m_isSpaceBounding") = av::Bool{wanted};
  // Both flags were written, so both objects are reported: the root at index 0 and the one holding
  // "m_isSpaceBounding".
  return std::vector<std::uint64_t>{0, state->cell};
}

RecordEdit parameter_record_edit(ParamWriteValue value, std::uint64_t element_id,
                                 std::int64_t parameter_id) {
  RecordEdit edit;
  // The label has to be built before the value is moved into the lambda below. The id is printed
  // as signed, so an id with all bits set reads as -1.
  edit.label = fmt::format("element {} parameter {} = {}", static_cast<std::int64_t>(element_id),
                           parameter_id, param_write_value_debug(value));
  edit.element_id = element_id;
  edit.record_kind = static_cast<std::uint8_t>(RecordKind::Element);
  // The lambda owns its copy of the write, so it can run after this function and its arguments are
  // gone.
  edit.edit_fn = [write = ParameterWrite{std::move(value), element_id, parameter_id}](
                     const ClassTable& table, DecodedRecord& record) {
    return parameter_edit(table, record, write);
  };
  return edit;
}

}  // namespace quelmar
