// The DXF reader on whatever bytes a picked drawing holds: it must never
// read out of bounds or loop without end, refuse with a reason, and keep
// only finite segments within its bound.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "src/model/dxf_import/dxf_reader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace dorvek;
  const auto drawing = read_dxf(std::span<const std::uint8_t>(data, size));
  if (!drawing) {
    if (drawing.error().empty()) std::abort();
    return 0;
  }
  if (drawing->segments_mm.empty() || drawing->segments_mm.size() > kMaxDxfSegments) std::abort();
  for (const auto& s : drawing->segments_mm)
    for (const auto& p : s)
      for (double c : p)
        if (!std::isfinite(c)) std::abort();
  return 0;
}
