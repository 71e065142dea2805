#pragma once

// Visitors that copy record bodies byte for byte (class tag and archive),
// keyed by frame kind and element id, so that records can be carried from
// one revision of a project into another without decoding them. Tagged
// records are checked with their own Adler-32 word before they are taken.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "quelmar/visitors/record_visitors.hpp"

namespace quelmar {

// (frame kind, element id), ordered by kind, then id.
using RawRecordKey = std::pair<std::uint32_t, std::int64_t>;
using RawRecordMap = std::map<RawRecordKey, std::vector<std::uint8_t>>;

// "(102, 4711)".
std::string raw_record_key_text(const RawRecordKey& key);

// Copies the wanted records of a consolidated partition. A wanted tagged
// record whose check word does not match its body, or a second record of a
// key, is the MalformedData error "invalid or duplicate native opening record
// in consolidated partition".
struct ConsolidatedCopyContext {
  unsigned id_width = 0;  // element_id_width of the file's class table
  const std::set<RawRecordKey>& wanted;
  RawRecordMap& records;
};
CollectOutcome collect_consolidated_opening_records(ConsolidatedCopyContext& context,
                                                    const RunView& batch);

// Copies the records of the wanted ids for a compact replay. A tagged copy
// whose check word does not match is passed over (another copy may be good);
// a second good record of a key is the MalformedData error "duplicate native
// model record (kind, id)".
struct CompactReplayContext {
  unsigned id_width = 0;
  const std::unordered_set<std::int64_t>& wanted;
  RawRecordMap& records;
};
CollectOutcome collect_compact_replay_records(CompactReplayContext& context, const RunView& batch);
// The compact replay copy under the name its scan callers use.
inline CollectOutcome collect_native_model_records(CompactReplayContext& context,
                                                   const RunView& batch) {
  return collect_compact_replay_records(context, batch);
}

}  // namespace quelmar
