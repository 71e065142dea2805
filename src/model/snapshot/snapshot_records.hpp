#pragma once

// Snapshot encoders of the editor records that have no JSON form, and the
// small fixed shapes the snapshot shares between records:
//   mesh part        [mesh index, Xf]; Xf = [basis: three rows, origin]
//   parameter entry  [parameter id, value]; value {"Double"|"Int"|"Text"|"Id": v}
//   edit value       [kind, content] ({"t": kind, "v": content} named); kind
//                    "text", "int" or "double"
//   WallLine         [start, end, height, thickness]
//   saved-file stamp [length, crc32]
//   edit command     [op, fields...] ({"op": ..., fields...} in the named form)
// Every other record goes through its JSON field list (snapshot_encoder.hpp).
// Include this header, not the encoder alone, wherever model records are
// written: it is what makes the encoders below visible to write_value.

#include <concepts>
#include <string_view>
#include <variant>

#include "src/model/model.hpp"
#include "src/model/model_record_codecs.hpp"
#include "src/model/project_data/project_data_codecs.hpp"
#include "src/model/snapshot/snapshot_encoder.hpp"

namespace quelmar {
struct IfcModel;
}

namespace dorvek::snapshot {

// Xf of a placement: the basis rows are the transform's X, Y and Z axes.
void write_snapshot_record(SnapshotEncoder& e, const MeshPlacement& part);
void write_snapshot_record(SnapshotEncoder& e, const WallLine& line);
void write_snapshot_record(SnapshotEncoder& e, const quelmar::ParamValue& value);
void write_snapshot_record(SnapshotEncoder& e, const Element& element);
void write_snapshot_record(SnapshotEncoder& e, const EditCommand& command);
// The parameter value of an edit, by kind: "int", "double", "text".
using EditValue = std::variant<std::int64_t, double, std::string>;
inline constexpr std::string_view kEditValueKinds[] = {"int", "double", "text"};
void write_edit_value(SnapshotEncoder& e, const EditValue& value);
// Exactly this type: any integer, float or text would convert to it.
template <std::same_as<EditValue> V>
void write_snapshot_record(SnapshotEncoder& e, const V& value) {
  write_edit_value(e, value);
}
void write_snapshot_record(SnapshotEncoder& e, const NativePlanDimension& dimension);
void write_snapshot_record(SnapshotEncoder& e, const quelmar::LinearDimensionFormat& format);
void write_snapshot_record(SnapshotEncoder& e, const DimensionFloorPlan& plan);
void write_snapshot_record(SnapshotEncoder& e, const PlacedView& view);
void write_snapshot_record(SnapshotEncoder& e, const NativeSheet& sheet);
void write_snapshot_record(SnapshotEncoder& e, const quelmar::SheetFamilyInstance& instance);
void write_snapshot_record(SnapshotEncoder& e, const quelmar::SheetPlacedSchedule& schedule);
void write_snapshot_record(SnapshotEncoder& e, const quelmar::ModelGroup& group);
void write_snapshot_record(SnapshotEncoder& e, const SavedFile& stamp);
void write_snapshot_record(SnapshotEncoder& e, const quelmar::IfcModel& model);
// The same bytes as pieces which, joined in order, are the ones the record
// writer appends: the entities written in runs on the pool. On a fault the
// fault is put in `e` and the pieces are a nil.
std::vector<std::vector<std::uint8_t>> building_model_pieces(SnapshotEncoder& e,
                                                             const quelmar::IfcModel& model);
// The identity token of a built model is not stored: a restored model is a
// new document for whoever held the old one's derived state. Written as nil.
void write_snapshot_record(SnapshotEncoder& e, const DocumentIdentity& identity);
// Durations as unsigned 128-bit values, then `from_cache`.
void write_snapshot_record(SnapshotEncoder& e, const ReadStats& stats);

// The journal's op texts, by command tag.
std::string_view edit_command_op(const EditCommand& command);

}  // namespace dorvek::snapshot
