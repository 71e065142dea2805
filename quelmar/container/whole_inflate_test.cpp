#include "quelmar/container/whole_inflate.hpp"

#include <algorithm>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>

#include "quelmar/container/bch_test_support.hpp"
#include "quelmar/container/compression.hpp"

namespace quelmar {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Text that compresses about as partition records do: repeated with variation.
Bytes sample(std::size_t n) {
  Bytes out;
  out.reserve(n);
  for (std::size_t i = 0; out.size() < n; ++i) {
    const std::string word = "m_elem" + std::to_string(i % 97) + ";";
    out.insert(out.end(), word.begin(), word.end());
  }
  out.resize(n);
  return out;
}

Bytes gzip_of(const Bytes& payload) { return testing::zlib_deflated(payload, 15 + 16); }
Bytes raw_of(const Bytes& payload) { return testing::zlib_deflated(payload, -15); }

// A raw stream of `sample(n)` followed by bytes it does not read.
struct FollowedRawStream {
  Bytes payload;
  Bytes raw;
  std::size_t stream_len = 0;
};
FollowedRawStream followed_raw_stream(std::size_t n) {
  FollowedRawStream s{sample(n), {}, 0};
  s.raw = raw_of(s.payload);
  s.stream_len = s.raw.size();
  s.raw.insert(s.raw.end(), {9, 9, 9, 9});
  return s;
}

void set_stated(Bytes& member, std::uint32_t size) {
  for (int i = 0; i < 4; ++i)
    member[member.size() - 4 + i] = static_cast<std::uint8_t>(size >> (8 * i));
}

TEST(WholeInflate, AGoodMemberInflatesInOneCallToZlibsBytes) {
  const Bytes payload = sample(300000);
  const Bytes member = gzip_of(payload);
  const auto stated = believable_stated_size(member, max_inflated_bytes);
  ASSERT_EQ(stated, payload.size());
  Bytes out = {7};  // appended after what is there
  std::size_t consumed = 0;
#if QUELMAR_HAVE_LIBDEFLATE
  ASSERT_TRUE(inflate_gzip_whole(member, *stated, out, consumed));
  EXPECT_EQ(consumed, member.size());
  EXPECT_EQ(Bytes(out.begin() + 1, out.end()), payload);
#endif
  // Every reader of gzip members gives the same bytes, whichever way it took.
  EXPECT_EQ(*inflate_gzip_frame(member, 0), payload);
  EXPECT_EQ(*inflate_after_gzip_header(member, 0, max_inflated_bytes), payload);
}

// What the one call must not take is left to zlib, whose answers stay as
// they were: a damaged CRC-32, a size its trailer misstates, data cut short.
TEST(WholeInflate, RefusesWhatZlibMustJudge) {
  const Bytes payload = sample(50000);
  struct Case {
    const char* name;
    Bytes member;
    std::uint64_t stated;
  };
  Bytes bad_crc = gzip_of(payload);
  bad_crc[bad_crc.size() - 8] ^= 0xff;
  Bytes short_size = gzip_of(payload);
  set_stated(short_size, static_cast<std::uint32_t>(payload.size() - 1));
  Bytes cut = gzip_of(payload);
  cut.resize(cut.size() / 2);
  const Case cases[] = {{"damaged CRC-32", bad_crc, payload.size()},
                        {"size stated one short", short_size, payload.size() - 1},
                        {"member cut in half", cut, payload.size()}};
  for (const Case& c : cases) {
    Bytes out = {1, 2, 3};
    std::size_t consumed = 0;
    EXPECT_FALSE(inflate_gzip_whole(c.member, c.stated, out, consumed)) << c.name;
    EXPECT_EQ(out, (Bytes{1, 2, 3})) << c.name << ": output touched";
  }
  // The lenient reader still reads the deflate data of a bad trailer.
  EXPECT_EQ(*inflate_gzip_frame(bad_crc, 0), payload);
}

// A size the file states is believed only where the bytes could inflate to
// it and the cap allows it: a 2 GiB member declared in a few bytes is no
// reason to allocate 2 GiB.
TEST(WholeInflate, AStatedSizeIsBelievedOnlyWithinWhatTheBytesCanHold) {
  Bytes member = gzip_of(sample(1000));
  EXPECT_EQ(believable_stated_size(member, max_inflated_bytes), 1000u);
  EXPECT_EQ(believable_stated_size(member, 999), std::nullopt);
  set_stated(member, 0x80000000u);
  EXPECT_EQ(believable_stated_size(member, ~std::uint64_t{0}), std::nullopt);
  set_stated(member, 0);
  EXPECT_EQ(believable_stated_size(member, max_inflated_bytes), std::nullopt);
  EXPECT_EQ(believable_stated_size(Bytes(18, 0), max_inflated_bytes), std::nullopt);
  std::size_t consumed = 0;
  Bytes out;
  EXPECT_FALSE(inflate_gzip_whole(member, 0x80000000u, out, consumed));
  EXPECT_TRUE(out.empty());
}

TEST(WholeInflate, RawDataGrowsFromAnyFirstRoomAndStopsOneBytePastTheCap) {
#if !QUELMAR_HAVE_LIBDEFLATE
  GTEST_SKIP() << "built without libdeflate";
#endif
  const auto [payload, raw, stream_len] = followed_raw_stream(200000);
  for (const std::uint64_t first_room : {std::uint64_t{0}, std::uint64_t{10}, payload.size()}) {
    const auto whole = inflate_raw_whole(raw, max_inflated_bytes, first_room);
    ASSERT_TRUE(whole) << first_room;
    EXPECT_EQ(whole->bytes, payload) << first_room;
    EXPECT_EQ(whole->consumed, stream_len) << first_room;
    // Room guessed past the output is not kept with it.
    EXPECT_LE(whole->bytes.capacity(), payload.size() + payload.size() / 8) << first_room;
  }
  // Over the cap: no more than one byte past it is ever made room for.
  EXPECT_FALSE(inflate_raw_whole(raw, payload.size() - 10, 0));
  const auto at_cap = inflate_raw_whole(raw, payload.size(), 0);
  ASSERT_TRUE(at_cap);
  EXPECT_EQ(at_cap->bytes.size(), payload.size());
  // Data that runs out before its stream ends is zlib's to read.
  EXPECT_FALSE(inflate_raw_whole(std::span(raw).first(stream_len / 2), max_inflated_bytes, 0));
}

TEST(WholeInflate, InARoomTheOutputIsWhatTheCopyingCallGives) {
#if !QUELMAR_HAVE_LIBDEFLATE
  GTEST_SKIP() << "built without libdeflate";
#endif
  const auto [payload, raw, stream_len] = followed_raw_stream(200000);
  // Too small, exact, and past 16 times the input (the usual room instead).
  for (const std::uint64_t first_room :
       {std::uint64_t{0}, std::uint64_t{10}, payload.size(), stream_len * 100}) {
    const auto in_room = inflate_raw_in_room(raw, max_inflated_bytes, first_room);
    ASSERT_TRUE(in_room) << first_room;
    EXPECT_TRUE(std::ranges::equal(in_room->bytes(), payload)) << first_room;
    EXPECT_EQ(in_room->consumed, stream_len) << first_room;
  }
  EXPECT_FALSE(inflate_raw_in_room(raw, payload.size() - 10, 0));
  const auto at_cap = inflate_raw_in_room(raw, payload.size(), 0);
  ASSERT_TRUE(at_cap);
  EXPECT_EQ(at_cap->size, payload.size());
  // One byte past the cap tells the caller the output goes on.
  const auto past_cap = inflate_raw_in_room(raw, payload.size() - 1, 0);
  ASSERT_TRUE(past_cap);
  EXPECT_EQ(past_cap->size, payload.size());
  EXPECT_FALSE(inflate_raw_in_room(std::span(raw).first(stream_len / 2), max_inflated_bytes, 0));
  EXPECT_FALSE(inflate_raw_in_room({}, max_inflated_bytes, 0));
}

// One call into exactly the room given, whatever it is per byte: a caller
// that streams a member otherwise never pays for a second inflate, nor for
// a room it did not allow.
TEST(WholeInflate, InAnExactRoomTheOutputFitsOrThereIsNothing) {
#if !QUELMAR_HAVE_LIBDEFLATE
  GTEST_SKIP() << "built without libdeflate";
#endif
  const auto [payload, raw, stream_len] = followed_raw_stream(200000);
  // The sample inflates to far more than 16 times its stream, past which
  // the growing call would not take the room it is given.
  ASSERT_GT(payload.size(), raw.size() * 16);
  const std::uint64_t most = raw.size() * kDeflateMaxRatio + 1;
  struct Case {
    const char* name;
    std::span<const std::uint8_t> input;
    std::uint64_t room;
    bool fits;
  };
  for (const Case& c : {
           Case{"the output's own size", raw, payload.size(), true},
           Case{"one byte more", raw, payload.size() + 1, true},
           Case{"the most the input could need", raw, most, true},
           Case{"one byte short: not grown", raw, payload.size() - 1, false},
           Case{"the usual first room: not grown", raw, raw.size() * kFirstRoomPerByte, false},
           Case{"past what the input could expand to", raw, most + 1, false},
           Case{"no room", raw, 0, false},
           Case{"data that runs out", std::span(raw).first(stream_len / 2), payload.size(), false},
           Case{"no data", {}, payload.size(), false},
       }) {
    const auto in_room = inflate_raw_in_exact_room(c.input, c.room);
    EXPECT_EQ(in_room.has_value(), c.fits) << c.name;
    if (!in_room || !c.fits) continue;
    EXPECT_TRUE(std::ranges::equal(in_room->bytes(), payload)) << c.name;
    EXPECT_EQ(in_room->consumed, stream_len) << c.name;
  }
}

// Output stays in its room up to a third of slack, else goes to a room of
// its exact length: the bytes are the same either way.
TEST(WholeInflate, ARoomIsKeptWithAThirdOfSlackAtMost) {
  struct Case {
    std::size_t room;
    std::size_t size;
    bool kept;
  };
  for (const Case& c :
       {Case{300, 300, true}, Case{400, 300, true}, Case{401, 300, false}, Case{4, 3, true},
        Case{5, 3, false}, Case{2000, 300, false}, Case{0, 0, true}, Case{10, 0, false}}) {
    const Bytes bytes = sample(c.size);
    Bytes room = bytes;
    room.resize(c.room, 0xee);
    room.shrink_to_fit();
    keep_or_copy_out(room, c.size);
    EXPECT_EQ(room, bytes) << c.room << " for " << c.size;
    EXPECT_EQ(room.capacity(), c.kept ? c.room : c.size) << c.room << " for " << c.size;

    InflatedRoom inflated;
    inflated.room = std::make_unique<std::uint8_t[]>(c.room);
    std::ranges::copy(bytes, inflated.room.get());
    inflated.size = c.size;
    inflated.consumed = 77;
    const std::uint8_t* made = inflated.room.get();
    const InflatedRoom out = keep_or_copy_out(std::move(inflated), c.room);
    EXPECT_TRUE(std::ranges::equal(out.bytes(), bytes)) << c.room << " for " << c.size;
    EXPECT_EQ(out.consumed, 77u) << c.room << " for " << c.size;
    EXPECT_EQ(out.room.get() == made, c.kept) << c.room << " for " << c.size;
  }
}

}  // namespace
}  // namespace quelmar
