#pragma once

// The model snapshot's MessagePack forms: every editor record as an array of
// its field values in declaration order (a map keyed by the field names when
// the writer's named form is on), absent optionals nil, present ones the
// value itself, enumerations by variant name, lists in their order, ordered
// sets and maps ascending, hashed sets and maps sorted ascending too (so two
// snapshots of one model are byte-identical), fixed arrays and tuples always
// as arrays, never as binary data. Durations are unsigned 128-bit integers,
// written as 16 big-endian bytes of bin 8.
//
// Records that have a JSON form (json_record) are written from the same field
// list, so the two forms cannot drift apart; the few records without one
// have their encoders in snapshot_records.hpp.
//
// Writing goes to memory and cannot fail on account of the values, with two
// exceptions: a collection of 2^32 or more elements (MessagePack headers
// count in 32 bits) and a path that is not UTF-8. The first fault is kept and
// writing goes on harmlessly; the caller asks `error()` at the end and drops
// the bytes.

#include <algorithm>
#include <array>
#include <concepts>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "quelmar/base/shared_list.hpp"
#include "quelmar/base/shared_text.hpp"
#include "quelmar/ifc/msgpack_writer.hpp"
#include "src/json/record.hpp"
#include "src/json/variant_names.hpp"
#include "src/model/shared_optional.hpp"

namespace dorvek::snapshot {

// How doubles are written: always as float 64 (the forms other digests are
// made of, which must not change), or Whole: a double that is a whole
// number (not -0) as the integer, which reads back as exactly it (the
// model state, whose reader takes any number for a double, and which
// python-msgpack packs back as the same bytes).
enum class DoubleForm : std::uint8_t { Float64, Whole };

class SnapshotEncoder {
 public:
  explicit SnapshotEncoder(std::vector<std::uint8_t>& out,
                           quelmar::MsgpackFieldNames names = quelmar::MsgpackFieldNames::Off,
                           DoubleForm doubles = DoubleForm::Float64)
      : out_(out), w_(out, names), doubles_(doubles) {}

  quelmar::MsgpackWriter& writer() { return w_; }
  std::vector<std::uint8_t>& bytes() { return out_; }
  bool named() const { return w_.field_names(); }
  DoubleForm doubles() const { return doubles_; }

  // The header of a collection; a count past 32 bits is the encoder's fault.
  void array_header(std::size_t count) {
    if (count_fits(count)) w_.array_header(count);
  }
  void map_header(std::size_t count) {
    if (count_fits(count)) w_.map_header(count);
  }
  // A record of `fields` values; its fields follow, each after key().
  void record(std::size_t fields) {
    if (named()) {
      w_.map_header(fields);
    } else {
      w_.array_header(fields);
    }
  }
  void key(std::string_view name) { w_.key(name); }

  // A double in the encoder's form. Most of an element's transforms and
  // many of its coordinates are whole numbers: as float 64 they were the
  // larger part of the element map.
  void f64(double v);
  void f32(float v);
  // An unsigned 128-bit value held in 64 bits: bin 8 of 16 bytes, most
  // significant first.
  void u128(std::uint64_t v);

  void fail(std::string message) {
    if (!error_) error_ = std::move(message);
  }
  const std::optional<std::string>& error() const { return error_; }

 private:
  bool count_fits(std::size_t count);

