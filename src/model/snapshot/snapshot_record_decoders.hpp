#pragma once

// Decoders of the records that have no JSON form (the mirror of
// snapshot_records.hpp), found by argument-dependent lookup through the
// decoder. Include this header, not the decoder alone, wherever model
// records are read.

#include <concepts>

#include "src/model/model.hpp"
#include "src/model/model_record_codecs.hpp"
#include "src/model/project_data/project_data_codecs.hpp"
#include "src/model/snapshot/snapshot_decoder.hpp"
#include "src/model/snapshot/snapshot_records.hpp"

namespace dorvek::snapshot {

// The compiler counts a variant of records with default member values,
// nested in the record that holds them, as not default-constructible.
template <>
struct detail::FreshValue<quelmar::ParamValue> {
  static quelmar::ParamValue make() { return {quelmar::ParamValue::Double{}}; }
};

ReadResult read_snapshot_record(const SnapshotDecoder& d, NodeIndex at, MeshPlacement& part);
ReadResult read_snapshot_record(const SnapshotDecoder& d, NodeIndex at, WallLine& line);
ReadResult read_snapshot_record(const SnapshotDecoder& d, NodeIndex at, quelmar::ParamValue& value);
ReadResult read_snapshot_record(const SnapshotDecoder& d, NodeIndex at, Element& element);
ReadResult read_snapshot_record(const SnapshotDecoder& d, NodeIndex at, EditCommand& command);
ReadResult read_snapshot_record(const SnapshotDecoder& d, NodeIndex at, NativePlanDimension& dim);
ReadResult read_snapshot_record(const SnapshotDecoder& d, NodeIndex at,
                                quelmar::LinearDimensionFormat& format);
ReadResult read_snapshot_record(const SnapshotDecoder& d, NodeIndex at, DimensionFloorPlan& plan);
ReadResult read_snapshot_record(const SnapshotDecoder& d, NodeIndex at, PlacedView& view);
ReadResult read_snapshot_record(const SnapshotDecoder& d, NodeIndex at, NativeSheet& sheet);
ReadResult read_snapshot_record(const SnapshotDecoder& d, NodeIndex at,
                                quelmar::SheetFamilyInstance& instance);
ReadResult read_snapshot_record(const SnapshotDecoder& d, NodeIndex at,
                                quelmar::SheetPlacedSchedule& schedule);
ReadResult read_snapshot_record(const SnapshotDecoder& d, NodeIndex at, quelmar::ModelGroup& group);
ReadResult read_snapshot_record(const SnapshotDecoder& d, NodeIndex at, SavedFile& stamp);
// Only nil: the restored model is a new document and keeps its new token.
ReadResult read_snapshot_record(const SnapshotDecoder& d, NodeIndex at, DocumentIdentity& identity);
ReadResult read_snapshot_record(const SnapshotDecoder& d, NodeIndex at, ReadStats& stats);

ReadResult read_edit_value(const SnapshotDecoder& d, NodeIndex at, EditValue& value);
template <std::same_as<EditValue> V>
ReadResult read_snapshot_record(const SnapshotDecoder& d, NodeIndex at, V& value) {
  return read_edit_value(d, at, value);
}

}  // namespace dorvek::snapshot
