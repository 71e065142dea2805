#pragma once

// The document-wide records kept outside the partitions, one per "Global/"
// stream ("Global/DocumentIncrementTable", "Global/ElemTable"), and the one
// question about the save history that the floor editing and the building
// model ask of them: did the last save append exactly one partition, right
// after the one of the save before? The answer is all or nothing: any
// deviation from the expected shape answers none, never an error.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "quelmar/archive/decoded_record.hpp"
#include "quelmar/element_index/partition_element_count.hpp"

namespace quelmar {

class RvtFile;
struct ClassTable;

struct AppendedPartitionDelta {
  std::string partition;  // "Partitions/" and the new partition's number
  // Element id -> the element's last-modification value, one per element of
  // the element table.
  std::unordered_map<std::int64_t, std::int64_t> last_modified;
  std::int64_t greatest_before = 0;  // "m_greatest" of the second-last increment
  std::int64_t greatest_after = 0;   // "m_greatest" of the last increment

  friend bool operator==(const AppendedPartitionDelta&, const AppendedPartitionDelta&) = default;
};

// The record of one "Global/" stream whose class is `class_name`: the payload
// holds an 8-byte prefix and one gzip member; the member inflates (within the
// file's inflate limit) to the class tag and the record's archive, followed by
// nothing or by four zero bytes. None on any read, inflate or decode problem.
std::optional<DecodedRecord> read_global_object(const RvtFile& file, const ClassTable& classes,
                                                std::string_view stream_name,
                                                std::string_view class_name);

// The same test on an inflated global record, for callers holding the bytes.
std::optional<DecodedRecord> decode_global_object(const ClassTable& classes,
                                                  std::span<const std::uint8_t> inflated,
                                                  std::string_view class_name);

// The answer for exactly two partition streams of a 2023 file with 32-bit
// element ids: the newer one when the increment table shows it appended by
// the last save, with the greatest element ids before and after and the
// element table's last-modification values.
std::optional<AppendedPartitionDelta> appended_partition_delta(
    const RvtFile& file, const ClassTable& classes, std::span<const std::string> partitions);

// The checks of `appended_partition_delta` that need no file: the two names,
// the decoded increment table, the stored element count of a partition (asked
// for the new partition only) and the decoded element table (read only once
// everything else held). The release and id-width checks are the caller's.
using PartitionCountFn = std::function<std::optional<std::int64_t>(std::string_view)>;
using GlobalRecordFn = std::function<std::optional<DecodedRecord>()>;
std::optional<AppendedPartitionDelta> appended_partition_delta_of(
    std::span<const std::string> partitions, const DecodedRecord& increments,
    const PartitionCountFn& element_count, const GlobalRecordFn& element_table);

}  // namespace quelmar
