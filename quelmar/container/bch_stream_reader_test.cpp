#include "quelmar/container/bch_stream_reader.hpp"

#include <optional>
#include <random>

#include <gtest/gtest.h>

#include "quelmar/cfb/compound_file.hpp"
#include "quelmar/cfb/compound_file_writer.hpp"
#include "quelmar/container/bch.hpp"
#include "quelmar/container/bch_parity.hpp"
#include "quelmar/container/bch_test_support.hpp"

namespace quelmar {
namespace {

using testing::random_bytes;

// A stream in memory that counts what the reader asks of it, hands out at
// most `max_read` bytes a call, and fails the calls it is told to.
struct MemorySourceLog {
  int reads = 0;
  int seeks = 0;
  std::optional<int> fail_read;  // index of the read call that fails
  std::optional<int> fail_seek;
};

class MemorySource final : public RawStreamSource {
 public:
  MemorySource(std::vector<std::uint8_t> bytes, MemorySourceLog& log, std::size_t max_read,
               std::uint64_t start = 0)
      : bytes_(std::move(bytes)), log_(log), max_read_(max_read), pos_(start) {}
  std::uint64_t length() const override { return bytes_.size(); }
  std::uint64_t position() const override { return pos_; }
  RvtResult<std::size_t> read(std::span<std::uint8_t> dest) override {
    const int call = log_.reads++;
    if (log_.fail_read == call) {
      pos_ += 7;  // a failed read may leave the stream anywhere
      return fail(RvtError::io("sector chain broken"));
    }
    if (pos_ >= bytes_.size()) return std::size_t{0};
    const std::size_t n =
        std::min({dest.size(), max_read_, static_cast<std::size_t>(bytes_.size() - pos_)});
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(pos_), n, dest.begin());
    pos_ += n;
    return n;
  }
  RvtResult<void> seek_to(std::uint64_t offset) override {
    const int call = log_.seeks++;
    if (log_.fail_seek == call) return fail(RvtError::io("seek failed"));
    pos_ = offset;
    return {};
  }

