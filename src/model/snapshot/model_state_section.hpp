#pragma once

// The model-state section, the first part of a cache body:
//   21 bytes  "DORVEK model state 5" and a zero byte
//   the MessagePack pair [Model, ReadStats] (model_state.hpp)
//   optionally the trailer: a zero byte, "DORVEK_PRO5", a zero byte, the
//   JSON length (u32 LE) and the compact JSON of the model's extras (the
//   project data, GOST annotations, parameter store, wall-grid locks, face
//   dimensions and source levels, which the pair does not hold)
// The trailer is left out when its JSON cannot be written; the section is
// still good, and a reader takes those parts from the source file.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "src/model/model.hpp"
#include "src/model/project_data/editor_extras.hpp"
#include "src/model/snapshot/cache_file.hpp"
#include "src/model/snapshot/model_state.hpp"

namespace dorvek::snapshot {

inline constexpr std::string_view kModelStateMagic = kCacheModelStateMagic;
inline constexpr std::string_view kExtrasMarker{"\0DORVEK_PRO5\0", 13};

// Fails only when the pair cannot be encoded (model_state.hpp), with the
// encoder's message; then no bytes.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string> write_model_state(
    const Model& model, const ReadStats& stats);

// The same section as pieces which, joined in order, are the bytes of
// `write_model_state`; the cache stores them in turn, so the section's large
// pieces are never copied into one buffer.
[[nodiscard]] std::expected<std::vector<std::vector<std::uint8_t>>, std::string>
write_model_state_pieces(const Model& model, const ReadStats& stats);

// The same section handed to `out` piece by piece as it is written
// (stream_model_state_value), for a store that writes it as it goes.
[[nodiscard]] std::expected<void, std::string> stream_model_state(const Model& model,
                                                                  const ReadStats& stats,
                                                                  const PieceOut& out);

// The extras of `model` as the trailer holds them.
ExtrasOwned model_extras(const Model& model);

}  // namespace dorvek::snapshot
