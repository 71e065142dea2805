#include "src/model/snapshot/snapshot_records.hpp"

#include <array>
#include <variant>

#include "quelmar/ifc/ifc_model_codec.hpp"
#include "quelmar/journal/edit_command.hpp"

namespace dorvek::snapshot {

namespace {

// A record given as name/value pairs in field order.
template <class... Pairs>
void write_record_fields(SnapshotEncoder& e, const Pairs&... pairs) {
  e.record(sizeof...(Pairs));
  (
      [&] {
        e.key(pairs.first);
        write_value(e, pairs.second);
      }(),
      ...);
}

template <class T>
std::pair<std::string_view, const T&> f(std::string_view name, const T& value) {
  return {name, value};
}

using Axis = std::array<double, 3>;

// A command: the op text first, then its fields. In the named form the op
// text is the value of the key "op", as the journal's own form tags it.
template <class... Pairs>
void write_command(SnapshotEncoder& e, std::string_view op, const Pairs&... pairs) {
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

struct SetParamValue {
  const std::variant<std::int64_t, double, std::string>& value;
};

// The value an edit writes into a parameter: [kind, content], or
// {"t": kind, "v": content} in the named form. The kinds are lower case,
// unlike the stored element parameters, whose one-entry maps the link
// registry's fingerprints were made with.
void write_snapshot_record(SnapshotEncoder& e, const SetParamValue& v) {
  auto& w = e.writer();
  e.record(2);
  std::visit(
      [&]<class V>(const V& value) {
        e.key("t");
        if constexpr (std::is_same_v<V, std::int64_t>) {
          w.str("int");
          e.key("v");
          w.sint(value);
        } else if constexpr (std::is_same_v<V, double>) {
          w.str("double");
          e.key("v");
          w.f64(value);
        } else {
          w.str("text");
          e.key("v");
          w.str(value);
        }
      },
      v.value);
}

}  // namespace

void write_snapshot_record(SnapshotEncoder& e, const MeshPlacement& part) {
  const auto& t = part.transform;
  e.array_header(2);
  e.writer().uint(part.mesh_index);
  e.record(2);
  e.key("basis");
  e.array_header(3);
  for (int row = 0; row < 3; ++row) {
    e.writer().point3(Axis{t[3 * row], t[3 * row + 1], t[3 * row + 2]});
  }
  e.key("origin");
  e.writer().point3(Axis{t[9], t[10], t[11]});
}

void write_snapshot_record(SnapshotEncoder& e, const WallLine& line) {
  e.array_header(4);
  e.writer().point3(line.start);
  e.writer().point3(line.end);
  e.writer().f64(line.height);
  e.writer().f64(line.thickness);
}

void write_snapshot_record(SnapshotEncoder& e, const quelmar::ParamValue& value) {
  auto& w = e.writer();
  w.map_header(1);
  std::visit(
      [&w]<class V>(const V& v) {
        if constexpr (std::is_same_v<V, quelmar::ParamValue::Double>) {
          w.str("Double");
          w.f64(v.value);
        } else if constexpr (std::is_same_v<V, quelmar::ParamValue::Int>) {
          w.str("Int");
          w.sint(v.value);
        } else if constexpr (std::is_same_v<V, quelmar::ParamValue::Text>) {
          w.str("Text");
          w.str(v.value);
        } else {
          w.str("Id");
          w.sint(v.value);
        }
      },
      value.value);
}

void write_snapshot_record(SnapshotEncoder& e, const Element& element) {
  // The stored order, not the declaration order of the struct.
  write_record_fields(e, f("id", element.id), f("ifc", element.ifc), f("name", element.name),
                      f("level", element.level), f("parts", element.parts), f("lo", element.lo),
                      f("hi", element.hi), f("insert", element.insert),
                      f("wall_line", element.wall_line), f("params", element.params),
                      f("type_id", element.type_id));
}

std::string_view edit_command_op(const EditCommand& command) {
  static_assert(std::variant_size_v<EditCommand> == std::variant_size_v<quelmar::EditCommand::Op>,
                "the editor's journal and the library's have the same kinds in the same order");
  return quelmar::edit_command_op_name(command.index());
}

void write_snapshot_record(SnapshotEncoder& e, const EditCommand& command) {
  const std::string_view op = edit_command_op(command);
  std::visit(
      [&]<class C>(const C& c) {
        if constexpr (std::is_same_v<C, edit::SetPinned>) {
          write_command(e, op, f("element", c.element), f("pinned", c.pinned));
        } else if constexpr (std::is_same_v<C, edit::SetSheetProperties>) {
          write_command(e, op, f("element", c.element), f("number", c.number), f("name", c.name),
                        f("drawn_by", c.drawn_by));
        } else if constexpr (std::is_same_v<C, edit::MoveSheetViewport>) {
          write_command(e, op, f("element", c.element), f("sheet", c.sheet), f("offset", c.offset));
        } else if constexpr (std::is_same_v<C, edit::SetParam>) {
          write_command(e, op, f("element", c.element), f("param", c.param),
                        f("value", SetParamValue{c.value}));
        } else if constexpr (std::is_same_v<C, edit::Move> || std::is_same_v<C, edit::Copy>) {
          write_command(e, op, f("element", c.element), f("dx", c.dx), f("dy", c.dy),
                        f("dz", c.dz));
        } else if constexpr (std::is_same_v<C, edit::Rotate>) {
          write_command(e, op, f("element", c.element), f("angle", c.angle));
        } else if constexpr (std::is_same_v<C, edit::Place>) {
          write_command(e, op, f("element", c.element), f("angle", c.angle), f("dx", c.dx),
                        f("dy", c.dy), f("dz", c.dz));
        } else if constexpr (std::is_same_v<C, edit::ChangeType>) {
          write_command(e, op, f("element", c.element), f("new_type", c.new_type));
        } else if constexpr (std::is_same_v<C, edit::Rename>) {
          write_command(e, op, f("element", c.element), f("name", c.name));
        } else if constexpr (std::is_same_v<C, edit::Delete>) {
          write_command(e, op, f("element", c.element));
        } else if constexpr (std::is_same_v<C, edit::ModifyWall> ||
                             std::is_same_v<C, edit::CopyWall>) {
          write_command(e, op, f("element", c.element), f("p1", c.p1), f("p2", c.p2),
                        f("height", c.height));
        } else if constexpr (std::is_same_v<C, edit::SetWallBaseOffset>) {
          write_command(e, op, f("element", c.element), f("p1", c.p1), f("p2", c.p2));
        } else if constexpr (std::is_same_v<C, edit::SetWallBaseConstraint>) {
          write_command(e, op, f("element", c.element), f("base_level", c.base_level),
                        f("p1", c.p1), f("p2", c.p2));
        } else {
          static_assert(std::is_same_v<C, edit::SetWallTopConstraint>);
          write_command(e, op, f("element", c.element), f("p1", c.p1), f("p2", c.p2),
                        f("top_level", c.top_level), f("offset", c.offset));
        }
      },
      command);
}

void write_snapshot_record(SnapshotEncoder& e, const NativePlanDimension& d) {
  write_record_fields(e, f("element", d.element), f("deleted", d.deleted),
                      f("witnesses", d.witnesses), f("level_id", d.level_id),
                      f("level_elevation", d.level_elevation), f("level_index", d.level_index),
                      f("placement", d.placement), f("normal", d.normal),
                      f("axis_distance_mm", d.axis_distance_mm), f("owner_view", d.owner_view));
}

void write_snapshot_record(SnapshotEncoder& e, const DimensionFloorPlan& plan) {
  write_record_fields(e, f("id", plan.id), f("level_id", plan.level_id), f("name", plan.name));
}

void write_snapshot_record(SnapshotEncoder& e, const PlacedView& view) {
  write_record_fields(e, f("viewport", view.viewport), f("view", view.view),
                      f("label_position", view.label_position));
}

void write_snapshot_record(SnapshotEncoder& e, const NativeSheet& sheet) {
  write_record_fields(e, f("id", sheet.id), f("number", sheet.number), f("name", sheet.name),
                      f("collection", sheet.collection),
                      f("layout_resolved", sheet.layout_resolved), f("views", sheet.views));
}

void write_snapshot_record(SnapshotEncoder& e, const quelmar::ModelGroup& g) {
  write_record_fields(e, f("id", g.id), f("type_id", g.type_id), f("name", g.name),
                      f("level_id", g.level_id), f("members", g.members),
                      f("parent_group", g.parent_group), f("part_of_array", g.part_of_array),
                      f("definition", g.definition));
}

void write_snapshot_record(SnapshotEncoder& e, const SavedFile& stamp) {
  e.array_header(2);
  e.writer().uint(stamp.length);
  e.writer().uint(stamp.crc32);
}

void write_snapshot_record(SnapshotEncoder& e, const quelmar::IfcModel& model) {
  // The building model sits inside the top array and the model record.
  constexpr std::size_t kEnclosingLevels = 2;
  const auto names = e.named() ? quelmar::MsgpackFieldNames::On : quelmar::MsgpackFieldNames::Off;
  if (!quelmar::encode_ifc_model(model, e.bytes(), names, kEnclosingLevels)) {
    e.fail("the building model nests too deep for the model snapshot");
    e.writer().nil();
  }
}

void write_snapshot_record(SnapshotEncoder& e, const DocumentIdentity&) { e.writer().nil(); }

void write_snapshot_record(SnapshotEncoder& e, const ReadStats& stats) {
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
