#pragma once

// Element tables built for tests in both formats, and the stream a file
// stores one in.

#include <cstdint>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "quelmar/base/endian.hpp"
#include "quelmar/container/bch_parity.hpp"
#include "quelmar/container/bch_test_support.hpp"

namespace quelmar::element_table_testing {

using Bytes = std::vector<std::uint8_t>;

inline void put32(Bytes& b, std::uint32_t v) {
  const std::size_t at = b.size();
  b.resize(at + 4);
  store_u32le(b.data() + at, v);
}
inline void put64(Bytes& b, std::uint64_t v) {
  put32(b, static_cast<std::uint32_t>(v));
  put32(b, static_cast<std::uint32_t>(v >> 32));
}

// A 32-bit project table: element 1 first, then `ids`, end mark, the
// secondary entries (keyed element, referred element), tail with `greatest`.
inline Bytes table32(const std::vector<std::int32_t>& ids, std::int32_t greatest,
                     const std::vector<std::pair<std::int32_t, std::int32_t>>& secondary = {}) {
  Bytes d = {0x01, 0x00};
  put32(d, static_cast<std::uint32_t>(ids.size() + 1));
  for (std::uint32_t w : {1u, 1u, 0u, 551u, 551u, 0u}) put32(d, w);
  for (std::int32_t id : ids) {
    for (std::uint32_t w : {0xffffffffu, std::uint32_t(id), std::uint32_t(id), 0u, 551u, 551u, 0u})
      put32(d, w);
  }
  put32(d, 0xffffffffu);
  put32(d, static_cast<std::uint32_t>(secondary.size()));
  for (const auto& [keyed, referred] : secondary)
    for (std::uint32_t w : {std::uint32_t(keyed), 0u, std::uint32_t(referred), 0u, 0u, 0u})
      put32(d, w);
  for (std::uint8_t b : {0xff, 0xff, 0xff, 0xff, 0xd5, 0x08, 0x00}) d.push_back(b);
  put32(d, static_cast<std::uint32_t>(greatest));
  put32(d, 0);
  return d;
}

// A 64-bit project table with its 36-byte tail.
inline Bytes table64(const std::vector<std::int64_t>& ids, std::int64_t greatest) {
  Bytes d = {0x01, 0x00};
  put32(d, static_cast<std::uint32_t>(ids.size() + 1));
  put64(d, 1);
  for (std::uint32_t w : {0u, 0u, 0u}) put32(d, w);
  put64(d, 1);
  for (std::int64_t id : ids) {
    put64(d, ~std::uint64_t{0});
    put32(d, 0);
    put64(d, static_cast<std::uint64_t>(id));
    for (std::uint32_t w : {0u, 551u, 551u}) put32(d, w);
    put64(d, static_cast<std::uint64_t>(id));
  }
  put64(d, ~std::uint64_t{0});
  put32(d, 0);
  put32(d, 0);
  put32(d, 0xffffffffu);
  put32(d, 0x0935);
  put64(d, static_cast<std::uint64_t>(greatest));
  put32(d, 0);
  return d;
}

// The table stream as a file stores it: an 8-byte head, then the data as
// one gzip member, in checksum blocks.
inline Bytes table_stream(const Bytes& data) {
  Bytes payload(8, 0);
  const Bytes member = quelmar::testing::gzip_member(data);
  payload.insert(payload.end(), member.begin(), member.end());
  auto stream = encode_checksum_blocks(payload);
  EXPECT_TRUE(stream.has_value());
  return stream ? std::move(*stream) : Bytes{};
}

}  // namespace quelmar::element_table_testing
