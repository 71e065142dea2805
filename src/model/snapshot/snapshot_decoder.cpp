/*
 * Turns single nodes of a parsed MessagePack tree into the keys, variant indexes, 64-bit values
 * and texts from which the header's templates build records. read_record resolves map keys through
 * read_field_key, while read_value uses read_variant_key for enumerations and read_text for
 * strings. Failures travel back as message strings in std::expected, with kind mismatches worded
 * by invalid_type. The decoder holds the tree by reference, so the tree must outlive it.
 */
#include "src/model/snapshot/snapshot_decoder.hpp"

namespace dorvek::snapshot {

namespace {

using quelmar::MsgpackKind;

std::string_view kind_text(MsgpackKind kind) {
  switch (kind) {
    case MsgpackKind::Nil: return "nil";
    case MsgpackKind::Bool: return "a boolean";
    case MsgpackKind::Uint: return "an unsigned integer";
    case MsgpackKind::Int: return "a signed integer";
    case MsgpackKind::F32:
    case MsgpackKind::F64: return "a float";
    case MsgpackKind::Str: return "a string";
    case MsgpackKind::Bin: return "binary data";
    case MsgpackKind::Array: return "an array";
    case MsgpackKind::Map: return "a map";
    case MsgpackKind::Ext: return "an extension value";
  }
  return "a value";
}

}  // namespace

std::unexpected<std::string> SnapshotDecoder::invalid_type(NodeIndex at,
                                                           std::string_view expected) const {
  return fail("invalid type: " + std::string(kind_text(node(at).kind)) + ", expected " +
              std::string(expected));
}

// A position is not range-checked here: read_record skips one past its last field. A key parsed as
// Int is refused even at zero, so 0x00 is position 0 but 0xD0 0x00 fails.
std::expected<FieldKey, std::string> read_field_key(const SnapshotDecoder& d, NodeIndex at) {
  const auto& n = d.node(at);
  switch (n.kind) {
    case MsgpackKind::Str:
    case MsgpackKind::Bin:
      // Bytes that are no UTF-8 simply name no field.
      return FieldKey{std::nullopt, d.bytes(at)};
    case MsgpackKind::Uint: return FieldKey{n.u, {}};
    default: return d.invalid_type(at, "a field identifier");
  }
}

// read_value casts the returned index straight to the enumeration, so `names` must follow the
// order of its values.
std::expected<std::size_t, std::string> read_variant_key(const SnapshotDecoder& d, NodeIndex at,
                                                         std::span<const std::string_view> names,
                                                         std::string_view what) {
  const auto& n = d.node(at);
  if (n.kind == MsgpackKind::Uint) {
    // Compared before the cast, at full width: with four names, 3 passes and 4 fails.
    if (n.u >= names.size())
      return SnapshotDecoder::fail("invalid value: " + std::to_string(n.u) +
                                   ", expected variant index 0 <= i < " +
                                   std::to_string(names.size()));
    return static_cast<std::size_t>(n.u);
  }
  if (n.kind != MsgpackKind::Str && n.kind != MsgpackKind::Bin)
    return d.invalid_type(at, std::string(what));
  const std::string_view name = d.bytes(at);
  // Names match byte for byte, so "Ft" does not match "ft".
  for (std::size_t i = 0; i < names.size(); ++i)
    if (names[i] == name) return i;
  // The next message quotes the name, so it must be valid text first.
  if (!quelmar::is_valid_utf8(name))
    return SnapshotDecoder::fail("invalid UTF-8 in a variant name");
  std::string message = "unknown variant `" + std::string(name) + "`, expected one of ";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) message += ", ";
    message += "`" + std::string(names[i]) + "`";
  }
  return SnapshotDecoder::fail(std::move(message));
}

ReadResult read_u128(const SnapshotDecoder& d, NodeIndex at, std::uint64_t& out) {
  const auto& n = d.node(at);
  if (n.kind == MsgpackKind::Bin) {
    // The loop below indexes 16 bytes, so a shorter value must stop here.
    if (n.count != 16)
      return SnapshotDecoder::fail("invalid length " + std::to_string(n.count) +
                                   ", expected 16 bytes of a 128-bit integer");
    const std::string_view bytes = d.bytes(at);
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < 16; ++i) {
      const auto b = static_cast<std::uint8_t>(bytes[i]);
      if (i < 8) {
        if (b != 0) return SnapshotDecoder::fail("out of range: a duration past 64 bits");
      } else {
        // Most significant byte first: a tail of 04 D2 gives 4 * 256 + 210 = 1234.
        value = value << 8 | b;
      }
    }
    out = value;
    return {};
  }
  // Here a negative integer fails, since the target is unsigned.
  return detail::read_integer(d, at, out);
}

namespace detail {

ReadResult read_text(const SnapshotDecoder& d, NodeIndex at, std::string& out) {
  const auto& n = d.node(at);
  if (n.kind != MsgpackKind::Str && n.kind != MsgpackKind::Bin)
    return d.invalid_type(at, "a string");
  const std::string_view bytes = d.bytes(at);
  if (!quelmar::is_valid_utf8(bytes))
    return SnapshotDecoder::fail(n.kind == MsgpackKind::Str
                                     ? "invalid UTF-8 in a string"
                                     : "invalid value: binary data that is no UTF-8");
  // Assigned after both checks, so a refused value leaves `out` as it was.
  out.assign(bytes);
  return {};
}

}  // namespace detail

}  // namespace dorvek::snapshot
