#include "quelmar/native_records/detail_line_plainness.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

#include "quelmar/archive/decoded_record.hpp"
#include "quelmar/archive/field_values.hpp"
#include "quelmar/visitors/visit_steps.hpp"

namespace quelmar {
namespace {

// A plane within this of horizontal counts as horizontal.
constexpr double kHorizontal = 1e-8;

bool is_null(const Object& object, std::string_view name) {
  const ArchiveValue* value = object.field(name);
  return value != nullptr && value->is<av::Null>();
}

bool is_false(const Object& object, std::string_view name) {
  const ArchiveValue* value = object.field(name);
  const auto* b = value ? value->get_if<av::Bool>() : nullptr;
  return b != nullptr && !b->value;
}

bool is_no_element(const Object& object, std::string_view name) {
  const auto id = field_element_id(object, name);
  return id && *id == -1;
}

bool is_empty_list(const Object& object, std::string_view name) {
  const ArchiveValue* value = object.field(name);
  if (value == nullptr) return false;
  if (const auto* list = value->get_if<av::List>()) return list->items.empty();
  if (const auto* numbers = value->get_if<av::Numbers>()) return numbers->empty();
  return false;
}

}  // namespace

bool is_plain_detail_line(const Object& root, const Object& driver) {
  // Each parameter value set under either of its names: real files of every
  // release store "m_pParamValueSetDouble", "...Int" and "...AString"; the
  // doubled names are kept for records that use them.
  constexpr std::array<std::string_view, 2> kValueSets[] = {
      {"m_pParamValueSetDouble", "m_pParamValueSetDoubleDouble"},
      {"m_pParamValueSetInt", "m_pParamValueSetIntInt"},
      {"m_pParamValueSetAString", "m_pParamValueSetAStringAString"},
      {"m_pParamValueSetElementId", "m_pParamValueSetElementId"}};
  constexpr std::string_view kNull[] = {"m_oArcCntr", "m_oEllipseElemData"};
  constexpr std::string_view kFalse[] = {"m_locked", "m_areaSeparation", "m_bMEPSpaceSeparation",
                                         "m_isAreaMeasurementScheme"};
  constexpr std::string_view kNoElement[] = {"m_areaSchemeId", "m_zoneSchemeId",
                                             "m_designOptionId"};
  constexpr std::string_view kDriverEmpty[] = {"m_sideJoins", "m_controlJoinsSet", "m_midParams",
                                               "m_sideAlignments"};
  const auto all = [](const auto& names, auto&& holds) {
    return std::all_of(std::begin(names), std::end(names), holds);
  };
  const auto value_set_empty = [&](const std::array<std::string_view, 2>& names) {
    return root.field(names[0]) != nullptr ? is_null(root, names[0]) : is_null(root, names[1]);
  };
  if (!all(kValueSets, value_set_empty) ||
      !all(kNull, [&](std::string_view n) { return is_null(root, n); }) ||
      !all(kFalse, [&](std::string_view n) { return is_false(root, n); }) ||
      !all(kNoElement, [&](std::string_view n) { return is_no_element(root, n); }) ||
      !all(kDriverEmpty, [&](std::string_view n) { return is_empty_list(driver, n); }) ||
      !is_empty_list(root, "m_constrInfo"))
    return false;
  // Real detail lines name their line style (an element of the project) as
  // their category, and a copy keeps the style; a built-in category of
  // their own would make them something else than a detail line.
  const auto category = field_element_id(root, "m_categoryId");
  if (!category || (*category != -1 && *category <= 0)) return false;
  // Releases before the load area role keep no flag for it: no such line
  // can be one.
  if (root.field("m_bMEPLoadAreaSeparation") != nullptr &&
      !is_false(root, "m_bMEPLoadAreaSeparation"))
    return false;
  const ArchiveValue* data = root.field("m_data");
  const Object* embedded = data ? data->get_if<av::Obj>() : nullptr;
  return embedded != nullptr && is_null(*embedded, "m_oUserData") &&
         is_null(*embedded, "m_oAssocProp");
}

std::optional<double> read_sketch_plane_elevation(const DecodedRecord& record,
                                                  std::int64_t owner_view) {
  const auto reference = single_target(record, 0, "m_oPlaneRef");
  const Object* plane = reference ? object_at(record, *reference) : nullptr;
  if (plane == nullptr) return std::nullopt;
  const auto datum = field_element_id(*plane, "m_datumPlaneId");
  if (!datum || *datum != owner_view) return std::nullopt;
  // Real files keep the plane's transform on the sketch plane itself; a
  // reference that holds one of its own is read too.
  auto placed = single_target(record, 0, "m_oTrf");
  if (!placed) placed = single_target(record, *reference, "m_oTrf");
  const Object* transform = placed ? object_at(record, *placed) : nullptr;
  if (transform == nullptr) return std::nullopt;
  const ArchiveValue* matrix = transform->field("m_3x3");
  const auto* rows = matrix ? matrix->get_if<av::List>() : nullptr;
  if (rows == nullptr || rows->items.size() != 3) return std::nullopt;
  std::array<std::array<double, 3>, 3> r{};
  for (std::size_t i = 0; i < 3; ++i) {
    const auto row = rows->items[i].finite_xyz();
    if (!row) return std::nullopt;
    r[i] = *row;
  }
  const double tilt =
      std::max({std::abs(r[0][2]), std::abs(r[1][2]), std::abs(r[2][0]), std::abs(r[2][1])});
  if (tilt > kHorizontal || std::abs(std::abs(r[2][2]) - 1) > kHorizontal) return std::nullopt;
  const ArchiveValue* origin = transform->field("m_or");
  const auto at = origin ? origin->finite_xyz() : std::nullopt;
  if (!at) return std::nullopt;
  return (*at)[2];
}

}  // namespace quelmar
