/*
 * Turns model records into MessagePack values through a snapshot encoder, in a positional form or
 * a form with named fields. Plain records hand a tuple of name/value pairs to one shared writer,
 * so the tuple's order is the stored order; commands do the same with their op text in front.
 * Small fixed shapes are written by hand, and those that use a bare array or map header look alike
 * in both forms. The building model goes through the library's own codec, and a failure there is
 * left in the encoder as a fault with a nil in the model's place.
 */
#include "src/model/snapshot/snapshot_records.hpp"

#include <array>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>
#include <vector>

#include "quelmar/ifc/ifc_model_codec.hpp"
#include "quelmar/journal/edit_command.hpp"
#include "src/model/snapshot/snapshot_fields.hpp"

namespace dorvek::snapshot {

namespace {

// A record given as name/value pairs in field order.
template <class... Pairs>
void write_record_fields(SnapshotEncoder& e, const Pairs&... pairs) {
  // The field count is announced before any field, and taking it from the pack keeps it equal to
  // the number of pairs written below.
  e.record(sizeof...(Pairs));
  (
      [&] {
        e.key(pairs.first);
        write_value(e, pairs.second);
      }(),
      ...);
}

using Axis = std::array<double, 3>;

// A command: the op text first, then its fields. In the named form the op
// text is the value of the key "op", as the journal's own form tags it.
template <class... Pairs>
void write_command(SnapshotEncoder& e, std::string_view op, const Pairs&... pairs) {
  // One more than the pairs, for the op: a command with three fields announces four.
  e.record(sizeof...(Pairs) + 1);
  e.key("op");
  e.writer().str(op);
  (
      [&] {
        e.key(pairs.first);
        write_value(e, pairs.second);
      }(),
      ...);
}

// Spreads the tuple into separate pairs so that the count is known at compile time. Reordering the
// tuple's pairs changes the positional form, where a field is known by its place alone.
template <class Tuple>
void write_tuple_record(SnapshotEncoder& e, const Tuple& fields) {
  std::apply([&e](const auto&... pairs) { write_record_fields(e, pairs...); }, fields);
}

}  // namespace

// The transform is read as twelve numbers: 0 to 8 are the three basis rows and 9 to 11 the origin.
// The outer pair is an array in both forms, while the inner one is a record and gets its keys in
// the named form.
void write_snapshot_record(SnapshotEncoder& e, const MeshPlacement& part) {
  const auto& t = part.transform;
  e.array_header(2);
  e.writer().uint(part.mesh_index);
  e.record(2);
  e.key("basis");
  e.array_header(3);
  for (int row = 0; row < 3; ++row) {
    // Row 1, for example, takes the elements 3, 4 and 5.
    write_value(e, Axis{t[3 * row], t[3 * row + 1], t[3 * row + 2]});
  }
  e.key("origin");
  write_value(e, Axis{t[9], t[10], t[11]});
}

// Always four positions, without keys even in the named form.
void write_snapshot_record(SnapshotEncoder& e, const WallLine& line) {
  e.array_header(4);
  write_value(e, line.start);
  write_value(e, line.end);
  e.f64(line.height);
  e.f64(line.thickness);
}

void write_snapshot_record(SnapshotEncoder& e, const quelmar::ParamValue& value) {
  auto& w = e.writer();
  // The header goes to the writer directly, not through the encoder's record call, so the kind is
  // a map key in the positional form too.
  w.map_header(1);
  std::visit(
      [&w, &e]<class V>(const V& v) {
        if constexpr (std::is_same_v<V, quelmar::ParamValue::Double>) {
          w.str("Double");
          e.f64(v.value);
        } else if constexpr (std::is_same_v<V, quelmar::ParamValue::Int>) {
          w.str("Int");
          w.sint(v.value);
        } else if constexpr (std::is_same_v<V, quelmar::ParamValue::Text>) {
          w.str("Text");
          w.str(v.value);
        } else {
          // This branch takes whatever the tests above leave over, so a new alternative needs its
          // own branch or it would be stored under this key.
          w.str("Id");
          w.sint(v.value);
        }
      },
      value.value);
}

// The value an edit writes into a parameter: [kind, content], or
// {"t": kind, "v": content} in the named form. The kinds are lower case,
// unlike the stored element parameters, whose one-entry maps the link
// registry's fingerprints were made with.
void write_edit_value(SnapshotEncoder& e, const EditValue& value) {
  auto& w = e.writer();
  e.record(2);
  e.key("t");
  // The variant's index picks the text, so the table and the variant's alternatives must stay in
  // the same order: a double has index 1 and gives "double".
  w.str(kEditValueKinds[value.index()]);
  e.key("v");
  std::visit(
      [&w, &e]<class V>(const V& v) {
        if constexpr (std::is_same_v<V, std::int64_t>) {
          w.sint(v);
        } else if constexpr (std::is_same_v<V, double>) {
          e.f64(v);
        } else {
          w.str(v);
        }
      },
      value);
}

void write_snapshot_record(SnapshotEncoder& e, const Element& element) {
  write_tuple_record(e, stored_fields(element));
}

// The command's position in the variant selects the library's name for it. The assertion compares
// just the number of kinds, so whoever adds or moves one must keep the order equal in both
// variants.
std::string_view edit_command_op(const EditCommand& command) {
  static_assert(std::variant_size_v<EditCommand> == std::variant_size_v<quelmar::EditCommand::Op>,
                "the editor's journal and the library's have the same kinds in the same order");
  return quelmar::edit_command_op_name(command.index());
}

void write_snapshot_record(SnapshotEncoder& e, const EditCommand& command) {
  const std::string_view op = edit_command_op(command);
  std::visit(
      [&](const auto& c) {
        // The op comes from the variant's index and the fields from the alternative it holds, so
        // both describe the same command.
        std::apply([&](const auto&... pairs) { write_command(e, op, pairs...); },
                   command_fields(c));
      },
      command);
}

void write_snapshot_record(SnapshotEncoder& e, const NativePlanDimension& dimension) {
  write_tuple_record(e, stored_fields(dimension));
}

void write_snapshot_record(SnapshotEncoder& e, const quelmar::LinearDimensionFormat& format) {
  write_tuple_record(e, stored_fields(format));
}

void write_snapshot_record(SnapshotEncoder& e, const DimensionFloorPlan& plan) {
  write_tuple_record(e, stored_fields(plan));
}

void write_snapshot_record(SnapshotEncoder& e, const PlacedView& view) {
  write_tuple_record(e, stored_fields(view));
}

void write_snapshot_record(SnapshotEncoder& e, const NativeSheet& sheet) {
  write_tuple_record(e, stored_fields(sheet));
}

void write_snapshot_record(SnapshotEncoder& e, const quelmar::SheetFamilyInstance& instance) {
  write_tuple_record(e, stored_fields(instance));
}

void write_snapshot_record(SnapshotEncoder& e, const quelmar::SheetPlacedSchedule& schedule) {
  write_tuple_record(e, stored_fields(schedule));
}

void write_snapshot_record(SnapshotEncoder& e, const quelmar::ModelGroup& group) {
  write_tuple_record(e, stored_fields(group));
}

void write_snapshot_record(SnapshotEncoder& e, const SavedFile& stamp) {
  e.array_header(2);
  e.writer().uint(stamp.length);
  e.writer().uint(stamp.crc32);
}

namespace {

// The building model sits inside the top array and the model record.
constexpr std::size_t kBuildingModelEnclosingLevels = 2;
// Shared by the two building model writers, so that the same fault reads the same whichever of
// them met it.
constexpr std::string_view kBuildingModelTooDeep =
    "the building model nests too deep for the model snapshot";

quelmar::MsgpackFieldNames field_names_of(const SnapshotEncoder& e) {
  return e.named() ? quelmar::MsgpackFieldNames::On : quelmar::MsgpackFieldNames::Off;
}

}  // namespace

void write_snapshot_record(SnapshotEncoder& e, const quelmar::IfcModel& model) {
  // The enclosing levels are passed along so that the codec's depth limit counts the whole
  // snapshot's nesting and not the model's alone.
  if (!quelmar::encode_ifc_model(model, e.bytes(), field_names_of(e),
                                 kBuildingModelEnclosingLevels)) {
    e.fail(std::string(kBuildingModelTooDeep));
    e.writer().nil();
  }
}

std::vector<std::vector<std::uint8_t>> building_model_pieces(SnapshotEncoder& e,
                                                             const quelmar::IfcModel& model) {
  auto pieces =
      quelmar::encode_ifc_model_pieces(model, field_names_of(e), kBuildingModelEnclosingLevels);
  if (pieces) return std::move(*pieces);
  e.fail(std::string(kBuildingModelTooDeep));
  // 0xC0 is the MessagePack nil, the same value the record writer puts down after a failure.
  return {{0xC0}};
}

// The nil still fills the field's position, so the fields after it in a positional record do not
// move.
void write_snapshot_record(SnapshotEncoder& e, const DocumentIdentity&) { e.writer().nil(); }

void write_snapshot_record(SnapshotEncoder& e, const ReadStats& stats) {
  // Must equal the number of key and value pairs that follow.
  e.record(4);
  e.key("millis");
  e.u128(stats.millis);
  e.key("geometry_ms");
  e.u128(stats.geometry_ms);
  e.key("catalogs_ms");
  e.u128(stats.catalogs_ms);
  e.key("from_cache");
  e.writer().boolean(stats.from_cache);
}

}  // namespace dorvek::snapshot
