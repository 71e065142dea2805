/*
 * Reads the file-wide tables of an IFC import by scanning all entities once per table and picking
 * them by class name. The length factor is found first, because the storey and grid readers take
 * it as an argument and multiply file coordinates by it to get feet. Relations, item colours and
 * properties need no factor and come back as maps keyed by entity id. Entities that are too short
 * or whose references do not resolve are skipped, so a damaged record costs its own entry and not
 * the import.
 */
#include "src/model/ifc_import/ifc_tables.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

#include <fmt/format.h>

#include "src/i18n/tr.hpp"
#include "src/i18n/unicode_text.hpp"
#include "src/model/ifc_import/ifc_placement.hpp"
#include "src/model/ifc_import/ifc_styles.hpp"

namespace dorvek {
namespace {

// Gives null for an index past the end, which lets the readers below probe optional trailing
// attributes without a size check of their own.
const StepValue* attribute(const StepEntity& e, std::size_t i) {
  return i < e.attributes.size() ? &e.attributes[i] : nullptr;
}

std::optional<std::uint32_t> ref_at(const StepEntity& e, std::size_t i) {
  const StepValue* v = attribute(e, i);
  return v ? v->as_ref() : std::nullopt;
}

std::optional<std::string_view> text_at(const StepEntity& e, std::size_t i) {
  const StepValue* v = attribute(e, i);
  return v ? v->as_str() : std::nullopt;
}

// Changes only the bytes a to z, independent of the locale, so multi-byte UTF-8 characters pass
// through intact.
std::string upper_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

bool is_blank(std::string_view text) {
  return text.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos;
}

// The factor of one unit of a unit assignment, or none when it is not the
// length unit (the search then goes on).
std::optional<double> length_unit_factor(const StepEntity& unit) {
  if (unit.class_name == "IFCSIUNIT" && unit.attributes.size() >= 2) {
    const auto type = text_at(unit, 1);
    const auto name = unit.attributes.size() >= 4 ? text_at(unit, 3) : std::nullopt;
    // Either the unit type or the name METRE is enough to accept the unit; it is rejected only
    // when both fail. An area unit named SQUARE_METRE therefore does not pass.
    if (type != "LENGTHUNIT" && name != "METRE") return std::nullopt;
    double prefix = 1;
    if (const auto p = unit.attributes.size() >= 3 ? text_at(unit, 2) : std::nullopt) {
      if (*p == "DECI")
        prefix = 0.1;
      else if (*p == "KILO")
        prefix = 1000;
      else if (*p == "MILLI")
        prefix = 0.001;
      else if (*p == "CENTI")
        prefix = 0.01;
    }
    // A foot is exactly 0.3048 m, so a millimetre file gets 0.001 / 0.3048, about 0.00328084 feet
    // per unit.
    return prefix / 0.3048;
  }
  if (unit.class_name == "IFCCONVERSIONBASEDUNIT" && unit.attributes.size() >= 2 &&
      text_at(unit, 1) == "LENGTHUNIT") {
    const auto name = text_at(unit, 2);
    // The name is searched for as a substring in upper case, so spellings such as "inch" or "US
    // Survey Foot" are recognised. Any other name gives no factor, and the caller tries the next
    // unit.
    if (!name) return std::nullopt;
    const std::string upper = upper_ascii(*name);
    if (upper.find("INCH") != std::string::npos) return 1.0 / 12.0;
    if (upper.find("FOOT") != std::string::npos || upper.find("FEET") != std::string::npos)
      return 1.0;
  }
  return std::nullopt;
}

}  // namespace

std::vector<std::uint32_t> ifc_sorted_ids(const StepFile& file) {
  std::vector<std::uint32_t> ids;
  ids.reserve(file.size());
  for (const auto& [id, entity] : file.entities()) ids.push_back(id);
  return ids;
}

double ifc_length_factor(const StepFile& file) {
  for (const std::uint32_t id : ifc_sorted_ids(file)) {
    // The id comes from the same file's table, so the lookup is dereferenced without a null check.
    // The other scans below do the same.
    const StepEntity& e = *file.entity(id);
    if (e.class_name != "IFCUNITASSIGNMENT" || e.attributes.empty()) continue;
    const auto* units = e.attributes[0].as_list();
    if (!units) continue;
    for (const StepValue& u : *units) {
      const auto ref = u.as_ref();
      const StepEntity* unit = ref ? file.entity(*ref) : nullptr;
      if (!unit) continue;
      // The first recognised length unit ends the scan, across all unit assignments.
      if (const auto factor = length_unit_factor(*unit)) return *factor;
    }
  }
  return kFeetPerMetre;
}

IfcSpatialRelations collect_spatial_relations(const StepFile& file) {
  IfcSpatialRelations r;
  for (const std::uint32_t id : ifc_sorted_ids(file)) {
    const StepEntity& e = *file.entity(id);
    // This guard is what makes the direct access to attribute 4 below valid. The branch that reads
    // attribute 6 checks for its longer size itself.
    if (e.attributes.size() < 6) continue;
    if (e.class_name == "IFCRELCONTAINEDINSPATIALSTRUCTURE") {
      const auto structure = ref_at(e, 5);
      const auto* elements = e.attributes[4].as_list();
      if (!structure || !elements) continue;
      // Plain assignment keeps one structure per element: a relationship visited later overwrites
      // an earlier one.
      for (const StepValue& element : *elements)
        if (const auto ref = element.as_ref()) r.container_of[*ref] = *structure;
    } else if (e.class_name == "IFCRELCONTAINS" && e.attributes.size() >= 7) {
      // The IFC 2.0 long form's containment: the structure, then its parts.
      const auto structure = ref_at(e, 5);
      const auto* elements = e.attributes[6].as_list();
      if (!structure || !elements) continue;
      for (const StepValue& element : *elements)
        if (const auto ref = element.as_ref()) r.container_of[*ref] = *structure;
    } else if (e.class_name == "IFCRELVOIDSELEMENT") {
      // The two relations run in opposite directions: here attribute 4 is the host and 5 the
      // opening, while for fillings 4 is the opening and 5 the door or window. Chaining
      // opening_of_filling and host_of_opening leads from a door to its wall.
      const auto host = ref_at(e, 4), opening = ref_at(e, 5);
      if (host && opening) r.host_of_opening[*opening] = *host;
    } else if (e.class_name == "IFCRELFILLSELEMENT") {
      const auto opening = ref_at(e, 4), filling = ref_at(e, 5);
      if (opening && filling) r.opening_of_filling[*filling] = *opening;
    }
  }
  // Built only after the scan, from the final map, so an opening claimed by two hosts is listed
  // just under the one that was kept. Sorting by opening id removes the hash order and makes each
  // host's list ascending.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> voids(r.host_of_opening.begin(),
                                                             r.host_of_opening.end());
  std::ranges::sort(voids);
  for (const auto& [opening, host] : voids)
    if (opening != host) r.openings_of_host[host].push_back(opening);
  return r;
}

