#include "quelmar/container/compression.hpp"

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include "quelmar/container/bch_test_support.hpp"

namespace quelmar {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes text_bytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

Bytes raw_deflate(const Bytes& payload) { return testing::zlib_deflated(payload, -15); }

void append_u32le(Bytes& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// A gzip member: plain 10-byte header, the deflate data, CRC-32 and length.
Bytes gzip_member(const Bytes& deflate, std::uint32_t crc, std::uint32_t length) {
  Bytes m = {0x1f, 0x8b, 0x08, 0x00, 0, 0, 0, 0, 0x00, 0x03};
  m.insert(m.end(), deflate.begin(), deflate.end());
  append_u32le(m, crc);
  append_u32le(m, length);
  return m;
}

Bytes gzip_of(const Bytes& payload) {
  const auto crc =
      static_cast<std::uint32_t>(::crc32(0, payload.data(), static_cast<uInt>(payload.size())));
  return gzip_member(raw_deflate(payload), crc, static_cast<std::uint32_t>(payload.size()));
}

Bytes with_damaged_trailer(Bytes member) {
  member[member.size() - 8] ^= 0xff;
  return member;
}

Bytes concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

Bytes patterned(std::size_t n) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>((i * 7) ^ (i >> 5));
  return b;
}

// A deflate stream of `size` zero bytes written by hand (one fixed-Huffman
// block: a literal 0, then copies of 258 bytes at distance 1), so that a
// decompression bomb of hundreds of MiB costs milliseconds to make.
Bytes deflate_of_zeros(std::uint64_t size) {
  Bytes out;
  std::uint64_t acc = 0;
  int bits = 0;
  const auto put = [&](std::uint64_t value, int n) {  // least significant bit first
    acc |= value << bits;
    bits += n;
    while (bits >= 8) {
      out.push_back(static_cast<std::uint8_t>(acc));
      acc >>= 8;
      bits -= 8;
    }
  };
  const auto reversed = [](std::uint32_t code, int n) {  // Huffman codes go most significant first
    std::uint32_t r = 0;
    for (int i = 0; i < n; ++i) r |= ((code >> i) & 1u) << (n - 1 - i);
    return r;
  };
  const std::uint32_t literal_zero = reversed(0x30, 8);
  const std::uint32_t length_258 = reversed(0xc5, 8);  // code 285, no extra bits
  put(1, 1);                                           // final block
  put(1, 2);                                           // fixed Huffman codes
  std::uint64_t left = size;
  if (left > 0) put(literal_zero, 8), --left;
  for (; left >= 258; left -= 258) put(length_258, 8 + 5);  // distance code 0: five zero bits
  for (; left > 0; --left) put(literal_zero, 8);
  put(0, 7);  // end of block
  if (bits > 0) put(0, 8 - bits);
  return out;
}

std::uint32_t crc_of_zeros(std::uint64_t size) {
  const Bytes mib(1 << 20, 0);
  const uLong crc_mib = ::crc32(0, mib.data(), static_cast<uInt>(mib.size()));
  uLong crc = ::crc32(0, nullptr, 0);
  std::uint64_t done = 0;
  for (; size - done >= mib.size(); done += mib.size())
    crc = crc32_combine(crc, crc_mib, static_cast<z_off_t>(mib.size()));
  crc = ::crc32(crc, mib.data(), static_cast<uInt>(size - done));
  return static_cast<std::uint32_t>(crc);
}

// A small member that inflates to `size` zero bytes, its trailer intact.
Bytes bomb_member(std::uint64_t size) {
  return gzip_member(deflate_of_zeros(size), crc_of_zeros(size), static_cast<std::uint32_t>(size));
}

constexpr std::uint64_t bound = 268435456;

std::string error_display(const auto& result) {
  return result ? std::string("(succeeded)") : result.error().display();
}

TEST(ParseGzipHeader, MeasuresTheHeaderWithItsOptionalFields) {
  struct Case {
    const char* what;
    Bytes bytes;
    std::size_t offset;
    std::optional<std::size_t> length;
  };
  const Bytes six(6, 0);
  const auto header = [&](std::uint8_t flags, Bytes rest) {
    Bytes b = {0x1f, 0x8b, 0x08, flags};
    b.insert(b.end(), six.begin(), six.end());
    return concat(b, rest);
  };
  const Case cases[] = {
      {"plain header", header(0x00, {}), 0, 10},
      {"FNAME 'a' and its zero", header(0x08, {'a', 0}), 0, 12},
      {"FNAME without its zero", header(0x08, {'a', 'b'}), 0, std::nullopt},
      {"FNAME starting at the end", header(0x08, {}), 0, std::nullopt},
      {"FEXTRA whose length runs past the end", header(0x04, {0x10, 0x00, 1, 2}), 0, std::nullopt},
      {"FEXTRA without its length", header(0x04, {0x10}), 0, std::nullopt},
      {"FEXTRA of 2 bytes", header(0x04, {0x02, 0x00, 7, 7}), 0, 14},
      {"FHCRC on 12 bytes", header(0x02, {0, 0}), 0, 12},
      {"FHCRC on 11 bytes", header(0x02, {0}), 0, std::nullopt},
      {"FEXTRA, FNAME, FCOMMENT, FHCRC", header(0x1e, {1, 0, 9, 'n', 0, 'c', 0, 0, 0}), 0, 19},
      {"FTEXT and reserved bits are ignored", header(0xe1, {}), 0, 10},
      {"at an offset", concat({9, 9, 9}, header(0x00, {})), 3, 10},
      {"magic without the flags byte", {0x1f, 0x8b, 0x08}, 0, std::nullopt},
      {"not deflate", header(0x00, {}), 1, std::nullopt},
      {"method 7", {0x1f, 0x8b, 0x07, 0, 0, 0, 0, 0, 0, 0}, 0, std::nullopt},
      {"offset past the end", header(0x00, {}), 50, std::nullopt},
      {"empty", {}, 0, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_gzip_header(c.bytes, c.offset), c.length) << c.what;
}

TEST(InflateAfterGzipHeader, InflatesTheDeflateDataAndIgnoresWhatFollows) {
  const Bytes payload = patterned(100000);
  // Revit's "Global/" streams: an 8-byte prefix, the member, then the rest
  // of a checksum block that is not part of the member.
  const Bytes stream =
      concat(concat(Bytes(8, 0xaa), with_damaged_trailer(gzip_of(payload))), Bytes(300, 0x55));
  const auto out = inflate_after_gzip_header(stream, 8, bound);
  ASSERT_TRUE(out) << error_display(out);
  EXPECT_EQ(*out, payload);
}

TEST(InflateAfterGzipHeader, AnyFirstRoomTheCallerNamesGivesTheSameBytes) {
  // A stream that goes on past its member, its last four bytes stating a
  // size it could inflate to: a first room the caller names instead, too
  // small, close, or past what is guessed on a stream's word, costs
  // nothing of the output, nor of the cap.
  const Bytes payload = patterned(200000);
  Bytes stream = gzip_of(payload);
  const std::size_t stored = stream.size();
  append_u32le(stream, static_cast<std::uint32_t>(stored * 5));
  for (const std::uint64_t first_room :
       {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{stored}, std::uint64_t{stored * 3},
        std::uint64_t{payload.size()}, std::uint64_t{stored * 1000}}) {
    const auto out = inflate_after_gzip_header(stream, 0, bound, 3, first_room);
    ASSERT_TRUE(out) << first_room << ": " << error_display(out);
    EXPECT_EQ(*out, payload) << first_room;
    // Room kept with the output is at most a third of it.
    EXPECT_LE(out->capacity(), payload.size() + payload.size() / 3) << first_room;
    const auto over = inflate_after_gzip_header(stream, 0, payload.size() - 1, 3, first_room);
    ASSERT_FALSE(over) << first_room;
    EXPECT_EQ(over.error().kind(), RvtErrorKind::DecompressionLimit) << first_room;
  }
}

TEST(InflateAfterGzipHeader, RefusesWhatItCannotDecode) {
  struct Case {
    const char* what;
    Bytes bytes;
    std::size_t offset;
    RvtErrorKind kind;
    std::string display;
  };
  Bytes unterminated_name = {0x1f, 0x8b, 0x08, 0x08, 0, 0, 0, 0, 0, 0, 'a', 'b', 'c'};
  const Case cases[] = {
      {"FNAME without its zero", unterminated_name, 0, RvtErrorKind::DecompressionFailed,
       "Decompression failed: no gzip header"},
      {"no member at the offset", text_bytes("hello, world"), 0, RvtErrorKind::DecompressionFailed,
       "Decompression failed: no gzip header"},
      {"reserved block type", concat(Bytes(4, 0), gzip_member({0xff, 0xff, 0xff}, 0, 0)), 4,
       RvtErrorKind::DecompressionFailed,
       "Decompression failed: DEFLATE at offset 4: invalid block type"},
  };
  for (const auto& c : cases) {
    const auto out = inflate_after_gzip_header(c.bytes, c.offset, bound);
    ASSERT_FALSE(out) << c.what;
    EXPECT_EQ(out.error().kind(), c.kind) << c.what;
    EXPECT_EQ(out.error().display(), c.display) << c.what;
  }
}

TEST(InflateAfterGzipHeader, AnOutputOfExactlyTheCapIsReturnedOneMoreIsRefused) {
  for (const std::size_t size :
       {std::size_t{1}, std::size_t{16384}, std::size_t{16385}, std::size_t{300000}}) {
    const Bytes payload = patterned(size);
    const Bytes member = gzip_of(payload);
    const auto exact = inflate_after_gzip_header(member, 0, size);
    ASSERT_TRUE(exact) << size << ": " << error_display(exact);
    EXPECT_EQ(*exact, payload);
    const auto over = inflate_after_gzip_header(member, 0, size - 1);
    ASSERT_FALSE(over) << size;
    EXPECT_EQ(over.error(), RvtError::decompression_limit(fmt::format(
                                "DEFLATE at offset 0 would exceed {} bytes", size - 1)));
  }
}

TEST(InflateAfterGzipHeader, DeflateDataThatRunsOutEndsTheOutput) {
  const Bytes payload = patterned(200000);
  Bytes member = gzip_of(payload);
  member.resize(member.size() / 2);
  const auto out = inflate_after_gzip_header(member, 0, bound);
  ASSERT_TRUE(out) << error_display(out);
  ASSERT_FALSE(out->empty());
  ASSERT_LT(out->size(), payload.size());
  EXPECT_TRUE(std::equal(out->begin(), out->end(), payload.begin()));
}

TEST(InflateGzipFrame, IntactMemberIsDecodedStrictlyAndOnlyTheFirstIsTaken) {
  const Bytes a = patterned(70000), b = text_bytes("second member");
  const auto out = inflate_gzip_frame(concat(gzip_of(a), gzip_of(b)), a.size());
  ASSERT_TRUE(out) << error_display(out);
  EXPECT_EQ(*out, a);
}

TEST(InflateGzipFrame, DamagedTrailerFallsBackToReadingEveryMember) {
  const Bytes a = patterned(70000), b = text_bytes("second member");
  const auto out = inflate_gzip_frame(concat(with_damaged_trailer(gzip_of(a)), gzip_of(b)), 0);
  ASSERT_TRUE(out) << error_display(out);
  EXPECT_EQ(*out, concat(a, b));
}

TEST(InflateGzipFrame, LenientPathKeepsWhatDecodedBeforeAMemberWentBad) {
  const Bytes a = patterned(5000), b = text_bytes("second member");
  Bytes bad_second = gzip_of(b);
  bad_second[10] = 0xff;  // reserved block type right at the start of its data
  const auto second_bad =
      inflate_gzip_frame(concat(with_damaged_trailer(gzip_of(a)), bad_second), 0);
  ASSERT_TRUE(second_bad) << error_display(second_bad);
  EXPECT_EQ(*second_bad, a) << "cut back to the end of the first member";

  // A first member that breaks part way keeps what it produced.
  Bytes first = gzip_of(patterned(300000));
  first.resize(first.size() / 2);
  const auto truncated = inflate_gzip_frame(first, 0);
  ASSERT_TRUE(truncated) << error_display(truncated);
  EXPECT_FALSE(truncated->empty());
  EXPECT_LT(truncated->size(), 300000u);
}

TEST(InflateGzipFrame, RawDeflateDataIsAcceptedAndMayHoldSeveralStreams) {
  const Bytes a = patterned(1000), b = text_bytes("tail");
  const auto out = inflate_gzip_frame(concat(raw_deflate(a), raw_deflate(b)), 0);
  ASSERT_TRUE(out) << error_display(out);
  EXPECT_EQ(*out, concat(a, b));
}

TEST(InflateGzipFrame, RefusesWhatDecodesToNothing) {
  struct Case {
    const char* what;
    Bytes bytes;
  };
  const Case cases[] = {
      {"empty", {}},
      {"10 bytes starting 1F 8B are raw deflate data, and bad",
       {0x1f, 0x8b, 0x08, 0, 0, 0, 0, 0, 0, 3}},
      {"header only", {0x1f, 0x8b, 0x08, 0, 0, 0, 0, 0, 0, 3, 0xff}},
      {"garbage", text_bytes("this is not deflate data at all")},
      {"a member of an empty payload", gzip_of({})},
  };
  for (const auto& c : cases) {
    const auto out = inflate_gzip_frame(c.bytes, 0);
    ASSERT_FALSE(out) << c.what;
    EXPECT_EQ(out.error(), RvtError::decompression_failed("Failed to inflate frame")) << c.what;
  }
}

TEST(InflateGzipFrame, AHugeSizeHintDoesNotReserveHugeMemory) {
  const Bytes payload = text_bytes("small");
  for (const Bytes& member : {gzip_of(payload), with_damaged_trailer(gzip_of(payload))}) {
    const auto out = inflate_gzip_frame(member, std::numeric_limits<std::uint64_t>::max());
    ASSERT_TRUE(out) << error_display(out);
    EXPECT_EQ(*out, payload);
    EXPECT_LT(out->capacity(), std::size_t{1} << 20);
  }
}

// Bombs: a small member that inflates past the bound is refused with the
// limit error on every path, and exactly the bound is still accepted.
TEST(DecompressionBomb, IsRefusedByTheStrictAttemptOfAFrame) {
  const Bytes member = bomb_member(bound + 1);
  ASSERT_LT(member.size(), 2u << 20);
  const auto out = inflate_gzip_frame(member, bound);
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error(),
            RvtError::decompression_limit("DEFLATE at offset 0 would exceed 268435456 bytes"));
}

TEST(DecompressionBomb, IsRefusedByTheLenientPathOfAFrame) {
  struct Case {
    const char* what;
    Bytes frame;
    std::string display;
  };
  const Bytes first = with_damaged_trailer(gzip_of(text_bytes("first")));
  const Case cases[] = {
      {"raw deflate data", deflate_of_zeros(bound + 1),
       "Decompression output limit exceeded: DEFLATE at offset 0 would exceed 268435456 bytes"},
      {"a second member behind a damaged first one", concat(first, bomb_member(bound + 1)),
       fmt::format("Decompression output limit exceeded: DEFLATE at offset {} would exceed "
                   "268435456 bytes",
                   first.size())},
  };
  for (const auto& c : cases) {
    const auto out = inflate_gzip_frame(c.frame, 0);
    ASSERT_FALSE(out) << c.what;
    EXPECT_EQ(out.error().kind(), RvtErrorKind::DecompressionLimit) << c.what;
    EXPECT_EQ(out.error().display(), c.display) << c.what;
  }
}

TEST(DecompressionBomb, IsRefusedByTheFirstMemberInflater) {
  const Bytes stream = concat(Bytes(8, 0), bomb_member(bound + 1));
  const auto out = inflate_first_gzip_member(stream);
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error(),
            RvtError::decompression_limit("DEFLATE at offset 8 would exceed 268435456 bytes"));
}

