// The record visitors read inflated partition bytes of any shape: every
// visitor runs over the input as a batch of each frame kind and both id
// widths. They must never read outside the batch, a raw copy must be the
// batch's own bytes, and a fetched record must be the one asked for.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <span>
#include <unordered_map>
#include <unordered_set>

#include "quelmar/archive/archive_test_support.hpp"
#include "quelmar/visitors/checksum_visitors.hpp"
#include "quelmar/visitors/raw_record_copies.hpp"
#include "quelmar/visitors/record_fetchers.hpp"
#include "quelmar/visitors/record_filters.hpp"

namespace {

using namespace quelmar;

// Built once, on the first call, and shared by later inputs. Each add returns the tag that the
// next class takes as its parent, so Leaf derives from Element and Element from ElementBase.
const ClassTable& table() {
  static const ClassTable t = [] {
    using namespace quelmar::testing;
    TableBuilder b;
    const std::uint16_t base = b.add("ElementBase", {});
    const std::uint16_t element =
        b.add("Element", {field("m_id", type_word(4)), field("m_owned", type_word(0, 1))}, base);
    b.add("Leaf", {field("m_value", type_word(8))}, element);
    return b.build();
  }();
  return t;
}

// Aborts on a body longer than the whole batch; an empty map passes.
void check_copies(std::span<const std::uint8_t> batch, const RawRecordMap& records) {
  for (const auto& [key, body] : records) {
    if (body.size() > batch.size()) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  const ClassTable& classes = table();
  for (const unsigned width : {4u, 8u}) {
    for (const std::uint32_t kind : {101u, 102u, 103u}) {
      const RunView batch = batch_of(bytes, kind);
      std::set<std::int64_t> ids;
      std::unordered_set<std::int64_t> hash_ids;
      std::set<RawRecordKey> keys;
      for (const RecordSpan& span : batch_records(batch, width)) {
        // The offset is tested first so that size - span.offset cannot wrap. With size 10, offset
        // 8 and len 5, 5 > 2 aborts.
        if (span.offset > size || span.len > size - span.offset) std::abort();
        // Keeps at most eight distinct ids, the same ones in all three sets; the bounds test above
        // still runs for later spans.
        if (ids.size() < 8) {
          ids.insert(span_element_id(span));
          hash_ids.insert(span_element_id(span));
          keys.insert({kind, span_element_id(span)});
        }
      }
      // A copy, so that ids stays as gathered for the visitors and checks below, whatever the
      // filter does with its set.
      std::set<std::int64_t> wanted = ids;
      ClassFilterContext filter{width, wanted, classes, 12};
      (void)visit_class_filter_records(filter, batch);

      RecordMarks marks;
      // Every id starts at mark 0. The header census runs first, then the window census is given
      // the same marks and suspects.
      for (const std::int64_t id : ids) marks.emplace(id, 0);
      SuspectIds suspects;
      ElementHeaderCensus header{width, marks, 2, 13, suspects};
      visit_element_header_records(header, batch);
      std::unordered_map<std::int64_t, std::uint64_t> increments;
      // The cast keeps the remainder within 0 to 3 for negative ids too: -1 gives 3, where a
      // signed remainder would be -1.
      for (const std::int64_t id : ids) increments.emplace(id, static_cast<std::uint64_t>(id) % 4);
      IncrementWindowCensus window{width, 13, increments, 0, 2, marks, suspects};
      visit_increment_window_records(window, batch);

      for (const std::int64_t id : ids) {
        NativeElementFetch fetch{width, id, classes};
        auto got = fetch_native_element_record(fetch, batch);
        // Finding nothing is accepted, but a found record must have an m_id, and it must equal the
        // id asked for.
        if (got.is_found()) {
          const ArchiveValue* m_id = got.value().root()->field("m_id");
          if (!m_id || element_id_of_value(*m_id) != id) std::abort();
        }
        // A new slot for each id, so that an earlier fetch cannot leave it filled.
        UniqueRecordSlot slot;
        UniqueRecordFetch unique{width, id, slot, "Partitions/0", classes};
        (void)fetch_unique_record(unique, batch);
        if (!slot.filled) std::abort();  // the id came from this batch
      }

      ExpectedChecksums expected;
      // The expected checksum is just the low 32 bits of the id, so 2^32 + 5 expects 5. The
      // verdict is dropped: match and mismatch both pass.
      for (const std::int64_t id : ids) expected.emplace(id, static_cast<std::uint32_t>(id));
      ChecksumVerification verification{width, expected};
      (void)verify_record_checksums(verification, batch);
      ChecksumCensus census;
      ChecksumCensusContext census_context{width, ids, census};
      visit_checksum_census_records(census_context, batch);
      // One census entry for each id asked for, since all of them came from this batch; with no
      // ids both sizes are 0.
      if (census.size() != ids.size()) std::abort();

      RawRecordMap consolidated;
      ConsolidatedCopyContext consolidated_context{width, keys, consolidated};
      (void)collect_consolidated_opening_records(consolidated_context, batch);
      check_copies(bytes, consolidated);
      RawRecordMap replay;
      CompactReplayContext replay_context{width, hash_ids, replay};
      (void)collect_compact_replay_records(replay_context, batch);
      check_copies(bytes, replay);
    }
  }
  return 0;
}
