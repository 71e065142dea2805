#pragma once

// What the record passes of the geometry scan share: the class tag of a
// record, the two decode modes, element ids in fields, and the indexed
// parallel map that keeps results in record order whatever the thread
// count.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include "quelmar/archive/archive_value.hpp"
#include "quelmar/archive/decoded_record.hpp"
#include "quelmar/archive/named_field_lookup.hpp"
#include "quelmar/archive/named_field_values.hpp"
#include "quelmar/archive/record_decoder.hpp"
#include "quelmar/base/endian.hpp"
#include "quelmar/partitions/record_framing.hpp"

namespace quelmar::record_pass {

// The root's class tag, the body's first word; 0 (no class) when the body
// is too short or lies outside the chunk.
inline std::uint16_t record_tag(std::span<const std::uint8_t> chunk, const RecordSpan& span) {
  if (span.len < 2 || span.offset > chunk.size() || chunk.size() - span.offset < 2) return 0;
  return load_u16le(chunk.data() + span.offset);
}

// Strict: decoded to the end without error (an Extensible Storage blob
// stop is no error). Partial: at least the root was decoded.
inline bool decoded_strictly(const DecodedRecord& record) {
  return !record.error && !record.objects.empty();
}

// Runs `job` on every index on the pool; each result lands at its index.
// Isolated: a thread that waits here for the indices others took runs only
// indices of this map. Free to take any task, it took the decoding of a
// later frame of the feed, and this map (and its frame, which every later
// frame's merge waits on) could end only once that other frame had; on
// many threads the frames in flight then all stood behind one such thread.
template <class Result, class Job>
std::vector<Result> indexed_map(std::size_t count, const Job& job) {
  std::vector<Result> out(count);
  tbb::this_task_arena::isolate(
      [&] { tbb::parallel_for(std::size_t{0}, count, [&](std::size_t i) { out[i] = job(i); }); });
  return out;
}

// The element id a field holds (an identifier object or a plain integer),
// by name number: the element pass asks these of every root.
inline std::optional<std::int64_t> id_field(const Object& object, FieldName name) {
  return field_element_id(object, name);
}

// The id is set: present and at least 1.
inline std::optional<std::int64_t> set_id_field(const Object& object, FieldName name) {
  return positive_field_element_id(object, name);
}

}  // namespace quelmar::record_pass
