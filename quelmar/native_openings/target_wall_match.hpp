#pragma once

// A door or window is copied onto another wall of its project by rewriting
// that wall's records from its donor wall's, moved in plan. That is sound
// only when the target is the donor in all but its place: same type,
// level, constraints, direction, length, height and stored geometry
// history, hosting nothing, and clear of the donor. These routines prove
// it, carry the opening's entries into the target's dependency lists, and
// let the rewritten wall keep the target's own parameter sets. Records are
// changed in place; a refusal may leave them part-changed, and the caller
// discards them. Refusals are texts. Feet.

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quelmar/archive/decoded_record.hpp"
#include "quelmar/native_openings/record_translation.hpp"
#include "quelmar/schema/class_table.hpp"

namespace quelmar {

// How far apart stored axis numbers of twin walls may lie.
inline constexpr double kTwinAxisToleranceFt = 1e-6;
// How far apart their boxes may lie, and how much of the donor's box the
// target may overlap.
inline constexpr double kTwinBoxToleranceFt = 0.002;
// The unconnected height, free to differ on a wall bound to a top level.
inline constexpr std::int64_t kWallUserHeightParam = -1001105;

// (donor id, new id): the donor wall and the target first, then the
// opening and its components.
using PlacementMap = std::vector<std::pair<std::int64_t, std::int64_t>>;

// The plan translation from the donor to the target wall, or the first
// refusal: the axis readers' texts, "target must be an empty independent
// wall with the same type, level, constraints and direction", "invalid
// wall axis coordinates", "wall axes differ in height, length or parameter
// origin", "invalid wall axis translation", "placement target overlaps the
// donor", "wall dimensions or vertical extents differ", "wall geometry or
// stored constraints differ in {field}", "wall metadata differ in {field}",
// "wall base geometry history differs in {field}", "expected one native
// {field}", "invalid native wall outline".
std::expected<PlanOffset, std::string> match_target_wall(const ClassTable& classes,
                                                         const DecodedRecord& donor_element,
                                                         const DecodedRecord& target_element,
                                                         const DecodedRecord& donor_header,
                                                         const DecodedRecord& target_header);

// The donor header's dependency entries for the opening graph (the map's
// entries after the first) appended, renumbered, to the target header's
// lists, which are then sorted by id. Refusals: "expected one native
// m_parents", "empty placement map", "wall dependency kinds differ",
// "invalid native wall {list}", "wall dependencies differ in {list}",
// "missing target wall dependency list", id replacement's texts.
std::expected<void, std::string> transfer_wall_dependencies(const DecodedRecord& donor_header,
                                                            DecodedRecord& target_header,
                                                            const PlacementMap& placement);

// The copied wall record keeps the target's own parameter-value sets:
// "target and donor use different wall string-parameter archives",
// "missing wall string parameters", "missing native wall parameter field",
// "unsupported wall parameter ownership".
std::expected<void, std::string> adopt_target_parameter_sets(DecodedRecord& copied,
                                                             const DecodedRecord& target);

// Shared pieces.
std::expected<std::uint64_t, std::string> single_root_target(const DecodedRecord& record,
                                                             std::string_view field);
std::expected<std::array<double, 6>, std::string> wall_outline_box(const DecodedRecord& record);
bool objects_equal_except(const Object& a, const Object& b,
                          std::span<const std::string_view> excluded);
bool object_lists_equal(const DecodedRecord& a, std::span<const std::uint64_t> at_a,
                        const DecodedRecord& b, std::span<const std::uint64_t> at_b);
bool double_parameter_sets_match(const Object& donor, const Object& target, bool top_constrained);

}  // namespace quelmar
