/*
 * Works out from one decoded view record which of four fixed mass categories the view shows. The
 * root object must first prove to be a project's own 3D view. Then the first object carrying the
 * exclusion tag is read, and its ids are taken away from the fixed list. The tags are compared
 * with those in the record, so they must come from the same class table.
 */
#include "quelmar/grep_mesh/view_mass_visibility.hpp"

#include <algorithm>
#include <array>

#include "quelmar/archive/field_values.hpp"

namespace quelmar {

namespace {

constexpr std::int64_t kMassCategory = -2003400;
constexpr std::array<std::int64_t, 4> kMassCategories = {kMassCategory, -2003403, -2003404,
                                                         -20034000};

}  // namespace

bool is_mass_category(std::int64_t category) {
  return std::ranges::find(kMassCategories, category) != kMassCategories.end();
}

ViewTags ViewTags::of(const ClassTable& table) {
  return {table.tag_of("DBView3d"), table.tag_of("IckyExcludedCategoriesSetPtrWrapper")};
}

std::optional<std::set<std::int64_t>> masses_shown_by_view(const ViewTags& tags,
                                                           const ClassTable& table,
                                                           const DecodedRecord& record) {
  const Object* root = record.root();
  if (!root || !tags.view3d || !tags.exclusions) return std::nullopt;
  if (!table.class_def(root->tag) || !table.derives_from(root->tag, *tags.view3d))
    return std::nullopt;
  // Templates only lend settings; a family's own views show the family.
  if (bool_field(*root, "m_isTemplate") != false) return std::nullopt;
  // The id -1 passes as no family, while 140852 ends the read here.
  if (positive_field_element_id(*root, "m_famId")) return std::nullopt;
  for (const ObjectEntry& entry : record.objects) {
    if (entry.object.tag != *tags.exclusions) continue;
    std::set<std::int64_t> excluded;
    const bool listed = for_each_list_item(entry.object.field(kExcludedCategoriesField),
                                           [&](const ArchiveValue& item) {
                                             if (const auto id = element_id_of_value(item))
                                               excluded.insert(*id);
                                             return true;
                                           });
    // An empty list still counts as read and leaves all four categories shown.
    if (!listed) return std::nullopt;
    std::set<std::int64_t> shown;
    // The empty set is an answer, "shows no masses", and differs from none, "says nothing about
    // masses".
    if (excluded.contains(kMassCategory)) return shown;
    for (const std::int64_t category : kMassCategories)
      if (!excluded.contains(category)) shown.insert(category);
    return shown;
  }
  return std::nullopt;
}

}  // namespace quelmar
