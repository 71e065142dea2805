#pragma once

// What a view shows, as its own record says: its detail level, the
// elements and categories hidden in it, whether model or annotation
// categories are off as a whole, the colour scheme it fills rooms with, and
// whether its material cut patterns can be drawn as stored (they can only
// when it overrides no graphics). A sheet draws each placed view with its
// own settings, not with those of the window's plan.

#include <cstdint>
#include <optional>
#include <set>

#include "quelmar/archive/decoded_record.hpp"
#include "quelmar/schema/class_table.hpp"

namespace dorvek::native_sheet {

// Built-in categories a placed plan's own marks belong to.
inline constexpr std::int64_t kGridsCategory = -2000220;
inline constexpr std::int64_t kLevelsCategory = -2000240;
inline constexpr std::int64_t kGenericAnnotationsCategory = -2000150;
inline constexpr std::int64_t kRoomsCategory = -2000160;
inline constexpr std::int64_t kDimensionsCategory = -2000260;
// The view's detail level parameter: 1 coarse, 2 medium, 3 fine.
inline constexpr std::int64_t kViewDetailLevelParameter = -1011002;

struct ViewVisibility {
  std::optional<std::int64_t> room_fill_scheme;
  std::optional<std::int64_t> detail_level;
  std::set<std::int64_t> hidden_elements;
  std::set<std::int64_t> excluded_categories;
  bool models_excluded = false;
  bool annotations_excluded = false;
  bool cut_patterns_shown = false;
  friend bool operator==(const ViewVisibility&, const ViewVisibility&) = default;
};

// Never fails: a field of another kind than expected counts as absent.
ViewVisibility read_view_visibility(const quelmar::DecodedRecord& view,
                                    const quelmar::ClassTable& classes);

// Whether the view shows an annotation of that category and element.
bool shows_annotation(const ViewVisibility& visibility, std::int64_t category,
                      std::int64_t element);

}  // namespace dorvek::native_sheet
