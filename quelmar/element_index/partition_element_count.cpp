/*
 * Reads the element count from the head of each partition stream and compares the sum with the
 * number of listed ids, answering true whenever a count or the list is missing.
 */
#include "quelmar/element_index/partition_element_count.hpp"

#include <array>

#include "quelmar/base/endian.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/partitions/partition_reader.hpp"
#include "quelmar/schema/class_table.hpp"

namespace quelmar {
namespace {

constexpr std::size_t kContentMarkerOffset = 8;
constexpr std::size_t kElementCountOffset = 14;
constexpr std::size_t kPartitionLeadBytes = 18;

}  // namespace

std::optional<std::int64_t> partition_element_count(const RvtFile& file, const ClassTable& classes,
                                                    std::string_view stream_name) {
  auto reader = read_partition_stream(file, stream_name);
  if (!reader) return std::nullopt;
  std::array<std::uint8_t, kPartitionLeadBytes> lead{};
  if (!read_exact(*reader, lead)) return std::nullopt;
  const auto marker = classes.tag_of("ContentMarker");
  if (!marker || load_u16le(lead.data() + kContentMarkerOffset) != *marker) return std::nullopt;
  // Taken as signed, so a stored FFFFFFFF becomes -1 and is refused below instead of adding
  // 4294967295 to a caller's sum.
  const auto count = static_cast<std::int32_t>(load_u32le(lead.data() + kElementCountOffset));
  if (count <= 0) return std::nullopt;
  return count;
}

bool partitions_may_share_elements(const RvtFile& file, const ClassTable& classes,
                                   std::span<const std::string> partitions,
                                   std::optional<std::size_t> listed_ids) {
  if (partitions.size() < 2) return false;
  // Two counts near the 32-bit maximum would overflow a 32-bit sum.
  std::int64_t total = 0;
  for (const std::string& name : partitions) {
    const auto count = partition_element_count(file, classes, name);
    // Without this count the total would be too low and could wrongly give false.
    if (!count) return true;
    total += *count;
  }
  // With 100 listed ids, counts 60 and 50 give true; 60 and 40 give false.
  return !listed_ids || total > static_cast<std::int64_t>(*listed_ids);
}

}  // namespace quelmar
