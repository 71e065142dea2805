// Every checksum block of every real file verifies bit for bit, re-encodes to
// the same bytes from its own payload and padding count, and the exact
// removal of the framing gives payloads whose gzip members are whole.

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>

#include "quelmar/cfb/compound_file.hpp"
#include "quelmar/container/bch.hpp"
#include "quelmar/container/bch_parity.hpp"
#include "quelmar/container/bch_stream_reader.hpp"
#include "quelmar/corpus/corpus.hpp"

namespace quelmar {
namespace {

namespace fs = std::filesystem;

using corpus::corpus_file;
using corpus::corpus_files;
using corpus::read_file_bytes;

// Where the gzip member whose header starts at `at` ends (trailer
// included), by zlib's own inflater; nothing when it does not inflate.
std::optional<std::size_t> member_end(std::span<const std::uint8_t> bytes, std::size_t at) {
  // The caller passes `payload.size()` when its signature search finds nothing, and this check
  // turns that into no result; it also keeps the subtraction for `avail_in` from wrapping.
  if (at + 10 > bytes.size()) return std::nullopt;
  z_stream zs{};
  // Negative window bits make zlib read raw deflate data, so the 10 header bytes are skipped by
  // hand and the 8 trailer bytes added to the result by hand.
  inflateInit2(&zs, -MAX_WBITS);
  zs.next_in = const_cast<Bytef*>(bytes.data() + at + 10);
  zs.avail_in = static_cast<uInt>(bytes.size() - at - 10);
  std::vector<std::uint8_t> out(1 << 16);
  int rc = Z_OK;
  // Output goes over the same 64 KiB on each turn, since only the input consumed matters;
  // truncated input ends the loop with `Z_BUF_ERROR`, which gives no result below.
  while (rc == Z_OK) {
    zs.next_out = out.data();
    zs.avail_out = static_cast<uInt>(out.size());
    rc = inflate(&zs, Z_NO_FLUSH);
  }
  const std::size_t consumed = zs.total_in;
  inflateEnd(&zs);
  if (rc != Z_STREAM_END) return std::nullopt;
  return at + 10 + consumed + 8;
}

bool is_framed_stream(const std::string& path) {
  return path == "Formats/Latest" || path == "Contents" || path.starts_with("Global/") ||
         path.starts_with("Partitions/");
}

class BchCorpus : public ::testing::TestWithParam<std::string> {};

TEST_P(BchCorpus, FramedStreamsVerifyReencodeAndHoldWholeMembers) {
  auto doc = cfb::CompoundFile::open(SharedBytes(read_file_bytes(corpus_file(GetParam()))));
  ASSERT_TRUE(doc.has_value()) << doc.error().message;
  int framed_streams = 0;
  for (const cfb::EntryInfo& entry : doc->walk()) {
    if (entry.kind != cfb::EntryKind::Stream) continue;
    std::string path;
    for (const auto& name : entry.path) path += (path.empty() ? "" : "/") + name;
    if (!is_framed_stream(path)) continue;
    ++framed_streams;
    SCOPED_TRACE(path);
    auto reader = doc->open_stream(path);
    ASSERT_TRUE(reader.has_value());
    std::vector<std::uint8_t> raw(reader->length());
    ASSERT_EQ(reader->read(raw).value_or(0), raw.size());

    const ChecksumBlockSplit split = split_checksum_blocks(raw);
    std::size_t at = 0;
    for (const ChecksumBlockInfo& info : split.blocks) {
      const auto block = std::span<const std::uint8_t>(raw).subspan(at, info.block_len);
      ASSERT_TRUE(verify_checksum_block(block)) << "block at " << at;
      const auto again =
          encode_checksum_block(info.block_len, block.first(info.payload_len), info.padding);
      ASSERT_TRUE(again.has_value());
      // Verification ignores slack bits, while the encoder writes them as zeros, so this
      // comparison of whole bytes also requires the stored slack to be zero.
      ASSERT_TRUE(std::equal(block.begin(), block.end(), again->begin(), again->end()))
          << "block at " << at;
      at += info.block_len;
    }

    // The exact payload holds a whole gzip member where Revit puts it; the
    // document-wide streams end exactly with it.
    const auto& payload = split.payload;
    // The offset counts payload bytes once the framing is gone. `Contents` gets `npos`: its member
    // must be valid and end with the payload, but its place is not checked.
    const std::size_t member_at = path == "Formats/Latest"          ? 0
                                  : path.starts_with("Global/")     ? 8
                                  : path.starts_with("Partitions/") ? 44
                                                                    : std::string::npos;
    const std::uint8_t sig[] = {0x1F, 0x8B, 0x08};
    const std::size_t first_sig = static_cast<std::size_t>(
        std::search(payload.begin(), payload.end(), std::begin(sig), std::end(sig)) -
        payload.begin());
    if (member_at != std::string::npos) {
      EXPECT_EQ(first_sig, member_at);
    }
    EXPECT_EQ(check_gzip_member(payload), GzipMemberCheck::Valid);
    const auto end = member_end(payload, first_sig);
    ASSERT_TRUE(end.has_value());
    if (!path.starts_with("Partitions/")) {
      // One padding byte too many or too few in the split would move `payload.size()` off the
      // member's end, so this checks the padding count without relying on the parity.
      EXPECT_EQ(*end, payload.size());
    }

    if (path.starts_with("Partitions/")) {
      // The streaming reader over the real stream gives the quick removal.
      auto stream = doc->open_stream(path);
      ASSERT_TRUE(stream.has_value());
      CrcFileStreamReader r(std::move(*stream), true);
      std::vector<std::uint8_t> streamed(r.payload_len());
      std::size_t got = 0;
      // A read may give fewer bytes than asked, so the loop goes on from `got`; a read of 0 has to
      // fail the test, or the loop would not end.
      while (got < streamed.size()) {
        auto n = r.read(std::span<std::uint8_t>(streamed).subspan(got));
        ASSERT_TRUE(n.has_value());
        ASSERT_NE(*n, 0u);
        got += *n;
      }
      // The quick removal keeps a short last block whole, so this can be longer than
      // `split.payload`: 65,249 + 1,000 stored bytes give 64,896 + 1,000 here.
      EXPECT_EQ(streamed, strip_crc_blocks(raw));
    }
    if (path == "Formats/Latest") {
      EXPECT_TRUE(detect_crc_framing(raw));
    }
  }
  // Without this, a document whose paths match no framed name would pass with nothing checked.
  EXPECT_GT(framed_streams, 0);
}

INSTANTIATE_TEST_SUITE_P(Files, BchCorpus, ::testing::ValuesIn(corpus_files()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           return corpus::test_name(info.index, info.param);
                         });
// With an empty `corpus_files()` the suite has no instances, which GoogleTest reports as a failure
// unless this allows it.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(BchCorpus);

}  // namespace
}  // namespace quelmar
