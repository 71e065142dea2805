// Opens arbitrary bytes as a project (real corpus files, changed by the
// fuzzer, are the seeds) and runs the door and window readers and the
// rectangular-opening check over it: every answer is a result or an error,
// and each reading names the instance it was asked about. The last 16 input
// bytes choose the wall and opening ids the check is asked about.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "quelmar/container/reader.hpp"
#include "quelmar/native_openings/native_2023_gate.hpp"
#include "quelmar/native_openings/opening_sweep.hpp"
#include "quelmar/native_rect_openings/rect_opening_check.hpp"

using namespace quelmar;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> bytes(data, data + size);
  std::int64_t wall = 1, opening = 2;
  if (size >= 16) {
    std::memcpy(&wall, data + size - 16, 8);
    std::memcpy(&opening, data + size - 8, 8);
  }
  (void)verify_native_rect_opening(bytes, wall, opening, {1, 2, 3, 4, 0});
  auto file = RvtFile::open_bytes(bytes);
  if (!file) return 0;
  (void)check_native_opening_file(*file);
  auto read = read_native_openings(*file);
  if (!read) return 0;
  std::int64_t last = 0;
  for (const OpeningReading& r : *read) {
    if (r.instance_id <= last) __builtin_trap();  // in id order, each once
    last = r.instance_id;
    if (r.hosted && (r.hosted->instance_id != r.instance_id || r.hosted->wall_id != r.wall_id))
      __builtin_trap();
  }
  return 0;
}
