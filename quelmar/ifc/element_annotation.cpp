#include "quelmar/ifc/element_annotation.hpp"

#include <charconv>
#include <limits>
#include <mutex>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "quelmar/base/map_runs.hpp"
#include "quelmar/ifc/category_ifc_class.hpp"
#include "quelmar/ifc/ifc_class_text.hpp"
#include "quelmar/schema/builtin_names.hpp"

namespace quelmar {

std::optional<std::int64_t> parse_element_id(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  std::uint64_t magnitude = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
  if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  if (negative) {
    if (magnitude > kMax + 1) return std::nullopt;
    return magnitude == kMax + 1 ? std::numeric_limits<std::int64_t>::min()
                                 : -static_cast<std::int64_t>(magnitude);
  }
  if (magnitude > kMax) return std::nullopt;
  return static_cast<std::int64_t>(magnitude);
}

std::optional<BuiltinCategoryClass> builtin_category_class(std::int64_t category) {
  if (category < std::numeric_limits<std::int32_t>::min() ||
      category > std::numeric_limits<std::int32_t>::max())
    return std::nullopt;
  const auto name = builtin_category_name(static_cast<std::int32_t>(category));
  if (!name) return std::nullopt;
  return BuiltinCategoryClass{*name, ifc_class_for_category(*name)};
}

namespace {

const LastingText kElementId("ElementId");
const LastingText kCategoryId("CategoryId");
const LastingText kCategory("Category");

// A built-in category's name as lasting text, kept for the process: the
// names come from a fixed table, and the elements of a project fall in a
// few categories. Kept past exit, as the table is, for models freed late.
// Locked once per category and thread: the typings that ask for it are kept
// per thread (category_typing below).
SharedText builtin_category_text(std::string_view name) {
  struct Texts {
    std::mutex mutex;
    std::unordered_map<std::string_view, std::string> by_name;  // nodes never move
  };
  static Texts* const texts = new Texts;
  const std::lock_guard lock(texts->mutex);
  auto [at, fresh] = texts->by_name.try_emplace(name);
  if (fresh) at->second = std::string(name);
  return SharedText::lasting(at->second);
}

// What a category gives the elements of it: built-in or not, its IFC
// class as the elements hold it (none for a category of no building
// elements) and, with one, its name's text and the properties that follow
// an element's id, shared by the elements of the category (as many lists
// of their own were two heap blocks for each of a large project's
// elements). Copied by the elements of the thread that keeps it.
struct CategoryTyping {
  bool builtin = false;
  std::optional<SharedText> ifc_class;
  std::optional<SharedText> name;
  SharedList<Property> properties;
};

CategoryTyping category_typing_of(std::int64_t category) {
  const auto builtin = builtin_category_class(category);
  if (!builtin) return {};
  if (!builtin->ifc_class) return {true, std::nullopt, std::nullopt, {}};
  SharedText name = builtin_category_text(builtin->name);
  SharedList<Property> properties{{kCategoryId, IntegerValue{category}},
                                  {kCategory, TextValue{name}}};
  return {true, ifc_class_text(*builtin->ifc_class), std::move(name), std::move(properties)};
}

// Kept per thread for the built-in categories, a fixed table's few hundred:
// a project's elements fall in a few, and their name's search, the class's
// search by that name and the text's look-up by it again, for each of a
// large project's elements, were a third of their typing. An id of no
// built-in category is not kept, so that a file's own ids never grow it.
const CategoryTyping& category_typing(std::int64_t category) {
  thread_local std::unordered_map<std::int64_t, CategoryTyping> builtin;
  static const CategoryTyping kNotBuiltin;
  if (const auto known = builtin.find(category); known != builtin.end()) return known->second;
  CategoryTyping typing = category_typing_of(category);
  if (!typing.builtin) return kNotBuiltin;
  return builtin.emplace(category, std::move(typing)).first->second;
}

// Whether an element of a category typed so stays among the entities: a
// built-in category IFC has no class for holds nothing built. The one rule
// for an element made and for one decided by its id before it is made, so
// that the two never part.
bool category_keeps(const CategoryTyping& typing) {
  return !typing.builtin || typing.ifc_class.has_value();
}

}  // namespace

bool annotate_revit_element(const ElementCategoryMap& categories, IfcEntity& entity) {
  auto* element = std::get_if<BuildingElement>(&entity);
  return element == nullptr || annotate_revit_building_element(categories, *element);
}

namespace {

// The annotation of an element eligible for it, of id `id`; `category_of`
// gives an id's category, or null.
template <class CategoryOf>
bool annotate_eligible(const CategoryOf& category_of, std::int64_t id, BuildingElement& element) {
  static const LastingText set_name{std::string(kRevitElementPset)};
  // Handed to the set whole: each write through the set's list asked it
  // first for runs it might share, four times for each of a large
  // project's elements. The list's own items fill their room exactly, so
  // that the element's property list takes them as they are
  // (attach_all_element_properties). Each is made where it stays, in a
  // list of its size: a list made from braces copied each of them out of a
  // list of its own, made and dropped, for each of a large project's
  // elements.
  const auto own_list = [](auto... properties) {
    std::vector<Property> own;
    own.reserve(sizeof...(properties));
    (own.push_back(std::move(properties)), ...);
    return own;
  };
  const auto element_id = [id] { return Property{kElementId, IntegerValue{id}}; };
  const std::int64_t* found = category_of(id);
  if (found == nullptr) {
    element.property_set = PropertySet{set_name, PropertyList(own_list(element_id()))};
    return true;
  }
  const std::int64_t category = *found;
  const CategoryTyping& typing = category_typing(category);
  if (!category_keeps(typing)) return false;
  if (!typing.builtin) {
    element.property_set = PropertySet{
        set_name,
        PropertyList(own_list(element_id(), Property{kCategoryId, IntegerValue{category}}))};
    return true;
  }
  // Lasting text, kept with the category: a fresh string for each of a
  // large project's elements was a heap block made per element.
  element.ifc_type = *typing.ifc_class;
  element.property_set =
      PropertySet{set_name, PropertyList(own_list(element_id()), typing.properties)};
  return true;
}

template <class CategoryOf>
bool annotate_with(const CategoryOf& category_of, BuildingElement& element) {
  if (element.name.size() < 8 || !element.name.starts_with("Element-") || element.property_set ||
      !element.type_guid || element.type_guid->empty())
    return true;
  const auto id = parse_element_id(*element.type_guid);
  if (!id) return true;
  return annotate_eligible(category_of, *id, element);
}

}  // namespace

bool annotate_revit_building_element(const ElementCategoryMap& categories,
                                     BuildingElement& element) {
  return annotate_with(
      [&](std::int64_t id) -> const std::int64_t* {
        const auto found = categories.find(id);
        return found != categories.end() ? &found->second : nullptr;
      },
      element);
}

bool annotate_revit_building_element(ElementCategoryLookup& categories, BuildingElement& element) {
  return annotate_with([&](std::int64_t id) { return categories.find(id); }, element);
}

bool annotate_proxy_of(ElementCategoryLookup& categories, std::int64_t id,
                       BuildingElement& element) {
  // Its text was written from the id, which it reads back as: asked again
  // for each of a large project's proxies, its digits were a tenth of their
  // annotation.
  return annotate_eligible([&](std::int64_t of) { return categories.find(of); }, id, element);
}

bool keeps_element_of(ElementCategoryLookup& categories, std::int64_t id) {
  // An element of no category stays, as `annotate_with` keeps it.
  const std::int64_t* category = categories.find(id);
  return category == nullptr || category_keeps(category_typing(*category));
}

ElementCategoryList element_category_list(const ElementCategoryMap& categories) {
  return map_entry_list(categories, [](const auto& node) {
    return std::pair<std::int64_t, std::int64_t>(node.first, node.second);
  });
}

}  // namespace quelmar
