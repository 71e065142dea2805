#include "quelmar/native_views/plan_tag_record.hpp"

#include <cmath>

#include "quelmar/archive/field_values.hpp"

namespace quelmar::native_sheet {

namespace {

using quelmar::ArchiveValue;
using quelmar::av::Bool;

// Plan positions are stored as two numbers or, in real files, as a point of
// three whose height the plan does not use.
std::optional<std::array<double, 2>> finite_xy(const ArchiveValue* value) {
  if (!value) return std::nullopt;
  const std::vector<double> numbers = value->collect_numbers();
  if (numbers.size() != 2 && numbers.size() != 3) return std::nullopt;
  if (!std::isfinite(numbers[0]) || !std::isfinite(numbers[1])) return std::nullopt;
  return std::array<double, 2>{numbers[0], numbers[1]};
}

// A leader field on the root, else on the first tagged entity (where
// independent tags keep it).
const ArchiveValue* leader_field(const Object& root, const Object* entity, std::string_view name) {
  if (const ArchiveValue* value = root.field(name)) return value;
  return entity ? entity->field(name) : nullptr;
}

std::optional<std::int64_t> positive(std::optional<std::int64_t> id) {
  if (id && *id > 0) return id;
  return std::nullopt;
}

}  // namespace

PlanTagRecord read_plan_tag(const DecodedRecord& record, const Object& root, std::int64_t tag_id,
                            std::string_view class_name) {
  PlanTagRecord tag;
  tag.class_name = std::string(class_name);
  tag.tag_id = tag_id;
  tag.symbol_id = field_element_id(root, "m_symbolId");

  const std::vector<const Object*> tagged = pointed_objects(record, 0, "m_taggedEntitiesCell");
  if (root.field("m_taggedRoomElemId")) {
    tag.tagged_id = positive(field_element_id(root, "m_taggedRoomElemId"));
  } else if (!tagged.empty()) {
    tag.tagged_id = positive(field_element_id(*tagged.front(), "m_taggedId"));
  } else if (!root.field("m_taggedEntitiesCell")) {
    // Independent tags saved before 2022 tag one element, named on the root.
    tag.tagged_id = positive(field_element_id(root, "m_taggedElementId"));
  }

  // Independent tags keep head and orientation in their orientation cell.
  // Room tags, and independent tags saved before 2022, have no such cell:
  // the root holds the orientation without a rotation angle, and the head
  // as "m_point" (room tags, offset by a leader) or as the absolute
  // "m_absHeadPos".
  const Object* orientation = single_pointed_object(record, 0, "m_oTagOrientationCell");
  const char* root_head = root.field("m_point")        ? "m_point"
                          : root.field("m_absHeadPos") ? "m_absHeadPos"
                                                       : nullptr;
  const bool on_root = !orientation && !root.field("m_oTagOrientationCell") && root_head &&
                       root.field("m_orientation");
  if (on_root) orientation = &root;
  if (orientation) {
    auto head = finite_xy(orientation->field(on_root ? root_head : "m_headLocation"));
    const bool absolute = on_root && std::string_view(root_head) == "m_absHeadPos";
    if (!absolute) tag.leader.end = head;
    if (head && !absolute && bool_field(root, "m_bLeader").value_or(false)) {
      const auto offset = finite_xy(root.field("m_tagOffset"));
      if (offset) {
        (*head)[0] += (*offset)[0];
        (*head)[1] += (*offset)[1];
      } else {
        head.reset();  // a leader without a readable offset leaves the head unknown
      }
    }
    if (head && std::isfinite((*head)[0]) && std::isfinite((*head)[1])) tag.head = head;
  }

  tag.leader.on = bool_field(root, "m_bLeader").value_or(false);
  const Object* entity = tagged.empty() ? nullptr : tagged.front();
  const ArchiveValue* straight = leader_field(root, entity, "m_bLeaderIsStraight");
  if (!straight) straight = leader_field(root, entity, "m_isStraightLeader");
  const auto* straight_flag = straight ? straight->get_if<Bool>() : nullptr;
  if (straight_flag) tag.leader.straight = straight_flag->value;
  tag.leader.elbow_offset = finite_xy(leader_field(root, entity, "m_elbowOffset"));
  const ArchiveValue* enabled = leader_field(root, entity, "m_isLeaderEnabled");
  const auto* enabled_flag = enabled ? enabled->get_if<Bool>() : nullptr;
  if (enabled_flag) tag.leader.enabled = enabled_flag->value;

  if (record.error) {
    tag.problem = std::string(kIncompleteTag);
  } else if (tagged.size() > 1) {
    tag.problem = std::string(kMultipleTagged);
  } else {
    const auto kind = orientation ? int_of(orientation->field("m_orientation")) : std::nullopt;
    const auto angle = !orientation ? std::nullopt
                       : on_root    ? std::optional<double>(0.0)
                                    : number_of(orientation->field("m_rotationAngle"));
    const bool upright = kind && *kind == 0 && angle && std::fabs(*angle) < 1e-9;
    if (!upright) tag.problem = std::string(kTagRotated);
  }
  return tag;
}

}  // namespace quelmar::native_sheet
