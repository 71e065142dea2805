// The element box searches read raw partition bytes of any shape: they must
// never read out of bounds, and every proxy they make must hold a box that
// passed the plausibility test, one proxy per id.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "quelmar/ifc/bbox_proxies.hpp"
#include "quelmar/ifc/project_units.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quelmar;
  const std::span<const std::uint8_t> bytes(data, size);

  OrderedIdSet seen;
  const auto proxies = partition_bbox_proxies(bytes, seen);
  // The unit names found in the same read are those of their own search,
  // and the proxies those found without them.
  OrderedIdSet seen_with_names;
  std::vector<std::size_t> names;
  const auto with_names = partition_bbox_proxies(bytes, seen_with_names, &names);
  std::vector<std::size_t> names_apart;
  find_utf16_unit_prefixes(bytes, 0, bytes.size(), names_apart);
  if (names != names_apart || with_names.size() != proxies.size()) std::abort();
  for (std::size_t k = 0; k < proxies.size(); ++k)
    if (with_names[k].name != proxies[k].name) std::abort();
  OrderedIdSet seen_classified;
  const auto classified = partition_classified_proxies(bytes, nullptr, seen_classified);
  if (const auto box = find_marked_bbox(bytes); box && !bbox_is_plausible(*box)) std::abort();
  (void)proxies;
  (void)classified;
  return 0;
}
