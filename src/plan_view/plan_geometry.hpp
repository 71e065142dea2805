#pragma once

// Small geometric and selection routines beside the plan view: the arc
// through three points and its tessellation (from the model, which builds
// arc walls with them), whether an element belongs to the categories plan
// labels mark, the group to dissolve for a selection, and the element
// search of the dialogs.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "src/model/arc_geometry.hpp"

namespace quelmar {
struct ModelGroup;
}

namespace dorvek {

struct Model;
struct Element;


// With a label: the element's category label equals it; without one: the
// element is a window, a door or a room.
bool category_is_labelled(std::optional<std::string_view> label, const Element& element);

// A document group (id 1 or more) not part of an array, with a selected member.
bool group_has_selected_member(const std::set<std::int64_t>& selection,
                               const quelmar::ModelGroup& group);

// The element's display name or one of its text parameters contains the
// search text (given in lower case), compared in lower case.
bool element_matches_search(const Model& model, std::string_view lower_text,
                            const Element& element);

}  // namespace dorvek
