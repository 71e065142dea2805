/*
 * Compresses a repeating pattern with zlib, checks that gunzip_bytes restores it exactly, then
 * feeds it altered copies of that member, each of which must fail with a non-empty message.
 */
#include "quelmar/container/gunzip.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>

namespace quelmar {
namespace {

std::vector<std::uint8_t> gzip_of(const std::vector<std::uint8_t>& data) {
  z_stream s{};
  deflateInit2(&s, 9, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  // A single Z_FINISH call ends the stream only if all output fits, so the buffer starts at zlib's
  // bound and is cut to total_out afterwards.
  std::vector<std::uint8_t> out(deflateBound(&s, data.size()) + 32);
  s.next_in = const_cast<Bytef*>(data.data());
  s.avail_in = static_cast<uInt>(data.size());
  s.next_out = out.data();
  s.avail_out = static_cast<uInt>(out.size());
  deflate(&s, Z_FINISH);
  out.resize(s.total_out);
  deflateEnd(&s);
  return out;
}

// A member decodes exactly; every kind of damage a shipped member can take
// is an error with a reason, never a shorter or longer result.
TEST(GunzipBytesTest, DecodesOneWholeMemberAndRefusesEveryDamage) {
  std::vector<std::uint8_t> data(200000);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>((i * 7) % 251);
  const std::vector<std::uint8_t> member = gzip_of(data);
  auto good = gunzip_bytes(member);
  ASSERT_TRUE(good) << good.error();
  EXPECT_EQ(*good, data);

  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
  };
  std::vector<std::uint8_t> bad_crc = member;
  bad_crc[bad_crc.size() - 6] ^= 0x01;
  std::vector<std::uint8_t> bad_length = member;
  // The last four bytes hold the length, little-endian: 200000 is 0x30D40, so this flip states
  // 0x20D40, 134464. The CRC-32 sits in the four bytes before them.
  bad_length[bad_length.size() - 2] ^= 0x01;
  std::vector<std::uint8_t> trailing = member;
  trailing.push_back(0);
  std::vector<std::uint8_t> not_gzip = member;
  not_gzip[0] = 0x1e;
  // Nine bytes take the 8-byte trailer and the last byte of deflate data.
  const std::vector<std::uint8_t> cut(member.begin(), member.end() - 9);
  std::vector<std::uint8_t> two_members = member;
  two_members.insert(two_members.end(), member.begin(), member.end());
  for (const Case& c :
       {Case{"bad CRC", bad_crc}, Case{"bad length", bad_length}, Case{"trailing byte", trailing},
        Case{"not gzip", not_gzip}, Case{"cut short", cut}, Case{"empty", {}},
        Case{"a second member after it", two_members}}) {
    SCOPED_TRACE(c.name);
    auto result = gunzip_bytes(c.bytes);
    ASSERT_FALSE(result);
    EXPECT_FALSE(result.error().empty());
  }
  // The stated 200000 exceeds 199999, so the zlib loop has to enforce the limit.
  EXPECT_FALSE(gunzip_bytes(member, data.size() - 1)) << "the output limit must hold";
}

}  // namespace
}  // namespace quelmar
