#pragma once

// Whether an element is the door or window of a wall, as the copy of a wall
// together with its insert looks for it (the copy needs exactly one): a door
// or window class, not nested in another family instance, hosted by the wall.

#include <cstdint>
#include <optional>
#include <string_view>

namespace dorvek {

struct InsertFacts {
  std::string_view ifc_class;                  // the element's IFC class text, exact bytes
  std::optional<std::int64_t> super_instance;  // its record's m_superInstanceId reference
  std::optional<std::int64_t> host;            // its record's m_hostId reference
};

// "IFCDOOR", "IFCWINDOW", "IFCDOORSTANDARDCASE" or "IFCWINDOWSTANDARDCASE",
// the whole text in upper case: a longer class that only begins so is not.
bool is_door_or_window_class(std::string_view ifc_class);

// A door or window class, no m_superInstanceId, and m_hostId equal to the wall.
bool is_hosted_insert(const InsertFacts& element, std::int64_t wall_id);

}  // namespace dorvek
