#include "quelmar/container/bch.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quelmar/container/bch_parity.hpp"
#include "quelmar/container/bch_test_support.hpp"

namespace quelmar {
namespace {

using testing::gzip_member;
using testing::random_bytes;

TEST(ChecksumBlockGeometry, FollowsFromTheBlockLength) {
  struct Case {
    std::uint64_t len;
    unsigned width, padding_bits;
    std::uint64_t rows, cols, data_bits, capacity;
    bool encodable;
  };
  const Case cases[] = {
      // A full block: 255 codewords of 2047 bits, 7 slack bits.
      {65249, 11, 9, 255, 2047, 519180, 64896, true},
      {52455, 11, 9, 205, 2047, 417380, 52171, true},
      // Shortened codes: fewer than 65 full codewords fit.
      {10742, 11, 9, 65, 1322, 85215, 10650, true},
      {6736, 11, 9, 65, 829, 53170, 6645, true},
      {6735, 11, 9, 65, 828, 53105, 6637, true},
      {5176, 11, 9, 65, 637, 40690, 5085, true},
      {5175, 9, 7, 81, 511, 40662, 5081, true},
      {4664, 9, 7, 73, 511, 36646, 4579, true},
      {1560, 9, 7, 65, 192, 11895, 1486, true},
      {1342, 9, 7, 65, 165, 10140, 1266, true},
      {1341, 7, 5, 83, 127, 9960, 1244, true},
      {1160, 7, 5, 73, 127, 8760, 1094, true},
      {1159, 7, 5, 73, 127, 8760, 1094, true},
      {1056, 7, 5, 65, 127, 7800, 974, true},
      {613, 7, 5, 65, 75, 4420, 551, true},
      // The narrow codes of short blocks all store a 4-bit padding count.
      {612, 6, 4, 77, 63, 4389, 548, true},
      {447, 6, 4, 65, 55, 3185, 397, true},
      {309, 6, 4, 65, 38, 2080, 259, true},
      {308, 5, 4, 79, 31, 2054, 256, true},
      {260, 5, 4, 67, 31, 1742, 217, true},
      {151, 5, 4, 65, 18, 845, 105, true},
      {150, 4, 4, 79, 15, 869, 108, true},
      {82, 4, 4, 65, 10, 390, 48, true},
      // The shortest block with room for data: 65 rows of 5 bits.
      {41, 4, 4, 65, 5, 65, 7, true},
      // Shorter ones have no data columns; their counts clamp to 0.
      {40, 4, 4, 65, 4, 0, 0, false},
      {1, 4, 4, 65, 0, 0, 0, false},
      {0, 4, 4, 65, 0, 0, 0, false},
      {65250, 11, 9, 255, 2047, 519180, 64896, false},
  };
  for (const Case& c : cases) {
    const ChecksumBlockGeometry g = checksum_block_geometry(c.len);
    SCOPED_TRACE(c.len);
    EXPECT_EQ(g.width, c.width);
    EXPECT_EQ(g.padding_bits, c.padding_bits);
    EXPECT_EQ(g.rows, c.rows);
    EXPECT_EQ(g.cols, c.cols);
    EXPECT_EQ(g.data_bits, c.data_bits);
    EXPECT_EQ(g.capacity, c.capacity);
    EXPECT_EQ(g.encodable, c.encodable);
    EXPECT_LE(g.code_bits(), 8 * c.len);
  }
  // The taps of the six generators x^m + x^(m - t) + 1.
  const std::pair<std::uint64_t, unsigned> taps[] = {{100, 3},  {200, 3},  {400, 5},
                                                     {1000, 6}, {2000, 5}, {9000, 9}};
  for (auto [len, tap] : taps) EXPECT_EQ(checksum_block_geometry(len).tap, tap) << len;
}

TEST(ChecksumBlockPayloadLen, ReadsThePaddingCountAndNeverPassesTheBlock) {
  // A 1056-byte block keeps its 5-bit count in bits 7795 to 7799.
  std::vector<std::uint8_t> block(1056, 0);
  block[7795 / 8] = static_cast<std::uint8_t>(0b10110 << (7795 % 8));  // 22
  EXPECT_EQ(checksum_block_payload_len(block), (ChecksumBlockInfo{974 - 22, 22, 1056}));

  // A count above the capacity gives no payload rather than a wrapped one.
  std::vector<std::uint8_t> tiny(41, 0xFF);  // capacity 7, count 15
  EXPECT_EQ(checksum_block_payload_len(tiny), (ChecksumBlockInfo{0, 15, 41}));
  // Blocks too short for any data: nothing, whatever their bytes say.
  for (std::size_t len : {0, 1, 7, 40}) {
    std::vector<std::uint8_t> b(len, 0xFF);
    EXPECT_EQ(checksum_block_payload_len(b), (ChecksumBlockInfo{0, 0, len})) << len;
  }
}

TEST(FinalChecksumBlockLayout, FitsEveryPayloadSize) {
  std::uint64_t previous_len = 0;
  for (std::uint64_t p = 0; p <= checksum_block_payload_bytes; ++p) {
    const auto layout = final_checksum_block_layout(p);
    ASSERT_TRUE(layout.has_value()) << p;
    const ChecksumBlockGeometry g = checksum_block_geometry(layout->block_len);
    ASSERT_TRUE(g.encodable) << p;
    ASSERT_EQ(layout->payload_len, p);
    ASSERT_EQ(g.capacity - layout->padding, p) << p;
    ASSERT_LT(layout->padding, std::uint64_t{1} << g.padding_bits) << p;
    // The block is exactly its bit matrix: slack under one byte.
    ASSERT_EQ((g.code_bits() + 7) / 8, layout->block_len) << p;
    ASSERT_GE(layout->block_len, previous_len) << p;
    previous_len = layout->block_len;
  }
  EXPECT_FALSE(final_checksum_block_layout(checksum_block_payload_bytes + 1).has_value());
}

TEST(FinalChecksumBlockLayout, ChoosesWhatRevitWrites) {
  // Final blocks of real files: payload, padding count, block length.
  const ChecksumBlockInfo seen[] = {
      {44, 4, 82},
      {105, 0, 145},
      {106, 7, 155},
      {129, 0, 171},
      {214, 3, 260},
      {252, 4, 307},
      {260, 7, 317},
      {391, 6, 447},
      {534, 14, 607},
      {555, 5, 618},
      {1241, 3, 1318},
      {1287, 4, 1365},
      {5079, 2, 5174},
      {5085, 0, 5176},
      {63584, 294, 64225},
      // Near a full payload the full block itself carries the padding.
      {64445, 451, 65249},
      {64715, 181, 65249},
  };
  for (const ChecksumBlockInfo& s : seen) {
    const auto layout = final_checksum_block_layout(s.payload_len);
    ASSERT_TRUE(layout.has_value());
    EXPECT_EQ(layout->block_len, s.block_len) << s.payload_len;
    EXPECT_EQ(layout->padding, s.padding) << s.payload_len;
  }
}

std::vector<std::uint8_t> framed_stream(std::span<const std::uint8_t> payload) {
  auto framed = encode_checksum_blocks(payload);
  EXPECT_TRUE(framed.has_value());
  return framed.value_or(std::vector<std::uint8_t>{});
}

TEST(ChecksumBlockRemoval, ExactAndQuickOnTheBoundaryLengths) {
  const auto payload = random_bytes(3 * checksum_block_payload_bytes, 1);
  const std::span<const std::uint8_t> pl(payload);

  // Exactly one full block.
  {
    const auto block = encode_checksum_block(65249, pl.first(64896 - 37), 37).value();
    EXPECT_EQ(strip_crc_blocks(block),
              std::vector<std::uint8_t>(block.begin(), block.begin() + 64896));
    EXPECT_EQ(strip_crc_blocks_in_place(block), strip_crc_blocks(block));
    const auto split = split_checksum_blocks(block);
    EXPECT_EQ(split.payload,
              std::vector<std::uint8_t>(payload.begin(), payload.begin() + 64896 - 37));
    EXPECT_EQ(split.blocks, (std::vector<ChecksumBlockInfo>{{64896 - 37, 37, 65249}}));
  }
  // One byte short of a block: the quick removal leaves it alone.
  {
    const auto raw = random_bytes(65248, 2);
    EXPECT_EQ(strip_crc_blocks(raw), raw);
    EXPECT_EQ(strip_crc_blocks_in_place(raw), raw);
  }
  // Two full blocks and a 52455-byte final block (205 rows, capacity 52171).
  {
    std::vector<std::uint8_t> stream;
    for (int b = 0; b < 2; ++b) {
      const auto block = encode_checksum_block(65249, pl.subspan(b * 64896, 64896), 0).value();
      stream.insert(stream.end(), block.begin(), block.end());
    }
    const std::uint64_t p = 100;
    const auto last = encode_checksum_block(52455, pl.subspan(2 * 64896, 52171 - p), p).value();
    stream.insert(stream.end(), last.begin(), last.end());
    ASSERT_EQ(stream.size(), 65249u * 2 + 52455);

    const auto quick = strip_crc_blocks(stream);
    ASSERT_EQ(quick.size(), 64896u * 2 + 52455);
    EXPECT_EQ(strip_crc_blocks_in_place(stream), quick);
    EXPECT_TRUE(std::equal(quick.begin(), quick.begin() + 2 * 64896, payload.begin()));
    EXPECT_TRUE(std::equal(quick.begin() + 2 * 64896, quick.end(), last.begin()));

    const auto split = split_checksum_blocks(stream);
    EXPECT_EQ(split.payload,
              std::vector<std::uint8_t>(payload.begin(), payload.begin() + 2 * 64896 + 52171 - p));
    EXPECT_EQ(split.blocks, (std::vector<ChecksumBlockInfo>{
                                {64896, 0, 65249}, {64896, 0, 65249}, {52171 - p, p, 52455}}));
    const auto in_place = split_checksum_blocks_in_place(stream);
    EXPECT_EQ(in_place.payload, split.payload);
    EXPECT_EQ(in_place.blocks, split.blocks);
  }
}

TEST(ChecksumBlockRemoval, DamagedOrTinyTailsGiveShortPayloadsNotOverreads) {
  auto stream = framed_stream(random_bytes(64896 + 500, 3));
  // A final block so short that its capacity would be negative.
  std::vector<std::uint8_t> cut(stream.begin(), stream.begin() + 65249 + 20);
  auto split = split_checksum_blocks(cut);
  EXPECT_EQ(split.payload.size(), 64896u);
  EXPECT_EQ(split.blocks.back(), (ChecksumBlockInfo{0, 0, 20}));
  EXPECT_EQ(split_checksum_blocks_in_place(cut).payload, split.payload);

  // A padding count of all ones in a final block.
  const ChecksumBlockGeometry g = checksum_block_geometry(stream.size() - 65249);
  for (unsigned i = 0; i < g.padding_bits; ++i) {
    const std::uint64_t bit = 65249 * 8 + g.padding_count_bit() + i;
    stream[bit / 8] |= static_cast<std::uint8_t>(1u << (bit % 8));
  }
  split = split_checksum_blocks(stream);
  EXPECT_EQ(split.blocks.back().padding, (1u << g.padding_bits) - 1);
  EXPECT_EQ(split.payload.size(), 64896 + g.capacity - split.blocks.back().padding);

  EXPECT_TRUE(split_checksum_blocks({}).payload.empty());
  EXPECT_TRUE(split_checksum_blocks({}).blocks.empty());
  EXPECT_TRUE(strip_crc_blocks({}).empty());
}

// The in-place check a writer proves its new blocks with: it agrees with
// the split on an intact stream and refuses every way a payload can differ.
TEST(ChecksumBlockRemoval, BlocksCarryExactlyTheirSplitPayload) {
  const auto payload = random_bytes(2 * 64896 + 700, 4);
  const auto stream = framed_stream(payload);
  const auto split = split_checksum_blocks(stream);
  ASSERT_EQ(split.payload, payload);
  EXPECT_TRUE(checksum_blocks_carry(stream, payload));
  EXPECT_TRUE(checksum_blocks_carry({}, {}));

  auto other = payload;
  other[64896 + 3] ^= 1;  // a byte of the second block's payload
  auto longer = payload;
  longer.push_back(0);
  const std::vector<std::uint8_t> shorter(payload.begin(), payload.end() - 1);
  auto flipped = stream;
  flipped[65249 + 10] ^= 0x80;  // the same change in the stored bytes
  const std::vector<std::uint8_t> cut(stream.begin(), stream.begin() + 65249 + 20);
  struct Case {
    const char* what;
    std::span<const std::uint8_t> bytes;
    std::span<const std::uint8_t> payload;
  };
  const Case refused[] = {
      {"a payload byte differs", stream, other},
      {"the payload is one byte longer", stream, longer},
      {"the payload is one byte shorter", stream, shorter},
      {"a stored payload byte differs", flipped, payload},
      {"the stream is cut short", cut, payload},
      {"no blocks for a payload", {}, payload},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(checksum_blocks_carry(c.bytes, c.payload));
  }
}

TEST(CheckGzipMember, TellsValidInvalidAndMissingMembers) {
  const auto data = random_bytes(5000, 4);
  const auto member = gzip_member(data);
  auto with_prefix = [&](std::size_t prefix) {
    std::vector<std::uint8_t> out(prefix + member.size(), 0x55);
    std::copy(member.begin(), member.end(), out.begin() + static_cast<std::ptrdiff_t>(prefix));
    return out;
  };
  auto damaged = [&](std::size_t at_from_end) {
    auto m = member;
    m[m.size() - at_from_end] ^= 1;
    return m;
  };
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    GzipMemberCheck want;
  };
  const std::vector<std::uint8_t> sig_only = {0x1F, 0x8B, 0x08, 0, 0, 0, 0, 0, 0};
  auto trailing = member;
  trailing.insert(trailing.end(), 300, 0xAA);
  // Zeros inflate past what the one-call check gives room for, so these
  // two are judged by the streaming path, and must be judged alike.
  const auto squeezed = gzip_member(std::vector<std::uint8_t>(1 << 18, 0), 9);
  auto squeezed_bad_crc = squeezed;
  squeezed_bad_crc[squeezed_bad_crc.size() - 8] ^= 1;
  const Case cases[] = {
      {"member at offset 0", member, GzipMemberCheck::Valid},
      {"member after an 8-byte prefix", with_prefix(8), GzipMemberCheck::Valid},
      {"bytes after the trailer", trailing, GzipMemberCheck::Valid},
      {"no signature", data, GzipMemberCheck::NoMember},
      {"nothing", {}, GzipMemberCheck::NoMember},
      {"fewer than 10 bytes from the signature", sig_only, GzipMemberCheck::NoMember},
      {"trailer cut short", {member.begin(), member.end() - 3}, GzipMemberCheck::NoMember},
      {"wrong CRC", damaged(8), GzipMemberCheck::Invalid},
      {"wrong size", damaged(1), GzipMemberCheck::Invalid},
      {"deflate data cut short",
       {member.begin(), member.begin() + member.size() / 2},
       GzipMemberCheck::Invalid},
      {"member of a thousand to one", squeezed, GzipMemberCheck::Valid},
      {"member of a thousand to one, wrong CRC", squeezed_bad_crc, GzipMemberCheck::Invalid},
      {"not deflate data",
       {0x1F, 0x8B, 0x08, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF},
       GzipMemberCheck::Invalid},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(check_gzip_member(c.bytes), c.want) << c.what;
    // Kept, the verdict is the same, and what is kept is the member's data.
    const CheckedGzipMember kept = check_gzip_member_keeping(c.bytes, 0, 4);
    EXPECT_EQ(kept.check, c.want) << c.what;
    if (kept.inflated) {
      EXPECT_EQ(kept.check, GzipMemberCheck::Valid) << c.what;
      if (c.bytes.size() < 1000 + member.size()) {
        EXPECT_EQ(*kept.inflated, data) << c.what;
      }
    }
  }
  EXPECT_EQ(check_gzip_member_keeping(with_prefix(8), 0, 4).at, 8u);
  EXPECT_TRUE(check_gzip_member_keeping(member, 0, 4).inflated);
}

TEST(CheckGzipMember, JudgesByTheTrailerAfterTheDeflateDataNotTheStreamsLastBytes) {
  // Text that inflates to a few times its deflate data, as schema streams
  // do, in a member whose trailer states the wrong size, or followed by
  // bytes that state one: the verdict is the trailer's after the deflate
  // data, whatever room the output first gets.
  std::vector<std::uint8_t> text;
  for (std::size_t i = 0; text.size() < 300000; ++i) {
    const std::string word = "m_field" + std::to_string(i % 1000) + ";";
    text.insert(text.end(), word.begin(), word.end());
  }
  const auto member = gzip_member(text);
  const auto stating = [&](std::uint32_t size) {
    auto m = member;
    for (int i = 0; i < 4; ++i) m[m.size() - 4 + i] = static_cast<std::uint8_t>(size >> (8 * i));
    return m;
  };
  const auto followed_by = [&](std::uint32_t size) {
    auto m = member;
    for (int i = 0; i < 4; ++i) m.push_back(static_cast<std::uint8_t>(size >> (8 * i)));
    return m;
  };
  const auto size = static_cast<std::uint32_t>(text.size());
  const auto stored = static_cast<std::uint32_t>(member.size());
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    GzipMemberCheck want;
  };
  const Case cases[] = {
      {"its own size", member, GzipMemberCheck::Valid},
      {"its size less one", stating(size - 1), GzipMemberCheck::Invalid},
      {"the stored size", stating(stored), GzipMemberCheck::Invalid},
      {"twice its size", stating(2 * size), GzipMemberCheck::Invalid},
      {"bytes after it stating the stored size", followed_by(stored), GzipMemberCheck::Valid},
      {"bytes after it stating its size", followed_by(size), GzipMemberCheck::Valid},
  };
  for (const Case& c : cases) EXPECT_EQ(check_gzip_member(c.bytes), c.want) << c.what;
}

