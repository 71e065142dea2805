#pragma once

// Fixtures of the DirectShape builder tests: the class tables of real
// projects (one with 4-byte ids, one with 8-byte ids), small meshes, and the
// decode and re-encode of a built record body.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quelmar/archive/object_encoder.hpp"
#include "quelmar/archive/record_decoder.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/direct_shape/direct_shape_request.hpp"
#include "quelmar/direct_shape/schema_objects.hpp"
#include "quelmar/schema/class_table.hpp"
#include "quelmar/schema/file_records.hpp"

namespace quelmar::testing {

// The class table of the first corpus project saved in `year`, parsed once;
// null when the corpus has none.
inline const ClassTable* corpus_project_table(int year) {
  static std::map<int, std::unique_ptr<ClassTable>> cache;
  auto [it, inserted] = cache.try_emplace(year);
  if (!inserted) return it->second.get();
  for (const std::string& name : corpus::corpus_files()) {
    if (!name.starts_with(std::to_string(year)) || !name.ends_with(".rvt")) continue;
    auto file = RvtFile::open_bytes(corpus::read_file_bytes(corpus::corpus_file(name)));
    if (!file) continue;
    auto table = quelmar::class_table_copy(*file);
    if (!table) continue;
    it->second = std::make_unique<ClassTable>(std::move(*table));
    break;
  }
  return it->second.get();
}

// The schema of that table with its own id width.
inline std::optional<DirectShapeSchema> corpus_schema(int year) {
  const ClassTable* table = corpus_project_table(year);
  if (!table) return std::nullopt;
  auto schema = direct_shape_schema(*table, table->has_32bit_element_ids() ? 4 : 8);
  if (!schema) return std::nullopt;
  return *schema;
}

#define DS_SCHEMA_OR_SKIP(var, year)                                      \
  const auto var##_found = ::quelmar::testing::corpus_schema(year);       \
  if (!var##_found) GTEST_SKIP() << "no " #year " project in the corpus"; \
  const DirectShapeSchema& var = *var##_found

// A unit cube of 12 outward triangles.
inline DirectShapeRequest cube_request() {
  DirectShapeRequest r;
  r.name = "cube";
  r.category = -2000151;  // Generic Models
  r.vertices = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
  r.triangles = {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
                 {1, 2, 6}, {1, 6, 5}, {2, 3, 7}, {2, 7, 6}, {3, 0, 4}, {3, 4, 7}};
  return r;
}

// `count` disjoint triangles in the plane z = 0.
inline DirectShapeRequest strip_request(std::size_t count) {
  DirectShapeRequest r;
  r.name = "strip";
  r.category = -2000151;
  r.vertices.reserve(count * 3);
  r.triangles.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const float x = static_cast<float>(i);
    const auto base = static_cast<std::uint32_t>(r.vertices.size());
    r.vertices.push_back({x, 0, 0});
    r.vertices.push_back({x + 0.5f, 0, 0});
    r.vertices.push_back({x, 1, 0});
    r.triangles.push_back({base, base + 1, base + 2});
  }
  return r;
}

// Decodes a built body as a reader does (the root numbered 2) and checks
// that it decodes whole and re-encodes to the very same bytes.
inline DecodedRecord decode_built_body(const ClassTable& table,
                                       const std::vector<std::uint8_t>& body) {
  const OverrideLengths none;
  EXPECT_GE(body.size(), 2u);
  const auto root = static_cast<std::uint16_t>(body[0] | body[1] << 8);
  DecodedRecord record = decode_record(table, none, body, 2, root, kElementRootIndex);
  EXPECT_TRUE(record.complete()) << (record.error ? record.error->msg : "stopped at a blob");
  EXPECT_EQ(record.end, body.size());
  auto again = encode_record_body(table, none, record);
  EXPECT_TRUE(again.has_value()) << (again ? "" : again.error());
  if (again) {
    EXPECT_EQ(*again, body);
  }
  return record;
}

inline std::string class_name_of(const ClassTable& table, const Object& object) {
  const ClassDef* def = table.class_def(object.tag);
  return def ? def->name : std::string("?");
}

inline std::vector<std::string> field_names(const Object& object) {
  std::vector<std::string> names;
  for (const ObjectField& f : object.fields) names.push_back(f.name_text());
  return names;
}

inline std::optional<std::int64_t> int_field(const Object& object, std::string_view name) {
  const ArchiveValue* v = object.field(name);
  if (!v) return std::nullopt;
  if (const auto* i = v->get_if<av::Int>()) return i->value;
  return std::nullopt;
}

inline std::optional<std::int64_t> id_field(const Object& object, std::string_view name) {
  const ArchiveValue* v = object.field(name);
  if (!v) return std::nullopt;
  return element_id_of_value(*v);
}

}  // namespace quelmar::testing
