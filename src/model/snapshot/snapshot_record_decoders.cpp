/*
 * Fills model records from the nodes of a decoded MessagePack snapshot. Nodes lie in one flat
 * sequence: a container's first child is at `at + 1`, and `d.next(i)` steps over node `i` with
 * everything inside it. Records with a plain field list go through `read_stored_record`, while
 * those with a shape of their own, such as wall lines, parameter values and edit commands, walk
 * the nodes themselves. The first error is returned at once and may leave a record partly filled,
 * so a caller should not use it after a failure.
 */
#include "src/model/snapshot/snapshot_record_decoders.hpp"

#include <array>
#include <tuple>
#include <variant>

#include "quelmar/ifc/ifc_class_text.hpp"
#include "quelmar/journal/edit_command.hpp"
#include "src/model/snapshot/snapshot_fields.hpp"

namespace dorvek::snapshot {

namespace {

using quelmar::MsgpackKind;

// Unpacks the field list into one slot per member and leaves the matching of array entries or map
// keys to `read_record`. The lambda takes the pairs by value, but a copied pair still refers to
// the same member, so the values land in `record`.
template <class R>
ReadResult read_stored_record(const SnapshotDecoder& d, NodeIndex at, R& record) {
  return std::apply(
      [&](auto... pairs) {
        return read_record(d, at, stored_record_name(record), slot(pairs.first, pairs.second)...);
      },
      stored_fields(record));
}

// A placement's transform as stored: three basis rows, then the origin.
struct StoredXf {
  // Nested like the stored form so that the generic readers can fill it; the flat twelve numbers
  // of a `MeshPlacement` are copied from it afterwards.
  std::array<std::array<double, 3>, 3> basis{};
  std::array<double, 3> origin{};
};

// Taken from the variant itself, so the name table and the index sequences below grow with it.
constexpr std::size_t kEditCommandKinds = std::variant_size_v<EditCommand>;

// Entry `i` is the op text of alternative `i`, so a position found in this table is also an index
// into the variant. The entries are views, so the texts behind them must last as long as the
// table.
template <std::size_t... I>
std::array<std::string_view, kEditCommandKinds> op_names(std::index_sequence<I...>) {
  return {std::string_view(quelmar::edit_command_op_name(I))...};
}

// The table is built on the first call and shared by later ones.
const std::array<std::string_view, kEditCommandKinds>& edit_op_names() {
  static const auto names = op_names(std::make_index_sequence<kEditCommandKinds>{});
  return names;
}

// Turns a number known only at run time into a type. The fold tries the indices in order and stops
// at the match, where the comma expression assigns a default command and yields true. A number
// without a match would leave the variant's first alternative, so the caller passes an index found
// among the op names.
template <std::size_t... I>
EditCommand command_of_kind(std::size_t kind, std::index_sequence<I...>) {
  EditCommand command;
  static_cast<void>(
      ((kind == I && (command = std::variant_alternative_t<I, EditCommand>{}, true)) || ...));
  return command;
}

// The command's fields after its tag: the values of an array from `first`
// on, or the entries of a map other than "op".
ReadResult read_command_fields(const SnapshotDecoder& d, NodeIndex at, std::string_view kind_name,
                               EditCommand& command) {
  // The command already holds the right alternative with default fields; visiting it gives the
  // concrete type that `command_fields` needs.
  return std::visit(
      [&](auto& c) {
        return std::apply(
            [&](auto... pairs) -> ReadResult {
              const auto& n = d.node(at);
              if (n.kind == MsgpackKind::Array) {
                constexpr std::size_t fields = sizeof...(pairs);
                // The op text takes one entry, so the count must be exactly one more than the
                // fields. Subtracting 1 for the message cannot wrap, because the caller has
                // already refused an empty array. A `delete` with three entries is reported as
                // "invalid length 2, expected ... with 1 element".
                if (n.count != fields + 1)
                  return SnapshotDecoder::fail(
                      "invalid length " + std::to_string(n.count - 1) +
                      ", expected struct variant EditCommand::" + std::string(kind_name) +
                      " with " + std::to_string(fields) + (fields == 1 ? " element" : " elements"));
                // `at + 1` is the op text; stepping over it gives the first field.
                NodeIndex child = d.next(at + 1);
                ReadResult result;
                // After an error the remaining calls do nothing, so the first error is the one
                // returned. The comma fold below runs left to right, which keeps `child` in step
                // with the fields.
                const auto one = [&](auto& pair) {
                  if (!result) return;
                  result = read_value(d, child, pair.second);
                  child = d.next(child);
                };
                (one(pairs), ...);
                return result;
              }
              // The map form: the record reader over the same slots, the
              // tag among the keys it does not know.
              return read_record(d, at, kind_name, slot(pairs.first, pairs.second)...);
            },
            command_fields(c));
      },
      command);
}

}  // namespace

ReadResult read_snapshot_record(const SnapshotDecoder& d, NodeIndex at, MeshPlacement& part) {
  const auto& n = d.node(at);
  // Checked before any child is touched, since the code below relies on there being two.
  if (n.kind != MsgpackKind::Array || n.count != 2)
    return d.invalid_type(at, "a mesh part of two values");
  if (auto r = read_value(d, at + 1, part.mesh_index); !r) return r;
  StoredXf xf;
  if (auto r =
          read_record(d, d.next(at + 1), "Xf", slot("basis", xf.basis), slot("origin", xf.origin));
      !r)
    return r;
  // Row and column become one index: row 2, column 1 goes to 3 * 2 + 1 = 7. The rows fill 0 to 8
  // and the origin 9 to 11.
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col) part.transform[3 * row + col] = xf.basis[row][col];
  for (int col = 0; col < 3; ++col) part.transform[9 + col] = xf.origin[col];
  return {};
}

