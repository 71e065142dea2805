// Reads arbitrary bytes as a cached snapshot's body, as a reopen does with
// the cache file: the first byte picks where the model-state section ends
// (a share of the input), the rest is the engine state and the plan edges.
// Every outcome must be a model or an error text, and a model read must
// write again. The same bytes are also read as a bare model-state value.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "src/model/snapshot/model_snapshot_reader.hpp"
#include "src/model/snapshot/model_state.hpp"
#include "src/model/snapshot/model_state_reader.hpp"
#include "src/model/snapshot/model_state_section.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> input(data, size);
  std::size_t offset = 0;
  if (auto state = dorvek::snapshot::read_model_state_value(input, offset)) {
    std::vector<std::uint8_t> again;
    (void)dorvek::snapshot::write_model_state_value(state->model, state->stats, again);
  }
  if (size < 1) return 0;
  const std::span<const std::uint8_t> body = input.subspan(1);
  const std::size_t split = body.size() * data[0] / 255;
  // The magic in front, so that the reader goes past its first check.
  std::vector<std::uint8_t> section(dorvek::snapshot::kModelStateMagic.begin(),
                                    dorvek::snapshot::kModelStateMagic.end());
  section.insert(section.end(), body.begin(), body.begin() + static_cast<std::ptrdiff_t>(split));
  std::vector<std::uint8_t> source;  // no Revit file: its sections are skipped
  (void)dorvek::snapshot::read_model_snapshot(section, body.subspan(split), source, "fuzz.rvt");
  return 0;
}
