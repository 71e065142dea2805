// Reads hostile bytes as an engine-state snapshot. Whatever reads must be a
// model that writes and reads back to the same bytes: the reader never
// accepts something its own writer could not have produced in another form.
// Work per input is linear in its size, so no cap beyond libFuzzer's length.
// The body written on the pool in runs of one element info is the body of
// one thread.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include <oneapi/tbb/task_arena.h>

#include "quelmar/grep_mesh/engine_state.hpp"
#include "quelmar/grep_mesh/geometry_body.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto model = quelmar::read_engine_state(std::span<const std::uint8_t>(data, size));
  if (!model) return 0;
  const auto bytes = quelmar::encode_engine_state(*model);
  auto again = quelmar::read_engine_state(bytes);
  if (!again || quelmar::encode_engine_state(*again) != bytes) std::abort();
  std::vector<std::uint8_t> one;
  tbb::task_arena(1).execute([&] { quelmar::write_geometry_body(*model, one); });
  std::vector<std::vector<std::uint8_t>> pieces;
  tbb::task_arena(4).execute([&] { pieces = quelmar::geometry_body_pieces(*model, 1); });
  std::vector<std::uint8_t> joined;
  for (const auto& piece : pieces) joined.insert(joined.end(), piece.begin(), piece.end());
  if (joined != one) std::abort();
  return 0;
}