TEST(CheckGzipMember, OutputIsBounded) {
  const std::vector<std::uint8_t> zeros(1 << 20, 0);
  const auto member = gzip_member(zeros, 9);
  EXPECT_EQ(check_gzip_member(member, 1 << 20), GzipMemberCheck::Valid);
  EXPECT_EQ(check_gzip_member(member, (1 << 20) - 1), GzipMemberCheck::Invalid);
}

TEST(CheckGzipMember, RefusesAMemberPastTheFileInflateLimit) {
  // 256 MiB + 1 zero bytes squeeze into about 260 KB of deflate data.
  z_stream zs{};
  ASSERT_EQ(deflateInit2(&zs, 9, Z_DEFLATED, MAX_WBITS + 16, 8, Z_RLE), Z_OK);
  std::vector<std::uint8_t> member(4 << 20);
  std::vector<std::uint8_t> zeros(1 << 20, 0);
  zs.next_out = member.data();
  zs.avail_out = static_cast<uInt>(member.size());
  for (int i = 0; i < 256; ++i) {
    zs.next_in = zeros.data();
    zs.avail_in = static_cast<uInt>(zeros.size());
    ASSERT_EQ(deflate(&zs, Z_NO_FLUSH), Z_OK);
    ASSERT_NE(zs.avail_out, 0u);
  }
  zs.next_in = zeros.data();
  zs.avail_in = 1;
  ASSERT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
  member.resize(zs.total_out);
  deflateEnd(&zs);
  EXPECT_EQ(check_gzip_member(member), GzipMemberCheck::Invalid);
}

