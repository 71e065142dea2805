#pragma once

// The graphics records of a file: every partition stream's kind-103 runs,
// handed over in stream order as batches of whole records, an element
// stored in more than one partition only from its current copy. The geometry
// report, the benchmark and the fuzz seeds walk files this way.

#include <functional>
#include <span>

#include "quelmar/base/error.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/partitions/record_framing.hpp"

namespace quelmar {

// `bytes` holds the records that `records` locate (offsets into `bytes`).
using GraphicsBatchVisitor =
    std::function<void(std::span<const std::uint8_t> bytes, std::span<const RecordSpan> records)>;

RvtResult<void> for_each_graphics_batch(const RvtFile& file, unsigned id_width,
                                        const GraphicsBatchVisitor& visit);

}  // namespace quelmar
