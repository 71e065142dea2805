#pragma once

// A tolerant second reading of the inflated "Formats/Latest": the first
// 64 KiB are scanned for anything shaped like a class header or a field
// header, resynchronising byte by byte. Never fails and trusts no count.
// It drives the schema walker, which finds records in streams whose layout
// is not otherwise known; the exact schema is the class table.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "quelmar/schema/schema_type.hpp"

namespace quelmar {

inline constexpr std::size_t kFormatsScanBytes = 65536;

struct SchemaField {
  std::string name;
  std::optional<std::string> type_name;
  std::optional<SchemaType> type;  // absent when the name ends the class region

  friend bool operator==(const SchemaField&, const SchemaField&) = default;
};

struct SchemaClass {
  std::string name;
  std::vector<SchemaField> fields;
  std::optional<std::string> base_name;
  std::optional<std::uint32_t> declared_field_count;  // together with base_name
  std::uint64_t offset = 0;                           // of the name's length word
  std::optional<std::uint16_t> tag;
  std::optional<std::uint16_t> inline_base_ref;
  bool placeholder = false;  // a base class named but never found

  friend bool operator==(const SchemaClass&, const SchemaClass&) = default;
};

struct FormatsSchema {
  std::vector<SchemaClass> classes;     // found ones in order, then placeholders by name
  std::vector<std::string> type_names;  // distinct, ascending

  friend bool operator==(const FormatsSchema&, const FormatsSchema&) = default;
};

FormatsSchema parse_formats_schema(std::span<const std::uint8_t> data);

// The classes of `parse_formats_schema(data)` that the schema walker and
// the decode of its candidates can reach, in the same order and each as
// that parse reads it: every class with a tag, and for each of their names
// the last class of that name (the one `index_schema_classes` finds). No
// placeholders; `type_names` as that parse gives them. A walk over these
// finds and decodes what a walk over the whole schema does, but a real
// file's schema has some 400 to 650 classes of which under a fifth carry a
// tag, and their fields held were nearly the file's size.
FormatsSchema parse_scanned_formats_classes(std::span<const std::uint8_t> data);

// Name -> class; where names repeat, the last class of a name is kept.
std::unordered_map<std::string, const SchemaClass*> index_schema_classes(
    const std::vector<SchemaClass>& classes);

}  // namespace quelmar
