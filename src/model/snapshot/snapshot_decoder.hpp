#pragma once

// Reading the model snapshot's MessagePack forms back into editor records:
// the mirror of snapshot_encoder.hpp, walking a parsed tree (msgpack_tree)
// in place. Texts are copied out of the input; nothing is allocated ahead
// for a count a header announces (lists grow as their elements are read).
//
// What is accepted:
// - records as arrays of their values in field order, or as maps keyed by
//   field name or by the field's 0-based position (an unsigned integer);
//   keys that name no field are skipped with their values; a field named
//   twice fails; a map without a field that has no default fails; an array
//   that stops early fills the remaining fields from their defaults, up to
//   the first one that has none (which fails); an array too long fails;
// - integers in any width, checked against the target's range; floats from
//   either float width or any integer; texts as strings or as binary data
//   that is UTF-8; enumerations by variant name (text or binary), by index,
//   or as a one-entry map of the name and nil;
// - 128-bit durations as 16 bytes of binary data, or any integer.
// Records without a JSON field list have their decoders beside their
// encoders, built from the same field lists (snapshot_fields.hpp).

#include <algorithm>
#include <array>
#include <concepts>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "quelmar/base/utf8_check.hpp"
#include "quelmar/ifc/msgpack_tree.hpp"
#include "src/json/record.hpp"
#include "src/json/variant_names.hpp"
#include "src/model/snapshot/snapshot_encoder.hpp"

namespace dorvek::snapshot {

using ReadResult = std::expected<void, std::string>;
using NodeIndex = std::uint32_t;

// The value at `at`, its kind, its children.
class SnapshotDecoder {
 public:
  explicit SnapshotDecoder(const quelmar::MsgpackTree& tree) : tree_(tree) {}

  const quelmar::MsgpackNode& node(NodeIndex at) const { return tree_.nodes[at]; }
  std::string_view bytes(NodeIndex at) const { return tree_.bytes_of(tree_.nodes[at]); }
  NodeIndex next(NodeIndex at) const { return tree_.next(at); }
  bool is(NodeIndex at, quelmar::MsgpackKind kind) const { return node(at).kind == kind; }

  static std::unexpected<std::string> fail(std::string message) {
    return std::unexpected(std::move(message));
  }
  std::unexpected<std::string> invalid_type(NodeIndex at, std::string_view expected) const;

