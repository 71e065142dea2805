// The DXF reader on whatever bytes a picked drawing holds: it must never
// read out of bounds or loop without end (blocks placing blocks included),
// refuse with a reason, and keep only finite segments and labels of UTF-8
// text within their bounds.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "src/i18n/unicode_text.hpp"
#include "src/model/dxf_import/dxf_reader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace dorvek;
  const auto drawing = read_dxf(std::span<const std::uint8_t>(data, size));
  if (!drawing) {
    if (drawing.error().empty()) std::abort();
    return 0;
  }
  if (drawing->segments_mm.empty() && drawing->labels.empty()) std::abort();
  if (drawing->segments_mm.size() > kMaxDxfSegments || drawing->labels.size() > kMaxDxfLabels)
    std::abort();
  for (const DxfLabel& label : drawing->labels)
    if (label.text.empty() || !is_valid_utf8(label.text) || !std::isfinite(label.at_mm[0]) ||
        !std::isfinite(label.at_mm[1]))
      std::abort();
  for (const auto& s : drawing->segments_mm)
    for (const auto& p : s)
      for (double c : p)
        if (!std::isfinite(c)) std::abort();
  return 0;
}
