/*
 * Builds the list of storeys for the file and picks one for each element by its position in that
 * list. export_storeys falls through three sources, so its result holds at least one entry, and
 * storey_of_element relies on that. The lookup reads the element's properties from the strictest
 * match to the loosest and takes the first hit, so list order decides between equal storeys.
 */
#include "quelmar/ifc/step_writer/step_storeys.hpp"

#include <algorithm>
#include <cmath>
#include <variant>

#include "quelmar/ifc/export_geometry.hpp"

namespace quelmar {
namespace {

const Property* find_property(const BuildingElement& e, std::string_view name) {
  if (!e.property_set) return nullptr;
  for (const Property& p : e.property_set->properties)
    if (std::string_view(p.name) == name) return &p;
  return nullptr;
}

// Takes the stored number as it stands, without unit conversion; a value of another kind, such as
// text, counts as no number.
std::optional<double> number_of(const Property* p) {
  if (!p) return std::nullopt;
  if (const auto* r = std::get_if<RealValue>(&p->value)) return r->value;
  if (const auto* l = std::get_if<LengthFeetValue>(&p->value)) return l->value;
  if (const auto* i = std::get_if<IntegerValue>(&p->value)) return static_cast<double>(i->value);
  return std::nullopt;
}

std::optional<std::string> text_of(const Property* p) {
  if (!p) return std::nullopt;
  if (const auto* t = std::get_if<TextValue>(&p->value)) return std::string(t->value);
  return std::nullopt;
}

// The tolerance absorbs rounding between two stored copies of one elevation. A NaN on either side
// compares false and so matches nothing.
bool same_elevation(double a, double b) { return std::fabs(a - b) <= 1e-6; }

}  // namespace

std::string upper_class(std::string_view name) {
  std::string out(name);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

std::vector<ExportStorey> export_storeys(const IfcModel& model) {
  std::vector<ExportStorey> out;
  for (const IfcEntity& entity : model.entities) {
    const auto* e = std::get_if<BuildingElement>(&entity);
    if (!e || upper_class(e->ifc_type) != "IFCBUILDINGSTOREY") continue;
    ExportStorey storey{e->name, 0, ifc_entity_source_id(entity)};
    if (const auto elevation = number_of(find_property(*e, "LevelElevationFeet"));
        elevation && std::isfinite(*elevation))
      storey.elevation_feet = *elevation;
    out.push_back(std::move(storey));
  }
  // The older list is read only when no storey element was found, so the two sources never mix.
  // These entries carry no level_id, which storey_of_element later uses to tell them apart.
  if (out.empty())
    for (const Storey& s : model.building_storeys)
      out.push_back({s.name, std::isfinite(s.elevation_feet) ? s.elevation_feet : 0, {}});
  if (out.empty()) out.push_back({"Level 1", 0, {}});
  return out;
}

std::size_t storey_of_element(const BuildingElement& element, const IfcModel& model,
                              const std::vector<ExportStorey>& storeys) {
  const auto name = text_of(find_property(element, "Level"));
  const auto elevation = number_of(find_property(element, "LevelElevationFeet"));
  const auto find = [&](auto&& matches) -> std::optional<std::size_t> {
    for (std::size_t i = 0; i < storeys.size(); ++i)
      if (matches(storeys[i])) return i;
    return std::nullopt;
  };
  // Name and elevation together come first because two levels may share a name; the name alone
  // would take the earlier one.
  if (name && elevation)
    if (const auto at = find([&](const ExportStorey& s) {
          return s.name == *name && same_elevation(s.elevation_feet, *elevation);
        }))
      return *at;
  if (name)
    if (const auto at = find([&](const ExportStorey& s) { return s.name == *name; })) return *at;
  if (elevation)
    if (const auto at = find(
            [&](const ExportStorey& s) { return same_elevation(s.elevation_feet, *elevation); }))
      return *at;
  if (element.links().storey_index && !model.building_storeys.empty()) {
    const bool listed_storeys = !storeys.front().level_id;
    // The storeys are the model's own list in the same order, so the index applies directly. It is
    // clamped: index 7 among three storeys gives 2.
    if (listed_storeys && storeys.size() == model.building_storeys.size())
      return std::min<std::uint64_t>(*element.links().storey_index, storeys.size() - 1);
    // Here the index counts positions in building_storeys, not in storeys, so the listed storey's
    // name has to bridge the two.
    const Storey& listed = model.building_storeys[std::min<std::uint64_t>(
        *element.links().storey_index, model.building_storeys.size() - 1)];
    if (const auto at = find([&](const ExportStorey& s) { return s.name == listed.name; }))
      return *at;
  }
  return 0;
}

}  // namespace quelmar
