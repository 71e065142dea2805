#pragma once

// The 22-character GlobalIds of an exported file, the same from both IFC
// writers (the library's, for a model unchanged since it was read, and the
// editor's, for an edited one), so that an element keeps its GlobalId when a
// project is edited and exported again.
//
// Every GlobalId comes from the document's 64-bit key and a 64-bit number:
//   - an element, and a storey (a level is an element): the compressed form
//     of the 128-bit number whose upper half is the key and whose lower half
//     is the Revit element id;
//   - everything else (project, site, building, relations, property sets,
//     openings, elements without an id): the upper half is the key mixed
//     with the role of the entity, the lower half a number that is stable
//     for that role (the element id, the storey's level id, a position).
// So two projects never share a GlobalId unless their keys collide, and two
// exports of one project give the same GlobalIds.

#include <cstdint>
#include <string>
#include <string_view>

namespace quelmar {

// The 128-bit number high:low as 22 characters of
// "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz_$": a first
// character of 2 bits, then 21 of 6 bits, most significant first.
std::string ifc_guid_base64(std::uint64_t high, std::uint64_t low);

enum class IfcGuidRole : std::uint8_t {
  Project = 1,
  Site,
  Building,
  ProjectToSite,
  SiteToBuilding,
  BuildingToStoreys,
  StoreyWithoutLevel,  // by 1-based position
  Containment,         // by the storey's number (level id, or position)
  SpaceAggregation,    // by the storey's number
  ElementWithoutId,    // by 1-based entity position
  PropertySet,         // by the element's number
  PropertyLink,
  MaterialLink,
  MaterialGroup,  // by 1-based material position
  Opening,        // by the element's number
  Voids,
  Fills,
  Classification,  // by 1-based reference ordinal
  Grid,            // by 1-based grid ordinal
  GridContainment,
};

std::string ifc_role_guid(std::uint64_t document_key, IfcGuidRole role, std::uint64_t number);

// An element's (and a storey's, by its level id) GlobalId.
inline std::string ifc_element_guid(std::uint64_t document_key, std::int64_t element_id) {
  return ifc_guid_base64(document_key, static_cast<std::uint64_t>(element_id));
}

// The number that stands for an element among the relations of one role:
// its element id when it has one, else its position with the top bit set,
// so that the two never meet.
inline std::uint64_t ifc_element_number(bool has_id, std::int64_t element_id,
                                        std::uint64_t position) {
  return has_id ? static_cast<std::uint64_t>(element_id) : (position + 1) | (1ull << 63);
}

// 64-bit FNV-1a of the text's bytes: the document key of a model without a
// better identity (its project name).
std::uint64_t ifc_document_key_of(std::string_view text);

}  // namespace quelmar