 private:
  const quelmar::MsgpackTree& tree_;
};

// Reads `at` into `out`.
template <class T>
ReadResult read_value(const SnapshotDecoder& d, NodeIndex at, T& out);

// A record or map key: a name (text or binary data) or a position.
struct FieldKey {
  std::optional<std::uint64_t> position;
  std::string_view name;
};
[[nodiscard]] std::expected<FieldKey, std::string> read_field_key(const SnapshotDecoder& d,
                                                                  NodeIndex at);

// The variant a value names: a name among `names` (text or binary), an
// index below their count.
[[nodiscard]] std::expected<std::size_t, std::string> read_variant_key(
    const SnapshotDecoder& d, NodeIndex at, std::span<const std::string_view> names,
    std::string_view what);

// A 128-bit unsigned value that must fit in 64 bits.
ReadResult read_u128(const SnapshotDecoder& d, NodeIndex at, std::uint64_t& out);

// Reads a record from its field slots. A slot knows its name, reads its
// value, and settles itself when the record does not give it.
template <class Slot>
concept RecordSlot = requires(const Slot& s, const SnapshotDecoder& d, NodeIndex at) {
  { s.name() } -> std::convertible_to<std::string_view>;
  { s.read(d, at) } -> std::same_as<ReadResult>;
  // In a map without the field: absent, default or an error.
  { s.missing_in_map() } -> std::same_as<ReadResult>;
  // In an array that ended before the field.
  { s.missing_in_array() } -> std::same_as<ReadResult>;
};

template <class... Slots>
ReadResult read_record(const SnapshotDecoder& d, NodeIndex at, std::string_view record,
                       const Slots&... slots);

// The slot of a plain member: required in an array; in a map required too,
// unless optional (then absent).
template <class T>
struct MemberSlot {
  std::string_view field;
  T& member;
  std::string_view name() const { return field; }
  ReadResult read(const SnapshotDecoder& d, NodeIndex at) const {
    return read_value(d, at, member);
  }
  ReadResult missing_in_map() const;
  ReadResult missing_in_array() const {
    return SnapshotDecoder::fail("invalid length: the record ends before `" + std::string(field) +
                                 "`");
  }
};

template <class T>
MemberSlot<T> slot(std::string_view name, T& member) {
  return {name, member};
}

namespace detail {

template <class T>
concept HasOwnDecoder = requires(const SnapshotDecoder& d, NodeIndex at, T& v) {
  { read_snapshot_record(d, at, v) } -> std::same_as<ReadResult>;
};

template <class T>
ReadResult read_integer(const SnapshotDecoder& d, NodeIndex at, T& out) {
  const auto& n = d.node(at);
  if (n.kind == quelmar::MsgpackKind::Uint) {
    if (n.u > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
      return SnapshotDecoder::fail("invalid value: integer " + std::to_string(n.u) +
                                   " out of range");
    out = static_cast<T>(n.u);
    return {};
  }
  if (n.kind == quelmar::MsgpackKind::Int) {
    if constexpr (std::is_signed_v<T>) {
      if (n.i < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
          n.i > static_cast<std::int64_t>(std::numeric_limits<T>::max()))
        return SnapshotDecoder::fail("invalid value: integer " + std::to_string(n.i) +
                                     " out of range");
    } else {
      if (n.i < 0 || static_cast<std::uint64_t>(n.i) > std::numeric_limits<T>::max())
        return SnapshotDecoder::fail("invalid value: integer " + std::to_string(n.i) +
                                     " out of range");
    }
    out = static_cast<T>(n.i);
    return {};
  }
  return d.invalid_type(at, "an integer");
}

template <class F>
ReadResult read_float(const SnapshotDecoder& d, NodeIndex at, F& out) {
  const auto& n = d.node(at);
  switch (n.kind) {
    case quelmar::MsgpackKind::F32:
    case quelmar::MsgpackKind::F64: out = static_cast<F>(n.f); return {};
    case quelmar::MsgpackKind::Uint: out = static_cast<F>(n.u); return {};
    case quelmar::MsgpackKind::Int: out = static_cast<F>(n.i); return {};
    default: return d.invalid_type(at, "a float");
  }
}

ReadResult read_text(const SnapshotDecoder& d, NodeIndex at, std::string& out);

// A value to read into; a type that cannot be value-initialised as it
// stands specialises FreshValue (snapshot_record_decoders.hpp).
template <class V>
struct FreshValue {
  static V make() { return V{}; }
};

template <class V>
V fresh() {
  if constexpr (IsPair<V>::value) {
    return V(fresh<typename V::first_type>(), fresh<typename V::second_type>());
  } else {
    return FreshValue<V>::make();
  }
}

// The children of the array at `at`, each handed to `each(child index)`.
template <class Each>
ReadResult for_each_element(const SnapshotDecoder& d, NodeIndex at, Each&& each) {
  if (!d.is(at, quelmar::MsgpackKind::Array)) return d.invalid_type(at, "an array");
  NodeIndex child = at + 1;
  for (std::uint32_t i = 0; i < d.node(at).count; ++i) {
    if (auto done = each(child); !done) return done;
    child = d.next(child);
  }
  return {};
}

template <class Each>
ReadResult for_each_entry(const SnapshotDecoder& d, NodeIndex at, Each&& each) {
  if (!d.is(at, quelmar::MsgpackKind::Map)) return d.invalid_type(at, "a map");
  NodeIndex key = at + 1;
  for (std::uint32_t i = 0; i < d.node(at).count; ++i) {
    const NodeIndex value = d.next(key);
    if (auto done = each(key, value); !done) return done;
    key = d.next(value);
  }
  return {};
}

template <class Owner, class Field>
struct JsonFieldSlot {
  const Field& f;
  Owner& owner;
  std::string_view name() const { return f.key; }
  ReadResult read(const SnapshotDecoder& d, NodeIndex at) const {
    return read_value(d, at, owner.*(f.member));
  }
  ReadResult missing_in_map() const {
    if constexpr (Field::has_default) {
      f.apply_default(owner);
      return {};
    } else if constexpr (Field::is_optional) {
      (owner.*(f.member)).reset();
      return {};
    } else {
      return SnapshotDecoder::fail("missing field `" + std::string(f.key) + "`");
    }
  }
  ReadResult missing_in_array() const {
    if constexpr (Field::has_default) {
      f.apply_default(owner);
      return {};
    } else {
      return SnapshotDecoder::fail("invalid length: the record ends before `" + std::string(f.key) +
                                   "`");
    }
  }
};

template <class T, class Desc, std::size_t... I>
ReadResult read_json_record(const SnapshotDecoder& d, NodeIndex at, const Desc& desc, T& out,
                            std::index_sequence<I...>) {
  return read_record(d, at, desc.name,
                     JsonFieldSlot<T, std::remove_cvref_t<decltype(std::get<I>(desc.fields))>>{
                         std::get<I>(desc.fields), out}...);
}

}  // namespace detail

template <class T>
ReadResult MemberSlot<T>::missing_in_map() const {
  if constexpr (json::IsOptional<T>::value) {
    member.reset();
    return {};
  } else {
    return SnapshotDecoder::fail("missing field `" + std::string(field) + "`");
  }
}

template <class... Slots>
ReadResult read_record(const SnapshotDecoder& d, NodeIndex at, std::string_view record,
                       const Slots&... slots) {
  constexpr std::size_t N = sizeof...(Slots);
  static_assert(N <= 64, "a record has at most 64 fields");
  using Reader = ReadResult (*)(const void*, const SnapshotDecoder&, NodeIndex);
  const void* const objects[] = {static_cast<const void*>(&slots)...};
  static constexpr Reader readers[] = {[](const void* s, const SnapshotDecoder& dd, NodeIndex i) {
    return static_cast<const Slots*>(s)->read(dd, i);
  }...};
  const std::string_view names[] = {std::string_view(slots.name())...};
  const auto& n = d.node(at);
  if (n.kind == quelmar::MsgpackKind::Array) {
    if (n.count > N)
      return SnapshotDecoder::fail("invalid length " + std::to_string(n.count) +
                                   ", expected struct " + std::string(record) + " with " +
                                   std::to_string(N) + " elements");
    NodeIndex child = at + 1;
    std::size_t index = 0;
    ReadResult result;
    const auto one = [&](const auto& s) {
      if (!result) return;
      if (index < n.count) {
        result = s.read(d, child);
        child = d.next(child);
      } else {
        result = s.missing_in_array();
      }
      ++index;
    };
    (one(slots), ...);
    return result;
  }
  if (n.kind != quelmar::MsgpackKind::Map)
    return d.invalid_type(at, "struct " + std::string(record));
  std::uint64_t seen = 0;
  NodeIndex key = at + 1;
  for (std::uint32_t e = 0; e < n.count; ++e) {
    const NodeIndex value = d.next(key);
    auto k = read_field_key(d, key);
    if (!k) return std::unexpected(std::move(k.error()));
    std::size_t field = N;
    if (k->position) {
      if (*k->position < N) field = static_cast<std::size_t>(*k->position);
    } else {
      field = static_cast<std::size_t>(std::find(names, names + N, k->name) - names);
    }
    if (field < N) {
      if (seen & (std::uint64_t{1} << field))
        return SnapshotDecoder::fail("duplicate field `" + std::string(names[field]) + "`");
      seen |= std::uint64_t{1} << field;
      if (auto r = readers[field](objects[field], d, value); !r) return r;
    }
    key = d.next(value);
  }
  std::size_t index = 0;
  ReadResult result;
  const auto settle = [&](const auto& s) {
    if (result && !(seen & (std::uint64_t{1} << index))) result = s.missing_in_map();
    ++index;
  };
  (settle(slots), ...);
  return result;
}

template <class T>
ReadResult read_value(const SnapshotDecoder& d, NodeIndex at, T& out) {
  using quelmar::MsgpackKind;
  const auto& n = d.node(at);
  if constexpr (detail::HasOwnDecoder<T>) {
    return read_snapshot_record(d, at, out);
  } else if constexpr (std::is_same_v<T, bool>) {
    if (n.kind != MsgpackKind::Bool) return d.invalid_type(at, "a boolean");
    out = n.b;
    return {};
  } else if constexpr (std::is_integral_v<T>) {
    return detail::read_integer(d, at, out);
  } else if constexpr (std::is_floating_point_v<T>) {
    return detail::read_float(d, at, out);
  } else if constexpr (std::is_same_v<T, std::string>) {
    return detail::read_text(d, at, out);
  } else if constexpr (std::is_same_v<T, quelmar::SharedText>) {
    std::string text;
    if (auto r = detail::read_text(d, at, text); !r) return r;
    out = std::move(text);
    return {};
  } else if constexpr (std::is_same_v<T, std::filesystem::path>) {
    std::string text;
    if (auto r = detail::read_text(d, at, text); !r) return r;
    out = std::filesystem::path(std::move(text));
    return {};
  } else if constexpr (detail::JsonEnum<T>) {
    constexpr auto table = json_enum(json::Tag<T>{});
    NodeIndex name_at = at;
    if (n.kind == MsgpackKind::Map) {
      if (n.count != 1)
        return SnapshotDecoder::fail("invalid length: an enumeration map of one entry");
      if (!d.is(d.next(at + 1), MsgpackKind::Nil))
        return SnapshotDecoder::fail("a unit variant carries nil");
      name_at = at + 1;
    }
    auto index = read_variant_key(d, name_at, table.names, "an enumeration");
    if (!index) return std::unexpected(std::move(index.error()));
    out = static_cast<T>(*index);
    return {};
  } else if constexpr (json::IsOptional<T>::value) {
    if (n.kind == MsgpackKind::Nil) {
      out.reset();
      return {};
    }
    auto inner = detail::fresh<typename T::value_type>();
    if (auto r = read_value(d, at, inner); !r) return r;
    out = std::move(inner);
    return {};
  } else if constexpr (detail::IsPair<T>::value) {
    if (n.kind != MsgpackKind::Array || n.count != 2) return d.invalid_type(at, "an array of two");
    if (auto r = read_value(d, at + 1, out.first); !r) return r;
    return read_value(d, d.next(at + 1), out.second);
  } else if constexpr (detail::IsStdArray<T>::value) {
    if (n.kind != MsgpackKind::Array) return d.invalid_type(at, "an array");
    if (n.count != out.size())
      return SnapshotDecoder::fail("invalid length " + std::to_string(n.count) + ", expected " +
                                   std::to_string(out.size()) + " elements");
    std::size_t i = 0;
    return detail::for_each_element(
        d, at, [&](NodeIndex child) { return read_value(d, child, out[i++]); });
  } else if constexpr (detail::IsSequence<T>::value || detail::IsHashedSet<T>::value) {
    out.clear();
    return detail::for_each_element(d, at, [&](NodeIndex child) -> ReadResult {
      auto element = detail::fresh<typename T::value_type>();
      if (auto r = read_value(d, child, element); !r) return r;
      if constexpr (detail::IsSequence<T>::value &&
                    requires { out.push_back(std::move(element)); }) {
        out.push_back(std::move(element));
      } else {
        out.insert(out.end(), std::move(element));  // written in order: the end is the place
      }
      return {};
    });
  } else if constexpr (detail::IsOrderedMap<T>::value || detail::IsHashedMap<T>::value) {
    out.clear();
    return detail::for_each_entry(d, at, [&](NodeIndex key, NodeIndex value) -> ReadResult {
      auto k = detail::fresh<typename T::key_type>();
      auto v = detail::fresh<typename T::mapped_type>();
      if (auto r = read_value(d, key, k); !r) return r;
      if (auto r = read_value(d, value, v); !r) return r;
      out.insert_or_assign(out.end(), std::move(k), std::move(v));  // written ascending
      return {};
    });
  } else if constexpr (json::JsonRecordType<T>) {
    static constexpr auto desc = json_record(json::Tag<T>{});
    return detail::read_json_record(d, at, desc, out,
                                    std::make_index_sequence<decltype(desc)::size>{});
  } else {
    static_assert(sizeof(T) == 0, "no snapshot form to read this type from");
  }
}

}  // namespace dorvek::snapshot