TEST(DecompressionBomb, IsRefusedByTheHeaderInflaterAtItsCap) {
  const Bytes stream = concat(Bytes(8, 0), bomb_member(64u << 20));
  const auto out = inflate_after_gzip_header(stream, 8, 1u << 20);
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error(),
            RvtError::decompression_limit("DEFLATE at offset 8 would exceed 1048576 bytes"));
}

// The room a kind of stream asks for first is no licence past the cap.
TEST(DecompressionBomb, IsRefusedWhateverRoomTheStreamKindAsksFor) {
  const Bytes stream = concat(Bytes(8, 0), bomb_member(64u << 20));
  for (const std::uint64_t room_per_byte :
       {std::uint64_t{0}, std::uint64_t{22}, kDeflateMaxRatio, ~std::uint64_t{0}}) {
    const auto out = inflate_after_gzip_header(stream, 8, 1u << 20, room_per_byte);
    ASSERT_FALSE(out) << room_per_byte;
    EXPECT_EQ(out.error(),
              RvtError::decompression_limit("DEFLATE at offset 8 would exceed 1048576 bytes"))
        << room_per_byte;
  }
}

TEST(DecompressionBomb, ExactlyTheBoundIsStillInflated) {
  const auto small = inflate_gzip_frame(bomb_member(1000), 0);
  ASSERT_TRUE(small) << error_display(small);
  EXPECT_EQ(*small, Bytes(1000, 0)) << "the hand-written bomb is valid deflate data";
  const auto strict = inflate_gzip_frame(bomb_member(bound), bound);
  ASSERT_TRUE(strict) << error_display(strict);
  EXPECT_EQ(strict->size(), bound);
}

