#include "quelmar/container/raw_deflate.hpp"

#include <array>
#include <set>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <oneapi/tbb/task_arena.h>
#include <zlib.h>

#include "quelmar/container/bch_test_support.hpp"
#include "quelmar/container/piecewise_deflate.hpp"

namespace quelmar {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Element-table-like data: 40-byte entries whose ids count up, which
// deflate shrinks far more than random bytes.
Bytes counting_entries(std::size_t entries) {
  Bytes out(entries * 40, 0);
  for (std::size_t e = 0; e < entries; ++e) {
    out[e * 40 + 12] = static_cast<std::uint8_t>(e);
    out[e * 40 + 13] = static_cast<std::uint8_t>(e >> 8);
    out[e * 40 + 32] = static_cast<std::uint8_t>(e);
    out[e * 40 + 33] = static_cast<std::uint8_t>(e >> 8);
  }
  return out;
}

// Inflation gives back every kind of data whatever its ratio (a stream that
// inflates to far more than its first room takes the room's growth), stops
// at the stream's end with bytes after it, and holds to its cap: exactly the
// cap passes, one byte less fails.
TEST(RawInflate, RoundTripsAtEveryRatioAndHoldsToItsCap) {
  const struct {
    const char* name;
    Bytes data;
  } cases[] = {
      {"random", testing::random_bytes(100000, 8)},
      {"entries", counting_entries(6000)},
      {"zeros, over a thousand to one", Bytes(3 << 20, 0)},
      {"one byte", Bytes{42}},
  };
  for (const auto& c : cases) {
    for (const int level : {1, 3}) {
      auto packed = raw_deflate(c.data, level);
      ASSERT_TRUE(packed.has_value()) << c.name;
      Bytes followed = *packed;
      followed.insert(followed.end(), {0x1f, 0x8b, 0xff, 0x00, 0x12});
      auto back = raw_inflate(followed, c.data.size());
      ASSERT_TRUE(back.has_value()) << c.name << " " << level;
      EXPECT_EQ(back->bytes, c.data) << c.name;
      EXPECT_EQ(back->consumed, packed->size()) << c.name;
      EXPECT_FALSE(raw_inflate(*packed, c.data.size() - 1).has_value()) << c.name;
    }
  }
}

TEST(RawInflate, RefusesCutAndDamagedStreams) {
  const Bytes data = counting_entries(6000);
  auto packed = raw_deflate(data, 1);
  ASSERT_TRUE(packed.has_value());
  const std::span<const std::uint8_t> all(*packed);
  EXPECT_FALSE(raw_inflate(all.first(all.size() / 2), data.size()).has_value());
  EXPECT_FALSE(raw_inflate(all.first(all.size() - 1), data.size()).has_value());
  EXPECT_FALSE(raw_inflate({}, data.size()).has_value());
  // A reserved block type (3) in the first block's header.
  const Bytes reserved = {0x07, 0x00, 0x00};
  EXPECT_FALSE(raw_inflate(reserved, 1000).has_value());
}

// Inflated by zlib directly, not through our wrapper.
Bytes zlib_inflate(const Bytes& deflated, std::size_t size) {
  z_stream strm{};
  EXPECT_EQ(inflateInit2(&strm, -15), Z_OK);
  Bytes out(size + 1);
  strm.next_in = const_cast<Bytef*>(deflated.data());
  strm.avail_in = static_cast<uInt>(deflated.size());
  strm.next_out = out.data();
  strm.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(inflate(&strm, Z_FINISH), Z_STREAM_END);
  EXPECT_EQ(strm.avail_in, 0u) << "the stream ends where the bytes do";
  out.resize(strm.total_out);
  inflateEnd(&strm);
  return out;
}

// Records of a partition frame look much like this: short runs of numbers
// and names, repeated with small changes.
Bytes record_like(std::size_t n) {
  Bytes out;
  for (std::uint32_t i = 0; out.size() < n; ++i) {
    const std::string field = "m_elemId=" + std::to_string(i * 7 % 1000) + ";Wall;";
    out.insert(out.end(), field.begin(), field.end());
    out.push_back(static_cast<std::uint8_t>(i));
  }
  out.resize(n);
  return out;
}

TEST(RawDeflate, EveryLevelRoundTripsThroughZlib) {
  struct Case {
    const char* what;
    Bytes input;
  };
  const std::vector<Case> cases = {
      {"nothing", {}},
      {"one byte", {0x42}},
      {"incompressible", testing::random_bytes(200'000, 3)},
      {"record-like, larger than the window", record_like(300'000)},
      {"one byte value", Bytes(1 << 20, 0)},
  };
  for (const Case& c : cases) {
    for (int level = 0; level <= kMaxDeflateLevel; ++level) {
      auto deflated = raw_deflate(c.input, level);
      ASSERT_TRUE(deflated.has_value()) << c.what << " " << level;
      EXPECT_EQ(zlib_inflate(*deflated, c.input.size()), c.input) << c.what << " " << level;
      auto back = raw_inflate(*deflated, c.input.size());
      ASSERT_TRUE(back.has_value()) << c.what << " " << level;
      EXPECT_EQ(back->consumed, deflated->size());
    }
  }
}

TEST(RawDeflate, TheSameInputGivesTheSameBytesOnAnyThread) {
  const Bytes input = record_like(150'000);
  const Bytes other = testing::random_bytes(70'000, 5);
  const Bytes first = raw_deflate(input, kWritebackDeflateLevel).value();
  // A compressor used for other input in between keeps nothing of it.
  ASSERT_TRUE(raw_deflate(other, kWritebackDeflateLevel).has_value());
  EXPECT_EQ(raw_deflate(input, kWritebackDeflateLevel).value(), first);
  Bytes elsewhere;
  std::thread([&] { elsewhere = raw_deflate(input, kWritebackDeflateLevel).value(); }).join();
  EXPECT_EQ(elsewhere, first);
  EXPECT_LT(first.size(), input.size() / 4) << "record-like bytes compress";
}

// A raw stream as zlib writes it at its default level when every byte is
// given with `flush` and the stream then finished. A partial flush closes
// it as Revit's partition frames close; a sync flush as its element tables
// are flushed (blocks of about 16,000 codes each).
Bytes zlib_flushed(const Bytes& data, int flush) {
  z_stream strm{};
  EXPECT_EQ(deflateInit2(&strm, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
  Bytes out(deflateBound(&strm, static_cast<uLong>(data.size())) + 64);
  strm.next_in = const_cast<Bytef*>(data.data());
  strm.avail_in = static_cast<uInt>(data.size());
  strm.next_out = out.data();
  strm.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&strm, flush), Z_OK);
  EXPECT_EQ(deflate(&strm, Z_FINISH), Z_STREAM_END);
  out.resize(strm.total_out);
  deflateEnd(&strm);
  return out;
}

Bytes partially_flushed(const Bytes& data) { return zlib_flushed(data, Z_PARTIAL_FLUSH); }
Bytes zlib_blocks(const Bytes& data) { return zlib_flushed(data, Z_SYNC_FLUSH); }

// Bytes added to a partially flushed stream keep its data bytes as they
// were and inflate (by zlib itself) to the stored bytes and the added ones,
// wherever in its last byte the stored data ends; the result closes the same
// way, so that more can be added to it again.
TEST(RawDeflateAppended, KeepsTheStoredDataAndClosesTheStreamAgain) {
  std::set<std::uint64_t> offsets_in_byte;
  for (std::size_t n = 1; n < 400 && offsets_in_byte.size() < 8; n += 7) {
    const Bytes stored_bytes = record_like(n * 100);
    const Bytes stream = partially_flushed(stored_bytes);
    const auto end = raw_deflate_data_end_bit(stream);
    ASSERT_TRUE(end.has_value()) << n;
    offsets_in_byte.insert(*end % 8);
    Bytes expected = stored_bytes;
    Bytes current = stream;
    std::uint64_t current_end = *end;
    for (const Bytes& more : {record_like(3000), testing::random_bytes(500, 9)}) {
      auto appended = raw_deflate_appended(current, current_end, more, 6);
      ASSERT_TRUE(appended.has_value()) << n;
      EXPECT_TRUE(std::equal(current.begin(), current.begin() + current_end / 8, appended->begin()))
          << "the stored data stays byte for byte";
      expected.insert(expected.end(), more.begin(), more.end());
      EXPECT_EQ(zlib_inflate(*appended, expected.size()), expected) << n;
      const auto again = raw_deflate_data_end_bit(*appended);
      ASSERT_TRUE(again.has_value()) << n;
      current = std::move(*appended);
      current_end = *again;
    }
  }
  EXPECT_EQ(offsets_in_byte.size(), 8u) << "the stored data ended at every bit of a byte";
}

// An addition of several pieces (a large mesh's records) is deflated in
// pieces at once and still makes one stream: zlib inflates it whole to the
// stored bytes and the added ones, the stored data stays byte for byte, the
// result closes so that more can be added, and the bytes are the same on
// one thread as on many.
TEST(RawDeflateAppended, ALargeAdditionInPiecesIsOneStreamOnAnyThreadCount) {
  const Bytes stored_bytes = record_like(7'000);
  const Bytes stream = partially_flushed(stored_bytes);
  const auto end = raw_deflate_data_end_bit(stream);
  ASSERT_TRUE(end.has_value());
  for (const std::size_t size : {kAppendedPieceBytes + 1, 3 * kAppendedPieceBytes + 12'345}) {
    Bytes more = record_like(size);
    // Some bytes no dictionary helps with, across a piece boundary.
    const Bytes noise = testing::random_bytes(70'000, 3);
    std::copy(noise.begin(), noise.end(), more.begin() + (kAppendedPieceBytes - 35'000));
    const Bytes many = raw_deflate_appended(stream, *end, more, 1).value();
    Bytes one;
    tbb::task_arena(1).execute([&] { one = raw_deflate_appended(stream, *end, more, 1).value(); });
    EXPECT_EQ(one, many) << size;
    EXPECT_TRUE(std::equal(stream.begin(), stream.begin() + *end / 8, many.begin()));
    Bytes expected = stored_bytes;
    expected.insert(expected.end(), more.begin(), more.end());
    EXPECT_EQ(zlib_inflate(many, expected.size()), expected) << size;
    EXPECT_TRUE(raw_deflate_data_end_bit(many).has_value()) << size;
    EXPECT_LT(many.size(), stream.size() + more.size() / 4) << "the pieces still compress";
  }
}

// Streams that close any other way give no place to add at: a finish alone,
// a sync flush before the finish, libdeflate's streams at every level, and
// streams too short to hold the closing.
TEST(RawDeflateAppended, OnlyAPartialFlushClosingIsRecognised) {
  const Bytes data = record_like(20'000);
  const Bytes synced = zlib_blocks(data);
  EXPECT_FALSE(raw_deflate_data_end_bit(synced).has_value()) << "sync flush";
  for (const Bytes& input : {data, counting_entries(5000), testing::random_bytes(70'000, 4)})
    for (int level = 0; level <= kMaxDeflateLevel; ++level)
      EXPECT_FALSE(raw_deflate_data_end_bit(raw_deflate(input, level).value()).has_value())
          << level;
  EXPECT_FALSE(raw_deflate_data_end_bit(Bytes{0x02, 0x0c, 0x00}).has_value()) << "too short";
  EXPECT_FALSE(raw_deflate_data_end_bit(Bytes(16, 0)).has_value()) << "no bit set";
}

// Table-like data whose count at bytes 2 to 5 and whose end change, as a
// table gains an entry: the stream built on the stored one inflates (by
// zlib itself) to the new bytes and is much of the stored one; a change
// inside the stored first block, a first block that is the last one or one
// of stored bytes leaves nothing to build on.
TEST(RawDeflateKeepingFirstBlock, BuildsOnTheStoredFirstBlock) {
  Bytes stored_data = counting_entries(9000);
  for (std::size_t e = 0; e < 9000; ++e)
    stored_data[e * 40 + 20] = static_cast<std::uint8_t>(e * 7);
  stored_data[0] = 0x11;
  stored_data[2] = 0x28;
  stored_data[3] = 0x23;
  const Bytes stored = zlib_blocks(stored_data);
  Bytes data = stored_data;
  data[2] = 0x29;
  const std::size_t tail = data.size() - 36;
  const Bytes entry(40, 0x5c);
  data.insert(data.begin() + static_cast<std::ptrdiff_t>(tail), entry.begin(), entry.end());
  auto built = raw_deflate_keeping_first_block(stored, stored_data, data, 6, tail, 1);
  ASSERT_TRUE(built.has_value());
  EXPECT_EQ(zlib_inflate(*built, data.size()), data);
  auto back = raw_inflate(*built, data.size());
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->consumed, built->size()) << "the stream ends where its bytes do";

  EXPECT_FALSE(raw_deflate_keeping_first_block(stored, stored_data, data, 6, 100, 1).has_value())
      << "a change inside the first block";
  const Bytes small(stored_data.begin(), stored_data.begin() + 4000);
  Bytes small_changed = small;
  small_changed[2] ^= 1;
  small_changed.back() ^= 1;
  EXPECT_FALSE(raw_deflate_keeping_first_block(raw_deflate(small, 1).value(), small, small_changed,
                                               6, small.size() - 1, 1)
                   .has_value())
      << "one final block";
  Bytes stored_first = {0x00, 0x02, 0x00, 0xfd, 0xff, stored_data[0], stored_data[1]};
  stored_first.insert(stored_first.end(), stored.begin(), stored.end());
  EXPECT_FALSE(
      raw_deflate_keeping_first_block(stored_first, stored_data, data, 6, tail, 1).has_value())
      << "a stored first block";
}

// A kept code that copies from the changed first bytes copies their new
// values: the stream then inflates to other bytes, which is why its user
// compares what it inflates to before it takes it.
TEST(RawDeflateKeepingFirstBlock, AKeptCopyOfTheChangedBytesIsFoundByInflating) {
  constexpr std::array<std::uint8_t, 8> kHead = {0xa1, 0xb2, 0xc3, 0xd4, 0xe5, 0xf6, 0x07, 0x18};
  // Random bytes of sixteen values take a code each but compress, so zlib
  // writes several blocks of codes.
  Bytes stored_data = testing::random_bytes(80'000, 11);
  for (std::uint8_t& b : stored_data) b &= 0x0f;
  std::copy(kHead.begin(), kHead.end(), stored_data.begin());
  std::copy(stored_data.begin(), stored_data.begin() + 8, stored_data.begin() + 300);
  const Bytes stored = zlib_blocks(stored_data);
  Bytes data = stored_data;
  data[3] ^= 0x40;
  data.back() ^= 1;
  auto built = raw_deflate_keeping_first_block(stored, stored_data, data, 6, data.size() - 1, 1);
  ASSERT_TRUE(built.has_value());
  auto back = raw_inflate(*built, data.size());
  ASSERT_TRUE(back.has_value());
  EXPECT_NE(back->bytes, data);
  EXPECT_EQ(back->bytes[303], data[3]) << "the copy took the new byte";
}

// A stream deflated in pieces is one ordinary stream: zlib inflates it whole
// to the input, the pieces' proof accepts it and says where it ends, and
// the bytes do not depend on the thread that made them; pieces longer than
// the window, shorter than it and of one byte each.
TEST(RawDeflateInPieces, JoinsIntoOneStreamThatZlibReadsWhole) {
  struct Case {
    const char* what;
    Bytes input;
    std::size_t piece;
    std::size_t pieces;
  };
  const std::vector<Case> cases = {
      {"nothing", {}, 4096, 1},
      {"one byte", {0x42}, 4096, 1},
      {"entries, pieces past the window", counting_entries(30'000), 100'000, 12},
      {"entries, pieces within the window", counting_entries(3'000), 10'000, 12},
      {"incompressible", testing::random_bytes(200'000, 4), 65'536, 4},
      {"record-like, one byte a piece", record_like(300), 1, 300},
      {"one byte value", Bytes(1 << 20, 0), 300'000, 4},
  };
  for (const Case& c : cases) {
    auto deflated = raw_deflate_in_pieces(c.input, 1, c.piece);
    ASSERT_TRUE(deflated.has_value()) << c.what;
    EXPECT_EQ(deflated->pieces.size(), c.pieces) << c.what;
    EXPECT_EQ(zlib_inflate(deflated->stream, c.input.size()), c.input) << c.what;
    Bytes followed = deflated->stream;
    followed.insert(followed.end(), {0x1f, 0x8b, 0x08});
    EXPECT_EQ(raw_deflate_pieces_inflate_to(followed, deflated->pieces, c.input),
              deflated->stream.size())
        << c.what;
    PiecewiseDeflate elsewhere;
    std::thread([&] { elsewhere = raw_deflate_in_pieces(c.input, 1, c.piece).value(); }).join();
    EXPECT_EQ(elsewhere.stream, deflated->stream) << c.what;
  }
  const Bytes entries = counting_entries(30'000);
  const auto one = raw_deflate_in_pieces(entries, 1, 100'000).value();
  EXPECT_LT(one.stream.size(), entries.size() / 8) << "each piece compresses on its window";
}

// The proof holds the stream to the bytes it must give and to where each
// piece ends: a byte of the stream changed anywhere (where that changes
// what zlib inflates), a byte of the data changed, a piece end moved or
// the stream cut is refused.
TEST(RawDeflateInPieces, TheProofRefusesEveryChange) {
  const Bytes data = record_like(6'000);
  const auto deflated = raw_deflate_in_pieces(data, 1, 1'500).value();
  ASSERT_EQ(deflated.pieces.size(), 4u);
  for (std::size_t at = 0; at < deflated.stream.size(); ++at) {
    Bytes flipped = deflated.stream;
    flipped[at] ^= 0xff;
    z_stream strm{};
    ASSERT_EQ(inflateInit2(&strm, -15), Z_OK);
    Bytes out(data.size() + 1);
    strm.next_in = flipped.data();
    strm.avail_in = static_cast<uInt>(flipped.size());
    strm.next_out = out.data();
    strm.avail_out = static_cast<uInt>(out.size());
    const bool same = inflate(&strm, Z_FINISH) == Z_STREAM_END && strm.avail_in == 0 &&
                      strm.total_out == data.size() &&
                      std::equal(data.begin(), data.end(), out.begin());
    inflateEnd(&strm);
    if (same) continue;
    EXPECT_FALSE(raw_deflate_pieces_inflate_to(flipped, deflated.pieces, data).has_value())
        << "byte " << at;
  }
  Bytes other = data;
  other[4'000] ^= 1;
  EXPECT_FALSE(raw_deflate_pieces_inflate_to(deflated.stream, deflated.pieces, other));
  struct Moved {
    const char* what;
    std::size_t piece;
    std::int64_t stream_by, data_by;
  };
  for (const Moved& m :
       {Moved{"a stream end earlier", 1, -1, 0}, Moved{"later", 1, 1, 0},
        Moved{"a data end earlier", 2, 0, -1}, Moved{"the last stream end", 3, -1, 0}}) {
    auto pieces = deflated.pieces;
    pieces[m.piece].stream_end += static_cast<std::uint64_t>(m.stream_by);
    pieces[m.piece].data_end += static_cast<std::uint64_t>(m.data_by);
    EXPECT_FALSE(raw_deflate_pieces_inflate_to(deflated.stream, pieces, data)) << m.what;
  }
  const std::span<const std::uint8_t> all(deflated.stream);
  EXPECT_FALSE(raw_deflate_pieces_inflate_to(all.first(all.size() - 1), deflated.pieces, data));
  EXPECT_FALSE(raw_deflate_pieces_inflate_to(deflated.stream, {}, data));
}

}  // namespace
}  // namespace quelmar
