#pragma once

// Shared steps of the geometry body readers (geometry_body_reader.cpp for
// the model and its containers, member_record_readers.cpp for the records):
// lists, fixed-length lists, maps by id and records by key, on the
// position-driven CBOR decoder. Internal to grep_mesh.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "quelmar/cbor/decoder.hpp"
#include "quelmar/grep_mesh/element_info.hpp"

namespace quelmar::geometry_body {

using cbor::DecodeError;
using cbor::Decoder;
using cbor::DecodeResult;
using cbor::fail;
using cbor::List;

// Reads a list: `open(declared count)` once, then `element(list)` per element.
template <class Open, class Element>
DecodeResult<void> read_list(Decoder& d, Open&& open, Element&& element) {
  auto list = d.list();
  if (!list) return fail(list.error());
  open(list->declared);
  for (;;) {
    auto more = d.next(*list);
    if (!more) return fail(more.error());
    if (!*more) return {};
    if (auto ok = element(*list); !ok) return ok;
  }
}

// Reads a list of exactly `needed` elements, `element(list, index)` each;
// fewer or (in array form) more fail with "invalid length {n}, expected {what}".
template <class Element>
DecodeResult<void> read_fixed(Decoder& d, std::size_t needed, std::string_view what,
                              Element&& element) {
  auto list = d.list();
  if (!list) return fail(list.error());
  for (std::size_t i = 0; i < needed; ++i) {
    auto more = d.next(*list);
    if (!more) return fail(more.error());
    if (!*more) return fail(Decoder::invalid_length(i, what));
    if (auto ok = element(*list, i); !ok) return ok;
  }
  return d.finish_fixed(*list, what);
}

// Reads a map keyed by signed ids: `entry(id)` reads each value.
template <class Entry>
DecodeResult<void> read_id_map(Decoder& d, Entry&& entry) {
  auto map = d.map();
  if (!map) return fail(map.error());
  for (;;) {
    auto more = d.next(*map);
    if (!more) return fail(more.error());
    if (!*more) return {};
    auto id = d.i64();
    if (!id) return fail(id.error());
    if (auto ok = entry(*id); !ok) return ok;
  }
}

// Reads a record: a map whose keys name its fields (`keys`, in stored
// order), or an array holding them by position, the form written for records
// that repeat per element, where the names would outweigh the values.
// `field(index)` reads the value of each known key; unknown keys' values are
// skipped; a repeated key fails before its value is read. An array may leave
// out trailing fields but not hold more than `keys`. On return `seen` has
// bit i set for each field i present. `by_position` false takes the map form
// only (the body itself, whose fields are named).
template <std::size_t N, class Field>
DecodeResult<void> read_record(Decoder& d, const std::array<std::string_view, N>& keys,
                               std::uint32_t& seen, Field&& field, bool by_position = true) {
  static_assert(N <= 32);
  auto head = d.head_after_tags();
  if (!head) return fail(head.error());
  d.give_back(*head);
  if (by_position && head->kind == cbor::HeadKind::Array) {
    auto list = d.list();
    if (!list) return fail(list.error());
    for (std::size_t index = 0;; ++index) {
      auto more = d.next(*list);
      if (!more) return fail(more.error());
      if (!*more) return {};
      if (index == N)
        return fail(DecodeError::semantic(fmt::format(
            "invalid length {}, expected a record of at most {} fields", list->declared, N)));
      seen |= std::uint32_t{1} << index;
      if (auto ok = field(index); !ok) return ok;
    }
  }
  auto map = d.map();
  if (!map) return fail(map.error());
  for (;;) {
    auto more = d.next(*map);
    if (!more) return fail(more.error());
    if (!*more) return {};
    auto key = d.key();
    if (!key) return fail(key.error());
    std::size_t index = 0;
    while (index < N && keys[index] != *key) ++index;
    if (index == N) {
      if (auto ok = d.skip(); !ok) return ok;
      continue;
    }
    if (seen & (std::uint32_t{1} << index))
      return fail(DecodeError::semantic(fmt::format("duplicate field `{}`", keys[index])));
    seen |= std::uint32_t{1} << index;
    if (auto ok = field(index); !ok) return ok;
  }
}

// "missing field `{}`" for the first key of `required` (a bit mask over
// `keys`) that `seen` lacks.
template <std::size_t N>
DecodeResult<void> require_fields(const std::array<std::string_view, N>& keys, std::uint32_t seen,
                                  std::uint32_t required) {
  for (std::size_t i = 0; i < N; ++i) {
    const std::uint32_t bit = std::uint32_t{1} << i;
    if ((required & bit) && !(seen & bit))
      return fail(DecodeError::semantic(fmt::format("missing field `{}`", keys[i])));
  }
  return {};
}

// An optional member: absent when the very next head is null or undefined.
template <class T, class Read>
DecodeResult<void> read_optional(Decoder& d, std::optional<T>& out, Read&& read) {
  auto absent = d.null_or_undefined();
  if (!absent) return fail(absent.error());
  if (*absent) {
    out.reset();
    return {};
  }
  auto value = read();
  if (!value) return fail(value.error());
  out = std::move(*value);
  return {};
}

template <class T>
DecodeResult<void> store(DecodeResult<T>&& value, T& out) {
  if (!value) return fail(value.error());
  out = std::move(*value);
  return {};
}

// The body's texts that repeat from element to element (class names,
// reference field names), each written once in the "texts" field and given
// elsewhere by its position.
using TextTable = std::vector<std::string>;

// A text, or an unsigned position in `texts` standing for one ("text
// position {n} is past the body's {m} texts" when it is not there).
DecodeResult<std::string> read_text_or_position(Decoder& d, const TextTable& texts);
// The text at `position`, with the same error.
DecodeResult<std::string> text_at(const TextTable& texts, std::uint64_t position);

DecodeResult<ParamValue> read_param_value(Decoder& d);
DecodeResult<ElementInfo> read_element_info(Decoder& d, const TextTable& texts);
DecodeResult<ParamDefMeta> read_param_def_meta(Decoder& d);
DecodeResult<ParamBindingMeta> read_param_binding_meta(Decoder& d);
DecodeResult<CompoundLayerInfo> read_compound_layer_info(Decoder& d);
DecodeResult<CompoundTypeInfo> read_compound_type_info(Decoder& d);
DecodeResult<TypeParamRaw> read_type_param_raw(Decoder& d);

}  // namespace quelmar::geometry_body
