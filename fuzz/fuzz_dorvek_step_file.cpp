// The STEP reader takes whatever bytes an IFC file holds: it must never read
// out of bounds or recurse without limit, and every entity it returns must
// have an upper-cased class name.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "src/model/ifc_import/step_file.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace dorvek;
  const std::string text = decode_step_text(std::span<const std::uint8_t>(data, size));
  std::string error;
  const auto file = scan_step_entities(text, &error);
  if (!file) {
    if (error.empty()) std::abort();
    return 0;
  }
  for (const auto& [id, entity] : file->entities()) {
    for (char c : entity.class_name)
      if (c >= 'a' && c <= 'z') std::abort();
    for (const StepValue& v : entity.attributes) {
      (void)v.as_f64();
      (void)v.as_i64();
      (void)v.as_str();
      (void)v.as_logical();
    }
  }
  // The value parser on the raw text as well, from every start it reaches.
  StepCursor cursor{text, 0};
  for (int i = 0; i < 64 && cursor.position < text.size(); ++i) {
    const std::size_t before = cursor.position;
    (void)parse_step_value(cursor);
    if (cursor.position > text.size()) std::abort();
    if (cursor.position == before) ++cursor.position;
  }
  return 0;
}
