#pragma once

// The short text a plan tag shows for its element, worked out from the
// current model every frame so a tag follows renames and parameter edits:
// the element's mark, else (for elements made in the editor) a category
// code with a running number, else its type name, its name or its category
// label. And the command that tags every door, window and room of a level
// that has no tag yet.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "src/model/model.hpp"

namespace dorvek {

// Ids at or below this are the editor's own created elements: their tag
// reads "code-N" with N = the distance from it, at least 1.
inline constexpr std::int64_t kCreatedTagIdBase = -1'000'000'000'000;

// The translated short code of a category label ("Д" for doors, "ЭЛ" for
// anything not in the table).
std::string category_short_code(std::string_view category_label);
// The frame a new tag of that category gets: circles for rooms and
// columns, hexagons for doors and windows, boxes for the rest.
TagFrame tag_frame_for_category(std::string_view category_label);

// "#id" for an id the current elements do not hold.
std::string element_category_label(const Model& model, std::int64_t id);

// Where a tag holds on to its element: the middle of the element's plan
// box (mm).
AnnotationPoint live_tag_target_at(const Element& element);
// How far (mm) a tag is drawn from where it was put: as far as its target
// has moved since; nothing for a tag of an older file or a target that is
// gone.
AnnotationPoint live_tag_shift(const Model& model, const LiveTag& tag);

// Appends a tag (head 450, 350 mm off the box centre) for every element of
// the level (or without a level) that passes category_is_labelled with the
// filter and has no tag on that level yet. The number appended; the caller
// makes it one annotation undo step.
std::uint64_t tag_all_on_level(Model& model, std::uint64_t level_index,
                               std::optional<std::string_view> category_label);

}  // namespace dorvek
