#pragma once

// Finishing the elements made straight from element records ("Element-"
// followed by the id, no property set): each gets the IFC class of its Revit
// category and the property set "Pset_RevitElement" with "ElementId",
// "CategoryId" and "Category". An element whose built-in category is known
// but has no IFC class (levels, grids, views, annotation) is not a building
// element: the caller removes it.

#include <cstdint>
#include <map>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "quelmar/base/ascending_lookup.hpp"
#include "quelmar/ifc/ifc_model.hpp"

namespace quelmar {

// Element id → built-in category id (negative), first category seen kept.
using ElementCategoryMap = std::map<std::int64_t, std::int64_t>;
// The same entries as a flat list in the map's order, for walks that meet
// them along ascending ids (`map_entry_list`).
using ElementCategoryList = std::vector<std::pair<std::int64_t, std::int64_t>>;
ElementCategoryList element_category_list(const ElementCategoryMap& categories);

inline constexpr std::string_view kRevitElementPset = "Pset_RevitElement";

// A signed 64-bit decimal: an optional "+" or "-", then one or more ASCII
// digits and nothing else; none on anything else or on overflow.
std::optional<std::int64_t> parse_element_id(std::string_view text);

// A built-in category's name and the IFC class of its elements, none for
// categories whose elements are no building elements (levels, grids,
// views, annotation).
struct BuiltinCategoryClass {
  std::string_view name;
  std::optional<std::string_view> ifc_class;
};
// None for a category that is not built in.
std::optional<BuiltinCategoryClass> builtin_category_class(std::int64_t category);

// True keeps the entity (changed in place when eligible), false asks the
// caller to remove it. Entities other than unfinished "Element-" building
// elements with a readable id pass through unchanged and are kept.
bool annotate_revit_element(const ElementCategoryMap& categories, IfcEntity& entity);
// The same of a building element, asked without making an entity of it.
bool annotate_revit_building_element(const ElementCategoryMap& categories,
                                     BuildingElement& element);

// The categories asked by a walk over elements mostly in id order: the
// recorded ones' list along ascending ids (a search of the map of every
// element's category for each was a cache miss at nearly every level of its
// tree), then the few that only the elements' headers give, for ids the
// list lacks. Those few were added to a copy of the whole map of recorded
// ones: on a large project a tree of hundreds of thousands of nodes made on
// one thread while the pool waited. Both must outlive the lookup and stay
// unchanged while it is used; one lookup serves one thread.
class ElementCategoryLookup {
 public:
  ElementCategoryLookup(const ElementCategoryList& recorded, const ElementCategoryMap& unrecorded)
      : recorded_(recorded), unrecorded_(&unrecorded) {}

  // The id's category, or null.
  const std::int64_t* find(std::int64_t id) {
    if (const std::int64_t* found = recorded_.find(id)) return found;
    const auto found = unrecorded_->find(id);
    return found != unrecorded_->end() ? &found->second : nullptr;
  }

 private:
  AscendingLookup<ElementCategoryList> recorded_;
  const ElementCategoryMap* unrecorded_;
};
// The same with the categories of such a walk.
bool annotate_revit_building_element(ElementCategoryLookup& categories, BuildingElement& element);
// Whether the annotation keeps an element not yet made, known by its id
// alone (an "Element-" proxy without properties, as the mesh boxes make):
// so that it can be made where it is to stay.
bool keeps_element_of(ElementCategoryLookup& categories, std::int64_t id);
// The annotation of such a proxy just made of `id` ("Element-" and the id,
// the id as its `type_guid`, no property set), which is not read back from
// its text: the same as `annotate_revit_building_element` gives it.
bool annotate_proxy_of(ElementCategoryLookup& categories, std::int64_t id,
                       BuildingElement& element);

}  // namespace quelmar
