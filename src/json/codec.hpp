#pragma once

// Codec<T>: how one C++ type reads from and writes to JSON. Every field of a
// record goes through the codec of its type, so the value forms shared by all
// records are fixed here once:
//
//   bool                      true / false
//   integers                  plain decimal within the type's range ("u8" ... "i64" in messages)
//   double                    any number on reading; NaN/infinity refused on writing
//   std::string               a string
//   std::filesystem::path     a string ("path string"); writing fails for non-UTF-8 paths
//   std::optional<T>          null (absent) or T; absent is written as null
//   std::vector<T>            an array of any length
//   quelmar::SharedList<T>    as std::vector<T>
//   std::array<T, N>          an array of exactly N: points [x, y], 3D points,
//                             colours [r, g, b(, a)], index pairs, 32-byte digests
//   std::pair<A, B>           an array of exactly two ("a tuple of size 2")
//   std::map<integer, V>      an object keyed by decimal integers in quotes,
//                             written in ascending numeric order
//   std::map<std::string, V>  an object keyed by text, written in byte order
//   JsonValue                 any JSON value
//   records and enumerations  see record.hpp and variant_names.hpp
//
// A type of another module gets a form by specialising Codec<T> with
//   static bool read(JsonReader&, T&);        // false after the reader recorded an error
//   static void write(JsonWriter&, const T&); // errors through JsonWriter::fail
// Reading fills the value in place and may leave it half filled on failure;
// the entry points (document.hpp) drop it then.

#include <array>
#include <concepts>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quelmar/base/shared_list.hpp"
#include "src/json/reader.hpp"
#include "src/json/value.hpp"
#include "src/json/writer.hpp"

