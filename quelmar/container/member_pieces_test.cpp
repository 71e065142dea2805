#include "quelmar/container/member_pieces.hpp"

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "quelmar/container/bch_test_support.hpp"
#include "quelmar/container/compression.hpp"

namespace quelmar {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Some 300 KB that deflate shrinks but not to nothing: runs of a counter
// between stretches of noise.
Bytes payload() {
  Bytes out = testing::random_bytes(300'000, 7);
  for (std::size_t i = 0; i < out.size(); i += 97)
    for (std::size_t k = i; k < std::min(out.size(), i + 60); ++k)
      out[k] = static_cast<std::uint8_t>(k / 97);
  return out;
}

// A stream as the "Global/" ones are stored: an 8-byte prefix, then the
// member, then `tail` (what some streams carry past their member).
Bytes stream_of(const Bytes& member, const Bytes& tail = {}) {
  Bytes out{5, 0, 0, 0, 0, 0, 0, 0};
  out.insert(out.end(), member.begin(), member.end());
  out.insert(out.end(), tail.begin(), tail.end());
  return out;
}

struct Read {
  UninitBytes bytes;
  MemberPieces::Step last = MemberPieces::Step::More;
};
Read read_all(MemberPieces& member, std::size_t piece) {
  Read read;
  while (read.last == MemberPieces::Step::More) read.last = member.append_next(read.bytes, piece);
  return read;
}

// Whatever the size of the pieces, and whatever follows the member, they
// join into what the whole-member inflate gives.
TEST(MemberPieces, PiecesJoinIntoTheMemberInflatedWhole) {
  const Bytes data = payload();
  const Bytes member = testing::gzip_member(data);
  for (const Bytes& stream : {stream_of(member), stream_of(member, Bytes(40, 0xAB))}) {
    const auto whole = inflate_first_gzip_member(stream);
    ASSERT_TRUE(whole);
    ASSERT_EQ(whole->bytes, data);
    for (const std::size_t piece : {std::size_t{1}, std::size_t{1000}, std::size_t{131072}}) {
      const auto pieces = MemberPieces::open(stream, default_member_cap_bytes);
      ASSERT_TRUE(pieces);
      const Read read = read_all(*pieces, piece);
      EXPECT_EQ(read.last, MemberPieces::Step::End) << piece;
      EXPECT_TRUE(std::equal(read.bytes.begin(), read.bytes.end(), data.begin(), data.end()))
          << piece;
      // Once over, it stays so and appends nothing.
      UninitBytes more;
      EXPECT_EQ(pieces->append_next(more, piece), MemberPieces::Step::End);
      EXPECT_TRUE(more.empty());
    }
  }
}

// What the whole-member inflate answers in its own way (data that runs
// out, bad data, output past the cap) is refused, never handed out as a
// member that ended; a stream with no header to start from is not opened.
TEST(MemberPieces, RefusesWhatDoesNotEndCleanlyWithinTheCap) {
  const Bytes data = payload();
  const Bytes member = testing::gzip_member(data);
  Bytes cut = stream_of(member);
  cut.resize(cut.size() / 2);
  // The first block's header, behind the prefix and zlib's 10-byte gzip
  // header, made a block of the reserved type.
  Bytes damaged = stream_of(member);
  damaged[18] = 0xFF;
  struct Case {
    const char* what;
    Bytes stream;
    std::uint64_t cap;
  };
  const Case cases[] = {
      {"cut in the middle", cut, default_member_cap_bytes},
      {"damaged deflate data", damaged, default_member_cap_bytes},
      {"more than the cap", stream_of(member), data.size() - 1},
  };
  for (const Case& c : cases) {
    const auto pieces = MemberPieces::open(c.stream, c.cap);
    ASSERT_TRUE(pieces) << c.what;
    const Read read = read_all(*pieces, 4096);
    EXPECT_EQ(read.last, MemberPieces::Step::Refused) << c.what;
    EXPECT_LE(read.bytes.size(), c.cap + 1) << c.what;
  }
  const Bytes member_exactly_at_cap = stream_of(member);
  const auto at_cap = MemberPieces::open(member_exactly_at_cap, data.size());
  ASSERT_TRUE(at_cap);
  EXPECT_EQ(read_all(*at_cap, 4096).last, MemberPieces::Step::End);
  const Bytes no_header(64, 0);
  EXPECT_FALSE(MemberPieces::open(no_header, default_member_cap_bytes));
}

}  // namespace
}  // namespace quelmar
