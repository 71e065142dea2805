// The property-header scan reads raw record bytes: it must never read out of
// bounds, and every header it accepts must respect the stored bounds.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "quelmar/element_props/element_props.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quelmar;
  const auto headers = scan_element_props(std::span<const std::uint8_t>(data, size));
  for (const ElementPropHeader& h : headers) {
    if (h.element_id < 1 || h.element_id > 99'999'999) std::abort();
    if (h.category_id < -3'000'000 || h.category_id > 99'999'999) std::abort();
    if (h.entries.size() > kMaxElementPropEntries) std::abort();
  }
  return 0;
}
