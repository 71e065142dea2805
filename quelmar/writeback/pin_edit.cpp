/*
 * Flips the lock flag on one decoded element root and wraps that change as a record edit that can
 * be run later. The liveness test and the flag change both sit in element_lock_edit, which the
 * edit's callback and the file scan share, so the scan returns only elements the edit would accept
 * in that decoded form. The scan goes through partition streams, their frames and their records in
 * order, passes over what it cannot read or decode, and stops at the first record that takes the
 * flip.
 */
#include "quelmar/writeback/pin_edit.hpp"

#include <fmt/format.h>

#include "quelmar/archive/record_decoder.hpp"
#include "quelmar/base/endian.hpp"
#include "quelmar/base/refusable.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/element_index/live_copies.hpp"
#include "quelmar/element_index/record_locations.hpp"
#include "quelmar/partitions/frame_inflate.hpp"
#include "quelmar/partitions/partition_index.hpp"
#include "quelmar/partitions/record_framing.hpp"
#include "quelmar/schema/class_table.hpp"
#include "quelmar/schema/file_records.hpp"

namespace quelmar {
namespace {

// Presence alone is not enough for m_moribund: it must hold a boolean, so an integer 0 there makes
// the element count as not live.
bool is_live_project_element(const Object& root, std::int64_t element_id) {
  const ArchiveValue* id = root.field("m_id");
  const ArchiveValue* family = root.field("m_famId");
  const ArchiveValue* moribund = root.field("m_moribund");
  if (!id || !family || !moribund) return false;
  const auto* dying = moribund->get_if<av::Bool>();
  return element_id_of_value(*id) == element_id && element_id_of_value(*family) == -1 && dying &&
         !dying->value;
}

}  // namespace

NumbersOrRefusal element_lock_edit(std::int64_t element_id, bool locked, DecodedRecord& record) {
  if (record.objects.empty()) return std::unexpected(std::string("missing element root"));
  Object& root = record.objects.front().object;
  if (!is_live_project_element(root, element_id))
    return std::unexpected(std::string("not a live project element"));
  ArchiveValue* field = root.field("m_locked");
  auto* flag = field ? field->get_if<av::Bool>() : nullptr;
  if (!flag) return std::unexpected(std::string("missing native element lock field"));
  // An empty list is still a success. Callers that test only whether the result has a value cannot
  // tell "already set" from "changed".
  if (flag->value == locked) return std::vector<std::uint64_t>{};
  flag->value = locked;
  return std::vector<std::uint64_t>{0};
}

RecordEdit set_pinned_record_edit(std::int64_t element_id, bool pinned) {
  RecordEdit edit;
  edit.label = fmt::format("set pin {} to {}", element_id, pinned ? "true" : "false");
  edit.element_id = static_cast<std::uint64_t>(element_id);
  edit.deletes_record = false;
  edit.record_kind = 1;
  edit.root_only = true;  // the lock flag and the liveness fields are the root's
  // The id and the wanted state are captured by value, since the callback runs after this
  // function's parameters are gone.
  edit.edit_fn = [element_id, pinned](const ClassTable&, DecodedRecord& record) {
    return element_lock_edit(element_id, pinned, record);
  };
  return edit;
}

std::optional<PinnableElement> first_pinnable_element(const RvtFile& file) {
  auto table = quelmar::class_table(file);
  if (!table) return std::nullopt;
  const unsigned width = commit_id_width(file);
  // Older copies of an element stored twice are not what a pin changes,
  // and an element whose copies are unsettled cannot be pinned.
  std::shared_ptr<const LiveCopies> copies;
  if (auto found = live_copies(file)) copies = *found;
  for (const std::string& name : file.list_streams()) {
    if (!name.starts_with("Partitions/")) continue;
    auto payload = file.read_payload(name);
    if (!payload) continue;
    const auto frames = partition_frames_of(*payload).frames;
    for (std::size_t fi = 0; fi < frames.size(); ++fi) {
      if (frames[fi].frame_kind != kElementFrameKind) continue;
      auto inflated =
          inflate_partition_frame(*payload, frames[fi], file.limits().max_inflated_bytes);
      if (!inflated) continue;
      for (const RecordSpan& r : scan_tagged_records(*inflated, width)) {
        // The 4 bytes after the body must lie in the frame too: offset 100 with length 20 needs at
        // least 124 inflated bytes. This test comes first so that the checksum is compared only
        // for a record that fits.
        if (r.offset + r.len + 4 > inflated->size() || !record_checksum_matches(*inflated, r))
          continue;
        if (copies && !copies->takes(r.id, kElementFrameKind, name)) continue;
        const auto body = std::span<const std::uint8_t>(*inflated).subspan(r.offset, r.len);
        DecodedRecord d =
            decode_record(**table, {}, body, 2, load_u16le(body.data()), kElementRootIndex);
        if (!d.complete() || !d.objects[0].object.locked_flag()) continue;
        const bool locked = *d.objects[0].object.locked_flag();
        // Asking for the opposite value makes this a trial run of a real flip. It alters only the
        // decoded copy, and locked was read beforehand, so the returned state is the stored one.
        if (element_lock_edit(static_cast<std::int64_t>(r.id), !locked, d))
          return PinnableElement{r.id, locked, name, fi};
      }
    }
  }
  return std::nullopt;
}

}  // namespace quelmar
