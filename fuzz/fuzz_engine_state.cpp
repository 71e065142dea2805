// Reads hostile bytes as an engine-state snapshot. Whatever reads must be a
// model that writes and reads back to the same bytes: the reader never
// accepts something its own writer could not have produced in another form.
// Work per input is linear in its size, so no cap beyond libFuzzer's length.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "quelmar/grep_mesh/engine_state.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto model = quelmar::read_engine_state(std::span<const std::uint8_t>(data, size));
  if (!model) return 0;
  const auto bytes = quelmar::encode_engine_state(*model);
  auto again = quelmar::read_engine_state(bytes);
  if (!again || quelmar::encode_engine_state(*again) != bytes) std::abort();
  return 0;
}
