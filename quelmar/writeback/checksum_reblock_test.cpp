// Re-framing rebuilt payloads: the stored layout is kept while the final
// padding absorbs a change, every payload size has a block, unchanged blocks
// stay byte for byte, and the pool gives the same bytes as one thread.

#include "quelmar/writeback/checksum_reblock.hpp"

#include <gtest/gtest.h>

#include "quelmar/container/bch.hpp"
#include "quelmar/container/bch_parity.hpp"
#include "quelmar/container/bch_test_support.hpp"

namespace quelmar {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A final block of 65,249 bytes whose capacity leaves `padding` unused.
BlockLayout final_full(std::uint64_t padding) {
  return {checksum_block_payload_bytes - padding, padding, checksum_block_bytes};
}

TEST(ReblockPayload, KeepsTheStoredLayoutWhileThePaddingAbsorbsTheChange) {
  const std::vector<BlockLayout> source = {{checksum_block_payload_bytes, 0, checksum_block_bytes},
                                           final_full(500)};
  const std::uint64_t stored = source[0].payload_len + source[1].payload_len;
  struct Case {
    const char* what;
    std::int64_t delta;
    bool keeps;
    std::uint64_t padding;
  };
  for (const Case& c : {Case{"shrink by 10 -> padding 510", -10, true, 510},
                        Case{"shrink by 11 -> padding 511, the largest", -11, true, 511},
                        Case{"shrink by 12 -> padding 512 does not fit", -12, false, 0},
                        Case{"grow by 500 -> padding 0", 500, true, 0},
                        Case{"grow by 501 -> a fresh layout", 501, false, 0}}) {
    const auto layout = reblock_payload(source, stored + c.delta);
    ASSERT_TRUE(layout.has_value()) << c.what;
    EXPECT_EQ(layout->back().block_len == checksum_block_bytes &&
                  layout->back().padding == c.padding && layout->size() == 2,
              c.keeps)
        << c.what;
    std::uint64_t total = 0;
    for (const auto& e : *layout) total += e.payload_len;
    EXPECT_EQ(total, stored + c.delta) << c.what;
  }
}

TEST(ReblockPayload, EveryPayloadSizeHasAnEncodableFinalBlock) {
  // With three code widths whole ranges of sizes had no block; with the six
  // that Revit writes none is left out.
  for (std::uint64_t n = 1; n <= 2 * checksum_block_payload_bytes + 1; ++n) {
    const auto layout = reblock_payload({}, n);
    ASSERT_TRUE(layout.has_value()) << n << ": " << layout.error().display();
    ASSERT_EQ(layout->size(),
              (n + checksum_block_payload_bytes - 1) / checksum_block_payload_bytes);
  }
}

TEST(ReblockPayload, RefusesNothingToFrame) {
  const auto layout = reblock_payload({}, 0);
  ASSERT_FALSE(layout.has_value());
  EXPECT_EQ(layout.error().text(), "empty stream");
}

TEST(ReblockStream, RewritesOnlyTheBlocksFromTheFirstChangeOn) {
  Bytes payload = testing::random_bytes(3 * checksum_block_payload_bytes + 5000, 11);
  const Bytes stored = *encode_checksum_blocks(payload);
  const auto source = split_checksum_blocks(stored).blocks;
  payload[2 * checksum_block_payload_bytes + 17] ^= 0x40;
  payload.insert(payload.end(), 100, 0x33);  // and longer by 100 bytes
  auto out = reblock_stream_from_slice(stored, source, payload, 2 * checksum_block_payload_bytes);
  ASSERT_TRUE(out.has_value()) << out.error().display();
  const auto back = split_checksum_blocks(*out);
  EXPECT_EQ(back.payload, payload);
  EXPECT_TRUE(std::equal(stored.begin(), stored.begin() + 2 * checksum_block_bytes, out->begin()));
  for (std::size_t at = 0; at < out->size(); at += checksum_block_bytes) {
    const auto len = std::min<std::size_t>(checksum_block_bytes, out->size() - at);
    EXPECT_TRUE(verify_checksum_block(std::span<const std::uint8_t>(*out).subspan(at, len)));
  }
}

TEST(ReblockStream, AChangeInsideTheDeclaredUnchangedPrefixIsRefused) {
  Bytes payload = testing::random_bytes(2 * checksum_block_payload_bytes, 12);
  const Bytes stored = *encode_checksum_blocks(payload);
  const auto source = split_checksum_blocks(stored).blocks;
  payload[10] ^= 1;
  auto out = reblock_stream_from_slice(stored, source, payload, checksum_block_payload_bytes);
  ASSERT_FALSE(out.has_value());
  EXPECT_EQ(out.error().text(), "re-blocked stream does not read back");
}

TEST(ReblockStream, AStoredFinalBlockOurEncoderDoesNotWriteIsNotMixedWith) {
  const Bytes payload = testing::random_bytes(3000, 13);
  Bytes stored = *encode_checksum_blocks(payload);
  const auto source = split_checksum_blocks(stored).blocks;
  // A parity bit no encoder of ours would write.
  const auto g = checksum_block_geometry(source.back().block_len);
  stored[stored.size() - source.back().block_len + g.data_bits / 8 + 1] ^= 0x01;
  Bytes changed = payload;
  changed.push_back(1);
  auto out = reblock_stream_from_slice(stored, source, changed, 0);
  ASSERT_FALSE(out.has_value());
  EXPECT_EQ(out.error().text(), "unsupported RVT checksum framing in the source (" +
                                    std::to_string(source.back().block_len) + "-byte final block)");
}

TEST(ReblockStream, ThePoolWritesTheSameBytesAsOneThread) {
  // 17 changed blocks go to the pool, 15 are written one after another;
  // both must equal the encoder's own framing of the payload.
  for (const std::size_t blocks : {std::size_t{15}, std::size_t{17}}) {
    const Bytes payload = testing::random_bytes(blocks * checksum_block_payload_bytes, 14);
    auto out = reblock_stream({}, {}, payload, 0);
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(*out, *encode_checksum_blocks(payload)) << blocks;
  }
}

TEST(EncodeBlocksInto, SectorsInAnyPiecesGetTheBytesOfTheEncodedTail) {
  // The tail from block 2 of a payload held from block 1 on, written into
  // the sectors of an in-place patch: pieces that cut blocks anywhere (a
  // block across two or three pieces, a piece inside one block) must end up
  // holding exactly the blocks encoded into one buffer, on one thread and on
  // the pool.
  for (const std::size_t blocks : {std::size_t{6}, std::size_t{20}}) {
    SCOPED_TRACE(blocks);
    const Bytes payload = testing::random_bytes(blocks * checksum_block_payload_bytes + 777, 15);
    auto layout = reblock_payload({}, payload.size());
    ASSERT_TRUE(layout.has_value());
    const auto held = std::span<const std::uint8_t>(payload).subspan((*layout)[0].payload_len);
    auto whole = encode_blocks_from(*layout, held, 1, 2);
    ASSERT_TRUE(whole.has_value());
    for (const std::size_t piece :
         {std::size_t{4096}, std::size_t{65249}, std::size_t{100000}, std::size_t{30000}}) {
      SCOPED_TRACE(piece);
      // Each piece in a buffer of its own, so that none runs into the next.
      std::vector<Bytes> sectors;
      for (std::size_t at = 0; at < whole->size(); at += piece)
        sectors.emplace_back(std::min(piece, whole->size() - at), std::uint8_t{0xA5});
      std::vector<std::span<std::uint8_t>> spans(sectors.begin(), sectors.end());
      for (const bool read_back : {false, true}) {
        ASSERT_TRUE(encode_blocks_into(*layout, held, 1, 2, spans, read_back).has_value());
        Bytes joined;
        for (const Bytes& s : sectors) joined.insert(joined.end(), s.begin(), s.end());
        EXPECT_TRUE(std::equal(joined.begin(), joined.end(), whole->begin(), whole->end()))
            << read_back;
      }
    }
  }
}

}  // namespace
}  // namespace quelmar
