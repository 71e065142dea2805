// Reads arbitrary bytes as the model-state value of a cached snapshot, as a
// reopen does with the cache file's first part: every outcome must be a
// model or an error text, and a model read must write again.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "src/model/snapshot/model_state.hpp"
#include "src/model/snapshot/model_state_reader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::size_t offset = 0;
  auto state = dorvek::snapshot::read_model_state_value(std::span(data, size), offset);
  if (state) {
    std::vector<std::uint8_t> again;
    (void)dorvek::snapshot::write_model_state_value(state->model, state->stats, again);
  }
  return 0;
}