  std::vector<std::uint8_t>& out_;
  quelmar::MsgpackWriter w_;
  DoubleForm doubles_;
  std::optional<std::string> error_;
};

template <class T>
void write_value(SnapshotEncoder& e, const T& value);

namespace detail {

template <class T>
struct IsSharedPtr : std::false_type {};
template <class T>
struct IsSharedPtr<std::shared_ptr<T>> : std::true_type {};
template <class T>
struct IsPair : std::false_type {};
template <class A, class B>
struct IsPair<std::pair<A, B>> : std::true_type {};
template <class T>
struct IsStdArray : std::false_type {};
template <class T, std::size_t N>
struct IsStdArray<std::array<T, N>> : std::true_type {};
template <class T>
struct IsSequence : std::false_type {};
template <class T, class A>
struct IsSequence<std::vector<T, A>> : std::true_type {};
template <class T, class C, class A>
struct IsSequence<std::set<T, C, A>> : std::true_type {};
template <class T>
struct IsSequence<quelmar::SharedList<T>> : std::true_type {};
template <class T>
struct IsHashedSet : std::false_type {};
template <class T, class H, class Q, class A>
struct IsHashedSet<std::unordered_set<T, H, Q, A>> : std::true_type {};
template <class T>
struct IsOrderedMap : std::false_type {};
template <class K, class V, class C, class A>
struct IsOrderedMap<std::map<K, V, C, A>> : std::true_type {};
template <class T>
struct IsHashedMap : std::false_type {};
template <class K, class V, class H, class Q, class A>
struct IsHashedMap<std::unordered_map<K, V, H, Q, A>> : std::true_type {};

template <class T>
concept JsonEnum = std::is_enum_v<T> && requires {
  json_enum(json::Tag<T>{});
};

// Found by argument-dependent lookup: the encoders of records without a
// JSON form (snapshot_records.hpp), in the records' own namespaces.
template <class T>
concept HasOwnEncoder = requires(SnapshotEncoder& e, const T& v) {
  write_snapshot_record(e, v);
};

void write_path(SnapshotEncoder& e, const std::filesystem::path& path);

template <class Desc, class T, std::size_t... I>
void write_fields(SnapshotEncoder& e, const Desc& desc, const T& value, std::index_sequence<I...>) {
  (
      [&] {
        const auto& f = std::get<I>(desc.fields);
        e.key(f.key);
        write_value(e, value.*(f.member));
      }(),
      ...);
}

}  // namespace detail

template <class T>
void write_value(SnapshotEncoder& e, const T& value) {
  auto& w = e.writer();
  if constexpr (detail::HasOwnEncoder<T>) {
    write_snapshot_record(e, value);
  } else if constexpr (std::is_same_v<T, bool>) {
    w.boolean(value);
  } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
    w.sint(value);
  } else if constexpr (std::is_integral_v<T>) {
    w.uint(value);
  } else if constexpr (std::is_same_v<T, double>) {
    e.f64(value);
  } else if constexpr (std::is_same_v<T, float>) {
    e.f32(value);
  } else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, std::string_view>) {
    w.str(value);
  } else if constexpr (std::is_same_v<T, quelmar::SharedText>) {
    w.str(value.str());
  } else if constexpr (std::is_same_v<T, std::filesystem::path>) {
    detail::write_path(e, value);
  } else if constexpr (detail::JsonEnum<T>) {
    constexpr auto table = json_enum(json::Tag<T>{});
    w.str(table.names[static_cast<std::size_t>(value)]);
  } else if constexpr (json::IsOptional<T>::value) {
    if (value) {
      write_value(e, *value);
    } else {
      w.nil();
    }
  } else if constexpr (detail::IsPair<T>::value) {
    e.array_header(2);
    write_value(e, value.first);
    write_value(e, value.second);
  } else if constexpr (detail::IsStdArray<T>::value || detail::IsSequence<T>::value) {
    e.array_header(value.size());
    for (const auto& element : value) write_value(e, element);
  } else if constexpr (detail::IsHashedSet<T>::value) {
    // Ascending, so that the same model always writes the same bytes.
    std::vector<typename T::value_type> sorted(value.begin(), value.end());
    std::sort(sorted.begin(), sorted.end());
    write_value(e, sorted);
  } else if constexpr (detail::IsOrderedMap<T>::value) {
    e.map_header(value.size());
    for (const auto& [k, v] : value) {
      write_value(e, k);
      write_value(e, v);
    }
  } else if constexpr (detail::IsHashedMap<T>::value) {
    std::vector<const typename T::value_type*> sorted;
    sorted.reserve(value.size());
    for (const auto& entry : value) sorted.push_back(&entry);
    std::sort(sorted.begin(), sorted.end(),
              [](const auto* a, const auto* b) { return a->first < b->first; });
    e.map_header(sorted.size());
    for (const auto* entry : sorted) {
      write_value(e, entry->first);
      write_value(e, entry->second);
    }
  } else if constexpr (json::JsonRecordType<T>) {
    constexpr auto desc = json_record(json::Tag<T>{});
    e.record(decltype(desc)::size);
    detail::write_fields(e, desc, value, std::make_index_sequence<decltype(desc)::size>{});
  } else {
    static_assert(sizeof(T) == 0, "no snapshot form for this type");
  }
}

}  // namespace dorvek::snapshot