std::vector<IfcImportStorey> read_ifc_storeys(const StepFile& file, double length_factor) {
  std::vector<IfcImportStorey> storeys;
  for (const std::uint32_t id : ifc_sorted_ids(file)) {
    const StepEntity& e = *file.entity(id);
    if (e.class_name != "IFCBUILDINGSTOREY") continue;
    IfcImportStorey storey;
    storey.id = id;
    const auto name = e.attributes.size() >= 3 ? text_at(e, 2) : std::nullopt;
    // Blankness is tested for ASCII whitespace only, and a name that passes is kept untrimmed.
    storey.name = name && !is_blank(*name) ? std::string(*name) : tr_format("Этаж #{0}", id);
    double elevation = 0;
    // A stored elevation takes precedence even when it is 0. The placement is resolved only if the
    // attribute is absent or not a number.
    const StepValue* stored = e.attributes.size() >= 10 ? attribute(e, 9) : nullptr;
    if (const auto number = stored ? stored->as_f64() : std::nullopt) {
      elevation = *number;
    } else if (const auto placement = e.attributes.size() >= 6 ? ref_at(e, 5) : std::nullopt) {
      elevation = ifc_resolve_object_placement(file, *placement, 0).origin[2];
    }
    // Both sources are in file units, so one multiplication serves either. In a millimetre file
    // 3000 becomes about 9.8425 feet.
    storey.elevation_feet = elevation * length_factor;
    storeys.push_back(std::move(storey));
  }
  std::stable_sort(storeys.begin(), storeys.end(), [](const auto& a, const auto& b) {
    // The IEEE total order: NaNs go to the ends instead of breaking the sort.
    const auto key = [](double v) {
      auto bits = std::bit_cast<std::int64_t>(v);
      // For negative values the shift yields a mask of all bits but the sign, and the XOR reverses
      // their order, since larger magnitudes have larger bit patterns. Positive values are
      // unchanged. As integers -2.0 then sorts below -1.0, and -0.0 becomes -1, just below +0.0.
      // Comparing the doubles directly would break the strict weak ordering the sort requires as
      // soon as a NaN appears.
      return bits ^ static_cast<std::int64_t>(static_cast<std::uint64_t>(bits >> 63) >> 1);
    };
    return key(a.elevation_feet) < key(b.elevation_feet);
  });
  return storeys;
}

