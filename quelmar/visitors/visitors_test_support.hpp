#pragma once

// Fixtures of the visitor tests: a small class table whose element ids are
// 4 or 8 bytes wide (as "Identifier" says), element record bodies that the
// decoder reads to their end, runs of records, and whole files that hold them
// in partition streams.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "quelmar/archive/archive_test_support.hpp"
#include "quelmar/base/endian.hpp"
#include "quelmar/partitions/partition_scan.hpp"
#include "quelmar/partitions/test_support.hpp"

namespace quelmar::visitors_testing {

using Bytes = std::vector<std::uint8_t>;
using partitions_testing::RecordSpec;

struct Schema {
  ClassTable table;
  unsigned id_width = 4;
  std::uint16_t base = 0;     // no fields
  std::uint16_t element = 0;  // derives from base: m_id, m_famId, m_value (i32 each)
  std::uint16_t wall = 0;     // derives from element, no fields of its own
  std::uint16_t other = 0;    // unrelated class: m_value (i32)
};

inline Schema schema(unsigned id_width) {
  using namespace quelmar::testing;
  TableBuilder b;
  Schema s;
  b.add("Identifier",
        {field(id_width == 4 ? "m_id" : "m_id64", type_word(id_width == 4 ? 4 : 11))});
  s.base = b.add("ElementBase", {});
  s.element = b.add(
      "Element",
      {field("m_id", type_word(4)), field("m_famId", type_word(4)), field("m_value", type_word(4))},
      s.base);
  s.wall = b.add("VWall", {}, s.element);
  s.other = b.add("Other", {field("m_value", type_word(4))});
  s.table = b.build();
  s.id_width = element_id_width(s.table);
  return s;
}

// A body the decoder reads to its end: the class tag, then m_id, m_famId and
// m_value (classes without those fields take `extra` bytes instead).
inline Bytes element_body(std::uint16_t tag, std::int32_t id, std::int32_t value = 0,
                          std::int32_t fam_id = -1) {
  Bytes out(2);
  store_u16le(out.data(), tag);
  quelmar::testing::put(out, static_cast<std::uint32_t>(id), 4);
  quelmar::testing::put(out, static_cast<std::uint32_t>(fam_id), 4);
  quelmar::testing::put(out, static_cast<std::uint32_t>(value), 4);
  return out;
}

inline Bytes other_body(std::uint16_t tag, std::int32_t value) {
  Bytes out(2);
  store_u16le(out.data(), tag);
  quelmar::testing::put(out, static_cast<std::uint32_t>(value), 4);
  return out;
}

inline Bytes run_of(const std::vector<RecordSpec>& records, unsigned id_width,
                    std::uint32_t kind = kElementFrameKind) {
  return partitions_testing::record_run(records, id_width, kind == kPlainFrameKind);
}

// A file with one partition stream per entry, each a run of kind-102 frames
// (one frame per run unless `cuts` split it); `corrupt_frame` breaks the
// gzip member of that frame of the first stream.
struct StreamSpec {
  std::string name;
  std::vector<partitions_testing::FrameSpec> frames;
};

inline partitions_testing::FrameSpec frame_of(Bytes inflated,
                                              std::uint32_t kind = kElementFrameKind,
                                              bool corrupt = false) {
  partitions_testing::FrameSpec f;
  f.kind = kind;
  f.inflated = std::move(inflated);
  f.corrupt_member = corrupt;
  return f;
}

inline RvtFile file_of(const std::vector<StreamSpec>& streams) {
  std::vector<std::pair<std::string, Bytes>> parts;
  for (const StreamSpec& s : streams) {
    parts.emplace_back(s.name, partitions_testing::build_partition(s.frames).payload);
  }
  return partitions_testing::make_file(parts);
}

}  // namespace quelmar::visitors_testing
