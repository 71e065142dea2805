#include "quelmar/writeback/container_write.hpp"

#include <gtest/gtest.h>

#include "quelmar/cfb/compound_file_writer.hpp"

namespace quelmar {
namespace {

// Longer than one comparison piece, so a difference late in a stream is
// only seen if every piece is compared.
constexpr std::size_t kLong = 200'000;

std::vector<std::uint8_t> pattern(std::size_t n, std::uint8_t seed) {
  std::vector<std::uint8_t> out(n);
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(i * 31 + seed);
  return out;
}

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

TEST(FirstUnexpectedStream, FindsAnyDifferenceInUntouchedOrRewrittenStreams) {
  const auto big = pattern(kLong, 1);
  const auto small = pattern(300, 2);
  auto late = big;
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
  EXPECT_EQ(first_unexpected_stream(source, *doc, {{"Store/Big", fresh, {}, false, {}}}),
            std::nullopt);

  auto refused = write_compound_file(source, {{"Missing", fresh, {}, false, {}}});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), "Missing: no such stream");
}

}  // namespace
}  // namespace quelmar
