/*
 * Two batch visitors walk the records of a run and store the bodies of the wanted ones in the map
 * their context refers to. Both answer not found even after taking copies, so the result is read
 * from that map once the scan ends. One matches kind and id together and fails on damage; the
 * other matches the id alone and steps over it.
 */
#include "quelmar/visitors/raw_record_copies.hpp"

#include <fmt/format.h>

namespace quelmar {
namespace {

std::vector<std::uint8_t> body_copy(std::span<const std::uint8_t> batch, const RecordSpan& span) {
  const auto body = span_body(batch, span);
  return {body.begin(), body.end()};
}

}  // namespace

std::string raw_record_key_text(const RawRecordKey& key) {
  return fmt::format("({}, {})", key.first, key.second);
}

CollectOutcome collect_consolidated_opening_records(ConsolidatedCopyContext& context,
                                                    const RunView& batch) {
  const std::uint32_t kind = batch.frame_kind;
  for (const RecordSpan& span : batch_records(batch, context.id_width)) {
    const RawRecordKey key{kind, span_element_id(span)};
    if (!context.wanted.contains(key)) continue;
    const bool damaged = kind != kPlainFrameKind && !record_checksum_matches(batch.bytes, span);
    if (damaged || !context.records.try_emplace(key, body_copy(batch.bytes, span)).second) {
      // The erase also drops an earlier good copy, so a refused key leaves nothing in the map,
      // while keys taken before it stay.
      context.records.erase(key);
      return CollectOutcome::failure(RvtError::malformed(
          "invalid or duplicate native opening record in consolidated partition"));
    }
  }
  return CollectOutcome::not_found();
}

CollectOutcome collect_compact_replay_records(CompactReplayContext& context, const RunView& batch) {
  const std::uint32_t kind = batch.frame_kind;
  for (const RecordSpan& span : batch_records(batch, context.id_width)) {
    const std::int64_t id = span_element_id(span);
    if (!context.wanted.contains(id)) continue;
    // A damaged copy is passed over: another copy of the record may be good.
    if (kind != kPlainFrameKind && !record_checksum_matches(batch.bytes, span)) continue;
    const RawRecordKey key{kind, id};
    // When the key is taken, try_emplace leaves the first good copy in place, so the map still
    // holds it after this error.
    if (!context.records.try_emplace(key, body_copy(batch.bytes, span)).second) {
      return CollectOutcome::failure(RvtError::malformed(
          fmt::format("duplicate native model record {}", raw_record_key_text(key))));
    }
  }
  return CollectOutcome::not_found();
}

}  // namespace quelmar
