// The project-history rules over arbitrary header bytes and years, and the
// strict one-member gunzip over arbitrary bytes: a text or a result, never
// a read past the input.

#include <cstddef>
#include <cstdint>
#include <span>

#include "quelmar/container/gunzip.hpp"
#include "quelmar/migration/project_history.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::uint32_t year = 2010u + data[0] % 24u;
  const std::span<const std::uint8_t> rest(data + 1, size - 1);
  auto history = quelmar::parse_project_history(rest, year);
  if (history && history->revit_year != year) __builtin_trap();
  auto inflated = quelmar::gunzip_bytes(rest, 1u << 20);
  if (inflated && inflated->size() > (1u << 20)) __builtin_trap();
  return 0;
}