TEST(DetectCrcFraming, OnlyStreamsThatNeedTheFramingRemoved) {
  // Incompressible data keeps the member longer than one block.
  const auto member = gzip_member(random_bytes(150000, 5));
  ASSERT_GE(member.size(), checksum_block_bytes);
  EXPECT_FALSE(detect_crc_framing(member)) << "a plain member is valid as it is";
  EXPECT_TRUE(detect_crc_framing(framed_stream(member)));

  const auto small = gzip_member(random_bytes(1000, 6));
  EXPECT_FALSE(detect_crc_framing(framed_stream(small))) << "shorter than one block";
  EXPECT_FALSE(detect_crc_framing(random_bytes(200000, 7)));
  EXPECT_FALSE(detect_crc_framing({}));
}

// The judgment that keeps its member judges as the plain one does, and
// keeps the member of the payload it judged by (the stream as it is, or
// with its blocks removed), or nothing where no member was valid.
TEST(DetectCrcFraming, TheJudgmentKeepsTheMemberOfThePayloadItJudgedBy) {
  const auto data = random_bytes(150000, 8);
  const auto member = gzip_member(data);
  auto bad_crc = member;
  bad_crc[bad_crc.size() - 8] ^= 1;
  // A member that ends within the first block's payload, in a stream that
  // goes on past the block: the same bytes framed or not.
  const auto short_data = random_bytes(1000, 11);
  auto short_then_filler = gzip_member(short_data);
  const auto filler = random_bytes(100000, 12);
  short_then_filler.insert(short_then_filler.end(), filler.begin(), filler.end());
  struct Case {
    const char* what;
    std::vector<std::uint8_t> raw;
    const std::vector<std::uint8_t>* kept;  // the member's inflated bytes, if kept
    bool framed;
  };
  const Case cases[] = {
      {"plain", member, &data, false},
      {"framed", framed_stream(member), &data, true},
      {"framed, its trailer wrong", framed_stream(bad_crc), nullptr, false},
      {"shorter than one block", framed_stream(gzip_member(random_bytes(1000, 9))), nullptr, false},
      {"no member", random_bytes(200000, 10), nullptr, false},
      {"framed, its member within the first block", framed_stream(short_then_filler), &short_data,
       false},
      {"plain, its member within the first block", short_then_filler, &short_data, false},
  };
  for (const Case& c : cases) {
    const CrcFramingJudgment judged = judge_crc_framing(c.raw, c.raw.size() * 7 / 2, 4);
    EXPECT_EQ(judged.framed, c.framed) << c.what;
    EXPECT_EQ(judged.framed, detect_crc_framing(c.raw)) << c.what;
    ASSERT_EQ(judged.member.inflated.has_value(), c.kept != nullptr) << c.what;
    if (c.kept) {
      EXPECT_EQ(*judged.member.inflated, *c.kept) << c.what;
      EXPECT_EQ(judged.member.at, 0u) << c.what;
    }
  }
}

}  // namespace
}  // namespace quelmar
