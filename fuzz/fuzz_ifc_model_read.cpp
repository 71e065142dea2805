// The building model's snapshot reader on hostile bytes: no crash, no
// unbounded memory, no deep recursion, and every model it accepts writes back
// in both forms to bytes that read back to the same bytes (compared as bytes:
// a NaN never equals itself).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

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
  }
  return 0;
}
