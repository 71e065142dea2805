#pragma once

// Fixtures of the partition tests: record runs written with the archive's
// record writer, frames around zlib-made gzip members, partition payloads,
// whole Revit-like files (CFB writer, checksum blocks) that hold them, and
// a walk that notes where it met each element record.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "quelmar/base/endian.hpp"
#include "quelmar/cfb/compound_file_writer.hpp"
#include "quelmar/container/bch_parity.hpp"
#include "quelmar/container/bch_test_support.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/partitions/frame_layout.hpp"
#include "quelmar/partitions/partition_reader.hpp"
#include "quelmar/partitions/record_framing.hpp"
#include "quelmar/partitions/records_on_demand.hpp"
#include "quelmar/partitions/run_scan.hpp"

namespace quelmar::partitions_testing {

using Bytes = std::vector<std::uint8_t>;

// A body of `len` bytes (at least 2) that starts with the class tag.
inline Bytes record_body(std::uint16_t tag, std::size_t len, std::uint32_t seed) {
  Bytes body = quelmar::testing::random_bytes(len, seed);
  store_u16le(body.data(), tag);
  return body;
}

struct RecordSpec {
  std::uint64_t id = 0;
  Bytes body;
};

// Records back to back, closed by the end record.
inline Bytes record_run(std::span<const RecordSpec> records, unsigned width, bool plain) {
  Bytes out;
  for (const auto& r : records) append_record(out, r.id, r.body, width, plain);
  append_end_record(out, width, plain);
  return out;
}

struct FrameSpec {
  std::uint32_t kind = kElementFrameKind;
  Bytes inflated;                            // what the member inflates to
  std::optional<std::uint32_t> records_len;  // defaults to the inflated size
  bool trailer = true;
  std::uint16_t tag_a = 0x0F21;
  std::uint16_t tag_b = 0x0F28;
  bool corrupt_member = false;  // deflate data broken in the middle
  bool partial_flush = false;   // the member's data closed as Revit's frames close it
};

struct BuiltPartition {
  Bytes payload;
  std::vector<std::uint64_t> member_offsets;
};

inline Bytes stored_bytes_of(const FrameSpec& f) {
  Bytes stored = quelmar::testing::gzip_member(f.inflated, 6, f.partial_flush);
  if (f.corrupt_member) {
    // Invalid block type 3 at the first deflate byte.
    stored[10] = 0xFF;
  }
  if (f.trailer) {
    const std::uint32_t len = static_cast<std::uint32_t>(stored.size() + 8);
    std::uint8_t t[8];
    store_u16le(t, f.tag_a);
    store_u32le(t + 2, len);
    store_u16le(t + 6, f.tag_b);
    stored.insert(stored.end(), t, t + 8);
  }
  return stored;
}

inline void append_frame(BuiltPartition& p, const FrameSpec& f) {
  const Bytes stored = stored_bytes_of(f);
  std::uint8_t header[16];
  store_u32le(header, static_cast<std::uint32_t>(stored.size()));
  store_u32le(header + 4, f.records_len.value_or(static_cast<std::uint32_t>(f.inflated.size())));
  store_u32le(header + 8, f.kind);
  store_u32le(header + 12, 0);
  p.payload.insert(p.payload.end(), header, header + 16);
  p.member_offsets.push_back(p.payload.size());
  p.payload.insert(p.payload.end(), stored.begin(), stored.end());
  std::uint8_t tail[8] = {4, 0, 0, 0, 0, 0, 0, 0};
  p.payload.insert(p.payload.end(), tail, tail + 8);
}

inline BuiltPartition build_partition(std::span<const FrameSpec> frames) {
  BuiltPartition p;
  p.payload.assign(kPartitionHeaderBytes, 0);
  for (const auto& f : frames) append_frame(p, f);
  return p;
}

// Cuts `run` into frames of the given kind at the given cut points.
inline std::vector<FrameSpec> slice_run(const Bytes& run, std::span<const std::size_t> cuts,
                                        std::uint32_t kind) {
  std::vector<FrameSpec> frames;
  std::size_t from = 0;
  for (std::size_t k = 0; k <= cuts.size(); ++k) {
    const std::size_t to = k < cuts.size() ? cuts[k] : run.size();
    FrameSpec f;
    f.kind = kind;
    f.inflated.assign(run.begin() + static_cast<std::ptrdiff_t>(from),
                      run.begin() + static_cast<std::ptrdiff_t>(to));
    frames.push_back(std::move(f));
    from = to;
  }
  return frames;
}

// A file whose streams are stored in checksum blocks (as every real one is),
// with a framed "Formats/Latest" so that the framing is detected.
inline RvtFile make_file(std::span<const std::pair<std::string, Bytes>> partitions,
                         ReadLimits limits = {}, bool framed = true) {
  cfb::CompoundFileWriter writer(4);
  const Bytes formats = quelmar::testing::gzip_member(quelmar::testing::random_bytes(100000, 7));
  auto encode = [&](const Bytes& payload) {
    if (!framed) return payload;
    auto blocks = encode_checksum_blocks(payload);
    EXPECT_TRUE(blocks.has_value());
    return blocks ? std::move(*blocks) : Bytes{};
  };
  EXPECT_TRUE(writer.write_stream("Formats/Latest", encode(formats)).has_value());
  for (const auto& [name, payload] : partitions) {
    EXPECT_TRUE(writer.write_stream(name, encode(payload)).has_value());
  }
  auto bytes = writer.finish();
  EXPECT_TRUE(bytes.has_value());
  auto file = RvtFile::open_shared(SharedBytes(std::move(*bytes)), limits);
  EXPECT_TRUE(file.has_value());
  return std::move(*file);
}

// A record as a walk met it: where, and the body it was handed.
struct MetRecord {
  RecordPlace place;
  Bytes body;
};

struct NotingWalk {
  std::shared_ptr<WalkedStream> stream;
  std::vector<MetRecord> met;
};

// Every element record a walk over `name` hands on, in pieces of about
// `piece` bytes, with where it lay: what an open notes.
inline NotingWalk walk_noting_records(const RvtFile& file, const std::string& name,
                                      std::uint64_t piece, unsigned width) {
  NotingWalk walk;
  auto partition = read_partition(file, name);
  EXPECT_TRUE(partition.has_value());
  if (!partition) return walk;
  walk.stream = std::make_shared<WalkedStream>();
  walk.stream->name = name;
  walk.stream->frames = partition->frames;
  walk.stream->max_inflated_bytes = partition->max_inflated_bytes;
  ReaderFrameSource source(partition->reader, partition->max_inflated_bytes);
  const RunScanRequest request{.frame_kind = kElementFrameKind,
                               .id_width = width,
                               .max_inflated_bytes = partition->max_inflated_bytes,
                               .unreadable = UnreadableFrame::Skip,
                               .visit_bytes = piece,
                               .slice_bytes = piece,
                               .inflated_frames = &walk.stream->inflated};
  const RunVisitor visit = [&](const RunView& view) -> RvtResult<VisitStep> {
    for (const RecordSpan& span : scan_tagged_records(view.bytes, width)) {
      const std::uint64_t end = span.clamped_end(view.bytes.size());
      walk.met.push_back({{view.run_origin, view.run_consumed + span.offset, end - span.offset},
                          Bytes(view.bytes.begin() + static_cast<std::ptrdiff_t>(span.offset),
                                view.bytes.begin() + static_cast<std::ptrdiff_t>(end))});
    }
    return VisitStep::Continue;
  };
  EXPECT_TRUE(scan_runs(partition->frames, source, request, visit).has_value());
  return walk;
}

}  // namespace quelmar::partitions_testing
