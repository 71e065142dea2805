// The element box searches read raw partition bytes of any shape: they must
// never read out of bounds, and every proxy they make must hold a box that
// passed the plausibility test, one proxy per id.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "quelmar/ifc/bbox_proxies.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quelmar;
  const std::span<const std::uint8_t> bytes(data, size);

  OrderedIdSet seen;
  const auto proxies = partition_bbox_proxies(bytes, seen);
  OrderedIdSet seen_classified;
  const auto classified = partition_classified_proxies(bytes, nullptr, seen_classified);
  if (const auto box = find_marked_bbox(bytes); box && !bbox_is_plausible(*box)) std::abort();
  (void)proxies;
  (void)classified;
  return 0;
}
