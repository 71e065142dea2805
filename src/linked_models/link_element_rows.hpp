#pragma once

// The rows of the link element listing: one JSON object per source element
// id of a linked model, with what the linked model and the link's registry
// record know of it.

#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "src/json/value.hpp"
#include "src/linked_models/link_mesh_edges.hpp"
#include "src/linked_models/registry_record.hpp"

namespace dorvek::links {

// One element of a linked model's snapshot: its box and its drawn edges
// (each mesh's plan edges placed by the element's instances), in feet in the
// linked project's coordinates.
struct LinkedElementEntry {
  std::string name;
  std::string category;
  std::array<double, 3> min_ft{};
  std::array<double, 3> max_ft{};
  std::vector<EdgeSegment> edges;
};
using LinkedElementList = std::map<std::int64_t, LinkedElementEntry>;

// The JSON text "added", "changed", "missing" or "ambiguous".
json::JsonValue link_change_kind_value(LinkChangeKind kind);

// What the links window's element list says of a change, as its Russian
// source text for the translation: "Добавлен", "Изменён", "Удалён",
// "Требует сверки".
std::string_view link_change_label(LinkChangeKind kind);

// One line of the links window's element list: the (translated) change
// label, two spaces, "#" and the id, two spaces, then the element's name,
// else its category; nothing after the id for an element the link no longer
// has. An element without a change starts with the two spaces.
std::string link_element_row_text(std::string_view label, std::int64_t id,
                                  const LinkedElementEntry* entry);

// Appends the rows of ids[offset .. offset + limit) (fewer at the end of the
// list): category, change, identity (decimal text, exact above 2^53),
// max_m, min_m, name, present, source_element_id; what is not known is
// null, `present` false for an id the linked model no longer has.
void link_element_rows(std::span<const std::int64_t> ids, std::uint64_t offset, std::uint64_t limit,
                       const Record& record, const LinkedElementList& elements,
                       json::JsonArray& rows);

}  // namespace dorvek::links
