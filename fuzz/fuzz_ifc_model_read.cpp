// The building model's snapshot reader on hostile bytes: no crash, no
// unbounded memory, no deep recursion, and every model it accepts writes back
// in both forms to bytes that read back to the same bytes (compared as bytes:
// a NaN never equals itself). Written in runs of one entity on the pool, the
// bytes are those of one pass.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <vector>

#include <oneapi/tbb/task_arena.h>

#include "quelmar/ifc/ifc_model_codec.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Whole-model work grows with the input; past this a run stops being fuzzing.
  if (size > (1u << 20)) return 0;
  const auto model = quelmar::decode_ifc_model(std::span(data, size));
  if (!model) return 0;
  for (const auto names : {quelmar::MsgpackFieldNames::Off, quelmar::MsgpackFieldNames::On}) {
    const auto bytes = quelmar::encode_ifc_model(*model, names);
    // What the reader accepted nests no deeper than it reads.
    if (!bytes) std::abort();
    const auto again = quelmar::decode_ifc_model(*bytes);
    if (!again) std::abort();
    const auto rewritten = quelmar::encode_ifc_model(*again, names);
    if (!rewritten || *rewritten != *bytes) std::abort();
    std::optional<std::vector<std::vector<std::uint8_t>>> pieces;
    tbb::task_arena(4).execute(
        [&] { pieces = quelmar::encode_ifc_model_pieces(*model, names, 0, 1); });
    std::vector<std::uint8_t> joined;
    for (const auto& piece : pieces.value_or(std::vector<std::vector<std::uint8_t>>{}))
      joined.insert(joined.end(), piece.begin(), piece.end());
    if (!pieces || joined != *bytes) std::abort();
  }
  return 0;
}