std::unordered_map<std::uint32_t, std::uint32_t> collect_item_colours(const StepFile& file) {
  std::unordered_map<std::uint32_t, std::uint32_t> colours;
  for (const std::uint32_t id : ifc_sorted_ids(file)) {
    const StepEntity& e = *file.entity(id);
    if (e.class_name != "IFCSTYLEDITEM") continue;
    const auto item = ref_at(e, 0);
    const StepValue* styles = attribute(e, 1);
    const auto* list = styles ? styles->as_list() : nullptr;
    if (!item || !list) continue;
    // A styled item that yields no colour writes nothing, so it does not erase a colour found
    // earlier for the same item.
    if (const auto colour = ifc_style_colour(file, *list)) colours[*item] = *colour;
  }
  return colours;
}

namespace {

// Gives the printable pairs of one property set or quantity set, in file order. Definitions of
// other classes, and entries lacking a name or a value, contribute nothing; the caller then skips
// a definition whose result is empty.
std::vector<IfcPropertyPair> definition_pairs(const StepFile& file, const StepEntity& d) {
  std::vector<IfcPropertyPair> pairs;
  if (d.class_name == "IFCELEMENTQUANTITY" && d.attributes.size() >= 6) {
    const auto* quantities = d.attributes[5].as_list();
    if (!quantities) return pairs;
    for (const StepValue& v : *quantities) {
      const auto ref = v.as_ref();
      const StepEntity* q = ref ? file.entity(*ref) : nullptr;
      if (!q || q->attributes.size() < 4) continue;
      // The number is taken from attribute 3 whatever the quantity's class, and no unit conversion
      // is applied.
      const auto number = q->attributes[3].as_f64();
      const auto name = text_at(*q, 0);
      if (!number || !name) continue;
      const std::string_view trimmed = trim_unicode_whitespace(*name);
      if (trimmed.empty()) continue;
      pairs.push_back({std::string(trimmed), fmt::format("{:.3f}", *number)});
    }
  } else if (d.class_name == "IFCPROPERTYSET" && d.attributes.size() >= 5) {
    const auto* properties = d.attributes[4].as_list();
    if (!properties) return pairs;
    for (const StepValue& v : *properties) {
      const auto ref = v.as_ref();
      const StepEntity* p = ref ? file.entity(*ref) : nullptr;
      // IFC 2.0's simple property holds its value right after its name.
      const bool simple = p && p->class_name == "IFCSIMPLEPROPERTY";
      if (!p || (!simple && p->class_name != "IFCPROPERTYSINGLEVALUE")) continue;
      const auto name = text_at(*p, 0);
      if (!name) continue;
      const std::string_view trimmed = trim_unicode_whitespace(*name);
      // The value follows the name directly in the simple form, but sits one place further in the
      // single-value form, whose attribute 1 lies between them.
      const std::size_t at = simple ? 1 : 2;
      std::string value = p->attributes.size() > at ? ifc_value_text(p->attributes[at]) : "";
      // Checked after trimming and formatting, which upholds the rule that neither half of a pair
      // is empty. Values that are references or lists have no text and drop out here.
      if (trimmed.empty() || value.empty()) continue;
      pairs.push_back({std::string(trimmed), std::move(value)});
    }
  }
  return pairs;
}

}  // namespace

