#pragma once

// Element records of real files for the corpus test, the fuzz seeds and the
// benchmark: the class table, then every partition stream's frames walked
// and inflated, consecutive frames of one kind joined into one run (records
// cross frame boundaries) and scanned. A plain walk of the gzip members, not
// the partition layer's frame index.

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "quelmar/archive/class_queries.hpp"
#include "quelmar/base/endian.hpp"
#include "quelmar/container/compression.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/partitions/record_framing.hpp"
#include "quelmar/schema/class_table.hpp"
#include "quelmar/schema/file_records.hpp"

namespace quelmar::testing {

struct RecordRun {
  std::string stream;
  std::uint32_t kind = 0;  // 101 plain, 102 and 103 tagged
  std::vector<std::uint8_t> payload;
  std::vector<RecordSpan> records;
};

struct CorpusFileRecords {
  ClassTable table;
  unsigned id_width = 8;
  std::vector<RecordRun> runs;
};

inline RvtResult<ClassTable> read_class_table(const RvtFile& file) {
  return quelmar::class_table_copy(file);
}

// The inflated frames of one partition payload, in stream order, joined into
// runs of one frame kind and scanned.
// At most about `max_inflated` bytes are inflated (whole frames, from the
// stream's start).
inline void walk_frames(const std::vector<std::uint8_t>& p, const std::string& stream,
                        std::vector<RecordRun>& runs, unsigned id_width,
                        std::uint64_t max_inflated) {
  struct Frame {
    std::uint32_t kind;
    std::vector<std::uint8_t> bytes;
  };
  std::vector<Frame> frames;
  std::size_t off = 28;
  std::uint64_t inflated = 0;
  while (off + 19 <= p.size() && inflated < max_inflated) {
    const std::uint8_t* h = p.data() + off;
    const std::uint32_t len = load_u32le(h);
    const std::uint32_t kind = load_u32le(h + 8);
    const bool magic = h[16] == 0x1F && h[17] == 0x8B && h[18] == 0x08;
    if (!magic || len == 0 || len > p.size() - off - 16) {
      // Resynchronise 16 bytes before the next gzip signature.
      std::size_t next = off + 17;
      while (next + 3 <= p.size() &&
             !(p[next] == 0x1F && p[next + 1] == 0x8B && p[next + 2] == 0x08))
        ++next;
      if (next + 3 > p.size()) break;
      off = next - 16;
      const std::uint32_t l2 = load_u32le(p.data() + off);
      if (l2 == 0 || l2 > p.size() - off - 16) {
        off = next - 15;  // a stray signature inside deflate data
      }
      continue;
    }
    auto out = inflate_gzip_frame(std::span(p.data() + off + 16, len), len);
    if (out) {
      inflated += out->size();
      frames.push_back({kind, std::move(*out)});
    }
    off += std::size_t{len} + 24;
  }
  for (std::size_t i = 0; i < frames.size();) {
    std::size_t j = i, total = 0;
    for (; j < frames.size() && frames[j].kind == frames[i].kind; ++j)
      total += frames[j].bytes.size();
    RecordRun run{stream, frames[i].kind, {}, {}};
    run.payload.reserve(total);
    for (std::size_t k = i; k < j; ++k)
      run.payload.insert(run.payload.end(), frames[k].bytes.begin(), frames[k].bytes.end());
    run.records = run.kind == 101 ? scan_plain_records(run.payload, id_width)
                                  : scan_tagged_records(run.payload, id_width);
    runs.push_back(std::move(run));
    i = j;
  }
}

// `max_inflated_per_file` bounds the work on large files: each partition
// stream gets an equal share (at least 2 MiB), taken from its start.
inline RvtResult<CorpusFileRecords> load_corpus_records(
    const std::filesystem::path& path,
    std::uint64_t max_inflated_per_file = std::numeric_limits<std::uint64_t>::max()) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  std::vector<std::uint8_t> bytes(
      static_cast<std::size_t>(std::max<std::streamoff>(in.tellg(), 0)));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!in) return fail(RvtError::io("cannot read " + path.string()));
  auto file = RvtFile::open_bytes(std::move(bytes));
  if (!file) return fail(file.error());
  auto table = read_class_table(*file);
  if (!table) return fail(table.error());
  CorpusFileRecords out;
  out.id_width = element_id_width(*table);
  out.table = std::move(*table);
  std::vector<std::string> partitions;
  for (const std::string& name : file->list_streams())
    if (name.rfind("Partitions/", 0) == 0 && name.size() >= 11) partitions.push_back(name);
  const std::uint64_t share =
      partitions.empty()
          ? 0
          : std::max<std::uint64_t>(max_inflated_per_file / partitions.size(), 2 << 20);
  for (const std::string& name : partitions) {
    auto payload = file->read_stream_payload(name, file->limits().max_stream_bytes);
    if (!payload) return fail(payload.error());
    walk_frames(*payload, name, out.runs, out.id_width, share);
  }
  return out;
}

}  // namespace quelmar::testing
