#pragma once

// The proof that a donor revision differs from the branch revision it was
// saved from by one roof and nothing else: the 17 elements of one footprint
// roof, and the fresh records of the project's save housekeeping elements
// that Revit writes beside them, all in one new partition. Element table
// entry by entry and record by record, before anything is copied. It reads
// the two files and changes nothing.

#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "quelmar/archive/decoded_record.hpp"
#include "quelmar/base/error.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/native_roofs/footprint_roof.hpp"
#include "quelmar/schema/class_table.hpp"

namespace quelmar {

// An element of the baseline project whose three parts (frame kinds 0x65,
// 0x66, 0x67) every save of its lineage writes again, with their CRC-32s.
struct HousekeepingRecord {
  std::int64_t id = 0;
  std::array<std::uint32_t, 3> crc{};
};

// The donor partition's element records by (frame kind, element id).
using RoofEpisodeRecords =
    std::map<std::pair<std::uint32_t, std::int64_t>, std::vector<std::uint8_t>>;

// The records of the donor's partition `path`, whose frames must be of the
// kinds 0x65, six of 0x66 and 0x67 in that order, else MalformedData
// "unrecognized native roof partition frame layout". Read and inflation
// errors pass through.
RvtResult<RoofEpisodeRecords> read_roof_episode_records(const RvtFile& donor,
                                                        const std::string& path);

// The record (kind, id) decoded whole: "incomplete native roof episode"
// when it is not there, "truncated native roof record" under two bytes,
// "incomplete native roof record {id}, kind {kind:#x}" when it does not
// decode to its end.
RvtResult<DecodedRecord> decode_episode_record(const ClassTable& classes,
                                               const RoofEpisodeRecords& records,
                                               std::uint32_t kind, std::int64_t id);

// Refusals (MalformedData), in the order checked: "native roof episode
// changes unrelated element table entries", the frame layout's, "native roof
// episode lacks the baseline housekeeping elements", "native roof episode
// has unfamiliar save housekeeping", "native roof episode contains unrelated
// or missing records", "unexpected native roof element table identity",
// the decoding refusals, "inconsistent native roof episode identity",
// "unexpected native roof dependency class", "roof dependency is not a
// member of its sketch", "roof sketch dimension references unrelated
// geometry", "roof's native curve does not match the sketch", "roof
// category or graphics do not match the native sketch". Read errors pass
// through.
RvtResult<void> verify_native_roof_episode(const RvtFile& branch, const RvtFile& donor,
                                           const std::string& partition, const FootprintRoof& roof,
                                           std::span<const HousekeepingRecord> housekeeping);

}  // namespace quelmar