TEST(InflateFirstGzipMember, TakesTheFirstSignatureOrOffsetEight) {
  const Bytes payload = patterned(3000);
  const auto prefixed = inflate_first_gzip_member(concat(Bytes(8, 0x01), gzip_of(payload)));
  ASSERT_TRUE(prefixed) << error_display(prefixed);
  EXPECT_EQ(prefixed->offset, 8u);
  EXPECT_EQ(prefixed->bytes, payload);

  const auto at_zero = inflate_first_gzip_member(gzip_of(payload));
  ASSERT_TRUE(at_zero) << error_display(at_zero);
  EXPECT_EQ(at_zero->offset, 0u);

  // A member the stream goes on past (as in "Global/Latest", whose last
  // bytes are no trailer, here one that states a size far too small):
  // whatever room its kind asks for first, too little or plenty, the same
  // bytes. The room is kept with them only where it fits: a first room the
  // kind names with up to a third more (room for 27 per byte, for bytes
  // that inflate to 22), any other with up to an eighth.
  const Bytes long_payload = patterned(200000);
  Bytes followed = concat(Bytes(8, 0x05), gzip_of(long_payload));
  followed.insert(followed.end(), {0xd2, 0xcf, 0xe4, 0x09, 0x34, 0xf4, 0x00, 0x10, 0x00, 0x00});
  struct RoomCase {
    std::uint64_t room_per_byte;
    std::size_t most_slack_part;
  };
  for (const RoomCase c : {RoomCase{1, 8}, RoomCase{8, 8}, RoomCase{22, 8},
                           RoomCase{kDeflateMaxRatio, 8}, RoomCase{27, 3}}) {
    const auto out = inflate_first_gzip_member(followed, c.room_per_byte);
    ASSERT_TRUE(out) << c.room_per_byte << ": " << error_display(out);
    EXPECT_EQ(out->offset, 8u) << c.room_per_byte;
    EXPECT_EQ(out->bytes, long_payload) << c.room_per_byte;
    EXPECT_LE(out->bytes.capacity(), long_payload.size() + long_payload.size() / c.most_slack_part)
        << c.room_per_byte;
  }

  for (const Bytes& none : {text_bytes("no member anywhere in here"), Bytes{0x1f, 0x8b}, Bytes{}}) {
    const auto out = inflate_first_gzip_member(none);
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error(), RvtError::decompression_failed("no gzip header"));
  }
}

