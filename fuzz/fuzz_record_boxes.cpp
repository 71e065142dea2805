// What the building-model conversion reads from raw partition bytes: marked
// boxes in plain records and unit identifiers in UTF-16 text without
// decoding, and the boxes of header records decoded along a small class
// table. Bytes of any shape must never be read out of bounds; every proxy
// holds a positive box and a new id, every counted identifier is one, and
// every header box is six finite numbers of a record the split found, with
// a category.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "quelmar/archive/archive_test_support.hpp"
#include "quelmar/ifc/element_boxes.hpp"
#include "quelmar/ifc/project_units.hpp"
#include "quelmar/ifc/record_boxes.hpp"

namespace {

const quelmar::ClassTable& header_table() {
  using quelmar::testing::field;
  using quelmar::testing::type_word;
  static const quelmar::ClassTable table = [] {
    quelmar::testing::TableBuilder b;
    b.add("Outline", {field("m_minmax", type_word(7, 0, 1), 6)});
    b.add("ElementHeader", {field("m_categroryId", type_word(4)), field("m_pBBox", type_word(0, 1)),
                            field("m_familyId", type_word(4))});
    return b.build();
  }();
  return table;
}

}  // namespace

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

  const auto records = scan_plain_records_any_width(bytes);
  for (const RecordBox& found : decode_record_boxes(header_table(), bytes, records)) {
    const bool listed = std::any_of(records.begin(), records.end(), [&](const RecordSpan& r) {
      return static_cast<std::int64_t>(r.id) == found.id;
    });
    const BoundingBox& b = found.box;
    if (!listed || found.category == -1 || !std::isfinite(b.x0) || !std::isfinite(b.y0) ||
        !std::isfinite(b.z0) || !std::isfinite(b.x1) || !std::isfinite(b.y1) ||
        !std::isfinite(b.z1))
      std::abort();
  }
  return 0;
}
