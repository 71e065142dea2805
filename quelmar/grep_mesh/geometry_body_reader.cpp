// Reader of the engine-state snapshot's CBOR body (format in geometry_body.hpp).

#include <algorithm>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "quelmar/base/utf8_check.hpp"
#include "quelmar/grep_mesh/geometry_body.hpp"
#include "quelmar/grep_mesh/geometry_body_decode.hpp"

namespace quelmar {

namespace geometry_body {

namespace {

// Wording that ends up in the error messages. kPair serves two failures, a pair of the wrong
// length ("invalid length 3, expected a tuple of size 2") and a bare byte where a pair should
// stand ("invalid type: integer `5`, expected a tuple of size 2"). The tests compare these texts
// exactly.
constexpr std::string_view kPair = "a tuple of size 2";
constexpr std::string_view kLength4 = "an array of length 4";

// Reads the content that belongs to a variant name already taken by read_param_value. The name
// alone decides which decoder call follows, so a Double given as the integer 2 is refused and not
// converted.
DecodeResult<ParamValue> read_variant_content(Decoder& d, std::string_view name) {
  if (name == "Double") {
    auto v = d.f64();
    if (!v) return fail(v.error());
    return ParamValue{ParamValue::Double{*v}};
  }
  if (name == "Int") {
    auto v = d.i64();
    if (!v) return fail(v.error());
    return ParamValue{ParamValue::Int{*v}};
  }
  if (name == "Text") {
    auto v = d.text();
    if (!v) return fail(v.error());
    return ParamValue{ParamValue::Text{std::move(*v)}};
  }
  if (name == "Id") {
    auto v = d.i64();
    if (!v) return fail(v.error());
    return ParamValue{ParamValue::Id{*v}};
  }
  // The content of an unknown variant is left unread, since the failure ends the decoding anyway.
  // The name may have come as a byte string and need not be UTF-8, so it is made printable first:
  // the bytes 'L', 0xFF show as L and a replacement character.
  return fail(DecodeError::semantic(fmt::format(
      "unknown variant `{}`, expected one of `Double`, `Int`, `Text`, `Id`", to_utf8_lossy(name))));
}

// Fills a tree map from a CBOR map of id to value, where `read` decodes one value from the same
// decoder. Entries read before a failure remain in `out`, but the error is passed on to the
// caller.
template <class Map, class Read>
DecodeResult<void> read_values_by_id(Decoder& d, Map& out, Read&& read) {
  out.clear();
  return read_id_map(d, [&](std::int64_t id) -> DecodeResult<void> {
    auto value = read();
    if (!value) return fail(value.error());
    // The end hint makes insertion cheap for ascending ids and is harmless for others, which still
    // land in their place. A repeated id is assigned over, so {7: "a", 7: "b"} leaves "b".
    out.insert_or_assign(out.end(), id, std::move(*value));  // written ascending
    return {};
  });
}

// The same into one list sorted by id, taken whole at the end: a body
// whose ids do not ascend (damaged, or made to hurt) is sorted once, where
// each id put in its place would move every entry after it. A later value
// of an id replaces an earlier one, as in the tree.
template <class V, class Read>
DecodeResult<void> read_values_by_id(Decoder& d, SortedIdMap<V>& out, Read&& read) {
  out.clear();
  std::vector<std::pair<std::int64_t, V>> entries;
  auto ok = read_id_map(d, [&](std::int64_t id) -> DecodeResult<void> {
    auto value = read();
    if (!value) return fail(value.error());
    entries.emplace_back(id, std::move(*value));
    return {};
  });
  // What was read before a failure stays, as in the tree.
  const auto out_of_order = [](const auto& a, const auto& b) { return a.first >= b.first; };
  // The comparison is >=, so equal neighbours count as out of order too. Only strictly ascending
  // ids skip the sort, which is the case the writer produces.
  if (std::ranges::adjacent_find(entries, out_of_order) != entries.end()) {
    // Reversed before the stable sort, so that the last value of an id
    // comes first among its equals and is the one kept.
    std::ranges::reverse(entries);
    // Stability matters here. For ids 2, 1, 2 with values 20, 10, 21 the reversal gives 2:21,
    // 1:10, 2:20 and the sort gives 1:10, 2:21, 2:20, so the first entry of id 2 is the later
    // value, 21. An unstable sort could leave 20 in front.
    std::ranges::stable_sort(entries, {}, &std::pair<std::int64_t, V>::first);
  }
  out = SortedIdMap<V>::first_of_each(std::move(entries));
  // The result of the read is returned only now, after `out` has been filled, so that success and
  // failure go through the same ordering step.
  return ok;
}

// Reads a list of ids into a set, where repeats collapse: 5, 5, 6 gives {5, 6}. The callback for
// the element count does nothing, since the set is not reserved ahead.
template <class Set>
DecodeResult<void> read_id_set(Decoder& d, Set& out) {
  out.clear();
  return read_list(
      d, [](std::uint64_t) {},
      [&](const List& l) -> DecodeResult<void> {
        auto id = d.element_i64(l);
        if (!id) return fail(id.error());
        out.insert(out.end(), *id);  // written ascending
        return {};
      });
}

// Unlike read_id_set this keeps the order and the repeats of the list. element_i64 takes the list
// `l` because the list may be an array or a byte string, whose bytes are then the ids: 0x42 0x01
// 0x02 reads as 1, 2.
DecodeResult<void> read_id_list(Decoder& d, std::vector<std::int64_t>& out) {
  out.clear();
  // The count comes from the head of the list, before a single element has been read, so it passes
  // through reserve_hint with the element size and does not go straight to reserve.
  return read_list(
      d, [&](std::uint64_t n) { out.reserve(d.reserve_hint(n, sizeof(std::int64_t))); },
      [&](const List& l) -> DecodeResult<void> {
        auto id = d.element_i64(l);
        if (!id) return fail(id.error());
        out.push_back(*id);
        return {};
      });
}

// Reads exactly four values, used for colours and for the boxes of doubles in `movable`. An array
// of three or five is refused with kLength4, while a byte string of five gives its first four
// bytes. The half-filled array is dropped on failure.
template <class T, class Element>
DecodeResult<std::array<T, 4>> read_four(Decoder& d, Element&& element) {
  std::array<T, 4> values{};
  auto ok = read_fixed(d, 4, kLength4,
                       [&](const List& l, std::size_t i) { return store(element(l), values[i]); });
  if (!ok) return fail(ok.error());
  return values;
}

// Reads a list of [id, name] pairs in the order given, without sorting or removing repeats.
DecodeResult<void> read_phases(Decoder& d, std::vector<std::pair<std::int64_t, std::string>>& out) {
  out.clear();
  return read_list(
      d, [&](std::uint64_t n) { out.reserve(d.reserve_hint(n, sizeof(out[0]))); },
      [&](const List& l) -> DecodeResult<void> {
        // When the outer list is a byte string its elements are plain bytes and cannot be pairs.
        // This must come before read_fixed, which would otherwise start reading a pair that has no
        // head of its own.
        if (auto refused = d.refuse_byte(l, kPair); !refused) return refused;
        std::pair<std::int64_t, std::string> phase;
        auto ok =
            read_fixed(d, 2, kPair, [&](const List& pair, std::size_t i) -> DecodeResult<void> {
              // An id may be a byte of a byte-string pair, but the name may not. For the pair 0x42
              // 0x05 0x06 the 5 is therefore accepted as the id and the error names the 6.
              if (i == 0) return store(d.element_i64(pair), phase.first);
              if (auto refused = d.refuse_byte(pair, "a string"); !refused) return refused;
              return store(d.text(), phase.second);
            });
        if (!ok) return ok;
        // Appended only once both halves are read, so a failing pair never leaves a half-filled
        // entry behind.
        out.push_back(std::move(phase));
        return {};
      });
}

// Same shape as read_phases, with a record as second half. It returns the list instead of filling
// an argument because it serves as the value reader of read_values_by_id, once for each id in
// `type_params`.
DecodeResult<std::vector<std::pair<std::int64_t, TypeParamRaw>>> read_type_param_list(Decoder& d) {
  std::vector<std::pair<std::int64_t, TypeParamRaw>> params;
  auto ok = read_list(
      d, [&](std::uint64_t n) { params.reserve(d.reserve_hint(n, sizeof(params[0]))); },
      [&](const List& l) -> DecodeResult<void> {
        if (auto refused = d.refuse_byte(l, kPair); !refused) return refused;
        std::pair<std::int64_t, TypeParamRaw> param;
        auto read =
            read_fixed(d, 2, kPair, [&](const List& pair, std::size_t i) -> DecodeResult<void> {
              if (i == 0) return store(d.element_i64(pair), param.first);
              if (auto refused = d.refuse_byte(pair, "struct TypeParamRaw"); !refused)
                return refused;
              return store(read_type_param_raw(d), param.second);
            });
        if (!read) return read;
        params.push_back(std::move(param));
        return {};
      });
  if (!ok) return fail(ok.error());
  return params;
}

DecodeResult<void> read_param_bindings(Decoder& d, std::vector<ParamBindingMeta>& out) {
  out.clear();
  return read_list(
      d, [&](std::uint64_t n) { out.reserve(d.reserve_hint(n, sizeof(ParamBindingMeta))); },
      [&](const List& l) -> DecodeResult<void> {
        if (auto refused = d.refuse_byte(l, "struct ParamBindingMeta"); !refused) return refused;
        auto binding = read_param_binding_meta(d);
        if (!binding) return fail(binding.error());
        out.push_back(*binding);
        return {};
      });
}

// The order of the list is its meaning: the index of a text is the position that classes and
// element infos refer to. Elements must be texts themselves, so a number here is an error and not
// a reference to another entry.
DecodeResult<void> read_texts(Decoder& d, TextTable& out) {
  out.clear();
  return read_list(
      d, [&](std::uint64_t n) { out.reserve(d.reserve_hint(n, sizeof(std::string))); },
      [&](const List& l) -> DecodeResult<void> {
        if (auto refused = d.refuse_byte(l, "a string"); !refused) return refused;
        auto text = d.text();
        if (!text) return fail(text.error());
        out.push_back(std::move(*text));
        return {};
      });
}

// The body's "texts", wherever its map gives them: found before the fields
// are read, since the fields may give positions in them. Written first, so
// this reads only them; a body it cannot walk is left to the full read to
// report, with no texts.
TextTable find_texts(std::span<const std::uint8_t> body) {
  // A decoder of its own, so the one in read_geometry_body still starts at the first byte.
  Decoder d(body, cbor::kDefaultNestingBudget);
  TextTable texts;
  auto map = d.map();
  if (!map) return texts;
  for (;;) {
    auto more = d.next(*map);
    // An error and the end of the map are treated alike here. Both give an empty table, and the
    // full read that follows meets the same error and reports it.
    if (!more || !*more) return texts;
    auto key = d.key();
    if (!key) return texts;
    if (*key == "texts") {
      // A table cut short by an error is emptied, so that no position resolves against part of it.
      if (!read_texts(d, texts)) texts.clear();
      return texts;
    }
    if (!d.skip()) return texts;
  }
}

}  // namespace

// An unsigned integer is a position in `texts`, and anything else must be a text. A negative
// integer takes the second way and is refused by text().
DecodeResult<std::string> read_text_or_position(Decoder& d, const TextTable& texts) {
  auto head = d.head_after_tags();
  if (!head) return fail(head.error());
  if (head->kind != cbor::HeadKind::Unsigned) {
    // The head has already been consumed, so it has to go back before text() can read the item
    // from its start.
    d.give_back(*head);
    return d.text();
  }
  return text_at(texts, head->argument);
}

// Valid positions run from 0 to size - 1. With an empty table even position 0 fails, which is what
// a body with positions but no usable "texts" gets.
DecodeResult<std::string> text_at(const TextTable& texts, std::uint64_t position) {
  if (position >= texts.size())
    return fail(DecodeError::semantic(
        fmt::format("text position {} is past the body's {} texts", position, texts.size())));
  return texts[static_cast<std::size_t>(position)];
}

// Accepts a value as a map of one entry, {"Int": 5}, or as the bare name followed directly by its
// content, "Int" 5. In both forms the decoder stands at the name when key() is called.
DecodeResult<ParamValue> read_param_value(Decoder& d) {
  auto head = d.head_after_tags();
  if (!head) return fail(head.error());
  // The entry count must be stated in the head. A map of indefinite length is refused even when it
  // holds one entry, and so is a map of two.
  const bool one_entry_map =
      head->kind == cbor::HeadKind::Map && !head->indefinite && head->argument == 1;
  if (!one_entry_map && head->kind != cbor::HeadKind::Text)
    return fail(DecodeError::semantic(
        fmt::format("invalid type: {}, expected enum", cbor::describe(*head))));
  // The text form is the variant name itself, followed by the content.
  if (!one_entry_map) d.give_back(*head);
  // Takes one level of the nesting budget for the content; ascend() gives it back after success.
  // The failing paths skip that, since an error ends the whole read.
  if (auto ok = d.descend(); !ok) return fail(ok.error());
  auto name = d.key();
  if (!name) return fail(name.error());
  auto value = read_variant_content(d, *name);
  if (!value) return fail(value.error());
  d.ascend();
  return value;
}

}  // namespace geometry_body

// Decodes the body in two passes: find_texts collects the shared texts, then read_record walks the
// map and sends each known key to its case. Afterwards the keys seen are checked against the
// required ones. Bytes after the top-level map are not looked at.
cbor::DecodeResult<ModelGeometry> read_geometry_body(std::span<const std::uint8_t> body) {
  using namespace geometry_body;
  // The index of a key is also its case in the switch below and its bit in `seen`, kDefaulted and
  // kRequired. Inserting or moving a key means changing all of these together.
  static constexpr std::array<std::string_view, 25> kKeys = {"unresolved_instances",
                                                             "unresolved_ids",
                                                             "decode_errors",
                                                             "materials",
                                                             "classes",
                                                             "infos",
                                                             "names",
                                                             "type_family",
                                                             "param_spec",
                                                             "param_defs",
                                                             "param_bindings",
                                                             "phases",
                                                             "compound_types",
                                                             "element_categories",
                                                             "type_params",
                                                             "level_elevation",
                                                             "host_level_ids",
                                                             "class_tags",
                                                             "types",
                                                             "types_with_graphics",
                                                             "family_editor_elements",
                                                             "hidden_by_default",
                                                             "not_placed",
                                                             "movable",
                                                             "texts"};
  // Every field but param_defs, param_bindings, phases, compound_types,
  // element_categories, host_level_ids, hidden_by_default, not_placed and
  // texts.
  constexpr std::uint32_t kDefaulted = (1u << 9) | (1u << 10) | (1u << 11) | (1u << 12) |
                                       (1u << 13) | (1u << 16) | (1u << 21) | (1u << 22) |
                                       (1u << 24);
  // The low 25 bits, one for each key, without the nine defaulted ones, which leaves 16 required
  // fields. A new key at index 25 would need the shift raised to 26.
  constexpr std::uint32_t kRequired = ((1u << 25) - 1) & ~kDefaulted;

  Decoder d(body, cbor::kDefaultNestingBudget);
  ModelGeometry m;
  // Must be complete before read_record starts, since the readers of classes and infos below
  // resolve positions in it, wherever "texts" stands in the map.
  const TextTable texts = find_texts(body);
  std::uint32_t seen = 0;
  // Sets the bit of each key it meets in `seen` and refuses a key that comes twice. With
  // by_position false the top level must be a map; an array is refused, though element infos may
  // be arrays.
  auto ok = read_record(
      d, kKeys, seen,
      [&](std::size_t key) -> DecodeResult<void> {
        switch (key) {
          case 0: return store(d.u64(), m.unresolved_instances);
          case 1: return read_id_list(d, m.unresolved_ids);
          case 2: return store(d.u64(), m.decode_errors);
          case 3:
            return read_values_by_id(d, m.materials, [&] {
              return read_four<std::uint8_t>(d, [&](const List& l) { return d.element_u8(l); });
            });
          case 4:
            return read_values_by_id(d, m.classes, [&] { return read_text_or_position(d, texts); });
          case 5: return read_values_by_id(d, m.infos, [&] { return read_element_info(d, texts); });
          // Names are read as plain texts, without the table: an integer here is an error, not a
          // position as it would be in classes.
          case 6: return read_values_by_id(d, m.names, [&] { return d.text(); });
          case 7: return read_values_by_id(d, m.type_family, [&] { return d.i64(); });
          case 8: return read_values_by_id(d, m.param_spec, [&] { return d.text(); });
          case 9: return read_values_by_id(d, m.param_defs, [&] { return read_param_def_meta(d); });
          case 10: return read_param_bindings(d, m.param_bindings);
          case 11: return read_phases(d, m.phases);
          case 12:
            return read_values_by_id(d, m.compound_types,
                                     [&] { return read_compound_type_info(d); });
          case 13: return read_values_by_id(d, m.element_categories, [&] { return d.i64(); });
          case 14:
            return read_values_by_id(d, m.type_params, [&] { return read_type_param_list(d); });
          case 15: return read_values_by_id(d, m.level_elevation, [&] { return d.f64(); });
          case 16: return read_id_set(d, m.host_level_ids);
          // Read as 16 bits: 65535 is the largest tag accepted, and 65536 is refused with
          // "expected u16".
          case 17: return read_values_by_id(d, m.class_tags, [&] { return d.u16(); });
          case 18: return read_id_set(d, m.types);
          case 19: return read_id_set(d, m.types_with_graphics);
          case 20: return store(d.u64(), m.family_editor_elements);
          case 21: return store(d.u64(), m.hidden_by_default);
          case 22: return store(d.u64(), m.not_placed);
          case 23:
            return read_values_by_id(d, m.movable, [&] {
              return read_four<double>(d, [&](const List& l) { return d.element_f64(l); });
            });
          // Cases 0 to 23 are spelled out, so only key 24, "texts", arrives here.
          default: {
            // Taken by find_texts; read again here so that a bad list is reported.
            TextTable again;
            return read_texts(d, again);
          }
        }
      },
      /*by_position=*/false);
  // A field that could not be read is reported before fields that are absent, because `seen` is
  // incomplete when the walk stops early.
  if (!ok) return fail(ok.error());
  if (auto missing = require_fields(kKeys, seen, kRequired); !missing) return fail(missing.error());
  return m;
}

}  // namespace quelmar
