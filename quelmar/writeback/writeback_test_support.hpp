#pragma once

// Real element records for the write-back tests, cheaply: the file's class
// table and the first joined run of element frames (kind 102) of each
// partition stream, up to a byte bound, scanned for tagged records.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "quelmar/archive/class_queries.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/partitions/frame_inflate.hpp"
#include "quelmar/partitions/partition_index.hpp"
#include "quelmar/partitions/record_framing.hpp"
#include "quelmar/schema/class_table.hpp"
#include "quelmar/schema/file_records.hpp"
#include "quelmar/writeback/container_write.hpp"
#include "quelmar/writeback/element_table_rewrite.hpp"

namespace quelmar::writeback_testing {

inline std::vector<std::uint8_t> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  std::vector<std::uint8_t> bytes(
      static_cast<std::size_t>(std::max<std::streamoff>(in.tellg(), 0)));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

// The file with `id` left out of its element table and everything else as
// it was: an element the table does not list (which the edits of model
// elements refuse). None when this code cannot rewrite the table.
inline RvtResult<std::optional<std::vector<std::uint8_t>>> without_table_entry(const RvtFile& file,
                                                                               std::int64_t id) {
  auto table = read_element_table(file);
  if (!table) return fail(table.error());
  const std::int64_t removed[] = {id};
  auto stream = rewrite_element_table(*table, removed, {}, {});
  if (!stream) return std::optional<std::vector<std::uint8_t>>{};
  std::vector<ContainerEntry> entries;
  entries.push_back({kElementTableStream, std::move(*stream), {}, false, {}});
  auto written = write_compound_file(file.compound(), entries);
  if (!written) return fail(written.error());
  return std::optional<std::vector<std::uint8_t>>(std::move(*written));
}

struct ElementRun {
  std::string stream;
  std::vector<std::uint8_t> payload;  // joined inflated frames
  std::vector<RecordSpan> records;
  std::vector<std::uint64_t> frame_ends;  // end of each joined frame in `payload`

  // Whether the whole record (header, body, trailing length) lies in one frame.
  bool within_one_frame(const RecordSpan& r, unsigned id_width) const {
    const std::uint64_t start = r.offset - record_header_bytes(id_width, false);
    const std::uint64_t end = r.offset + r.len + 4;
    std::uint64_t frame_start = 0;
    for (std::uint64_t frame_end : frame_ends) {
      if (start >= frame_start && end <= frame_end) return true;
      frame_start = frame_end;
    }
    return false;
  }
};

struct SampleRecords {
  std::shared_ptr<const ClassTable> table;
  unsigned id_width = 8;
  std::vector<ElementRun> runs;
};

// `table` (when given) stands in for the file's own class table, for a file
// known to have the same schema (a commit's output).
inline RvtResult<SampleRecords> sample_element_records(
    const RvtFile& file, std::uint64_t max_bytes_per_stream,
    std::shared_ptr<const ClassTable> table = nullptr) {
  if (!table) {
    auto own = quelmar::class_table(file);
    if (!own) return fail(own.error());
    table = *own;
  }
  SampleRecords out{table, element_id_width(*table), {}};
  for (const std::string& name : file.list_streams()) {
    if (!name.starts_with("Partitions/")) continue;
    auto payload = file.read_stream_payload(name, file.limits().max_stream_bytes);
    if (!payload) return fail(payload.error());
    const PartitionIndex index = partition_frames_of(*payload);
    ElementRun run{name, {}, {}, {}};
    bool started = false;
    for (const PartitionFrame& frame : index.frames) {
      if (frame.frame_kind != kElementFrameKind) {
        if (started) break;
        continue;
      }
      started = true;
      auto bytes = inflate_partition_frame(*payload, frame, file.limits().max_inflated_bytes);
      if (!bytes) break;
      run.payload.insert(run.payload.end(), bytes->begin(), bytes->end());
      run.frame_ends.push_back(run.payload.size());
      if (run.payload.size() >= max_bytes_per_stream) break;
    }
    run.records = scan_tagged_records(run.payload, out.id_width);
    if (!run.records.empty()) out.runs.push_back(std::move(run));
  }
  return out;
}

}  // namespace quelmar::writeback_testing
