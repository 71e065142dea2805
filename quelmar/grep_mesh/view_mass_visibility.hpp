#pragma once

// Whether a project shows its masses. Revit draws masses in a view only when
// the view's visibility settings show the Mass category, and a mass study
// (a massing or solar model, say) keeps them visible, while a design model
// usually hides them. A view record stores the categories it leaves out in
// one object ("IckyExcludedCategoriesSetPtrWrapper", its "m_categoryIds"),
// in every release from 2012 on; a project's own 3D views say what the
// model shows in 3D.

#include <cstdint>
#include <optional>
#include <set>
#include <vector>

#include "quelmar/archive/decoded_record.hpp"
#include "quelmar/archive/nested_field_read.hpp"
#include "quelmar/schema/class_table.hpp"

namespace quelmar {

// The categories of mass elements, which a model view hides unless a 3D
// view of the project shows them: OST_Mass, OST_MassFloor, OST_MassForm and
// the obsolete mass id.
bool is_mass_category(std::int64_t category);

inline constexpr std::string_view kExcludedCategoriesField = "m_categoryIds";
// The exclusion set is looked for among all of the view record's objects.
inline constexpr NestedFieldRead kMassVisibilityNestedReads[] = {{{}, kExcludedCategoriesField}};

// The tags a view record is told by.
struct ViewTags {
  std::optional<std::uint16_t> view3d;      // "DBView3d"
  std::optional<std::uint16_t> exclusions;  // the category exclusion set

  static ViewTags of(const ClassTable& table);
};

// For the record of one of the project's own 3D views (a "DBView3d" that is
// no template and belongs to no family): the mass categories it shows, that
// is those it leaves out neither themselves nor through OST_Mass. None for
// any other record, and for a view whose exclusion set is not found (its
// layout unknown: masses stay hidden).
std::optional<std::set<std::int64_t>> masses_shown_by_view(const ViewTags& tags,
                                                           const ClassTable& table,
                                                           const DecodedRecord& record);

}  // namespace quelmar
