#pragma once

// Whole-document entry points: one input, exactly one value of the root type,
// nothing after it but whitespace. Nothing of a partly read value survives a
// failure.
//
//   JsonResult<std::vector<RecentFile>> files = json::parse<std::vector<RecentFile>>(text);
//   if (!files) log(files.error().display());   // "missing field `path` at line 3 column 5"
//
//   JsonResult<std::string> text = json::to_json(files, JsonLayout::Indented);
//
// Open files (document_file.hpp) are read whole, then parsed like bytes.
//
// Text and byte inputs are the same to the reader: every string is checked as
// UTF-8 either way ("invalid unicode code point"), and bytes outside strings
// that are not JSON are syntax errors.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "src/json/codec.hpp"
#include "src/json/document_file.hpp"
#include "src/json/record.hpp"
#include "src/json/variant_names.hpp"

namespace dorvek::json {

template <class T>
JsonResult<T> parse(std::string_view text) {
  JsonReader reader(text);
  T value{};
  if (!Codec<T>::read(reader, value) || !reader.finish()) return std::unexpected(reader.error());
  return value;
}

template <class T>
JsonResult<T> parse(std::span<const std::uint8_t> bytes) {
  return parse<T>(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

template <class T>
JsonResult<T> parse(std::span<const std::byte> bytes) {
  return parse<T>(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// The document in an open file, which is closed before this returns (see
// document_file.hpp); I/O failures carry the system's message and no position.
template <class T>
JsonResult<T> parse_file(DocumentFile file, FileReading reading,
                         std::uint64_t max_bytes = kMaxDocumentFileBytes) {
  auto bytes = read_document_file(std::move(file), reading, max_bytes);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  return parse<T>(std::string_view(*bytes));
}

// The file at `path`, through the 8 KiB buffer.
template <class T>
JsonResult<T> parse_file(const std::filesystem::path& path,
                         std::uint64_t max_bytes = kMaxDocumentFileBytes) {
  auto bytes = read_document_file(path, max_bytes);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  return parse<T>(std::string_view(*bytes));
}

// The two generic entry points.
JsonResult<JsonValue> parse_json_text(std::string_view text);
JsonResult<JsonValue> parse_json_bytes(std::span<const std::uint8_t> bytes);

// Writes `value` as one top-level value into `w` (no finish()).
template <class T>
void write_json(JsonWriter& w, const T& value) {
  Codec<T>::write(w, value);
}

// The text of `value`; fails when a writer refuses a member (non-finite
// number, non-UTF-8 path).
template <class T>
JsonResult<std::string> to_json(const T& value, JsonLayout layout) {
  std::string text;
  text.reserve(128);
  JsonWriter w(text, layout);
  Codec<T>::write(w, value);
  if (auto done = w.finish(); !done) return std::unexpected(std::move(done.error()));
  return text;
}

// A record as a generic value (keys then in byte order, NaN and infinities
// null, like every value tree).
template <class T>
JsonValue to_json_value(const T& value) {
  std::string text;
  JsonWriter w(text, JsonLayout::Compact, NonFinite::WriteNull);
  Codec<T>::write(w, value);
  if (!w.finish()) return JsonValue();  // only a path that is not UTF-8 refuses
  auto tree = parse_json_text(text);
  return tree ? std::move(*tree) : JsonValue();
}

// A record out of a generic value parsed before (MCP tool arguments). Errors
// carry no position: the value has none.
template <class T>
JsonResult<T> from_json_value(const JsonValue& value) {
  std::string text;
  JsonWriter w(text, JsonLayout::Compact);
  w.value(value);
  if (auto done = w.finish(); !done) return std::unexpected(std::move(done.error()));
  auto result = parse<T>(text);
  if (!result) {
    result.error().line = 0;
    result.error().column = 0;
  }
  return result;
}

}  // namespace dorvek::json
