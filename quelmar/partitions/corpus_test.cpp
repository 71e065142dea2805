// Every partition stream of every real file: both frame indexers agree, every
// frame inflates, the scans find the same records on both scan paths, and
// the 101/102/103 runs of a partition hold equal record counts; a walk of
// the file held in memory hands over what one from its path does; every
// frame's gzip member checks its trailer, so a member that does not can be
// taken for damage; and every member inflates to the bytes zlib gives.

#include "quelmar/corpus/corpus.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include "quelmar/base/endian.hpp"
#include "quelmar/container/compression.hpp"
#include "quelmar/container/crc32.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/partitions/frame_inflate.hpp"
#include "quelmar/partitions/frame_kind_scan.hpp"
#include "quelmar/partitions/partition_index.hpp"
#include "quelmar/partitions/partition_reader.hpp"
#include "quelmar/partitions/partition_scan.hpp"
#include "quelmar/partitions/record_framing.hpp"
#include "quelmar/partitions/run_scan.hpp"
#include "quelmar/schema/class_table.hpp"

namespace quelmar {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

using corpus::corpus_file;
using corpus::corpus_files;

std::optional<ClassTable> class_table_of(const RvtFile& file) {
  auto raw = file.read_stream_payload("Formats/Latest", file.limits().max_stream_bytes);
  if (!raw) return std::nullopt;
  auto inflated = inflate_first_gzip_member(*raw);
  if (!inflated) return std::nullopt;
  auto table = parse_class_table(inflated->bytes);
  if (!table) return std::nullopt;
  return std::move(*table);
}

int release_of(const std::string& file) { return std::stoi(file.substr(0, 4)); }

// Records of one scan: kind 101 split strictly, the tagged kinds slid over.
struct Tally {
  std::uint64_t records = 0;
  std::uint64_t id_zero = 0;
  std::map<std::uint16_t, std::uint64_t> by_tag;
};

void tally_run(std::span<const std::uint8_t> run, std::uint32_t kind, unsigned width, Tally& t) {
  const auto spans =
      kind == kPlainFrameKind ? scan_plain_records(run, width) : scan_tagged_records(run, width);
  for (const auto& s : spans) {
    ++t.records;
    if (s.id == 0) ++t.id_zero;
    ++t.by_tag[load_u16le(run.data() + s.offset)];
  }
}

class PartitionCorpus : public ::testing::TestWithParam<std::string> {};

TEST_P(PartitionCorpus, EveryPartitionIndexesInflatesAndScans) {
  const std::string file_name = GetParam();
  auto file = RvtFile::open_bytes(corpus::read_file_bytes(corpus_file(file_name)));
  ASSERT_TRUE(file.has_value()) << file.error().display();
  const auto table = class_table_of(*file);
  ASSERT_TRUE(table.has_value()) << "class table of " << file_name;
  const unsigned width = element_id_width(*table);
  EXPECT_EQ(width, release_of(file_name) >= 2024 ? 8u : 4u);

  std::uint64_t total_records = 0, frames_seen = 0;
  for (const auto& name : partition_stream_names(*file)) {
    SCOPED_TRACE(name);
    auto payload = file->read_stream_payload(name, file->limits().max_stream_bytes);
    ASSERT_TRUE(payload.has_value()) << payload.error().display();
    const PartitionIndex whole = partition_frames_of(*payload);
    auto streamed = read_partition(*file, name);
    ASSERT_TRUE(streamed.has_value()) << streamed.error().display();
    ASSERT_EQ(whole.frames.size(), streamed->frames.size());
    for (std::size_t i = 0; i < whole.frames.size(); ++i) {
      const auto& w = whole.frames[i];
      const auto& s = streamed->frames[i];
      ASSERT_EQ(w.member_offset, s.member_offset);
      ASSERT_EQ(w.stored_len, s.stored_len);
      ASSERT_EQ(w.records_len, s.records_len);
      ASSERT_EQ(w.frame_kind, s.frame_kind);
      // Every real frame ends in a trailer.
      EXPECT_EQ(frame_member_len(*payload, w), w.stored_len - 8u) << "frame " << i;
    }
    frames_seen += whole.frames.size();

    // Every frame inflates (a failing frame ends a frame-kind scan with an error).
    std::map<std::uint32_t, Tally> per_kind;
    for (const std::uint32_t kind : {kPlainFrameKind, kElementFrameKind, kGraphicsFrameKind}) {
      Tally& t = per_kind[kind];
      auto outcome = scan_frames_of_kind<NotFound>(*streamed, kind, width,
                                                   [&](std::span<const std::uint8_t> run) {
                                                     tally_run(run, kind, width, t);
                                                     return ScanOutcome<NotFound>::not_found();
                                                   });
      ASSERT_FALSE(outcome.is_error()) << outcome.error().display();
    }
    EXPECT_EQ(per_kind[kPlainFrameKind].records, per_kind[kElementFrameKind].records);
    EXPECT_EQ(per_kind[kElementFrameKind].records, per_kind[kGraphicsFrameKind].records);
    total_records += per_kind[kElementFrameKind].records;

    // The whole-stream path finds exactly the records of the streamed one.
    Tally whole_tally;
    auto whole_outcome =
        scan_partitions_with<NotFound>(*file, name, width, [&](std::span<const std::uint8_t> run) {
          tally_run(run, kElementFrameKind, width, whole_tally);
          return ScanOutcome<NotFound>::not_found();
        });
    ASSERT_FALSE(whole_outcome.is_error()) << whole_outcome.error().display();
    EXPECT_EQ(whole_outcome.skipped_frames(), 0u);
    EXPECT_EQ(whole_tally.records, per_kind[kElementFrameKind].records);
    EXPECT_EQ(whole_tally.by_tag, per_kind[kElementFrameKind].by_tag);
  }
  std::printf("[partitions] %s frames=%llu records=%llu\n", file_name.c_str(),
              static_cast<unsigned long long>(frames_seen),
              static_cast<unsigned long long>(total_records));
}

// zlib's own reading of one gzip member: whether it decodes to its end with
// the CRC-32 and length of its trailer matching and nothing after it, else
// the reason.
std::optional<std::string> zlib_trailer_fault(std::span<const std::uint8_t> member) {
  z_stream strm{};
  if (inflateInit2(&strm, 15 + 16) != Z_OK) return "zlib could not be set up";
  // zlib's interface is not const-correct; it never writes the input.
  strm.next_in = const_cast<Bytef*>(member.data());
  strm.avail_in = static_cast<uInt>(member.size());
  std::vector<Bytef> sink(1 << 16);
  int ret = Z_OK;
  while (ret == Z_OK) {
    strm.next_out = sink.data();
    strm.avail_out = static_cast<uInt>(sink.size());
    ret = inflate(&strm, Z_NO_FLUSH);
  }
  std::optional<std::string> fault;
  if (ret != Z_STREAM_END) fault = strm.msg ? strm.msg : "the member ends before its data does";
  // A member fills its frame's stored data up to the trailer: bytes after it
  // would be a stored length that reaches into the next frame.
  else if (strm.avail_in != 0)
    fault = fmt::format("{} bytes follow the member inside its frame", strm.avail_in);
  inflateEnd(&strm);
  return fault;
}

// The lenient reading of a member whose trailer does not match is needed by
// no real partition: every member checks, and every frame is of a kind the
// readers know. A frame that ever is not is named here (and the readers
// count it as damaged).
TEST_P(PartitionCorpus, EveryPartitionMemberChecksItsTrailer) {
  const std::string file_name = GetParam();
  auto file = RvtFile::open_bytes(corpus::read_file_bytes(corpus_file(file_name)));
  ASSERT_TRUE(file.has_value()) << file.error().display();
  std::uint64_t members = 0;
  std::vector<std::string> unchecked;
  for (const auto& name : partition_stream_names(*file)) {
    auto payload = file->read_stream_payload(name, file->limits().max_stream_bytes);
    ASSERT_TRUE(payload.has_value()) << name << ": " << payload.error().display();
    for (const PartitionFrame& frame : partition_frames_of(*payload).frames) {
      ++members;
      // A frame of another kind is taken for a damaged kind word.
      if (!is_known_frame_kind(frame.frame_kind))
        unchecked.push_back(
            fmt::format("{} frame at {}: kind {}", name, frame.header_offset, frame.frame_kind));
      const auto member =
          std::span(*payload).subspan(frame.member_offset, frame_member_len(*payload, frame));
      if (auto fault = zlib_trailer_fault(member))
        unchecked.push_back(fmt::format("{} frame at {}: {}", name, frame.header_offset, *fault));
    }
  }
  for (const std::string& line : unchecked) ADD_FAILURE() << file_name << ": " << line;
  std::printf("[trailers] %s members=%llu unchecked=%zu\n", file_name.c_str(),
              static_cast<unsigned long long>(members), unchecked.size());
}

// zlib streaming the deflate data at `at` (a gzip header there, or raw
// data), as the readers did before they inflated whole members in one call:
// what decodes up to the stream's end or the first bad byte.
Bytes zlib_reference(std::span<const std::uint8_t> bytes, bool gzip) {
  z_stream strm{};
  EXPECT_EQ(inflateInit2(&strm, gzip ? 15 + 16 : -15), Z_OK);
  Bytes out;
  std::uint8_t step[65536];
  strm.next_in = const_cast<Bytef*>(bytes.data());
  strm.avail_in = static_cast<uInt>(bytes.size());
  for (;;) {
    strm.next_out = step;
    strm.avail_out = sizeof step;
    const int rc = inflate(&strm, Z_NO_FLUSH);
    out.insert(out.end(), step, step + (sizeof step - strm.avail_out));
    if (rc != Z_OK || (strm.avail_in == 0 && strm.avail_out != 0)) break;
  }
  inflateEnd(&strm);
  return out;
}

// Every gzip member of the file, read through the one-call inflater where
// it takes them, gives exactly zlib's bytes: the partition frames, and the
// first member of "Formats/Latest" and of every "Global/" stream.
TEST_P(PartitionCorpus, EveryMemberInflatesToZlibsBytes) {
  const std::string file_name = GetParam();
  auto file = RvtFile::open_bytes(corpus::read_file_bytes(corpus_file(file_name)));
  ASSERT_TRUE(file.has_value()) << file.error().display();
  const auto partitions = partition_stream_names(*file);
  std::uint64_t members = 0;
  for (const std::string& name : file->list_streams()) {
    const bool partition =
        std::find(partitions.begin(), partitions.end(), name) != partitions.end();
    if (!partition && name != "Formats/Latest" && !name.starts_with("Global/")) continue;
    auto payload = file->read_stream_payload(name, file->limits().max_stream_bytes);
    ASSERT_TRUE(payload.has_value()) << name << ": " << payload.error().display();
    if (partition) {
      for (const PartitionFrame& frame : partition_frames_of(*payload).frames) {
        const auto member =
            std::span(*payload).subspan(frame.member_offset, frame_member_len(*payload, frame));
        Bytes ours;
        ASSERT_TRUE(inflate_member_into(member, frame.records_len, max_inflated_bytes, ours))
            << name << " frame at " << frame.header_offset;
        EXPECT_EQ(ours, zlib_reference(member, true))
            << name << " frame at " << frame.header_offset;
        ++members;
      }
      continue;
    }
    auto ours = inflate_first_gzip_member(*payload);
    if (!ours) continue;  // the readers' own error, not an inflater's difference
    const auto header = parse_gzip_header(*payload, ours->offset);
    ASSERT_TRUE(header) << name;
    EXPECT_EQ(ours->bytes,
              zlib_reference(std::span(*payload).subspan(ours->offset + *header), false))
        << name;
    ++members;
  }
  EXPECT_GT(members, 0u) << file_name;
}

// Every hand-over of a walk of each kind over one partition (its place and
// the CRC-32 of its bytes), then the frames the walk skipped.
std::vector<std::string> hand_overs(const RvtFile& file, const std::string& name) {
  std::vector<std::string> out;
  auto partition = read_partition(file, name);
  if (!partition) return {partition.error().display()};
  out.push_back(fmt::format("{} frames", partition->frames.size()));
  for (const std::uint32_t kind : {kGraphicsFrameKind, kElementFrameKind, kPlainFrameKind}) {
    ReaderFrameSource source(partition->reader, partition->max_inflated_bytes);
    const RunScanRequest request{.frame_kind = kind,
                                 .max_inflated_bytes = partition->max_inflated_bytes,
                                 .unreadable = UnreadableFrame::Skip,
                                 .visit_bytes = 64 << 10};
    const auto stats = scan_runs(partition->frames, source, request, [&](const RunView& view) {
      out.push_back(fmt::format("{} {} {} {:08x}", kind, view.run_origin, view.run_consumed,
                                crc32(view.bytes)));
      return RvtResult<VisitStep>(VisitStep::Continue);
    });
    out.push_back(stats ? fmt::format("{} skipped", stats->skipped_frames)
                        : stats.error().display());
  }
  return out;
}

// A file held in memory is walked from its own bytes (frames inflated and
// heads parsed where they lie); from its path through copies. Every real
// partition's walks hand over the same bytes both ways.
TEST_P(PartitionCorpus, AWalkFromMemoryHandsOverWhatTheWalkFromThePathDoes) {
  const std::string file_name = GetParam();
  const fs::path path = corpus_file(file_name);
  auto held = RvtFile::open_bytes(corpus::read_file_bytes(path));
  ASSERT_TRUE(held.has_value()) << held.error().display();
  auto from_path = RvtFile::open_path(path.string());
  ASSERT_TRUE(from_path.has_value()) << from_path.error().display();
  for (const auto& name : partition_stream_names(*held)) {
    const auto walked = hand_overs(*held, name);
    EXPECT_EQ(walked, hand_overs(*from_path, name)) << name;
    EXPECT_GT(walked.size(), 1u) << name;
  }
}

std::string param_name(const ::testing::TestParamInfo<std::string>& info) {
  std::string name = info.param;
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name + "_" + std::to_string(info.index);
}

INSTANTIATE_TEST_SUITE_P(AllFiles, PartitionCorpus, ::testing::ValuesIn(corpus_files()),
                         param_name);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(PartitionCorpus);

}  // namespace
}  // namespace quelmar
