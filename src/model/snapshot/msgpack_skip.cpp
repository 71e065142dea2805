#include "src/model/snapshot/msgpack_skip.hpp"

namespace dorvek::snapshot {

bool skip_msgpack_value(std::span<const std::uint8_t> bytes, std::size_t& offset) {
  std::uint64_t owed = 1;
  std::size_t at = offset;
  const auto big_endian = [&](std::size_t width, std::uint64_t& out) {
    if (bytes.size() - at < width) return false;
    out = 0;
    for (std::size_t i = 0; i < width; ++i) out = out << 8 | bytes[at + i];
    at += width;
    return true;
  };
  const auto pass = [&](std::uint64_t n) {
    if (bytes.size() - at < n) return false;
    at += static_cast<std::size_t>(n);
    return true;
  };
  while (owed > 0) {
    if (at >= bytes.size()) return false;
    const std::uint8_t m = bytes[at++];
    --owed;
    std::uint64_t n = 0;
    if (m <= 0x7F || m >= 0xE0 || m == 0xC0 || m == 0xC2 || m == 0xC3) continue;
    if ((m & 0xF0) == 0x80) {
      owed += 2u * (m & 0x0Fu);
    } else if ((m & 0xF0) == 0x90) {
      owed += m & 0x0Fu;
    } else if ((m & 0xE0) == 0xA0) {
      if (!pass(m & 0x1Fu)) return false;
    } else {
      switch (m) {
        case 0xC4:
        case 0xD9:
          if (!big_endian(1, n) || !pass(n)) return false;
          break;
        case 0xC5:
        case 0xDA:
          if (!big_endian(2, n) || !pass(n)) return false;
          break;
        case 0xC6:
        case 0xDB:
          if (!big_endian(4, n) || !pass(n)) return false;
          break;
        case 0xC7:
          if (!big_endian(1, n) || !pass(n + 1)) return false;
          break;
        case 0xC8:
          if (!big_endian(2, n) || !pass(n + 1)) return false;
          break;
        case 0xC9:
          if (!big_endian(4, n) || !pass(n + 1)) return false;
          break;
        case 0xCC:
        case 0xD0:
          if (!pass(1)) return false;
          break;
        case 0xCD:
        case 0xD1:
          if (!pass(2)) return false;
          break;
        case 0xCA:
        case 0xCE:
        case 0xD2:
          if (!pass(4)) return false;
          break;
        case 0xCB:
        case 0xCF:
        case 0xD3:
          if (!pass(8)) return false;
          break;
        case 0xD4:
          if (!pass(2)) return false;
          break;
        case 0xD5:
          if (!pass(3)) return false;
          break;
        case 0xD6:
          if (!pass(5)) return false;
          break;
        case 0xD7:
          if (!pass(9)) return false;
          break;
        case 0xD8:
          if (!pass(17)) return false;
          break;
        case 0xDC:
          if (!big_endian(2, n)) return false;
          owed += n;
          break;
        case 0xDD:
          if (!big_endian(4, n)) return false;
          owed += n;
          break;
        case 0xDE:
          if (!big_endian(2, n)) return false;
          owed += 2 * n;
          break;
        case 0xDF:
          if (!big_endian(4, n)) return false;
          owed += 2 * n;
          break;
        default: return false;  // 0xC1
      }
    }
  }
  offset = at;
  return true;
}

}  // namespace dorvek::snapshot
