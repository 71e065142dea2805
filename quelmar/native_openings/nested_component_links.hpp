#pragma once

// The links that tie a window's two nested shared components to the window
// and its host wall, and each component's own records: the copies of a
// window reproduce the components only when all of them hold, and prove the
// same of the copy after the commit. Read-only; refusals are texts.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "quelmar/archive/decoded_record.hpp"
#include "quelmar/native_openings/hosted_opening.hpp"
#include "quelmar/schema/class_table.hpp"

namespace quelmar {

struct ComponentIds {
  std::int64_t symbol_id = 0;  // `m_symbolId` of the component's placement
  std::int64_t type_id = 0;    // `m_masterSymbolId` of the component
  friend bool operator==(const ComponentIds&, const ComponentIds&) = default;
};

// c1's ids, then c2's, in the order of the window's component table.
struct NestedComponentSummary {
  ComponentIds first;
  ComponentIds second;
  friend bool operator==(const NestedComponentSummary&, const NestedComponentSummary&) = default;
};

// Whether the list `list_name` of the one dependency object the record's
// root `m_parents` points at holds every id of `ids` as an element id.
bool dependency_list_contains_all(const DecodedRecord& record, std::string_view list_name,
                                  std::span<const std::int64_t> ids);

// None when `opening` carries no component pair; else the components' ids,
// or the first refusal: the component table's texts, "host and window lack
// reciprocal native component links", "component {id} is not an
// independent shared window component", "missing component specification",
// "missing component placement", "component {id} graphics and placement
// differ", "missing component geometry symbol", "missing component family
// type"; "missing hosted opening record" when the map lacks a record.
std::expected<std::optional<NestedComponentSummary>, std::string> verify_nested_components(
    const ClassTable& classes, const NativeRecordMap& records, const HostedOpening& opening);

// A hosted opening read and checked, with its nested components' ids.
struct CheckedHostedOpening {
  HostedOpening opening;
  std::optional<NestedComponentSummary> components;
};

// Whether a written opening kept the donor's family: the same symbol and
// type, door or window, and the same nested components.
inline bool same_family_identity(const CheckedHostedOpening& written,
                                 const CheckedHostedOpening& donor) {
  return written.opening.symbol_id == donor.opening.symbol_id &&
         written.opening.type_id == donor.opening.type_id &&
         written.opening.is_window == donor.opening.is_window &&
         written.components == donor.components;
}

}  // namespace quelmar