ReadResult read_snapshot_record(const SnapshotDecoder& d, NodeIndex at, WallLine& line) {
  // The values are gathered here first, so `line` keeps its old content if one of the four fails.
  std::tuple<Point3d, Point3d, double, double> values;
  const auto& n = d.node(at);
  if (n.kind != MsgpackKind::Array || n.count != 4)
    return d.invalid_type(at, "a wall line of four");
  NodeIndex child = at + 1;
  ReadResult result;
  std::apply(
      [&](auto&... v) {
        const auto one = [&](auto& value) {
          if (!result) return;
          result = read_value(d, child, value);
          child = d.next(child);
        };
        (one(v), ...);
      },
      values);
  if (!result) return result;
  line = {std::get<0>(values), std::get<1>(values), std::get<2>(values), std::get<3>(values)};
  return {};
}

ReadResult read_snapshot_record(const SnapshotDecoder& d, NodeIndex at,
                                quelmar::ParamValue& value) {
  // The position in this list is the case number in the switch below, so the two must change
  // together.
  static constexpr std::string_view kinds[] = {"Double", "Int", "Text", "Id"};
  const auto& n = d.node(at);
  if (n.kind != MsgpackKind::Map) return d.invalid_type(at, "enum ParamValue");
  // The single key names the kind and its value is the content: {"Id": -1} gives an `Id` holding
  // -1.
  if (n.count != 1) return SnapshotDecoder::fail("invalid length: enum ParamValue is a map of one");
  auto kind = read_variant_key(d, at + 1, kinds, "enum ParamValue");
  if (!kind) return std::unexpected(std::move(kind.error()));
  const NodeIndex content = d.next(at + 1);
  switch (*kind) {
    case 0: {
      // Read into a local first, here and in the other cases, so a failure leaves `value` as it
      // was.
      quelmar::ParamValue::Double v;
      if (auto r = read_value(d, content, v.value); !r) return r;
      value.value = v;
      return {};
    }
    case 1: {
      quelmar::ParamValue::Int v;
      if (auto r = read_value(d, content, v.value); !r) return r;
      value.value = v;
      return {};
    }
    case 2: {
      quelmar::ParamValue::Text v;
      if (auto r = read_value(d, content, v.value); !r) return r;
      value.value = std::move(v);
      return {};
    }
    // What remains is index 3, `Id`.
    default: {
      quelmar::ParamValue::Id v;
      if (auto r = read_value(d, content, v.value); !r) return r;
      value.value = v;
      return {};
    }
  }
}

