// Builds the editor model from arbitrary bytes, as the load job does with a
// file the user opens: every outcome must be a model or an error text.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "src/model/model.hpp"

namespace {

// Bigger inputs only spend the short run's budget on inflating partitions.
constexpr std::size_t kMaxInputBytes = 256 * 1024;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kMaxInputBytes) return 0;
  auto built =
      dorvek::Model::from_rvt_bytes(std::vector<std::uint8_t>(data, data + size), "fuzz.rvt");
  if (built) {
    const dorvek::Model& model = built->first;
    for (const auto& [id, element] : model.elements) (void)model.element_label(id);
    (void)model.browser_tree();
    (void)model.building_bounds();
  }
  return 0;
}
