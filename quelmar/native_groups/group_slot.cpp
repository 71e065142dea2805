#include "quelmar/native_groups/group_slot.hpp"

#include <string_view>
#include <tuple>
#include <vector>

#include "quelmar/access/record_accessors.hpp"
#include "quelmar/archive/record_decoder.hpp"
#include "quelmar/base/limits.hpp"
#include "quelmar/element_index/record_locations.hpp"
#include "quelmar/element_index/run_segments.hpp"
#include "quelmar/partitions/frame_layout.hpp"
#include "quelmar/partitions/partition_scan.hpp"
#include "quelmar/partitions/record_framing.hpp"
#include "quelmar/schema/file_records.hpp"
#include "quelmar/writeback/instance_record_values.hpp"

namespace quelmar {
namespace {

bool empty_list(const Object& object, std::string_view name) {
  const ArchiveValue* value = object.field(name);
  const auto* list = value ? value->get_if<av::List>() : nullptr;
  return list && list->items.empty();
}

// Nothing hosts, owns or pins the instance, and no array holds it: a copy
// of a group may only take such instances as its members.
bool stands_free(const DecodedRecord& record, const ClassTable& table, const Object& root) {
  for (const char* owner :
       {"m_hostId", "m_ownerElemId", "m_superInstanceId", "m_unplacedOwnerId", "m_ownerDBViewId"})
    if (field_element_id(root, owner) != -1) return false;
  for (const char* list : {"m_explicitHostIds", "m_extraHostIds", "m_refs"})
    if (!empty_list(root, list)) return false;
  if (bool_field(root, "m_locked") != false) return false;
  const auto cell_list = single_field_pointer_target(record, 0, "m_cellList");
  if (!cell_list) return true;
  for (const std::uint64_t cell : field_pointer_entries(record, cell_list->position, "m_cells"))
    if (cell < record.objects.size() &&
        class_named(table, record.objects[cell].object.tag, "BaseArrayMembership"))
      return false;
  return true;
}

}  // namespace

std::optional<GroupSlot> read_group_slot(const DecodedRecord& record, const ClassTable& table,
                                         std::int64_t id, bool expect_free) {
  const Object* root = project_owned_root(record, id);
  if (!root || !class_named(table, root->tag, "FamilyInstance") || record.error) return {};
  if (expect_free && !stands_free(record, table, *root)) return {};
  const auto info = single_field_pointer_target(record, 0, "m_pInstanceInfo");
  if (!info || !info->object) return {};
  // Real instances keep their symbol on the placement, not on the instance
  // itself; an instance that had one of its own would be read from there.
  GroupSlot slot;
  const auto symbol = root->field("m_symbolId")
                          ? positive_field_element_id(*root, "m_symbolId")
                          : positive_field_element_id(*info->object, "m_symbolId");
  const auto level = field_element_id(*root, "m_assocLevelId");
  const auto option = field_element_id(*root, "m_designOptionId");
  const auto created = field_element_id(*root, "m_createdPhaseId");
  const auto demolished = field_element_id(*root, "m_demolishedPhaseId");
  if (!symbol || !level || !option || !created || !demolished) return {};
  slot.symbol_id = *symbol;
  slot.level_id = *level;
  slot.design_option_id = *option;
  slot.created_phase_id = *created;
  slot.demolished_phase_id = *demolished;
  const auto placement = read_instance_transform(info->object->fields);
  if (!placement) return {};
  slot.rotation = placement->matrix;
  slot.origin = placement->origin;
  if (const auto membership = unique_cell_of_class(record, table, "ElementGroupMembership");
      membership && membership->object)
    if (const auto group = positive_field_element_id(*membership->object, "m_groupId")) {
      slot.grouped = true;
      slot.group_id = *group;
    }
  return slot;
}

namespace {

// The segments (stream, first frame, frames) that hold the one element record
// of each wanted id, or none when an id has no such record or more than one.
std::optional<std::set<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>>> wanted_segments(
    const RecordLocations& located, const std::set<std::int64_t>& wanted) {
  std::set<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>> out;
  for (const std::int64_t id : wanted) {
    const auto found = located.find(static_cast<std::uint64_t>(id), kElementFrameKind);
    if (found.size() != 1) return std::nullopt;
    out.emplace(found[0].stream, found[0].first_frame, found[0].frames);
  }
  return out;
}

}  // namespace

RvtResult<std::map<std::int64_t, GroupSlot>> read_group_slots(
    const RvtFile& file, const std::set<std::int64_t>& wanted,
    const std::set<std::int64_t>& definition_members, const RecordLocations* located) {
  std::map<std::int64_t, GroupSlot> slots;
  if (wanted.empty()) return slots;
  auto classes = class_table(file);
  if (!classes) return fail(classes.error());
  const ClassTable& table = **classes;
  const OverrideLengths none;
  const unsigned id_width = element_id_width(table);
  const auto take = [&](std::span<const std::uint8_t> run, const RecordSpan& span) {
    const auto id = static_cast<std::int64_t>(span.id);
    if (!wanted.contains(id)) return;
    const DecodedRecord record = decode_element_record(table, none, run, span);
    // A record the decoder did not read to its very end is not
    // understood well enough to be compared.
    if (!record.complete() || record.end != span.clamped_end(run.size())) return;
    if (auto slot = read_group_slot(record, table, id, !definition_members.contains(id)))
      slots.insert_or_assign(id, *slot);
  };
  // Each wanted record read from its own segment, which a scan of the run
  // reads it from as well.
  if (located && located->whole && located->id_width == id_width)
    if (const auto segments = wanted_segments(*located, wanted)) {
      std::optional<std::uint32_t> stream;
      std::vector<std::uint8_t> payload;
      RunState segment;
      for (const auto& [s, first, frames] : *segments) {
        const LocatedStream& named = located->streams[s];
        if (stream != s) {
          auto read = file.read_stream_payload(named.name, max_stream_bytes);
          if (!read) return fail(read.error());
          payload = std::move(*read);
          stream = s;
          if (partition_frames_of(payload).frames != named.frames) break;
        }
        auto done = for_each_run_segment(payload, named.frames, first, first + frames, id_width,
                                         max_stream_bytes, named.name, segment,
                                         [&](RunState& seg) -> RvtResult<void> {
                                           for (const RecordSpan& span : seg.records)
                                             take(seg.joined, span);
                                           return {};
                                         });
        if (!done) return fail(done.error());
      }
      if (slots.size() >= wanted.size()) return slots;
      slots.clear();
    }
  // Partitions in listing order, a later record of an id replacing an
  // earlier one, as the group reader takes the members; the scan ends once
  // every wanted id has a slot.
  for (const std::string& stream : partition_stream_names(file)) {
    auto outcome = scan_partitions_with<Found>(
        file, stream, id_width, [&](std::span<const std::uint8_t> run) -> ScanOutcome<Found> {
          for (const RecordSpan& span : scan_tagged_records(run, id_width)) take(run, span);
          return slots.size() >= wanted.size() ? ScanOutcome<Found>::found({})
                                               : ScanOutcome<Found>::not_found();
        });
    if (outcome.is_error()) return fail(outcome.error());
    if (outcome.is_found()) break;
  }
  return slots;
}

}  // namespace quelmar
