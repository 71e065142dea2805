#pragma once

// The element counts partition streams store in their first bytes, and the
// cheap test they allow: whether some element may be stored in more than one
// partition, before any partition is inflated to find out.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "quelmar/base/error.hpp"

namespace quelmar {

class RvtFile;
struct ClassTable;

// The element count stored in the first 18 bytes of a partition stream
// (bytes 8..10 the "ContentMarker" tag, 14..18 the count); only those bytes
// are read. None unless the count is positive.
std::optional<std::int64_t> partition_element_count(const RvtFile& file, const ClassTable& classes,
                                                    std::string_view stream_name);

// Whether the partitions may hold an element twice: the counts they store
// add up to more than the `listed_ids` the file's element table lists, or a
// count or the table (none when it did not read) cannot be read. False for
// fewer than two partitions.
bool partitions_may_share_elements(const RvtFile& file, const ClassTable& classes,
                                   std::span<const std::string> partitions,
                                   std::optional<std::size_t> listed_ids);

}  // namespace quelmar
