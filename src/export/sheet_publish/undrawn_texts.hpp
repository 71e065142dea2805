#pragma once

// The texts of the list of what a sheet's page leaves out. An item is named
// by its element ids in a fixed form that reads the same in every language
// (a user quotes it to find the element); what is said about an item is an
// interface text and follows the current language.

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

namespace dorvek::native_sheet {

// "FamilyInstance #12": an instance on the sheet that is not drawn.
std::string family_instance_item(std::int64_t instance);
// "part (#12)": a part of the title block placed as instance 12.
std::string title_block_part_item(std::string_view part, std::int64_t instance);
// "Level 1 (#40), viewport #41": a placed view that is not drawn at all.
std::string unread_view_item(std::string_view name, std::int64_t view, std::int64_t viewport);
// "Level 1 (#40): FamilyInstance #12": a symbol the placed view owns.
std::string view_annotation_item(std::string_view name, std::int64_t view, std::int64_t annotation);
// "Level 1 (#40): what": something a drawn placed view leaves out.
std::string view_part_item(std::string_view name, std::int64_t view, std::string_view what);
// "Schedule #40 (#41)": a schedule view and its placement on the sheet.
std::string schedule_item(std::int64_t view, std::int64_t placement);

// What is said about an item, in the current language.
std::string unreadable_lines(std::size_t n);
std::string unread_curves(std::string_view kind, std::size_t n);
std::string fixed_texts(std::size_t n);
std::string unreadable_labels(std::size_t n);
// "view elements FilledRegion not drawn yet: 2": what a drafting view owns
// and does not draw, by class.
std::string view_elements_not_drawn(std::string_view kind, std::size_t n);
std::string tags_not_drawn(std::size_t n);
std::string labels_without_value(std::string_view parameters);
std::string characters_no_font_has(const std::set<char32_t>& characters);
std::string lines_not_numbers(std::size_t n);
// A layer of a placed section or 3D view drawn only approximately or not at
// all, from the short English label its reader gives it; a label it does
// not know is given as it is.
std::string view_layer(std::string_view label);

}  // namespace dorvek::native_sheet
