#pragma once

// Curtain walls of a read document. A curtain wall's own record draws no
// triangles: Revit draws it through further elements it hosts, its panels
// and mullions, each a family instance whose record names the wall as its
// host. To the user the curtain wall is the one element of the Walls
// category that is picked, shown in the palette and edited; its panels and
// mullions are its members. So the model takes each such wall as one
// element whose placed meshes are its members' meshes, and the members are
// no elements of their own.
//
// A member is a placed element of the curtain panel or mullion category
// whose information names a host by `m_hostId`; the host is a curtain wall
// when the catalogue knows it as a wall (its category, or its class). A
// basic wall used as a curtain panel keeps its own element: it is a wall,
// not a panel.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <vector>

namespace quelmar {
struct ModelGeometry;
}  // namespace quelmar

namespace dorvek {

inline constexpr std::int64_t kCurtainPanelsCategory = -2000170;    // OST_CurtainWallPanels
inline constexpr std::int64_t kCurtainMullionsCategory = -2000171;  // OST_CurtainWallMullions

// Curtain wall id -> its members' ids, both ascending.
using CurtainWallMembers = std::map<std::int64_t, std::vector<std::int64_t>>;

// Every curtain wall of the catalogue with the placed panels and mullions it
// hosts; a wall that hosts none of them is no entry.
CurtainWallMembers curtain_wall_members(const quelmar::ModelGeometry& catalog);
// The same, given the ids of the catalogue's placed elements in ascending
// order, as a caller that has walked the placements already holds them.
CurtainWallMembers curtain_wall_members(const quelmar::ModelGeometry& catalog,
                                        std::span<const std::int64_t> placed_ids);

// Whether a wall hosts placed panels or mullions.
bool hosts_curtain_members(const quelmar::ModelGeometry& catalog, std::int64_t wall);

// The curtain wall a placed panel or mullion belongs to, or none.
std::optional<std::int64_t> curtain_wall_of_member(const quelmar::ModelGeometry& catalog,
                                                   std::int64_t element);

}  // namespace dorvek