 private:
  std::vector<std::uint8_t> bytes_;
  MemorySourceLog& log_;
  std::size_t max_read_;
  std::uint64_t pos_;
};

// A buffer larger than the test streams unless a test asks otherwise, so
// that the seeks a test counts are the ones its reads and seeks cause.
constexpr std::size_t whole_stream_buffer = std::size_t{2} << 20;

CrcFileStreamReader reader_over(const std::vector<std::uint8_t>& stream, MemorySourceLog& log,
                                bool framed, std::size_t max_read = std::size_t{1} << 30,
                                std::uint64_t start = 0,
                                std::size_t buffer_size = whole_stream_buffer) {
  return CrcFileStreamReader(std::make_unique<MemorySource>(stream, log, max_read, start), framed,
                             buffer_size);
}

std::vector<std::uint8_t> read_exactly(CrcFileStreamReader& r, std::size_t n) {
  std::vector<std::uint8_t> out(n);
  auto got = r.read(out);
  EXPECT_TRUE(got.has_value());
  out.resize(got.value_or(0));
  return out;
}

std::vector<std::uint8_t> slice(const std::vector<std::uint8_t>& v, std::size_t at, std::size_t n) {
  return {v.begin() + static_cast<std::ptrdiff_t>(at),
          v.begin() + static_cast<std::ptrdiff_t>(at + n)};
}

TEST(CrcFileStreamReader, ReadsPayloadBlockByBlock) {
  const auto stream = random_bytes(65249 * 3, 21);
  MemorySourceLog log;
  auto r = reader_over(stream, log, true);
  EXPECT_EQ(r.full_blocks(), 3u);
  EXPECT_EQ(r.payload_len(), 194688u);
  // A read stops at the end of the block; the next starts after its parity.
  EXPECT_EQ(read_exactly(r, 100000), slice(stream, 0, 64896));
  EXPECT_EQ(r.position(), 64896u);
  EXPECT_EQ(read_exactly(r, 10), slice(stream, 65249, 10));
  EXPECT_EQ(read_exactly(r, 100000), slice(stream, 65259, 64886));
  EXPECT_EQ(read_exactly(r, 100000), slice(stream, 2 * 65249, 64896));
  EXPECT_TRUE(read_exactly(r, 100000).empty());
  EXPECT_EQ(r.position(), 194688u);
  EXPECT_EQ(log.seeks, 0) << "every step over parity stayed in the buffer";
}

TEST(CrcFileStreamReader, SeeksInPayloadCoordinates) {
  const auto stream = random_bytes(65249 * 3, 22);
  MemorySourceLog log;
  auto r = reader_over(stream, log, true);
  // The first read fills the buffer with the whole (small) stream.
  EXPECT_EQ(read_exactly(r, 4), slice(stream, 0, 4));
  ASSERT_TRUE(r.seek(64896).has_value());
  EXPECT_EQ(read_exactly(r, 4), slice(stream, 65249, 4));
  ASSERT_TRUE(r.seek(0).has_value());
  EXPECT_EQ(read_exactly(r, 4), slice(stream, 0, 4));
  ASSERT_TRUE(r.seek(2 * 64896 + 100).has_value());
  EXPECT_EQ(read_exactly(r, 4), slice(stream, 2 * 65249 + 100, 4));
  // Past the payload: accepted, nothing to read, and back again.
  ASSERT_TRUE(r.seek(1 << 30).has_value());
  EXPECT_EQ(r.position(), 1u << 30);
  EXPECT_TRUE(read_exactly(r, 4).empty());
  ASSERT_TRUE(r.seek(5).has_value());
  EXPECT_EQ(read_exactly(r, 4), slice(stream, 5, 4));
  EXPECT_EQ(log.seeks, 0) << "every seek stayed in the buffer";
}

TEST(CrcFileStreamReader, AnyReadsAndSeeksMatchTheQuickRemoval) {
  // Four full blocks and a final shorter one, read through a source that
  // hands out odd amounts, so that steps over parity and seeks leave the
  // buffer as often as not; with the library's own small buffer, one smaller
  // than most reads (they go straight to their destination) and one holding
  // the whole stream.
  const auto payload = random_bytes(4 * 64896 + 3000, 23);
  const auto stream = encode_checksum_blocks(payload).value();
  const auto expected = strip_crc_blocks(stream);
  for (const std::size_t buffer_size :
       {CrcFileStreamReader::buffer_bytes, std::size_t{1000}, whole_stream_buffer}) {
    SCOPED_TRACE(buffer_size);
    MemorySourceLog log;
    auto r = reader_over(stream, log, true, 40000, 0, buffer_size);
    ASSERT_EQ(r.payload_len(), expected.size());
    std::mt19937 rng(24);
    for (int i = 0; i < 300; ++i) {
      const std::uint64_t at = rng() % (expected.size() + 10);
      ASSERT_TRUE(r.seek(at).has_value());
      std::vector<std::uint8_t> got(1 + rng() % 70000);
      const auto n = r.read(got);
      ASSERT_TRUE(n.has_value());
      const std::uint64_t block_end = (at / 64896 + 1) * 64896;
      const std::uint64_t limit =
          at >= expected.size()
              ? 0
              : std::min<std::uint64_t>(expected.size(),
                                        at / 64896 < 4 ? block_end : expected.size()) -
                    at;
      ASSERT_EQ(*n, std::min<std::uint64_t>(got.size(), limit)) << at;
      ASSERT_TRUE(std::equal(got.begin(), got.begin() + *n, expected.begin() + at)) << at;
    }
    // A straight read in odd pieces gives the whole quick removal.
    ASSERT_TRUE(r.seek(0).has_value());
    std::vector<std::uint8_t> all;
    while (true) {
      auto piece = read_exactly(r, 1 + rng() % 9000);
      if (piece.empty()) break;
      all.insert(all.end(), piece.begin(), piece.end());
    }
    EXPECT_EQ(all, expected);
    EXPECT_GT(log.seeks, 0);
  }
}

TEST(CrcFileStreamReader, ALongReadBypassesTheBuffer) {
  // A frame's stored bytes are read in one call into their destination,
  // however small the buffer.
  const auto stream = random_bytes(65249 * 2, 29);
  MemorySourceLog log;
  auto r = reader_over(stream, log, true, std::size_t{1} << 30, 0, 1000);
  EXPECT_EQ(read_exactly(r, 3), slice(stream, 0, 3));
  const int reads_before = log.reads;
  EXPECT_EQ(read_exactly(r, 60000), slice(stream, 3, 60000));
  EXPECT_EQ(log.reads - reads_before, 1) << "the rest of the buffer, then one direct read";
  // Over the parity and on: the reader still steps over it.
  EXPECT_EQ(read_exactly(r, 64896), slice(stream, 60003, 64896 - 60003));
  EXPECT_EQ(read_exactly(r, 5), slice(stream, 65249, 5));
}

TEST(CrcFileStreamReader, PassesAnUnframedStreamThrough) {
  const auto stream = random_bytes(65249 * 2 + 17, 25);
  MemorySourceLog log;
  auto r = reader_over(stream, log, false);
  EXPECT_EQ(r.full_blocks(), 0u);
  EXPECT_EQ(r.payload_len(), stream.size());
  EXPECT_EQ(read_exactly(r, stream.size() + 5), stream);
}

TEST(CrcFileStreamReader, StartsAtTheStreamStartWhereverTheSourceStands) {
  const auto stream = random_bytes(1000, 26);
  MemorySourceLog log;
  auto r = reader_over(stream, log, true, 1 << 20, 500);
  EXPECT_EQ(r.full_blocks(), 0u);
  EXPECT_EQ(read_exactly(r, 1000), stream);
}

TEST(CrcFileStreamReader, IoErrorsAreReturnedAndRecoverable) {
  const auto stream = random_bytes(65249 * 2 + 100, 27);
  const auto expected = strip_crc_blocks(stream);
  {
    // A failed read: an Io error, the position unchanged; the next read
    // finds the right bytes although the source moved.
    MemorySourceLog log;
    log.fail_read = 0;
    auto r = reader_over(stream, log, true);
    std::vector<std::uint8_t> buf(10);
    auto got = r.read(buf);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error(), RvtError::io("sector chain broken"));
    EXPECT_EQ(r.position(), 0u);
    EXPECT_EQ(read_exactly(r, 10), slice(expected, 0, 10));
  }
  {
    // A failed step over parity: the block's bytes are placed and counted,
    // the error is returned, and the next read retries the step instead of
    // handing out parity as payload.
    MemorySourceLog log;
    log.fail_seek = 0;
    auto r = reader_over(stream, log, true, 64896);
    std::vector<std::uint8_t> buf(64896);
    auto got = r.read(buf);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().kind(), RvtErrorKind::Io);
    EXPECT_EQ(r.position(), 64896u);
    EXPECT_EQ(buf, slice(expected, 0, 64896));
    EXPECT_EQ(read_exactly(r, 10), slice(stream, 65249, 10));
  }
  {
    // A failed read straight into the destination: as a failed buffered
    // read, an Io error with the position unchanged, and the next read right.
    MemorySourceLog log;
    log.fail_read = 0;
    auto r = reader_over(stream, log, true, std::size_t{1} << 30, 0, 1000);
    std::vector<std::uint8_t> buf(20000);
    auto got = r.read(buf);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(r.position(), 0u);
    EXPECT_EQ(read_exactly(r, 20000), slice(expected, 0, 20000));
  }
  {
    // A failed seek leaves the position alone.
    MemorySourceLog log;
    log.fail_seek = 0;
    auto r = reader_over(stream, log, true, 1000);
    EXPECT_EQ(read_exactly(r, 10), slice(expected, 0, 10));
    ASSERT_FALSE(r.seek(64896 + 5).has_value());
    EXPECT_EQ(r.position(), 10u);
    EXPECT_EQ(read_exactly(r, 10), slice(expected, 10, 10));
  }
}

