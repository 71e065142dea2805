#pragma once

// Declarative record codecs. A record's JSON form is a few lines beside the
// struct, found by argument-dependent lookup:
//
// clang-format off
//   struct Example {
//     std::string path;
//     std::optional<std::uint32_t> revit_version;
//     std::uint64_t open_count = 0;
//     RecentFileKind kind = RecentFileKind::Model;
//   };
//
//   constexpr auto json_record(json::Tag<Example>) {
//     using json::field;
//     return json::record("Example",                               // "struct Example" in messages
//         field("path", &Example::path),                           // required
//         field("revit_version", &Example::revit_version),         // optional: absent when missing or null
//         field("open_count", &Example::open_count).or_default(),  // missing: 0
//         field("kind", &Example::kind).or_value(RecentFileKind::Model));
//   }
// clang-format on
//
// Then Codec<Example> exists: json::parse<Example>(text), std::vector<Example>
// fields, json::to_json(example, JsonLayout::Indented), ... (document.hpp).
//
// Reading (straight into the struct, no generic value in between):
// - object form: keys in any order, compared byte for byte; keys the record
//   does not name are read and dropped; a named key twice is
//   "duplicate field `k`"; after the object, missing fields are settled in
//   field order: optional -> absent, default -> the default, else
//   "missing field `k`";
// - array form: the field values in field order; when the array ends early,
//   the remaining fields take their defaults (an optional field without a
//   default counts as required here) or fail with
//   "invalid length i, expected struct Example with N elements"; a value too
//   many is "trailing characters";
// - `null` is an optional field's absent value, and for any other field an
//   invalid type, even when the field has a default (a default replaces only a
//   missing key).
// Writing: an object with the members in field order, absent optionals as
// null, unless the field says .omit_if_absent() or .omit_if(predicate).
//
// Field options (chain them):
//   .or_default()            missing -> value-initialised member
//   .or_value(v)             missing -> v (literal types: numbers, enums)
//   .or_else(fn)             missing -> fn(), built afresh each time (texts through tr)
//   .also_accept("old_key")  a further accepted key text
//   .with_codec<C>()         another form for this member (UsizeCodec, a custom one)
//   .omit_if_absent()        optional member left out of the text when absent
//   .omit_if(pred)           member left out when pred(member) is true
//
// The struct must be default-constructible. At most 64 fields per record.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "src/json/codec.hpp"
#include "src/json/optional_like.hpp"

namespace dorvek::json {

namespace detail {
struct NoDefault {};
struct ValueInitDefault {};
template <class M>
struct FnDefault {
  M (*make)();
};
template <class M>
struct ConstDefault {
  M value;
};
struct NoOmit {};
struct OmitIfAbsent {};
template <class M>
struct OmitIf {
  bool (*pred)(const M&);
};
}  // namespace detail

template <class Owner, class M, class C = Codec<M>, class Def = detail::NoDefault,
          class Omit = detail::NoOmit>
struct Field {
  using owner_type = Owner;
  using member_type = M;
  using codec = C;
  static constexpr bool has_default = !std::is_same_v<Def, detail::NoDefault>;
  static constexpr bool is_optional = IsOptional<M>::value;

  std::string_view key;
  M Owner::*member;
  std::string_view alias{};
  Def def{};
  Omit omit{};

  constexpr auto or_default() const {
    return Field<Owner, M, C, detail::ValueInitDefault, Omit>{key, member, alias, {}, omit};
  }
  constexpr auto or_value(M value) const {
    return Field<Owner, M, C, detail::ConstDefault<M>, Omit>{key, member, alias, {value}, omit};
  }
  constexpr auto or_else(M (*make)()) const {
    return Field<Owner, M, C, detail::FnDefault<M>, Omit>{key, member, alias, {make}, omit};
  }
  template <class C2>
  constexpr auto with_codec() const {
    return Field<Owner, M, C2, Def, Omit>{key, member, alias, def, omit};
  }
  constexpr Field also_accept(std::string_view other) const {
    Field f = *this;
    f.alias = other;
    return f;
  }
  constexpr auto omit_if_absent() const requires is_optional {
    return Field<Owner, M, C, Def, detail::OmitIfAbsent>{key, member, alias, def, {}};
  }
  constexpr auto omit_if(bool (*pred)(const M&)) const {
    return Field<Owner, M, C, Def, detail::OmitIf<M>>{key, member, alias, def, {pred}};
  }

  constexpr bool matches(std::string_view text) const {
    return text == key || (!alias.empty() && text == alias);
  }
  void apply_default(Owner& owner) const {
    if constexpr (std::is_same_v<Def, detail::ValueInitDefault>) {
      owner.*member = M{};
    } else if constexpr (std::is_same_v<Def, detail::ConstDefault<M>>) {
      owner.*member = def.value;
    } else if constexpr (std::is_same_v<Def, detail::FnDefault<M>>) {
      owner.*member = def.make();
    }
  }
  bool omitted(const Owner& owner) const {
    if constexpr (std::is_same_v<Omit, detail::OmitIfAbsent>) {
      return !(owner.*member).has_value();
    } else if constexpr (std::is_same_v<Omit, detail::OmitIf<M>>) {
      return omit.pred(owner.*member);
    } else {
      return false;
    }
  }
};

template <class Owner, class M>
constexpr Field<Owner, M> field(std::string_view key, M Owner::*member) {
  return {key, member};
}

template <class T, class... Fs>
struct RecordDescription {
  static constexpr std::size_t size = sizeof...(Fs);
  std::string_view name;
  std::tuple<Fs...> fields;
};

template <class F0, class... Fs>
constexpr auto record(std::string_view name, F0 first, Fs... rest) {
  using T = typename F0::owner_type;
  static_assert((std::is_same_v<T, typename Fs::owner_type> && ...),
                "every field of a record must be a member of the same struct");
  return RecordDescription<T, F0, Fs...>{name, {first, rest...}};
}

template <class T>
concept JsonRecordType = requires {
  json_record(Tag<T>{});
};

namespace detail {
std::string struct_text(std::string_view name);
std::string struct_with_elements_text(std::string_view name, std::size_t count);
}  // namespace detail

template <class T>
struct RecordCodec {
  static constexpr auto desc = json_record(Tag<T>{});
  static constexpr std::size_t N = decltype(desc)::size;
  static_assert(N >= 1 && N <= 64, "a record has 1 to 64 fields");
  using Indices = std::make_index_sequence<N>;