namespace dorvek::json {

// Names a type in the description hooks found by argument-dependent lookup
// (json_record, json_enum).
template <class T>
struct Tag {};

template <class T>
struct Codec;  // defined per form below, in record.hpp and variant_names.hpp

template <class T>
concept HasCodec = requires(JsonReader& r, JsonWriter& w, T& v, const T& cv) {
  { Codec<T>::read(r, v) } -> std::same_as<bool>;
  Codec<T>::write(w, cv);
};

template <>
struct Codec<bool> {
  static bool read(JsonReader& r, bool& out) { return r.read_bool(out); }
  static void write(JsonWriter& w, bool v) { w.boolean(v); }
};

template <class I>
requires(std::integral<I> && !std::same_as<I, bool>) struct Codec<I> {
  static bool read(JsonReader& r, I& out) { return r.read_integer(out); }
  static void write(JsonWriter& w, I v) { w.integer(v); }
};

// Size and count fields, which call themselves "usize" in messages:
// field("count", &R::count).with_codec<UsizeCodec>().
struct UsizeCodec {
  template <std::unsigned_integral I>
  static bool read(JsonReader& r, I& out) {
    return r.read_integer(out, "usize");
  }
  template <std::unsigned_integral I>
  static void write(JsonWriter& w, I v) {
    w.integer(v);
  }
};

template <>
struct Codec<double> {
  static bool read(JsonReader& r, double& out) { return r.read_f64(out); }
  static void write(JsonWriter& w, double v) { w.number(v); }
};

template <>
struct Codec<std::string> {
  static bool read(JsonReader& r, std::string& out) {
    std::string_view text;
    if (!r.read_string(text)) return false;
    out.assign(text);
    return true;
  }
  static void write(JsonWriter& w, const std::string& v) { w.string(v); }
};

template <>
struct Codec<std::filesystem::path> {
  static bool read(JsonReader& r, std::filesystem::path& out);
  static void write(JsonWriter& w, const std::filesystem::path& v);
};

template <>
struct Codec<JsonValue> {
  static bool read(JsonReader& r, JsonValue& out);
  static void write(JsonWriter& w, const JsonValue& v) { w.value(v); }
};

template <class T, class Inner = Codec<T>>
struct OptionalCodec {
  static bool read(JsonReader& r, std::optional<T>& out) {
    if (r.peek() == 'n') {
      out.reset();
      return r.read_null();
    }
    out.emplace();
    return Inner::read(r, *out);
  }
  static void write(JsonWriter& w, const std::optional<T>& v) {
    if (!v) {
      w.null();
    } else if constexpr (std::same_as<T, double> && std::same_as<Inner, Codec<double>>) {
      // null reads back as absent here, so a non-finite value stays readable.
      w.number_or_null(*v);
    } else {
      Inner::write(w, *v);
    }
  }
};
template <class T>
struct Codec<std::optional<T>> : OptionalCodec<T> {};

template <class T, class Inner = Codec<T>>
struct ListCodec {
  static bool read(JsonReader& r, std::vector<T>& out) {
    out.clear();
    if (!r.begin_array("a sequence")) return false;
    JsonReader::Seq seq;
    for (;;) {
      switch (r.next_element(seq)) {
        case JsonReader::Step::Error: return false;
        case JsonReader::Step::End: return true;
        case JsonReader::Step::Item: break;
      }
      T element{};
      if (!Inner::read(r, element)) return false;
      out.push_back(std::move(element));
    }
  }
  static void write(JsonWriter& w, const std::vector<T>& v) {
    w.begin_array();
    for (const T& element : v) Inner::write(w, element);
    w.end_array();
  }
};
template <class T>
struct Codec<std::vector<T>> : ListCodec<T> {};
template <class T>
struct Codec<quelmar::SharedList<T>> {
  static bool read(JsonReader& r, quelmar::SharedList<T>& out) {
    std::vector<T> items;
    if (!ListCodec<T>::read(r, items)) return false;
    out = std::move(items);
    return true;
  }
  static void write(JsonWriter& w, const quelmar::SharedList<T>& v) {
    ListCodec<T>::write(w, v.items());
  }
};

namespace detail {
std::string array_of_length(std::size_t n);
bool fail_short_array(JsonReader& r, std::size_t got, std::string_view expected);
}  // namespace detail

template <class T, std::size_t N>
struct Codec<std::array<T, N>> {
  static bool read(JsonReader& r, std::array<T, N>& out) {
    if (r.peek() != '[') return r.fail_invalid_type(detail::array_of_length(N));
    if (!r.begin_array({})) return false;
    JsonReader::Seq seq;
    for (std::size_t i = 0; i < N; ++i) {
      switch (r.next_element(seq)) {
        case JsonReader::Step::Error: return false;
        case JsonReader::Step::End:
          return detail::fail_short_array(r, i, detail::array_of_length(N));
        case JsonReader::Step::Item: break;
      }
      if (!Codec<T>::read(r, out[i])) return false;
    }
    return r.end_fixed_array();
  }
  static void write(JsonWriter& w, const std::array<T, N>& v) {
    w.begin_array();
    for (const T& element : v) Codec<T>::write(w, element);
    w.end_array();
  }
};

template <class A, class B>
struct Codec<std::pair<A, B>> {
  static bool read(JsonReader& r, std::pair<A, B>& out) {
    constexpr std::string_view kExpected = "a tuple of size 2";
    if (!r.begin_array(kExpected)) return false;
    JsonReader::Seq seq;
    for (std::size_t i = 0; i < 2; ++i) {
      switch (r.next_element(seq)) {
        case JsonReader::Step::Error: return false;
        case JsonReader::Step::End: return detail::fail_short_array(r, i, kExpected);
        case JsonReader::Step::Item: break;
      }
      if (!(i == 0 ? Codec<A>::read(r, out.first) : Codec<B>::read(r, out.second))) return false;
    }
    return r.end_fixed_array();
  }
  static void write(JsonWriter& w, const std::pair<A, B>& v) {
    w.begin_array();
    Codec<A>::write(w, v.first);
    Codec<B>::write(w, v.second);
    w.end_array();
  }
};

// Maps keyed by element ids (and other integers). A repeated key keeps the
// later value.
template <std::integral K, class V, class Inner = Codec<V>>
struct IntMapCodec {
  static bool read(JsonReader& r, std::map<K, V>& out) {
    out.clear();
    if (!r.begin_object("a map")) return false;
    JsonReader::Seq seq;
    for (;;) {
      switch (r.next_key(seq)) {
        case JsonReader::Step::Error: return false;
        case JsonReader::Step::End: return true;
        case JsonReader::Step::Item: break;
      }
      K key{};
      V value{};
      if (!r.read_integer_key(key) || !Inner::read(r, value)) return false;
      out.insert_or_assign(key, std::move(value));
    }
  }
  static void write(JsonWriter& w, const std::map<K, V>& v) {
    w.begin_object();
    for (const auto& [key, value] : v) {
      char text[kMaxIntegerText + 1];
      const std::size_t n = std::is_signed_v<K> ? format_i64(text, static_cast<std::int64_t>(key))
                                                : format_u64(text, static_cast<std::uint64_t>(key));
      w.key(std::string_view(text, n));
      Inner::write(w, value);
    }
    w.end_object();
  }
};
template <std::integral K, class V>
struct Codec<std::map<K, V>> : IntMapCodec<K, V> {};

template <class V, class Inner = Codec<V>>
struct TextMapCodec {
  static bool read(JsonReader& r, std::map<std::string, V>& out) {
    out.clear();
    if (!r.begin_object("a map")) return false;
    JsonReader::Seq seq;
    for (;;) {
      switch (r.next_key(seq)) {
        case JsonReader::Step::Error: return false;
        case JsonReader::Step::End: return true;
        case JsonReader::Step::Item: break;
      }
      std::string_view key_view;
      if (!r.read_key(key_view)) return false;
      std::string key(key_view);  // the view dies with the next string read
      V value{};
      if (!Inner::read(r, value)) return false;
      out.insert_or_assign(std::move(key), std::move(value));
    }
  }
  static void write(JsonWriter& w, const std::map<std::string, V>& v) {
    w.begin_object();
    for (const auto& [key, value] : v) {
      w.key(key);
      Inner::write(w, value);
    }
    w.end_object();
  }
};
template <class V>
struct Codec<std::map<std::string, V>> : TextMapCodec<V> {};

// A member with its key, through the codec of its type (or the codec given).
template <class T, class C = Codec<T>>
void write_field(JsonWriter& w, std::string_view key, const T& value) {
  w.key(key);
  C::write(w, value);
}

}  // namespace dorvek::json
