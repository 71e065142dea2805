#pragma once

// The box Revit keeps with every element in its header (plain, kind-101)
// record: the root's "m_pBBox" outline, whose "m_minmax" holds the minimum
// corner, then the maximum, in feet. An element without graphics of its own
// and without a box found in the bytes gets its box-shaped stand-in from it;
// the header's category types it like any other element. (An element with
// graphics is left to the geometry model, which places it on its meshes or
// leaves it out for a reason of its own: owned, demolished, hidden.)
//
// Decoding is the dear step, so the caller hands over only the records of
// elements that have no box yet, and they are decoded on the pool.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "quelmar/ifc/bounding_box.hpp"
#include "quelmar/partitions/record_framing.hpp"

namespace quelmar {

struct ClassTable;
struct DecodedRecord;

struct RecordBox {
  std::int64_t id = 0;
  std::int32_t category = 0;  // "m_categroryId" (Revit's spelling)
  BoundingBox box;            // the outline
};

// The header's box of a decoded record: none without an outline, or when
// it does not hold six finite numbers.
std::optional<BoundingBox> header_record_box(const DecodedRecord& record);

// The record boxes of plain records of a run, in record order: one per
// record with a category whose elements can be building elements (read
// first: a header without one is a setting, a sketch or another record of
// its own) and an outline of six finite numbers. Records are
// decoded on the pool; the result does not depend on the thread count.
std::vector<RecordBox> decode_record_boxes(const ClassTable& classes,
                                           std::span<const std::uint8_t> run,
                                           std::span<const RecordSpan> records);

}  // namespace quelmar