// Accepts both forms of an edit value: the array [kind, content] and the map with the keys `t` and
// `v`.
ReadResult read_edit_value(const SnapshotDecoder& d, NodeIndex at, EditValue& value) {
  const auto& n = d.node(at);
  NodeIndex kind_at = 0;
  NodeIndex content_at = 0;
  if (n.kind == MsgpackKind::Array) {
    if (n.count != 2) return SnapshotDecoder::fail("invalid length: JsonValue is [kind, content]");
    kind_at = at + 1;
    content_at = d.next(kind_at);
  } else if (n.kind == MsgpackKind::Map) {
    bool have_kind = false;
    bool have_content = false;
    NodeIndex key = at + 1;
    // Only the positions are noted in this loop, because the content cannot be decoded until the
    // kind is known and the map may have its keys in any order. Other keys are stepped over
    // together with their values.
    for (std::uint32_t e = 0; e < n.count; ++e) {
      const NodeIndex v = d.next(key);
      if (d.is(key, MsgpackKind::Str) || d.is(key, MsgpackKind::Bin)) {
        const std::string_view name = d.bytes(key);
        if (name == "t" || name == "v") {
          bool& have = name == "t" ? have_kind : have_content;
          // A repeated key is an error, not a silent choice of the first or the last value.
          if (have) return SnapshotDecoder::fail("duplicate field `" + std::string(name) + "`");
          have = true;
          (name == "t" ? kind_at : content_at) = v;
        }
      }
      key = d.next(v);
    }
    if (!have_kind) return SnapshotDecoder::fail("missing field `t`");
    if (!have_content) return SnapshotDecoder::fail("missing field `v`");
  } else {
    return d.invalid_type(at, "adjacently tagged enum JsonValue");
  }
  // The position in `kEditValueKinds` picks the case: 0 reads an integer, 1 a double and the rest
  // a text.
  auto kind = read_variant_key(d, kind_at, kEditValueKinds, "enum JsonValue");
  if (!kind) return std::unexpected(std::move(kind.error()));
  switch (*kind) {
    case 0: {
      std::int64_t v = 0;
      if (auto r = read_value(d, content_at, v); !r) return r;
      value = v;
      return {};
    }
    case 1: {
      double v = 0;
      if (auto r = read_value(d, content_at, v); !r) return r;
      value = v;
      return {};
    }
    default: {
      std::string v;
      if (auto r = read_value(d, content_at, v); !r) return r;
      value = std::move(v);
      return {};
    }
  }
}

ReadResult read_snapshot_record(const SnapshotDecoder& d, NodeIndex at, Element& element) {
  // The class lookup below works on the text just read, so it must come after this.
  if (auto r = read_stored_record(d, at, element); !r) return r;
  // The class's lasting text, as the build from the file gives it, where the
  // text read was each element's own.
  element.ifc = quelmar::ifc_class_text(element.ifc);
  return {};
}

// Reads in two steps: find the op text, then read the fields that its kind calls for. The op is
// the first entry of an array but may stand anywhere in a map, so a map is searched to its end,
// which also finds a duplicate.
ReadResult read_snapshot_record(const SnapshotDecoder& d, NodeIndex at, EditCommand& command) {
  const auto& n = d.node(at);
  NodeIndex tag = 0;
  if (n.kind == MsgpackKind::Array) {
    if (n.count == 0) return SnapshotDecoder::fail("missing field `op`");
    tag = at + 1;
  } else if (n.kind == MsgpackKind::Map) {
    bool found = false;
    NodeIndex key = at + 1;
    for (std::uint32_t e = 0; e < n.count; ++e) {
      const NodeIndex v = d.next(key);
      if ((d.is(key, MsgpackKind::Str) || d.is(key, MsgpackKind::Bin)) && d.bytes(key) == "op") {
        if (found) return SnapshotDecoder::fail("duplicate field `op`");
        found = true;
        tag = v;
      }
      key = d.next(v);
    }
    if (!found) return SnapshotDecoder::fail("missing field `op`");
  } else {
    return d.invalid_type(at, "internally tagged enum EditCommand");
  }
  const auto& names = edit_op_names();
  auto kind = read_variant_key(d, tag, names, "internally tagged enum EditCommand");
  if (!kind) return std::unexpected(std::move(kind.error()));
  // Replaces whatever `command` held, so fields of an earlier value cannot survive into this one.
  command = command_of_kind(*kind, std::make_index_sequence<kEditCommandKinds>{});
  return read_command_fields(d, at, names[*kind], command);
}

