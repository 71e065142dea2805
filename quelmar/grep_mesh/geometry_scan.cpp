#include "quelmar/grep_mesh/geometry_scan.hpp"

#include <array>
#include <string_view>

#include "quelmar/archive/class_queries.hpp"
#include "quelmar/grep_mesh/view_mass_visibility.hpp"

namespace quelmar {

namespace {

// The classes whose records say something about levels, types, parameters,
// phases, views or direct shapes even when they have no graphics.
constexpr std::array<std::string_view, 9> kInfoClasses = {
    "Level",        "Symbol",       "Family", "ElemTypeObj", "ParamElem",
    "ParamBinding", "ProjectPhase", "DBView", "DirectShape"};

std::vector<bool> derived_flags(const ClassTable& table, std::string_view base) {
  const auto tag = table.tag_of(base);
  if (!tag) return {};
  return subclass_mask(table, *tag);
}

}  // namespace

bool class_flag(const std::vector<bool>& flags, std::uint16_t tag) {
  if (tag < kFirstClassTag) return false;
  const std::size_t index = tag - kFirstClassTag;
  return index < flags.size() && flags[index];
}

std::optional<GeometryScan> GeometryScan::create(std::shared_ptr<const ClassTable> table) {
  if (!table || !table->tag_of("GRep")) return std::nullopt;
  GeometryScan scan;
  scan.element_classes = derived_flags(*table, "Element");
  scan.graphics_classes = derived_flags(*table, "GRep");
  scan.type_classes = derived_flags(*table, "Symbol");
  scan.info_classes.assign(table->classes.size(), false);
  for (const std::string_view name : kInfoClasses) {
    const std::vector<bool> flags = derived_flags(*table, name);
    for (std::size_t i = 0; i < flags.size() && i < scan.info_classes.size(); ++i)
      if (flags[i]) scan.info_classes[i] = true;
  }
  scan.material_tag = table->tag_of("MaterialElem");
  scan.appearance_tag = table->tag_of("AppearanceAssetElem");
  scan.design_option_set_tag = table->tag_of("DesignOptionSet");
  const ViewTags views = ViewTags::of(*table);
  scan.element_pass_tags = {table->tag_of("Level"),
                            table->tag_of("VWall"),
                            table->tag_of("SWall"),
                            table->tag_of("ProjectPhase"),
                            table->tag_of("ParamBinding"),
                            table->tag_of("HostObjAttr"),
                            table->tag_of("Family"),
                            views.view3d,
                            views.exclusions};
  scan.grep = GrepClasses::from_class_table(std::move(table));
  return scan;
}

}  // namespace quelmar
