/*
 * Independent helpers; where there may be no answer, an empty optional says so. Only the exponent
 * walk carries state between calls, in the range its caller keeps and passes back.
 */
#include "quelmar/native_views/small_lookups.hpp"

#include <cmath>

#include <fmt/format.h>

#include "quelmar/base/endian.hpp"
#include "quelmar/records/map_filters.hpp"

namespace quelmar::native_sheet {

std::optional<std::int64_t> read_element_id_at(unsigned id_width, std::uint64_t offset,
                                               std::span<const std::uint8_t> bytes) {
  if (id_width != 4 && id_width != 8) return std::nullopt;
  // The offset is compared first so that the subtraction cannot wrap. With 15 bytes, width 8 at
  // offset 8 leaves 7 and gives none.
  if (offset > bytes.size() || bytes.size() - offset < id_width) return std::nullopt;
  const std::uint8_t* at = bytes.data() + offset;
  if (id_width == 8) return static_cast<std::int64_t>(quelmar::load_u64le(at));
  // Signed before it is widened: FF FF FF FF gives -1, not 4294967295.
  return static_cast<std::int32_t>(quelmar::load_u32le(at));
}

std::optional<std::int32_t> next_decimal_exponent(DecimalExponentRange& range, double x) {
  if (range.exhausted) return std::nullopt;
  // 64-bit steps: an end at the 32-bit limit must not wrap the loop.
  for (std::int64_t k = range.start; k <= range.end; ++k) {
    const double b = std::pow(10.0, static_cast<double>(k)) * x;
    // The lower bound keeps out zero and negatives, which could pass the integer test. For 0.25, k
    // = 0 and 1 give 0.25 and 2.5, and k = 2 gives 25.
    if (b >= 1 && std::fabs(b - std::round(b)) < 1e-8) {
      if (k == range.end) {
        range.exhausted = true;  // nothing after the last exponent
      } else {
        range.start = static_cast<std::int32_t>(k + 1);
      }
      return static_cast<std::int32_t>(k);
    }
  }
  range.exhausted = true;
  return std::nullopt;
}

std::string colour_hex(std::uint32_t packed) {
  return fmt::format("#{:02x}{:02x}{:02x}", packed & 0xFF, (packed >> 8) & 0xFF,
                     (packed >> 16) & 0xFF);
}

std::optional<std::string_view> first_model_path(std::span<const std::string> paths) {
  for (const std::string& path : paths) {
    if (path.size() < 4) continue;
    const std::string tail = quelmar::ascii_lower(std::string_view(path).substr(path.size() - 4));
    // The view points into the caller's string, which must outlive it.
    if (tail == ".rvt" || tail == ".nwc" || tail == ".ifc") return path;
  }
  return std::nullopt;
}

}  // namespace quelmar::native_sheet
