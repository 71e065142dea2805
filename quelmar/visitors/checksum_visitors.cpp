/*
 * Compares or records the CRC-32 of record bodies one batch at a time. Neither visitor keeps state
 * of its own: progress lives in the context and the maps it refers to, so one context can span
 * many batches and streams.
 */
#include "quelmar/visitors/checksum_visitors.hpp"

#include "quelmar/container/crc32.hpp"

namespace quelmar {

std::uint32_t record_body_checksum(std::span<const std::uint8_t> batch, const RecordSpan& span) {
  const auto body = span_body(batch, span);
  return body.empty() ? 0 : crc32(body);
}

ScanOutcome<std::int64_t> verify_record_checksums(ChecksumVerification& verification,
                                                  const RunView& batch) {
  if (verification.expected.empty()) return ScanOutcome<std::int64_t>::not_found();
  for (const RecordSpan& span : batch_records(batch, verification.id_width)) {
    const std::int64_t id = span_element_id(span);
    const auto it = verification.expected.find(id);
    if (it == verification.expected.end()) continue;
    // Copied first, because the erase invalidates the iterator. Erasing before the comparison
    // makes a changed id leave the map as well.
    const std::uint32_t want = it->second;
    verification.expected.erase(it);
    ++verification.checked;
    if (record_body_checksum(batch.bytes, span) != want) {
      return ScanOutcome<std::int64_t>::found(id);
    }
  }
  return ScanOutcome<std::int64_t>::not_found();
}

void visit_checksum_census_records(ChecksumCensusContext& context, const RunView& batch) {
  if (context.wanted.empty()) return;
  for (const RecordSpan& span : batch_records(batch, context.id_width)) {
    const std::int64_t id = span_element_id(span);
    if (!context.wanted.contains(id)) continue;
    const std::uint32_t c = record_body_checksum(batch.bytes, span);
    const auto [it, inserted] = context.census.try_emplace(id, CensusEntry{1, c});
    // Once 0, agree stays 0: with bodies a, b, a the third matches the stored checksum, but the
    // entry is already marked and must not recover.
    if (!inserted && !(it->second.agree == 1 && it->second.checksum == c)) it->second.agree = 0;
  }
}

}  // namespace quelmar
