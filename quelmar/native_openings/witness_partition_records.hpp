#pragma once

// Reading the records of a witness revision's partitions strictly: a frame
// is taken only when its records lie back to back from its first byte, each
// checked record's word matches its body, and the end record closes it with
// nothing after. A witness is copied into another project byte for byte, so
// a frame that holds anything this reader does not account for is refused
// rather than passed over. Partitions of Revit 2023 projects store 4-byte
// ids, the only width read here.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "quelmar/archive/decoded_record.hpp"
#include "quelmar/base/error.hpp"
#include "quelmar/partitions/partition_index.hpp"
#include "quelmar/schema/class_table.hpp"
#include "quelmar/visitors/raw_record_copies.hpp"
#include "quelmar/visitors/visit_steps.hpp"

namespace quelmar {

// The number of a numbered partition: "Partitions/", an optional "+" and
// decimal digits of at most 4294967295; none for any other path.
std::optional<std::uint32_t> stream_partition_number(std::string_view path);

// The greatest number among the numbered partitions of `paths`, none when
// there is none.
std::optional<std::uint32_t> greatest_partition_number(std::span<const std::string> paths);

// Adds the frame's records to `records` under (frame kind, id). MalformedData
// "invalid or duplicate native opening partition record" (a record not right
// after the previous one, a check word that does not match, a key already
// present) and "unexpected native opening record frame trailer" (anything
// but the end record after the last record); inflation errors pass through.
RvtResult<void> read_frame_records(std::span<const std::uint8_t> payload,
                                   const PartitionFrame& frame, std::uint64_t inflate_limit,
                                   RawRecordMap& records);

// The body decoded whole: MalformedData "truncated native opening record"
// (under two bytes) or "incomplete native archive for element {id}, frame
// {kind}".
RvtResult<DecodedRecord> decode_opening_record(const ClassTable& classes, std::uint32_t kind,
                                               std::int64_t id, std::span<const std::uint8_t> body);

// The keyed record decoded: "missing hosted opening record" when the map
// lacks it.
RvtResult<DecodedRecord> decode_keyed_opening_record(const ClassTable& classes,
                                                     const RawRecordMap& records,
                                                     const RawRecordKey& key);

// Whether the class of `tag`, or one of its base classes, is named `name`.
bool class_derives_from(const ClassTable& classes, std::uint16_t tag, std::string_view name);

}  // namespace quelmar
