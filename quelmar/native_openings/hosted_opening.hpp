#pragma once

// A wall and the door or window it hosts, checked in the decoded records of
// a project for the one simple shape the hosted-wall copy reproduces: one
// straight wall without joins, cut once by a plain reciprocal cut, hosting
// one independent door or window family instance on the wall's own level,
// whose graphics and placement are in their plain form (or, for a window
// with two nested shared components, exactly the window and its two
// component references). The same checks run on the donor pair and on the
// copy written from it. Read-only; refusals are English texts.

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "quelmar/archive/decoded_record.hpp"
#include "quelmar/native_openings/nested_components.hpp"
#include "quelmar/schema/class_table.hpp"

namespace quelmar {

inline constexpr std::int64_t kWallsCategory = -2000011;
inline constexpr std::int64_t kDoorsCategory = -2000023;
inline constexpr std::int64_t kWindowsCategory = -2000014;

// (element id, frame kind) → the record decoded whole.
using NativeRecordMap = std::map<std::pair<std::int64_t, std::uint32_t>, DecodedRecord>;

struct HostedOpening {
  std::optional<ComponentPair> nested_components;  // as the caller passed it
  std::int64_t wall_id = 0;
  std::int64_t instance_id = 0;
  std::int64_t symbol_id = 0;  // `m_symbolId` of the instance's placement, > 0
  std::int64_t type_id = 0;    // `m_masterSymbolId` of the instance, > 0
  bool is_window = false;
};

// The positions of the wall's curve driver and of its driving line: "missing
// wall driver", "missing wall driving line", "expected one independent
// straight wall without joins", "expected a finite horizontal wall axis".
struct WallDrivingLine {
  std::uint64_t driver = 0;
  std::uint64_t line = 0;
};
std::expected<WallDrivingLine, std::string> wall_driving_line(const ClassTable& classes,
                                                              const DecodedRecord& wall);

// The checked pair, or the first refusal: the axis check's texts, "missing
// reciprocal native wall cut", "expected exactly one supported reciprocal
// wall cut", "expected an independent wall-hosted instance on its wall's
// level", "missing hosted family specification", "expected a native door or
// window", "missing family placement", "missing native geometry symbol",
// "missing loaded family type", "shared components are supported for
// native windows", the window graphics closure's texts, "native opening
// graphics and placement differ", and "missing hosted opening record" when
// the map lacks one of the six records.
std::expected<HostedOpening, std::string> read_hosted_opening(
    const ClassTable& classes, const NativeRecordMap& records, std::int64_t wall_id,
    std::int64_t instance_id, const std::optional<ComponentPair>& nested_components);

}  // namespace quelmar
