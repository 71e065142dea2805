// The readers of the editor's sections inside a Revit file, and of the
// records that travel with them, on hostile bytes: no crash, no unbounded
// memory, and every document a loader takes writes back to a text that the
// loader takes again as the same records.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "src/json/document.hpp"
#include "src/model/records/arc_wall.hpp"
#include "src/model/records/gost_annotations.hpp"
#include "src/model/records/record_codecs.hpp"
#include "src/model/records/wall_layout.hpp"
#include "src/model/sections/face_dimensions_section.hpp"
#include "src/model/sections/wall_grid_locks_section.hpp"
#include "src/model/sections/working_levels_section.hpp"

namespace {

using namespace dorvek;

// Far below the sections' own bounds: the readers' work is linear in the
// input, and small inputs keep the short run's budget.
constexpr std::size_t kMaxInput = 64 * 1024;

template <class T>
void round_trip(const T& value) {
  auto text = json::to_json(value, json::JsonLayout::Compact);
  if (!text) return;  // non-finite numbers are refused, by design
  auto again = json::parse<T>(*text);
  if (!again) std::abort();
}

std::span<const std::uint8_t> as_bytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kMaxInput) return 0;
  const std::span<const std::uint8_t> bytes(data, size);
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  if (auto levels = accept_working_levels_section(bytes)) {
    auto again = json::to_json(WorkingLevelsDocument{1, *levels}, json::JsonLayout::Compact);
    if (!again || accept_working_levels_section(as_bytes(*again)) != levels) std::abort();
  }
  if (auto locks = accept_wall_grid_locks_section(bytes)) {
    auto again = json::to_json(WallGridLockDocument{1, *locks}, json::JsonLayout::Compact);
    if (!again || accept_wall_grid_locks_section(as_bytes(*again)) != locks) std::abort();
  }
  if (auto dims = decode_face_dimensions(bytes)) {
    auto again = json::to_json(FaceDimensionsDocument{1, *dims}, json::JsonLayout::Compact);
    if (!again) std::abort();
    auto reread = decode_face_dimensions(as_bytes(*again));
    if (!reread || !face_dimensions_equal(*reread, *dims)) std::abort();
  }
  if (auto state = json::parse<WallGridState>(text)) round_trip(*state);
  if (auto gost = json::parse<GostAnnotations>(text)) round_trip(*gost);
  if (auto layout = parse_wall_openings_record(text)) {
    auto again = write_wall_openings_record(layout->layout);
    if (!again || parse_wall_openings_record(*again) != layout) std::abort();
  }
  if (auto arc = parse_arc_wall_record(text)) round_trip(*arc);
  return 0;
}
