#pragma once

// The three records (frame kinds 101, 102, 103) of a few elements, decoded
// whole, as the native opening writers read their donors and read back what
// they wrote.

#include <cstdint>
#include <span>

#include "quelmar/base/error.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/native_openings/hosted_opening.hpp"
#include "quelmar/schema/class_table.hpp"

namespace quelmar {

// The limits the native opening writers open a project with: the whole
// file up to 2 GiB, streams and inflated frames up to 256 MiB.
inline constexpr ReadLimits kNativeOpeningLimits{2ULL << 30, 256ULL << 20, 256ULL << 20};

// MalformedData "incomplete or duplicate hosted-wall record" (a record that
// does not decode whole, or a second of one id and kind) and "incomplete
// native records for a wall and its hosted opening" (not three per id);
// read errors pass through.
RvtResult<NativeRecordMap> read_native_record_map(const RvtFile& file, const ClassTable& classes,
                                                  std::span<const std::int64_t> ids);

}  // namespace quelmar