  template <std::size_t I>
  static constexpr const auto& field_at() {
    return std::get<I>(desc.fields);
  }

  static bool read(JsonReader& r, T& out) {
    const int c = r.peek();
    if (c == '{') return read_object(r, out);
    if (c == '[') return read_array(r, out);
    return r.fail_invalid_type(detail::struct_text(desc.name));
  }

  static void write(JsonWriter& w, const T& value) {
    w.begin_object();
    write_fields(w, value, Indices{});
    w.end_object();
  }

  // The members alone, inside an object the caller opened (a tagged union
  // writes its tag first).
  static void write_members(JsonWriter& w, const T& value) { write_fields(w, value, Indices{}); }

 private:
  template <std::size_t... I>
  static int match(std::string_view key, std::index_sequence<I...>) {
    int found = -1;
    // Stops at the first field whose key matches.
    static_cast<void>(((field_at<I>().matches(key) && (found = static_cast<int>(I), true)) || ...));
    return found;
  }

  template <std::size_t I>
  static bool read_field(JsonReader& r, T& out) {
    constexpr const auto& f = field_at<I>();
    using F = std::remove_cvref_t<decltype(f)>;
    return F::codec::read(r, out.*(f.member));
  }

  template <std::size_t... I>
  static constexpr auto make_readers(std::index_sequence<I...>) {
    return std::array<bool (*)(JsonReader&, T&), N>{&read_field<I>...};
  }
  static constexpr auto kReaders = make_readers(Indices{});

  static bool read_object(JsonReader& r, T& out) {
    if (!r.begin_object({})) return false;
    std::uint64_t seen = 0;
    JsonReader::Seq seq;
    for (;;) {
      const auto step = r.next_key(seq);
      if (step == JsonReader::Step::Error) return false;
      if (step == JsonReader::Step::End) break;
      std::string_view key;
      if (!r.read_key(key)) return false;
      const int index = match(key, Indices{});
      if (index < 0) {
        if (!r.skip_value()) return false;
        continue;
      }
      const std::uint64_t bit = std::uint64_t{1} << index;
      if (seen & bit) return r.fail_at_key(duplicate_field_message(key));
      seen |= bit;
      if (!kReaders[static_cast<std::size_t>(index)](r, out)) return false;
    }
    return settle_missing(r, out, seen, Indices{});
  }

  template <std::size_t... I>
  static bool settle_missing(JsonReader& r, T& out, std::uint64_t seen, std::index_sequence<I...>) {
    return (settle_one<I>(r, out, seen) && ...);
  }

  template <std::size_t I>
  static bool settle_one(JsonReader& r, T& out, std::uint64_t seen) {
    if (seen & (std::uint64_t{1} << I)) return true;
    constexpr const auto& f = field_at<I>();
    using F = std::remove_cvref_t<decltype(f)>;
    if constexpr (F::has_default) {
      f.apply_default(out);
      return true;
    } else if constexpr (F::is_optional) {
      (out.*(f.member)).reset();
      return true;
    } else {
      return r.fail_here(missing_field_message(f.key));
    }
  }

  static bool read_array(JsonReader& r, T& out) {
    if (!r.begin_array({})) return false;
    JsonReader::Seq seq;
    bool ended = false;
    if (!read_array_fields(r, out, seq, ended, Indices{})) return false;
    return ended || r.end_fixed_array();
  }

  template <std::size_t... I>
  static bool read_array_fields(JsonReader& r, T& out, JsonReader::Seq& seq, bool& ended,
                                std::index_sequence<I...>) {
    return (array_field<I>(r, out, seq, ended) && ...);
  }

  template <std::size_t I>
  static bool array_field(JsonReader& r, T& out, JsonReader::Seq& seq, bool& ended) {
    constexpr const auto& f = field_at<I>();
    using F = std::remove_cvref_t<decltype(f)>;
    if (!ended) {
      const auto step = r.next_element(seq);
      if (step == JsonReader::Step::Error) return false;
      if (step == JsonReader::Step::Item) return F::codec::read(r, out.*(f.member));
      ended = true;
    }
    if constexpr (F::has_default) {
      f.apply_default(out);
      return true;
    } else {
      return r.fail_here(
          invalid_length_message(I, detail::struct_with_elements_text(desc.name, N)));
    }
  }

  template <std::size_t... I>
  static void write_fields(JsonWriter& w, const T& value, std::index_sequence<I...>) {
    (write_one<I>(w, value), ...);
  }

  template <std::size_t I>
  static void write_one(JsonWriter& w, const T& value) {
    constexpr const auto& f = field_at<I>();
    using F = std::remove_cvref_t<decltype(f)>;
    if (f.omitted(value)) return;
    w.key(f.key);
    F::codec::write(w, value.*(f.member));
  }
};

template <JsonRecordType T>
struct Codec<T> : RecordCodec<T> {};

}  // namespace dorvek::json
