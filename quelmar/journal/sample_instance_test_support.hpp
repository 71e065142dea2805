#pragma once

// For the placement tests: instances of a real project that the same-file
// placement writer takes (the tests that carry one into another project
// start from them), and the check of where a placed copy stands.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include <gtest/gtest.h>

#include "quelmar/archive/record_decoder.hpp"
#include "quelmar/base/endian.hpp"
#include "quelmar/element_index/live_copies.hpp"
#include "quelmar/journal/family_instance_placement.hpp"
#include "quelmar/writeback/instance_move_edit.hpp"
#include "quelmar/writeback/instance_record_values.hpp"
#include "quelmar/writeback/writeback_test_support.hpp"

namespace quelmar::journal_testing {

// Each sampled element record as readers see it (the current copy of an
// element stored twice), decoded: `visit(id, record)` for the complete ones.
template <class Visit>
void for_each_current_element(const RvtFile& file, const writeback_testing::SampleRecords& sample,
                              Visit visit) {
  std::shared_ptr<const LiveCopies> copies;
  if (auto found = live_copies(file)) copies = *found;
  for (const auto& run : sample.runs)
    for (const RecordSpan& span : run.records) {
      if (span.id == 0 || span.id > INT32_MAX || span.len < 2) continue;
      if (copies && !copies->takes(span.id, kElementFrameKind, run.stream)) continue;
      const auto body = std::span<const std::uint8_t>(run.payload).subspan(span.offset, span.len);
      const DecodedRecord d =
          decode_record(*sample.table, {}, body, 2, load_u16le(body.data()), kElementRootIndex);
      if (d.complete()) visit(static_cast<std::int64_t>(span.id), d);
    }
}

// At most `wanted` of them, from the file's first element runs: the move
// guard lets them go and the writer places a copy.
inline std::vector<std::int64_t> placeable_instances(const RvtFile& file, std::size_t wanted = 2) {
  std::vector<std::int64_t> out;
  auto sample = writeback_testing::sample_element_records(file, std::uint64_t{1} << 24);
  if (!sample) return out;
  for (const auto& run : sample->runs)
    for (const RecordSpan& span : run.records) {
      if (span.id == 0 || span.id > INT32_MAX || span.len < 2) continue;
      const auto body = std::span<const std::uint8_t>(run.payload).subspan(span.offset, span.len);
      const DecodedRecord d =
          decode_record(*sample->table, {}, body, 2, load_u16le(body.data()), kElementRootIndex);
      if (!d.complete() || d.field_pointer_targets(0, "m_pInstanceInfo").empty()) continue;
      if (!check_instance_movable(*sample->table, d)) continue;
      const auto id = static_cast<std::int64_t>(span.id);
      if (place_family_instance(file, {id, {1, 0, 0}, 0})) out.push_back(id);
      if (out.size() == wanted) return out;
    }
  return out;
}

// A copy placed `offset` feet from its original and turned `turn` radians
// about the vertical through its origin stands there, as read back.
inline void expect_moved_and_turned(const InstanceTransform& placed,
                                    const InstanceTransform& original, const Point3& offset,
                                    double turn) {
  const InstanceMatrix turned = compose_rotation(vertical_rotation(turn), original.matrix);
  for (std::size_t k = 0; k < 9; ++k) EXPECT_NEAR(placed.matrix[k], turned[k], 1e-9) << k;
  for (std::size_t k = 0; k < 3; ++k)
    EXPECT_NEAR(placed.origin[k], original.origin[k] + offset[k], 1e-9) << k;
}

}  // namespace quelmar::journal_testing
