#pragma once

// The model-state value of the model snapshot: one MessagePack array of two
// values, the `Model` record (its 44 stored fields in the order model.hpp
// declares them) and its `ReadStats`. The run-time fields of the model are
// not part of it. Records are written in array form unless asked otherwise,
// and a double that is a whole number as the integer (DoubleForm::Whole).
//
// Shared forms are those of snapshot_encoder.hpp and snapshot_records.hpp;
// the fields that hold shared data are written as their values:
// `mesh_boxes` as one corner pair per mesh ([[lo x, y, z], [hi x, y, z]],
// single precision), `base` as the id-keyed element map, and each of them,
// like `ifc`, as empty when the model has none.
//
// Errors (the whole value is then not to be used): a collection of 2^32 or
// more elements, a path that is not UTF-8, a building model nested deeper
// than the snapshot reader can read back.

#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <vector>

#include "quelmar/ifc/msgpack_writer.hpp"
#include "src/model/model.hpp"

namespace dorvek::snapshot {

class SnapshotEncoder;

inline constexpr std::size_t kModelStoredFields = 44;

// Writes the `Model` record.
void serialize_model(SnapshotEncoder& e, const Model& model);

// Appends the two-value top value to `out` (which may already hold the
// section's header); on an error `out` is left as it was.
[[nodiscard]] std::expected<void, std::string> write_model_state_value(
    const Model& model, const ReadStats& stats, std::vector<std::uint8_t>& out,
    quelmar::MsgpackFieldNames names = quelmar::MsgpackFieldNames::Off);

// The same value as pieces which, joined in order after `head`, are the
// bytes `write_model_state_value` appends to `head`: the element map and the
// fields around it stay in the buffers they were written into on the pool
// instead of being copied onto the building model's bytes. The first piece
// holds `head`; a piece may be empty.
[[nodiscard]] std::expected<std::vector<std::vector<std::uint8_t>>, std::string>
write_model_state_parts(const Model& model, const ReadStats& stats, std::vector<std::uint8_t> head,
                        quelmar::MsgpackFieldNames names = quelmar::MsgpackFieldNames::Off);

// Where a streamed writer hands its pieces, in order; false when it should
// stop (the store gave the entry up).
using PieceOut = std::function<bool(std::vector<std::uint8_t>)>;

// The same bytes handed to `out` as they are written, after `head`, which
// the first piece holds: the building model's pieces, then the fields after
// it with the element map a batch of runs at a time, so that what is held
// beside the model is the building model's bytes or a batch, never the
// whole value. An error ends the value; pieces already handed on are then
// not to be used. Refused by `out`, it stops and fails.
[[nodiscard]] std::expected<void, std::string> stream_model_state_value(
    const Model& model, const ReadStats& stats, std::vector<std::uint8_t> head, const PieceOut& out,
    quelmar::MsgpackFieldNames names = quelmar::MsgpackFieldNames::Off);

}  // namespace dorvek::snapshot
