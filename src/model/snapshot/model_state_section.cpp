/*
 * Builds the model-state section in three forms: one buffer, a list of pieces, or pieces handed to
 * a callback. Each form seeds the pair's encoder with the magic, so the magic leads the first
 * bytes written, and adds the extras trailer only once the pair has succeeded. A pair that fails
 * ends the write with its error, while a trailer that cannot be made is left out without one.
 */
#include "src/model/snapshot/model_state_section.hpp"

#include "src/model/snapshot/model_state.hpp"

namespace dorvek::snapshot {

ExtrasOwned model_extras(const Model& model) {
  ExtrasOwned extras;
  extras.gost = model.gost;
  extras.project_params = model.project_params;
  extras.pro_data = model.pro_data;
  extras.wall_grid = model.wall_grid;
  extras.face_dims = model.face_dims;
  extras.face_dims_base = model.face_dims_base;
  extras.source_editor_levels = model.source_editor_levels;
  return extras;
}

namespace {

// The extras trailer after the pair, when its JSON can be written.
void append_extras_trailer(const Model& model, std::vector<std::uint8_t>& out) {
  auto json = write_extras_trailer(model_extras(model));
  // The length field is 32 bits; a body that large is never stored anyway.
  if (json && json->size() <= 0xFFFFFFFFu) {
    out.insert(out.end(), kExtrasMarker.begin(), kExtrasMarker.end());
    const auto length = static_cast<std::uint32_t>(json->size());
    // Lowest byte first whatever the host's byte order: a length of 0x1234 goes out as 34 12 00
    // 00.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(length >> (8 * i)));
    out.insert(out.end(), json->begin(), json->end());
  }
}

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> write_model_state(const Model& model,
                                                                        const ReadStats& stats) {
  std::vector<std::uint8_t> out(kModelStateMagic.begin(), kModelStateMagic.end());
  if (auto pair = write_model_state_value(model, stats, out); !pair)
    return std::unexpected(std::move(pair.error()));
  append_extras_trailer(model, out);
  return out;
}

std::expected<std::vector<std::vector<std::uint8_t>>, std::string> write_model_state_pieces(
    const Model& model, const ReadStats& stats) {
  auto pieces = write_model_state_parts(
      model, stats, std::vector<std::uint8_t>(kModelStateMagic.begin(), kModelStateMagic.end()));
  if (!pieces) return pieces;
  // The trailer extends the last piece instead of adding one, so `pieces` must not be empty here.
  append_extras_trailer(model, pieces->back());
  return pieces;
}

std::expected<void, std::string> stream_model_state(const Model& model, const ReadStats& stats,
                                                    const PieceOut& out) {
  if (auto value = stream_model_state_value(
          model, stats, std::vector<std::uint8_t>(kModelStateMagic.begin(), kModelStateMagic.end()),
          out);
      !value)
    return value;
  std::vector<std::uint8_t> trailer;
  append_extras_trailer(model, trailer);
  // Without a trailer `out` gets no empty piece; when it returns false for the trailer, the whole
  // write fails.
  if (!trailer.empty() && !out(std::move(trailer)))
    return std::unexpected(std::string("the model state's reader took no more"));
  return {};
}

}  // namespace dorvek::snapshot
