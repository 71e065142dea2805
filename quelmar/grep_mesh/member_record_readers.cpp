// Readers of the records inside the geometry body (format in geometry_body.hpp).

#include "quelmar/grep_mesh/geometry_body_decode.hpp"

namespace quelmar::geometry_body {

namespace {

// Texts for the shape a reader expects, handed to read_fixed and refuse_byte. Pairs of unlike
// parts are called tuples, and runs of like parts arrays.
constexpr std::string_view kLength2 = "an array of length 2";
constexpr std::string_view kLength3 = "an array of length 3";
constexpr std::string_view kPair = "a tuple of size 2";

// Takes exactly three numbers. On a failure the half-filled point is dropped and the error alone
// goes back.
DecodeResult<std::array<double, 3>> read_point(Decoder& d) {
  std::array<double, 3> point{};
  auto ok = read_fixed(d, 3, kLength3, [&](const List& l, std::size_t i) {
    return store(d.element_f64(l), point[i]);
  });
  if (!ok) return fail(ok.error());
  return point;
}

// Ids are kept in the order read, duplicates included; an empty list gives an empty vector.
DecodeResult<std::vector<std::int64_t>> read_ids(Decoder& d) {
  std::vector<std::int64_t> ids;
  // The count comes from the input, so it goes through reserve_hint with the element's size and
  // not straight into reserve. The vector grows by push_back in any case, so the reservation
  // affects speed and not the result.
  auto ok = read_list(
      d, [&](std::uint64_t n) { ids.reserve(d.reserve_hint(n, sizeof(std::int64_t))); },
      [&](const List& l) -> DecodeResult<void> {
        auto id = d.element_i64(l);
        if (!id) return fail(id.error());
        ids.push_back(*id);
        return {};
      });
  if (!ok) return fail(ok.error());
  return ids;
}

// Appends to the caller's vector as it goes. After a failure the pairs read so far are still in
// it, so the caller must look at the result before using them.
DecodeResult<void> read_refs(Decoder& d, const TextTable& texts,
                             std::vector<std::pair<std::string, std::int64_t>>& refs) {
  return read_list(
      d, [&](std::uint64_t n) { refs.reserve(d.reserve_hint(n, sizeof(refs[0]))); },
      [&](const List& l) -> DecodeResult<void> {
        // A list can also be written as a byte string, whose elements are single bytes. A byte
        // cannot hold a pair, so it is refused before read_fixed starts on the element.
        if (auto ok = d.refuse_byte(l, kPair); !ok) return ok;
        std::pair<std::string, std::int64_t> ref;
        auto ok =
            read_fixed(d, 2, kPair, [&](const List& pair, std::size_t i) -> DecodeResult<void> {
              // The number is the second half of the pair. It needs no branch for bytes here, as
              // element_i64 is given the pair itself.
              if (i == 1) return store(d.element_i64(pair), ref.second);
              // A byte of 3 here stands for entry 3 of the text table. In a pair written as an
              // ordinary list, the first half may be either the text itself or its position, and
              // read_text_or_position tells them apart. The check for a current byte must come
              // first, since that byte is already in hand and is not to be read from the decoder
              // again.
              if (pair.current_byte >= 0)  // a position, in a pair written as a byte string
                return store(text_at(texts, static_cast<std::uint64_t>(pair.current_byte)),
                             ref.first);
              return store(read_text_or_position(d, texts), ref.first);
            });
        if (!ok) return ok;
        refs.push_back(std::move(ref));
        return {};
      });
}

// Works as read_refs does, with a number first and a value second, and likewise leaves the entries
// already read in the vector when a later one fails.
DecodeResult<void> read_params(Decoder& d,
                               std::vector<std::pair<std::int64_t, ParamValue>>& params) {
  return read_list(
      d, [&](std::uint64_t n) { params.reserve(d.reserve_hint(n, sizeof(params[0]))); },
      [&](const List& l) -> DecodeResult<void> {
        if (auto ok = d.refuse_byte(l, kPair); !ok) return ok;
        std::int64_t id = 0;
        // Left empty until the second half is read, so no placeholder value has to be made up.
        std::optional<ParamValue> value;
        auto ok =
            read_fixed(d, 2, kPair, [&](const List& pair, std::size_t i) -> DecodeResult<void> {
              if (i == 0) return store(d.element_i64(pair), id);
              // The id may be a single byte of a byte string, but a value may not, so the refusal
              // applies to the second half alone.
              if (auto refused = d.refuse_byte(pair, "enum ParamValue"); !refused) return refused;
              auto read = read_param_value(d);
              if (!read) return fail(read.error());
              value.emplace(std::move(*read));
              return {};
            });
        if (!ok) return ok;
        // Dereferencing relies on read_fixed having called back for both halves before it reports
        // success.
        params.emplace_back(id, std::move(*value));
        return {};
      });
}

}  // namespace

// Reads one element's record key by key. Ordinary facts go straight into the result and rare ones
// into a side structure that is attached at the end. An error at any key gives up the whole
// element.
DecodeResult<ElementInfo> read_element_info(Decoder& d, const TextTable& texts) {
  // A key's position here is both its case number in the switch and its bit in `seen`. Inserting a
  // key in the middle shifts all that follow and would send values to the wrong fields, so a new
  // key belongs at the end, with a case of its own and kRequired left in step.
  static constexpr std::array<std::string_view, 16> kKeys = {"level",
                                                             "pinned",
                                                             "direct_shape_category",
                                                             "direct_shape_anchor",
                                                             "direct_shape_app_data",
                                                             "wall_axis",
                                                             "native_wall_has_cutout",
                                                             "native_wall_isolated",
                                                             "refs",
                                                             "params",
                                                             "created_phase",
                                                             "demolished_phase",
                                                             "design_option",
                                                             "wall_flipped",
                                                             "wall_end_neighbors",
                                                             "native_wall_tied"};
  ElementInfo info;
  // The rare facts are read aside and set once read, so that an element
  // without them holds no box.
  RareElementFacts rare;
  // One bit per key met, bit 8 for "refs" for example. With 32 bits, this is room for 32 keys.
  std::uint32_t seen = 0;
  auto ok = read_record(d, kKeys, seen, [&](std::size_t key) -> DecodeResult<void> {
    switch (key) {
      // The lambda tells read_optional how to read a value that is present, so the value's type is
      // settled here and the handling of an absent one is left to the helper.
      case 0: return read_optional(d, info.level, [&] { return d.i64(); });
      case 1: return read_optional(d, info.pinned, [&] { return d.boolean(); });
      case 2: return read_optional(d, rare.direct_shape_category, [&] { return d.i64(); });
      case 3: return read_optional(d, rare.direct_shape_anchor, [&] { return read_point(d); });
      case 4: return read_optional(d, rare.direct_shape_app_data, [&] { return d.text(); });
      case 5:
        // The axis is two points of three numbers, such as [[0, 0, 0], [10, 0, 0]], which fills
        // axis[0] and then axis[1].
        return read_optional(
            d, info.wall_axis, [&]() -> DecodeResult<std::array<std::array<double, 3>, 2>> {
              std::array<std::array<double, 3>, 2> axis{};
              auto read = read_fixed(d, 2, kLength2, [&](const List& l, std::size_t i) {
                // A byte in place of a point is refused here because read_point reads a fresh list
                // from the decoder and would not see the byte already taken.
                if (auto refused = d.refuse_byte(l, kLength3); !refused) return refused;
                return store(read_point(d), axis[i]);
              });
              if (!read) return fail(read.error());
              return axis;
            });
      // This key and "native_wall_tied" go through store and not read_optional: the key may be
      // left out, but when present its value is read as a plain boolean.
      case 6: return store(d.boolean(), info.native_wall_has_cutout);
      case 7: return read_optional(d, info.native_wall_isolated, [&] { return d.boolean(); });
      case 8: {
        std::vector<std::pair<std::string, std::int64_t>> refs;
        auto read = read_refs(d, texts, refs);
        // The move happens whether or not the read succeeded. A partial list does no harm, because
        // a failure returns before info is handed out.
        info.refs = std::move(refs);
        return read;
      }
      case 9: {
        std::vector<std::pair<std::int64_t, ParamValue>> params;
        auto read = read_params(d, params);
        info.params = std::move(params);
        return read;
      }
      case 10: return read_optional(d, info.created_phase, [&] { return d.i64(); });
      // The demolished phase goes to the rare facts while the created phase, one case above, stays
      // in the element itself.
      case 11: return read_optional(d, rare.demolished_phase, [&] { return d.i64(); });
      case 12: return read_optional(d, rare.design_option, [&] { return d.i64(); });
      case 13: return read_optional(d, info.wall_flipped, [&] { return d.boolean(); });
      case 15: return store(d.boolean(), info.native_wall_tied);
      default:
        // The default case is key 14, "wall_end_neighbors", the one key without a case of its own;
        // a key added to the list without a case would land here too. The value is one list of ids
        // for each end, so [[11, 12], []] puts 11 and 12 in the first and leaves the second empty.
        return read_fixed(d, 2, kLength2, [&](const List& l, std::size_t i) -> DecodeResult<void> {
          if (auto refused = d.refuse_byte(l, "a sequence"); !refused) return refused;
          auto& side = i == 0 ? rare.wall_end_neighbors.first : rare.wall_end_neighbors.second;
          return store(read_ids(d), side);
        });
    }
  });
  if (!ok) return fail(ok.error());
  // Only these two must be present, though their lists may be empty. An element without any of the
  // other keys is still accepted.
  constexpr std::uint32_t kRequired = (1u << 8) | (1u << 9);  // refs, params
  // `seen` is complete once the whole record has been read, so the test for missing keys cannot be
  // made earlier.
  if (auto missing = require_fields(kKeys, seen, kRequired); !missing) return fail(missing.error());
  // Comes after every check, so the rare facts are attached to an element that is going to be
  // returned.
  info.set_rare_facts(std::move(rare));
  return info;
}

// Follows the pattern of read_element_info: the key's place in kKeys picks the field, an error
// ends the read, and missing keys are looked for at the end.
DecodeResult<ParamDefMeta> read_param_def_meta(Decoder& d) {
  static constexpr std::array<std::string_view, 7> kKeys = {
      "caption", "group_id", "spec_type_id", "type_id", "description", "read_only", "user_visible"};
  ParamDefMeta def;
  std::uint32_t seen = 0;
  auto ok = read_record(d, kKeys, seen, [&](std::size_t key) -> DecodeResult<void> {
    switch (key) {
      case 0: return store(d.text(), def.caption);
      case 1: return store(d.i64(), def.group_id);
      case 2: return store(d.text(), def.spec_type_id);
      case 3: return store(d.text(), def.type_id);
      case 4: return store(d.text(), def.description);
      case 5: return store(d.boolean(), def.read_only);
      default: return store(d.boolean(), def.user_visible);
    }
  });
  if (!ok) return fail(ok.error());
  // Bits 0 to 3 are caption, group_id, spec_type_id and type_id. The description and the two flags
  // may be left out and then keep the values ParamDefMeta starts with, so changing those defaults
  // changes what shorter records mean.
  if (auto missing = require_fields(kKeys, seen, 0b1111); !missing) return fail(missing.error());
  return def;
}

// A binding joins one parameter id to one category id. The ids are taken as read, with no lookup
// of either here.
DecodeResult<ParamBindingMeta> read_param_binding_meta(Decoder& d) {
  static constexpr std::array<std::string_view, 3> kKeys = {"param_id", "category_id",
                                                            "is_instance"};
  ParamBindingMeta binding;
  std::uint32_t seen = 0;
  auto ok = read_record(d, kKeys, seen, [&](std::size_t key) -> DecodeResult<void> {
    switch (key) {
      case 0: return store(d.i64(), binding.param_id);
      case 1: return store(d.i64(), binding.category_id);
      default: return store(d.boolean(), binding.is_instance);
    }
  });
  if (!ok) return fail(ok.error());
  // All three keys are needed, the flag included, so a record that leaves is_instance out is an
  // error and not a false.
  if (auto missing = require_fields(kKeys, seen, 0b111); !missing) return fail(missing.error());
  return binding;
}

// Reads one layer. It is called for each entry of "layers" in read_compound_type_info, and an
// error from here fails that whole type.
DecodeResult<CompoundLayerInfo> read_compound_layer_info(Decoder& d) {
  static constexpr std::array<std::string_view, 4> kKeys = {"width_ft", "function", "material_id",
                                                            "wraps"};
  CompoundLayerInfo layer;
  std::uint32_t seen = 0;
  auto ok = read_record(d, kKeys, seen, [&](std::size_t key) -> DecodeResult<void> {
    switch (key) {
      case 0: return store(d.f64(), layer.width_ft);
      case 1: return store(d.i64(), layer.function);
      case 2: return store(d.i64(), layer.material_id);
      // The default case is "wraps", the last key.
      default: return store(d.boolean(), layer.wraps);
    }
  });
  if (!ok) return fail(ok.error());
  // All four bits are set, so a layer has no optional keys.
  if (auto missing = require_fields(kKeys, seen, 0b1111); !missing) return fail(missing.error());
  return layer;
}

DecodeResult<CompoundTypeInfo> read_compound_type_info(Decoder& d) {
  static constexpr std::array<std::string_view, 6> kKeys = {
      "wall_function", "end_cap",          "opening_wrapping",
      "layers",        "core_layer_range", "simple_layer_stack"};
  CompoundTypeInfo type;
  std::uint32_t seen = 0;
  auto ok = read_record(d, kKeys, seen, [&](std::size_t key) -> DecodeResult<void> {
    switch (key) {
      case 0: return read_optional(d, type.wall_function, [&] { return d.i64(); });
      case 1: return store(d.i64(), type.end_cap);
      case 2: return store(d.i64(), type.opening_wrapping);
      case 3:
        // The layers are pushed straight into the result, so the vector is emptied first and ends
        // up holding this list alone.
        type.layers.clear();
        return read_list(
            d,
            [&](std::uint64_t n) {
              type.layers.reserve(d.reserve_hint(n, sizeof(CompoundLayerInfo)));
            },
            [&](const List& l) -> DecodeResult<void> {
              // A layer is a record of its own, which a single byte of a byte string cannot be.
              if (auto refused = d.refuse_byte(l, "struct CompoundLayerInfo"); !refused)
                return refused;
              auto layer = read_compound_layer_info(d);
              if (!layer) return fail(layer.error());
              // Layers keep the order in which they are written.
              type.layers.push_back(*layer);
              return {};
            });
      case 4:
        // Two unsigned numbers in a list of exactly two: [1, 3] gives first = 1 and second = 3.
        // They are read through element_u64, which is given the list, so no separate refusal of
        // bytes is made here as there is for layers.
        return read_optional(
            d, type.core_layer_range,
            [&]() -> DecodeResult<std::pair<std::uint64_t, std::uint64_t>> {
              std::pair<std::uint64_t, std::uint64_t> range;
              auto read = read_fixed(d, 2, kLength2, [&](const List& l, std::size_t i) {
                return store(d.element_u64(l), i == 0 ? range.first : range.second);
              });
              if (!read) return fail(read.error());
              return range;
            });
      default: return store(d.boolean(), type.simple_layer_stack);
    }
  });
  if (!ok) return fail(ok.error());
  // Bit 0, wall_function, is clear, as are bits 4 and 5 for the core range and the simple stack,
  // so a type may leave those three out. The layers key must be there even when its list is empty.
  constexpr std::uint32_t kRequired = 0b1110;  // end_cap, opening_wrapping, layers
  if (auto missing = require_fields(kKeys, seen, kRequired); !missing) return fail(missing.error());
  return type;
}

// Reads the raw forms of one type parameter side by side. It does not choose between them; each
// key that is present fills its own field.
DecodeResult<TypeParamRaw> read_type_param_raw(Decoder& d) {
  static constexpr std::array<std::string_view, 5> kKeys = {"formula", "text", "elem", "real",
                                                            "int"};
  TypeParamRaw raw;
  std::uint32_t seen = 0;
  auto ok = read_record(d, kKeys, seen, [&](std::size_t key) -> DecodeResult<void> {
    switch (key) {
      case 0: return store(d.boolean(), raw.formula);
      case 1: return read_optional(d, raw.text, [&] { return d.text(); });
      case 2: return read_optional(d, raw.elem, [&] { return d.i64(); });
      case 3: return store(d.f64(), raw.real);
      // The default case is the key "int". Its field is called int_value because int is a reserved
      // word in C++.
      default: return store(d.i64(), raw.int_value);
    }
  });
  if (!ok) return fail(ok.error());
  // Read from the right, the set bits are 0, 3 and 4. Bits 1 and 2, text and elem, may be missing,
  // which fits their being read as optional values above.
  constexpr std::uint32_t kRequired = 0b11001;  // formula, real, int
  if (auto missing = require_fields(kKeys, seen, kRequired); !missing) return fail(missing.error());
  return raw;
}

}  // namespace quelmar::geometry_body