// A compound file holding `framed` as its one stream, Partitions/1, opened
// from its bytes into `doc`.
void file_of_one_stream(const std::vector<std::uint8_t>& framed,
                        std::optional<cfb::CompoundFile>& doc) {
  cfb::CompoundFileWriter writer;
  ASSERT_TRUE(writer.write_stream("Partitions/1", framed).has_value());
  auto file = writer.finish();
  ASSERT_TRUE(file.has_value());
  auto opened = cfb::CompoundFile::open(SharedBytes(std::move(*file)));
  ASSERT_TRUE(opened.has_value());
  doc.emplace(std::move(*opened));
}

TEST(CrcFileStreamReader, ReadsACompoundFileStream) {
  const auto payload = random_bytes(2 * 64896 + 777, 28);
  const auto framed = encode_checksum_blocks(payload).value();
  std::optional<cfb::CompoundFile> doc;
  ASSERT_NO_FATAL_FAILURE(file_of_one_stream(framed, doc));
  auto stream = doc->open_stream("Partitions/1");
  ASSERT_TRUE(stream.has_value());
  CrcFileStreamReader r(std::move(*stream), true);
  EXPECT_EQ(r.full_blocks(), 2u);
  std::vector<std::uint8_t> all;
  for (auto piece = read_exactly(r, 5000); !piece.empty(); piece = read_exactly(r, 5000))
    all.insert(all.end(), piece.begin(), piece.end());
  EXPECT_EQ(all, strip_crc_blocks(framed));
  ASSERT_TRUE(r.seek(64896 + 3).has_value());
  EXPECT_EQ(read_exactly(r, 3), slice(payload, 64896 + 3, 3));
}