std::unordered_map<std::uint32_t, std::vector<IfcPropertyPair>> collect_object_properties(
    const StepFile& file) {
  std::unordered_map<std::uint32_t, std::vector<IfcPropertyPair>> properties;
  for (const std::uint32_t id : ifc_sorted_ids(file)) {
    const StepEntity& e = *file.entity(id);
    // IFC 2.0 assigns a property set (5) to its objects (6); IFC 2x
    // defines objects (4) by a property definition (5).
    const bool assigns = e.class_name == "IFCRELASSIGNSPROPERTIES" && e.attributes.size() >= 7;
    if (!assigns && (e.class_name != "IFCRELDEFINESBYPROPERTIES" || e.attributes.size() < 6))
      continue;
    // The size checks above cover both indices: the assigning form has at least 7 attributes, the
    // defining form at least 6.
    const auto* related = e.attributes[assigns ? 6 : 4].as_list();
    const auto definition = ref_at(e, 5);
    const StepEntity* d = definition ? file.entity(*definition) : nullptr;
    if (!related || !d) continue;
    const std::vector<IfcPropertyPair> pairs = definition_pairs(file, *d);
    if (pairs.empty()) continue;
    for (const StepValue& object : *related)
      if (const auto ref = object.as_ref()) {
        auto& list = properties[*ref];
        // One definition may serve many objects, so its pairs are copied to each. They are
        // appended without looking for duplicates: an object reached by two sets with the same
        // property name keeps both pairs.
        list.insert(list.end(), pairs.begin(), pairs.end());
      }
  }
  return properties;
}

std::vector<IfcImportGridLine> read_ifc_grid_lines(const StepFile& file, double length_factor) {
  std::vector<IfcImportGridLine> lines;
  for (const std::uint32_t id : ifc_sorted_ids(file)) {
    const StepEntity& grid = *file.entity(id);
    if (grid.class_name != "IFCGRID") continue;
    const auto placement = grid.attributes.size() >= 6 ? ref_at(grid, 5) : std::nullopt;
    const IfcTransform t =
        placement ? ifc_resolve_object_placement(file, *placement, 0) : IfcTransform{};
    // Attributes 7 to 9 are the grid's three axis lists; one that is absent or not a list is
    // passed over.
    for (std::size_t k = 7; k <= 9; ++k) {
      const StepValue* axes_value = attribute(grid, k);
      const auto* axes = axes_value ? axes_value->as_list() : nullptr;
      if (!axes) continue;
      for (const StepValue& v : *axes) {
        const auto ref = v.as_ref();
        const StepEntity* axis = ref ? file.entity(*ref) : nullptr;
        if (!axis || axis->class_name != "IFCGRIDAXIS") continue;
        const auto tag = text_at(*axis, 0);
        IfcImportGridLine line;
        // Only a missing tag becomes "1". A tag made of whitespace is trimmed to an empty string
        // and kept.
        line.tag = std::string(trim_unicode_whitespace(tag ? *tag : std::string_view("1")));
        const auto curve = axis->attributes.size() >= 2 ? ref_at(*axis, 1) : std::nullopt;
        if (!curve) continue;
        const std::vector<IfcVec3> points = ifc_curve_points_3d(file, *curve);
        if (points.size() < 2) continue;
        // Only the ends of the curve count, so a curved axis becomes its chord. The placement is
        // applied in file units and the scaling follows; the other way round, the placement's
        // offset would stay unscaled.
        const IfcVec3 a = t.apply_point(points.front()), b = t.apply_point(points.back());
        line.start_mm = {a[0] * length_factor, a[1] * length_factor};
        line.end_mm = {b[0] * length_factor, b[1] * length_factor};
        // The ends are already in feet here. In a millimetre file an axis of 25 units is about
        // 0.082 feet and is dropped, while one of 31 units, about 0.102, is kept. The negated
        // comparison also rejects a NaN length, which a plain "less or equal" test would let
        // through.
        if (!(std::hypot(line.end_mm[0] - line.start_mm[0], line.end_mm[1] - line.start_mm[1]) >
              0.1))
          continue;
        lines.push_back(std::move(line));
      }
    }
  }
  return lines;
}

}  // namespace dorvek
