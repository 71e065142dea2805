/*
 * Checks the stream comparisons and the checked write against compound documents built in memory.
 * Byte patterns go through the writer, the finished bytes are opened as a document, and the
 * functions under test must accept the intended content and reject small departures from it. For
 * the checksum blocks the patcher first grows a stream into two separate runs, so that reading
 * across a seam is covered too. The last test runs a whole write and compares the result with its
 * source.
 */
#include "quelmar/writeback/container_write.hpp"

#include <gtest/gtest.h>

#include "quelmar/cfb/compound_file_patcher.hpp"
#include "quelmar/cfb/compound_file_writer.hpp"
#include "quelmar/container/bch.hpp"
#include "quelmar/container/bch_parity.hpp"

namespace quelmar {
namespace {

// Longer than one comparison piece, so a difference late in a stream is
// only seen if every piece is compared.
constexpr std::size_t kLong = 200'000;

std::vector<std::uint8_t> pattern(std::size_t n, std::uint8_t seed) {
  std::vector<std::uint8_t> out(n);
  // The factor 31 is odd, so the values pass through all 256 bytes before they repeat, and two
  // different seeds differ at every position: index 0 gives 1 for seed 1 and 2 for seed 2.
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(i * 31 + seed);
  return out;
}

// A `small` of under 4096 bytes lands in the mini stream and a long `big` in regular sectors, so
// comparisons meet both kinds of storage.
cfb::CompoundFile open_doc(const std::vector<std::uint8_t>& big,
                           const std::vector<std::uint8_t>& small) {
  cfb::CompoundFileWriter writer(3);
  EXPECT_TRUE(writer.write_stream("Store/Big", big));
  EXPECT_TRUE(writer.write_stream("Small", small));
  auto bytes = writer.finish();
  EXPECT_TRUE(bytes);
  auto doc = cfb::CompoundFile::open(SharedBytes(std::move(*bytes)));
  EXPECT_TRUE(doc);
  return std::move(*doc);
}

TEST(StreamCarries, SplitsTheBlocksOfEveryRunBackToExactlyThePayload) {
  // Checksum blocks grown past the stream that follows them lie in two runs,
  // so that a block straddles the runs' seam.
  const auto payload = pattern(3 * checksum_block_payload_bytes + 1234, 9);
  const auto blocks = encode_checksum_blocks(payload).value();
  cfb::CompoundFileWriter writer(3);
  ASSERT_TRUE(writer.write_stream("S", pattern(70'000, 1)));
  ASSERT_TRUE(writer.write_stream("Pad", pattern(9000, 2)));
  auto patcher = cfb::CompoundFilePatcher::open(writer.finish().value()).value();
  // The new length comes first, then blocks from 0 to that end: `stream_carries` reads to the
  // stream's end, so nothing of the old pattern may remain.
  ASSERT_TRUE(patcher.set_length("S", blocks.size()));
  ASSERT_TRUE(patcher.write("S", 0, blocks));
  auto bytes = std::move(patcher).finish().value();
  const auto open = [](std::vector<std::uint8_t> b) {
    return cfb::CompoundFile::open(SharedBytes(std::move(b))).value();
  };
  const cfb::CompoundFile doc = open(bytes);
  const auto extents = doc.stream_extents("S").value();
  // The rest depends on two runs: `file_offset` below knows only these two extents, and without a
  // seam no block would be gathered from two pieces.
  ASSERT_EQ(extents.size(), 2u);
  EXPECT_TRUE(stream_carries(doc, "S", 0, payload));
  // From the second block on: the payload from the second block's on.
  const auto rest = std::span<const std::uint8_t>(payload).subspan(checksum_block_payload_bytes);
  EXPECT_TRUE(stream_carries(doc, "S", checksum_block_bytes, rest));
  // Any other payload is not carried: a byte changed, one more, one less.
  auto changed = payload;
  // In the third block, so two blocks must match before the compare fails.
  changed[2 * checksum_block_payload_bytes + 5] ^= 1;
  EXPECT_FALSE(stream_carries(doc, "S", 0, changed));
  auto longer = payload;
  // Every block still matches; only the final count of carried bytes against the payload's size
  // tells the difference.
  longer.push_back(0);
  EXPECT_FALSE(stream_carries(doc, "S", 0, longer));
  EXPECT_FALSE(stream_carries(doc, "S", 0, std::span(payload).first(payload.size() - 1)));
  EXPECT_FALSE(stream_carries(doc, "Missing", 0, payload));
  // A damaged payload byte in either run, in the block across the seam and
  // in the final block.
  const auto file_offset = [&](std::uint64_t stream_offset) {
    // An offset equal to the first run's length is already the first byte of the second run.
    return stream_offset < extents[0].length
               ? extents[0].offset + stream_offset
               : extents[1].offset + (stream_offset - extents[0].length);
  };
  for (const std::uint64_t at : {std::uint64_t{10}, extents[0].length - 1, extents[0].length,
                                 3 * checksum_block_bytes + 100}) {
    // A fresh copy each round, so that one flipped bit alone has to be noticed.
    auto damaged = bytes;
    damaged[file_offset(at)] ^= 0x40;
    EXPECT_FALSE(stream_carries(open(std::move(damaged)), "S", 0, payload)) << at;
  }
}

TEST(FirstUnexpectedStream, FindsAnyDifferenceInUntouchedOrRewrittenStreams) {
  const auto big = pattern(kLong, 1);
  const auto small = pattern(300, 2);
  auto late = big;
  // Compared in pieces of 65536, the stream makes three full ones (196608 bytes) and a fourth of
  // 3392; offset 199993 lies in the fourth.
  late[kLong - 7] ^= 0x40;  // in the last piece
  auto early = small;
  early[0] ^= 1;
  const cfb::CompoundFile before = open_doc(big, small);

  struct Case {
    const char* behaviour;
    std::vector<std::uint8_t> big_after;
    std::vector<std::uint8_t> small_after;
    std::vector<ContainerEntry> entries;
    std::optional<std::string> expected;
  };
  // Entries here are unframed, so their empty payload is not checked. In the last case the stored
  // stream is a prefix of the entry's bytes, so only the length gives it away.
  const std::vector<Case> cases{
      {"an identical copy passes", big, small, {}, std::nullopt},
      {"a byte late in a long untouched stream", late, small, {}, "Store/Big"},
      {"a byte of a short untouched stream", big, early, {}, "Small"},
      {"a shorter untouched stream",
       std::vector<std::uint8_t>(big.begin(), big.end() - 1),
       small,
       {},
       "Store/Big"},
      {"a rewritten stream holding its new bytes",
       late,
       small,
       {{"Store/Big", late, {}, false, {}}},
       std::nullopt},
      {"a rewritten stream not holding its new bytes",
       big,
       small,
       {{"Store/Big", late, {}, false, {}}},
       "Store/Big"},
      {"a rewritten stream of another length",
       big,
       small,
       {{"Store/Big", pattern(kLong + 1, 1), {}, false, {}}},
       "Store/Big"},
  };
  for (const Case& c : cases) {
    const cfb::CompoundFile after = open_doc(c.big_after, c.small_after);
    EXPECT_EQ(first_unexpected_stream(before, after, c.entries), c.expected) << c.behaviour;
  }
}

TEST(WriteCompoundFile, CarriesUntouchedStreamsAndWritesTheNewOnes) {
  const auto big = pattern(kLong, 3);
  const auto small = pattern(100, 4);
  const cfb::CompoundFile source = open_doc(big, small);
  const auto fresh = pattern(kLong / 2, 5);
  auto written = write_compound_file(source, {{"Store/Big", fresh, {}, false, {}}});
  ASSERT_TRUE(written) << written.error().display();
  auto doc = cfb::CompoundFile::open(SharedBytes(std::move(*written)));
  ASSERT_TRUE(doc);
  // The same entry is passed again, because without it the new "Store/Big" would be reported as a
  // changed untouched stream.
  EXPECT_EQ(first_unexpected_stream(source, *doc, {{"Store/Big", fresh, {}, false, {}}}),
            std::nullopt);

  auto refused = write_compound_file(source, {{"Missing", fresh, {}, false, {}}});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), "Missing: no such stream");
}

}  // namespace
}  // namespace quelmar
