// Checksum-block framing over arbitrary bytes: removal, verification,
// gzip member test and re-framing must never read out of bounds, and a
// payload framed by us must split back to itself.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "quelmar/container/bch.hpp"
#include "quelmar/container/bch_parity.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quelmar;
  const std::span<const std::uint8_t> bytes(data, size);

  const auto split = split_checksum_blocks(bytes);
  (void)strip_crc_blocks(bytes);
  (void)detect_crc_framing(bytes);
  (void)check_gzip_member(bytes);
  for (std::size_t at = 0; at < size; at += checksum_block_bytes) {
    const auto block = bytes.subspan(at, std::min<std::size_t>(checksum_block_bytes, size - at));
    (void)verify_checksum_block(block);
  }

  // Our own framing of these bytes as a payload must split back exactly.
  if (auto framed = encode_checksum_blocks(bytes)) {
    const auto back = split_checksum_blocks(*framed);
    if (back.payload.size() != size ||
        !std::equal(back.payload.begin(), back.payload.end(), bytes.begin()))
      std::abort();
    for (std::size_t at = 0; at < framed->size(); at += checksum_block_bytes) {
      const std::size_t len = std::min<std::size_t>(checksum_block_bytes, framed->size() - at);
      if (!verify_checksum_block(std::span<const std::uint8_t>(*framed).subspan(at, len)))
        std::abort();
    }
  }
  (void)split;
  return 0;
}
