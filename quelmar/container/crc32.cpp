#include "quelmar/container/crc32.hpp"

#include <cstddef>

#include <zlib.h>
#if QUELMAR_HAVE_LIBDEFLATE
#include <libdeflate.h>
#endif

namespace quelmar {

const std::array<std::uint32_t, 256>& crc32_table() {
  // A function-local static is initialised exactly once, and concurrent first
  // callers wait for it: readers never see a half-filled table.
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t r = i;
      for (int bit = 0; bit < 8; ++bit) r = (r & 1u) ? (r >> 1) ^ 0xEDB88320u : r >> 1;
      t[i] = r;
    }
    return t;
  }();
  return table;
}

std::uint32_t crc32_update(std::uint32_t checksum, std::span<const std::uint8_t> bytes) {
  // A library routine computes the same checksum several bytes a step:
  // every stream a commit writes, every file a save checks on disk and
  // every gzip member a reader checks goes through here, and the byte table
  // alone made it one of the largest costs of a commit. libdeflate's uses
  // carry-less multiplies where the processor has them (some five times
  // fewer instructions than zlib's on a commit's frames); zlib's otherwise.
  // (Both answer a null buffer with the initial value, not the checksum so
  // far: no bytes leave the checksum as it is.)
  if (bytes.empty()) return checksum;
#if QUELMAR_HAVE_LIBDEFLATE
  return static_cast<std::uint32_t>(::libdeflate_crc32(checksum, bytes.data(), bytes.size()));
#else
  return static_cast<std::uint32_t>(::crc32_z(checksum, bytes.data(), bytes.size()));
#endif
}

std::uint32_t crc32(std::span<const std::uint8_t> bytes) { return crc32_update(0, bytes); }

}  // namespace quelmar
