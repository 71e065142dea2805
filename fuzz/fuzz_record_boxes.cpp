// What the building-model conversion reads from raw partition bytes without
// decoding them: marked boxes in plain records and unit identifiers in
// UTF-16 text. Bytes of any shape must never be read out of bounds; every
// proxy holds a positive box and a new id, and every counted identifier is
// one.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "quelmar/ifc/element_boxes.hpp"
#include "quelmar/ifc/project_units.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quelmar;
  const std::span<const std::uint8_t> bytes(data, size);

  OrderedIdSet seen;
  const auto proxies = scan_marked_boxes(bytes, 101, seen);
  if (proxies.size() != seen.size()) std::abort();
  for (const BuildingElement& e : proxies)
    if (!e.extrusion || !(e.extrusion->width_feet > 0 && e.extrusion->depth_feet > 0 &&
                          e.extrusion->height_feet > 0))
      std::abort();

  UnitCounts counts;
  scan_utf16_unit_ids(bytes, counts);
  for (const auto& [id, count] : counts)
    if (!id.starts_with("autodesk.unit.") || count == 0) std::abort();
  (void)assign_project_units(counts);
  return 0;
}
