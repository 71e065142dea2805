#pragma once

// Visitors that compare record bodies as raw bytes, never decoding: native
// writers take a CRC-32 of the records they build on, and before they write
// they make sure those records have not changed since.

#include <cstdint>
#include <map>
#include <set>
#include <span>

#include "quelmar/visitors/record_visitors.hpp"

namespace quelmar {

// CRC-32 of a record's body bytes; 0 for an empty body.
std::uint32_t record_body_checksum(std::span<const std::uint8_t> batch, const RecordSpan& span);

// Element id -> the CRC-32 its body is expected to have.
using ExpectedChecksums = std::map<std::int64_t, std::uint32_t>;

// The first record of every id in `expected` is compared: the id leaves the
// map, and a differing body is found (the scan stops with that id). Later
// copies of an id are not looked at. After the scan `expected` holds the ids
// never met; `checked` counts the records compared.
struct ChecksumVerification {
  unsigned id_width = 0;  // element_id_width of the file's class table
  ExpectedChecksums& expected;
  std::uint64_t checked = 0;
};
ScanOutcome<std::int64_t> verify_record_checksums(ChecksumVerification& verification,
                                                  const RunView& batch);

// Per id: whether every copy met so far had the same body (1) or not (0),
// and the checksum of the first copy.
struct CensusEntry {
  std::uint32_t agree = 1;
  std::uint32_t checksum = 0;
  friend bool operator==(const CensusEntry&, const CensusEntry&) = default;
};
using ChecksumCensus = std::map<std::int64_t, CensusEntry>;

// Records the checksum of every copy of the wanted ids; an empty wanted set
// takes nothing.
struct ChecksumCensusContext {
  unsigned id_width = 0;
  const std::set<std::int64_t>& wanted;
  ChecksumCensus& census;
};
void visit_checksum_census_records(ChecksumCensusContext& context, const RunView& batch);

}  // namespace quelmar
