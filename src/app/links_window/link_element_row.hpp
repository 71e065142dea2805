#pragma once

// The rows of the links window's element list, one range of them at a time
// (the list draws only the rows in sight): each row one selectable line
// that says what happened to the element at the link's last reading, its id
// and its name. A click chooses the element, a double click asks the editor
// to show it; an element the link no longer has can be chosen but not shown.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "src/linked_models/link_element_rows.hpp"
#include "src/linked_models/registry_record.hpp"

namespace dorvek {

// A linked element: the link's id and the element's id in the linked file.
using LinkedElementKey = std::pair<std::string, std::int64_t>;

// Draws ids[first, end) (clamped to the list). `selected` shows as chosen
// only with this link's id, so a click in another link's list never keeps
// the previous link's choice; a double click replaces `focus`.
void link_element_row(std::size_t first, std::size_t end, std::span<const std::int64_t> ids,
                      const std::map<std::int64_t, LinkChangeKind>& changes,
                      const links::LinkedElementList& shapes, const std::string& link_id,
                      std::optional<LinkedElementKey>& selected,
                      std::optional<LinkedElementKey>& focus);

}  // namespace dorvek
