#include "quelmar/ifc/step_writer/ifc_guid.hpp"

namespace quelmar {
namespace {

constexpr char kAlphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz_$";

// A bijective 64-bit mix (splitmix64's finaliser): keys that differ in one
// bit give role halves that differ everywhere.
std::uint64_t mix(std::uint64_t x) {
  x ^= x >> 30;
  x *= 0xBF58476D1CE4E5B9ull;
  x ^= x >> 27;
  x *= 0x94D049BB133111EBull;
  x ^= x >> 31;
  return x;
}

}  // namespace

std::string ifc_guid_base64(std::uint64_t high, std::uint64_t low) {
  std::string out(22, '0');
  // 128 bits = 2 + 21 * 6; walk from the least significant end.
  for (int i = 21; i >= 1; --i) {
    out[i] = kAlphabet[low & 0x3F];
    low = (low >> 6) | (high << 58);
    high >>= 6;
  }
  out[0] = kAlphabet[low & 0x3];
  return out;
}

std::string ifc_role_guid(std::uint64_t document_key, IfcGuidRole role, std::uint64_t number) {
  const std::uint64_t high =
      mix(document_key + 0x9E3779B97F4A7C15ull * static_cast<std::uint64_t>(role));
  return ifc_guid_base64(high, number);
}

std::uint64_t ifc_document_key_of(std::string_view text) {
  std::uint64_t h = 14695981039346656037ull;
  for (const char c : text) {
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ull;
  }
  return h;
}

}  // namespace quelmar