// What the first member inflated whole hands back: the bytes the streaming
// read would give, or nothing, so that the caller streams the member.
TEST(InflateFirstGzipMemberWithin, GivesTheMembersBytesWhereTheyFitOneRoomInTheBudget) {
  const Bytes payload = patterned(200000);
  const Bytes member = gzip_of(payload);
  const std::uint64_t deflate_bytes = member.size() - 18;
  // Bytes follow the member, their last four stating 2 GiB: no room is
  // made on their word.
  Bytes followed = concat(Bytes(8, 0x05), member);
  followed.insert(followed.end(), {0xd2, 0xcf, 0xe4, 0x09, 0x00, 0x00, 0x00, 0x80});
  // The room is made per byte behind the header, to the stream's end.
  const std::uint64_t behind_header = followed.size() - 8 - 10;
  const std::uint64_t per_byte = payload.size() / behind_header + 1;
  const std::uint64_t room = behind_header * per_byte;
  Bytes cut = concat(Bytes(8, 0x05), member);
  cut.resize(8 + 10 + deflate_bytes / 2);
  Bytes bad = concat(Bytes(8, 0x05), member);
  for (std::size_t k = 0; k < 64; ++k) bad[8 + 10 + k] = 0xff;
  const Bytes bomb = concat(Bytes(8, 0), bomb_member(64u << 20));
  const Bytes none = text_bytes("no member anywhere in here");
  struct Case {
    const char* what;
    const Bytes& stream;
    std::uint64_t per_byte;
    std::uint64_t budget;
  };
  for (const Case& c : {
           Case{"a room over the budget is not made", followed, per_byte, room - 1},
           Case{"a room over the member cap is not made", bomb, kDeflateMaxRatio,
                ~std::uint64_t{0}},
           Case{"output that does not fit the room", followed, per_byte - 1, room},
           Case{"a bomb within its room's budget", bomb, 16, ~std::uint64_t{0}},
           Case{"deflate data that runs out", cut, per_byte, room},
           Case{"bad deflate data", bad, per_byte, room},
           Case{"no gzip header", none, per_byte, room},
       })
    EXPECT_FALSE(inflate_first_gzip_member_within(c.stream, c.per_byte, c.budget)) << c.what;

#if !QUELMAR_HAVE_LIBDEFLATE
  GTEST_SKIP() << "built without libdeflate";
#endif
  const auto whole = inflate_first_gzip_member_within(followed, per_byte, room);
  ASSERT_TRUE(whole);
  const auto streamed = inflate_first_gzip_member(followed, per_byte);
  ASSERT_TRUE(streamed) << error_display(streamed);
  EXPECT_EQ(Bytes(whole->bytes().begin(), whole->bytes().end()), streamed->bytes);
  EXPECT_EQ(streamed->bytes, payload);

  // Bytes that fill little of their room, copied out of it.
  const Bytes small = concat(Bytes(8, 0x05), gzip_of(patterned(3000)));
  const auto exact = inflate_first_gzip_member_within(small, kDeflateMaxRatio, ~std::uint64_t{0});
  ASSERT_TRUE(exact);
  EXPECT_EQ(Bytes(exact->bytes().begin(), exact->bytes().end()), patterned(3000));
}

}  // namespace
}  // namespace quelmar
