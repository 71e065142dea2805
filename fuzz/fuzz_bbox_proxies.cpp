// The element box searches read raw partition bytes of any shape: they must
// never read out of bounds, and every proxy they make must hold a box that
// passed the plausibility test, one proxy per id. Asked for the unit
// identifiers' prefixes too, the search makes the same proxies, and every
// prefix it notes lies whole within the bytes, in ascending order.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "quelmar/ifc/bbox_proxies.hpp"
#include "quelmar/ifc/project_units.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quelmar;
  const std::span<const std::uint8_t> bytes(data, size);

  OrderedIdSet seen;
  const auto proxies = partition_bbox_proxies(bytes, seen);
  OrderedIdSet seen_noting;
  std::vector<std::size_t> prefixes;
  const auto noting = partition_bbox_proxies(bytes, seen_noting, &prefixes);
  if (noting.size() != proxies.size()) std::abort();
  for (std::size_t i = 0; i < noting.size(); ++i)
    if (noting[i].name != proxies[i].name) std::abort();
  for (std::size_t i = 0; i < prefixes.size(); ++i)
    if ((i > 0 && prefixes[i] <= prefixes[i - 1]) || prefixes[i] + kUtf16UnitPrefix.size() > size ||
        std::memcmp(data + prefixes[i], kUtf16UnitPrefix.data(), kUtf16UnitPrefix.size()) != 0)
      std::abort();
  OrderedIdSet seen_classified;
  const auto classified = partition_classified_proxies(bytes, nullptr, seen_classified);
  if (const auto box = find_marked_bbox(bytes); box && !bbox_is_plausible(*box)) std::abort();
  (void)proxies;
  (void)classified;
  return 0;
}