// This and the next seven overloads differ only in the record type, which selects the field list
// and the name for messages.
ReadResult read_snapshot_record(const SnapshotDecoder& d, NodeIndex at, NativePlanDimension& dim) {
  return read_stored_record(d, at, dim);
}

ReadResult read_snapshot_record(const SnapshotDecoder& d, NodeIndex at,
                                quelmar::LinearDimensionFormat& format) {
  return read_stored_record(d, at, format);
}

ReadResult read_snapshot_record(const SnapshotDecoder& d, NodeIndex at, DimensionFloorPlan& plan) {
  return read_stored_record(d, at, plan);
}

ReadResult read_snapshot_record(const SnapshotDecoder& d, NodeIndex at, PlacedView& view) {
  return read_stored_record(d, at, view);
}

ReadResult read_snapshot_record(const SnapshotDecoder& d, NodeIndex at, NativeSheet& sheet) {
  return read_stored_record(d, at, sheet);
}

ReadResult read_snapshot_record(const SnapshotDecoder& d, NodeIndex at,
                                quelmar::SheetFamilyInstance& instance) {
  return read_stored_record(d, at, instance);
}

ReadResult read_snapshot_record(const SnapshotDecoder& d, NodeIndex at,
                                quelmar::SheetPlacedSchedule& schedule) {
  return read_stored_record(d, at, schedule);
}

ReadResult read_snapshot_record(const SnapshotDecoder& d, NodeIndex at,
                                quelmar::ModelGroup& group) {
  return read_stored_record(d, at, group);
}

// Stored as a bare pair without field names, so it goes through the pair reader: [300, 7] gives
// the first and second member.
ReadResult read_snapshot_record(const SnapshotDecoder& d, NodeIndex at, SavedFile& stamp) {
  std::pair<std::uint64_t, std::uint32_t> values;
  if (auto r = read_value(d, at, values); !r) return r;
  stamp = {values.first, values.second};
  return {};
}

// Accepts nil and nothing else, and leaves the identity untouched; the parameter is there to
// select the overload.
ReadResult read_snapshot_record(const SnapshotDecoder& d, NodeIndex at, DocumentIdentity&) {
  if (!d.is(at, MsgpackKind::Nil)) return d.invalid_type(at, "nil");
  return {};
}

namespace {

// Offers `read_record` the same operations as an ordinary slot, but reads the 16-byte binary form
// of a duration into a 64-bit member.
struct DurationSlot {
  std::string_view field;
  std::uint64_t& member;
  std::string_view name() const { return field; }
  ReadResult read(const SnapshotDecoder& d, NodeIndex at) const { return read_u128(d, at, member); }
  // Handled by an ordinary slot of the same name, so a missing duration is treated like any other
  // missing number.
  ReadResult missing_in_map() const {
    return MemberSlot<std::uint64_t>{field, member}.missing_in_map();
  }
  ReadResult missing_in_array() const {
    return MemberSlot<std::uint64_t>{field, member}.missing_in_array();
  }
};

// `from_cache` was not always stored: a reader defaults it to false.
struct FromCacheSlot {
  bool& member;
  std::string_view name() const { return "from_cache"; }
  ReadResult read(const SnapshotDecoder& d, NodeIndex at) const {
    return read_value(d, at, member);
  }
  // Assigns false instead of just returning success, so a value already in `stats` does not
  // remain.
  ReadResult missing_in_map() const {
    member = false;
    return {};
  }
  ReadResult missing_in_array() const { return missing_in_map(); }
};

}  // namespace

ReadResult read_snapshot_record(const SnapshotDecoder& d, NodeIndex at, ReadStats& stats) {
  // The slots stand in stored order. With the flag last, an array that ends after the three
  // durations lacks nothing but the field that has a default.
  return read_record(d, at, "ReadStats", DurationSlot{"millis", stats.millis},
                     DurationSlot{"geometry_ms", stats.geometry_ms},
                     DurationSlot{"catalogs_ms", stats.catalogs_ms},
                     FromCacheSlot{stats.from_cache});
}

}  // namespace dorvek::snapshot
