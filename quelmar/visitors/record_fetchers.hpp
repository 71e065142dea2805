#pragma once

// Visitors that fetch one element record by id: the first record of the id,
// which must decode completely and name itself; or the only record of the
// id, where a second copy anywhere in the scanned frames is refused.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "quelmar/archive/decoded_record.hpp"
#include "quelmar/visitors/record_visitors.hpp"

namespace quelmar {

struct ClassTable;

// The first record of `wanted_id` in the scan, decoded: found when it decodes
// to its body end without error and its root's "m_id" is that positive id;
// otherwise the MalformedData error "element {id}: incomplete native element
// archive". A batch without the id goes on.
struct NativeElementFetch {
  unsigned id_width = 0;
  std::int64_t wanted_id = 0;
  const ClassTable& classes;
};
ScanOutcome<DecodedRecord> fetch_native_element_record(NativeElementFetch& fetch,
                                                       const RunView& batch);

// Holds what the unique fetch met: nothing yet, or the first copy of the id
// (its record, or none when the exact decode refused it).
struct UniqueRecordSlot {
  bool filled = false;
  std::optional<DecodedRecord> record;
};

// Decodes the record of `wanted_id` exactly into `slot`; a second record of
// the id, in this scan or an earlier one with the same slot, is the
// MalformedData error "element {id}: duplicate native record 0x{kind} in
// {stream}". The slot survives scans of several frame kinds.
struct UniqueRecordFetch {
  unsigned id_width = 0;
  std::int64_t wanted_id = 0;
  UniqueRecordSlot& slot;
  std::string stream_name;
  const ClassTable& classes;
};
CollectOutcome fetch_unique_record(UniqueRecordFetch& fetch, const RunView& batch);
// The unique fetch under the name its scan callers use.
inline CollectOutcome decode_unique_record(UniqueRecordFetch& fetch, const RunView& batch) {
  return fetch_unique_record(fetch, batch);
}

// The first element record (kind 102) of `id` in any partition stream of the
// file, fetched as above (of an element stored in more than one partition,
// its current copy, the one every reader shows); none when no stream holds
// the id. Frames that do not inflate fail the fetch: a record that could not
// be looked at is not "absent".
RvtResult<std::optional<DecodedRecord>> find_element_record(const RvtFile& file,
                                                            const ClassTable& classes,
                                                            std::int64_t id);

// The only record of `id` in frames of `frame_kind` of one stream, decoded
// exactly; none when the stream holds no such record or its one copy does
// not decode exactly.
RvtResult<std::optional<DecodedRecord>> fetch_unique_record_in(const RvtFile& file,
                                                               const ClassTable& classes,
                                                               std::string_view stream_name,
                                                               std::uint32_t frame_kind,
                                                               std::int64_t id);

}  // namespace quelmar
