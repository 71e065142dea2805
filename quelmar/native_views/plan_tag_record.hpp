#pragma once

// One tag of a plan view as the sheet draws it: which symbol draws it, what
// it tags, where its head sits and why it cannot be drawn exactly, if so.
// A tag that cannot be fully read still gets a record, with a problem text.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "quelmar/native_views/visit_imports.hpp"

namespace quelmar::native_sheet {

inline constexpr std::string_view kIncompleteTag = "incomplete tag record";
inline constexpr std::string_view kMultipleTagged = "multiple tagged references";
inline constexpr std::string_view kTagRotated = "tag orientation unavailable or rotated";

struct TagLeader {
  std::optional<bool> straight;                       // "m_bLeaderIsStraight"
  std::optional<std::array<double, 2>> elbow_offset;  // "m_elbowOffset"
  std::optional<bool> enabled;                        // "m_isLeaderEnabled"
  bool on = false;                                    // "m_bLeader" is true
  // Where the leader meets the tagged element: the head location the
  // orientation cell stores, before the tag's offset.
  std::optional<std::array<double, 2>> end;

  friend bool operator==(const TagLeader&, const TagLeader&) = default;
};

struct PlanTagRecord {
  std::optional<std::int64_t> symbol_id;
  std::optional<std::int64_t> tagged_id;  // only a positive id
  std::optional<std::array<double, 2>> head;
  TagLeader leader;
  std::string class_name;  // "IndependentTag" or "RoomTag"
  std::int64_t tag_id = 0;
  std::optional<std::string> problem;
};

PlanTagRecord read_plan_tag(const DecodedRecord& record, const Object& root, std::int64_t tag_id,
                            std::string_view class_name);

}  // namespace quelmar::native_sheet