// A frame's bytes are looked at where they lie only where no block's
// padding count and parity lie among them: a range that steps over them is
// copied from where its pieces lie, one past the payload is left to `read`,
// and a source that holds no bytes in memory hands over none.
TEST(CrcFileStreamReader, PayloadInPlaceIsTheReadPayloadWithinOneBlock) {
  const auto payload = random_bytes(2 * 64896 + 777, 31);
  const auto framed = encode_checksum_blocks(payload).value();
  const auto expected = strip_crc_blocks(framed);
  std::optional<cfb::CompoundFile> doc;
  ASSERT_NO_FATAL_FAILURE(file_of_one_stream(framed, doc));
  CrcFileStreamReader r(doc->open_stream("Partitions/1").value(), true);
  const std::uint64_t len = r.payload_len();
  ASSERT_EQ(len, expected.size());
  struct Case {
    std::uint64_t at, length;
    bool in_place;
  };
  const Case cases[] = {
      {100, 5000, true},
      {64896 - 10, 10, true},   // to the end of the first block
      {64896 - 10, 11, false},  // one byte over its parity
      {64896 - 10, 20000, false},
      {64896, 100, true},  // the second block's first bytes
      {2 * 64896 - 1, 2, false},
      {2 * 64896, len - 2 * 64896, true},  // the shorter last block, whole
      {len - 5, 5, true},
      {len - 5, 6, false},  // past the payload
      {len + 1, 0, false},
  };
  ASSERT_TRUE(r.seek(77).has_value());
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.at << " + " << c.length);
    const auto got = r.in_place(c.at, c.length);
    ASSERT_EQ(got.has_value(), c.in_place);
    if (got) {
      EXPECT_TRUE(std::equal(got->begin(), got->end(), expected.begin() + c.at,
                             expected.begin() + c.at + c.length));
    }
    // Copied, a range over a block's parity is placed as a read places it.
    std::vector<std::uint8_t> copy(c.length);
    const bool within = c.at <= len && c.length <= len - c.at;
    ASSERT_EQ(r.copy_in_place(c.at, copy), within);
    if (within) {
      EXPECT_EQ(copy, slice(expected, c.at, c.length));
    }
  }
  EXPECT_EQ(r.position(), 77u);
  EXPECT_EQ(read_exactly(r, 3), slice(expected, 77, 3));

  MemorySourceLog log;
  auto copied = reader_over(framed, log, true);
  EXPECT_FALSE(copied.in_place(100, 5000).has_value());
  std::vector<std::uint8_t> copy(5000);
  EXPECT_FALSE(copied.copy_in_place(100, copy));
}

}  // namespace
}  // namespace quelmar
