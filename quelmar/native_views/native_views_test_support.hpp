#pragma once

// Fixtures of the view and wall reader tests: a small class table with view,
// wall and level classes whose element ids are 4 or 8 bytes wide, record
// bodies encoded with the archive encoder, and files that hold runs of them
// under a real schema stream (so that the file's own class table is read).

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "quelmar/archive/archive_test_support.hpp"
#include "quelmar/archive/object_encoder.hpp"
#include "quelmar/cfb/compound_file_writer.hpp"
#include "quelmar/container/bch_parity.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/partitions/partition_scan.hpp"
#include "quelmar/partitions/test_support.hpp"
#include "quelmar/schema/file_records.hpp"

namespace quelmar::views_testing {

using Bytes = std::vector<std::uint8_t>;
using partitions_testing::RecordSpec;
using quelmar::testing::field;
using quelmar::testing::named;
using quelmar::testing::type_word;

struct Schema {
  ClassTable table;
  unsigned id_width = 4;
  std::uint16_t element = 0;
  std::uint16_t view = 0;       // "DBView": m_viewName (text) and the view's ids
  std::uint16_t plan = 0;       // "DBViewPlan"
  std::uint16_t section = 0;    // "DBViewSection"
  std::uint16_t other = 0;      // "Other": m_viewName too, but no view class
  std::uint16_t int_named = 0;  // "DBViewOdd": m_viewName is an integer
};

inline Schema schema(unsigned id_width) {
  quelmar::testing::TableBuilder b;
  Schema s;
  b.add("Identifier",
        {field(id_width == 4 ? "m_id" : "m_id64", type_word(id_width == 4 ? 4 : 11))});
  s.element = b.add("Element", {field("m_id", type_word(4)), field("m_famId", type_word(4))});
  s.view = b.add("DBView",
                 {field("m_viewName", type_word(8)), field("m_sheetViewportElemId", type_word(4)),
                  field("m_genElemId", type_word(4)), field("m_viewerId", type_word(4)),
                  field("m_dbViewTypeId", type_word(4))},
                 s.element);
  s.plan = b.add("DBViewPlan", {}, s.view);
  s.section = b.add("DBViewSection", {}, s.view);
  s.other = b.add("Other", {field("m_id", type_word(4)), field("m_viewName", type_word(8))});
  s.int_named =
      b.add("DBViewOdd", {field("m_id", type_word(4)), field("m_viewName", type_word(4))});
  s.table = b.build();
  s.id_width = element_id_width(s.table);
  return s;
}

struct ViewSpec {
  std::int32_t id = 0;
  std::string name;
  std::int32_t sheet_viewport = -1;
  std::int32_t level = -1;
  std::int32_t viewer = 0;
  std::int32_t view_type = 0;
};

inline Bytes body_of(const ClassTable& table, const Object& object) {
  static const OverrideLengths kNone;
  auto encoded = encode_object_to_vec(table, kNone, object);
  EXPECT_TRUE(encoded.has_value()) << (encoded ? "" : encoded.error());
  Bytes out(2);
  store_u16le(out.data(), object.tag);
  if (encoded) out.insert(out.end(), encoded->begin(), encoded->end());
  return out;
}

inline Bytes view_body(const Schema& s, std::uint16_t tag, const ViewSpec& v) {
  Object o;
  o.tag = tag;
  o.fields = {named("m_id", av::Int{v.id}),
              named("m_famId", av::Int{-1}),
              named("m_viewName", av::Str{v.name}),
              named("m_sheetViewportElemId", av::Int{v.sheet_viewport}),
              named("m_genElemId", av::Int{v.level}),
              named("m_viewerId", av::Int{v.viewer}),
              named("m_dbViewTypeId", av::Int{v.view_type})};
  return body_of(s.table, o);
}

inline Bytes other_body(const Schema& s, std::int32_t id, std::string name) {
  Object o;
  o.tag = s.other;
  o.fields = {named("m_id", av::Int{id}), named("m_viewName", av::Str{std::move(name)})};
  return body_of(s.table, o);
}

inline Bytes int_named_body(const Schema& s, std::int32_t id) {
  Object o;
  o.tag = s.int_named;
  o.fields = {named("m_id", av::Int{id}), named("m_viewName", av::Int{5})};
  return body_of(s.table, o);
}

inline Bytes run_of(const std::vector<RecordSpec>& records, unsigned id_width,
                    std::uint32_t kind = kElementFrameKind) {
  return partitions_testing::record_run(records, id_width, kind == kPlainFrameKind);
}

// The stored "Formats/Latest" of a real file, with its class table, so that
// a fixture file reads as one of that release (its id width included).
struct RealSchema {
  Bytes formats_stream;
  ClassTable table;
};

// Read once per file and process: parsing a schema is the slow part of a test.
inline const RealSchema& real_schema(const std::string& corpus_file) {
  static std::map<std::string, RealSchema> cache;
  if (const auto it = cache.find(corpus_file); it != cache.end()) return it->second;
  RealSchema& out = cache[corpus_file];
  auto file = RvtFile::open_bytes(corpus::read_file_bytes(corpus::corpus_file(corpus_file)));
  EXPECT_TRUE(file.has_value());
  if (!file) return out;
  auto stream = file->read_stream("Formats/Latest", file->limits().max_stream_bytes);
  auto table = quelmar::class_table_copy(*file);
  EXPECT_TRUE(stream.has_value() && table.has_value());
  if (stream) out.formats_stream = std::move(*stream);
  if (table) out.table = std::move(*table);
  return out;
}

// A file with that schema and one partition stream per entry, each a list
// of frames, stored in checksum blocks as real files are; `stored` streams
// (an element table, say) are written as they are, before the partitions.
inline RvtFile file_with_schema(
    const RealSchema& schema,
    const std::vector<std::pair<std::string, std::vector<partitions_testing::FrameSpec>>>& streams,
    const std::vector<std::pair<std::string, Bytes>>& stored = {}) {
  cfb::CompoundFileWriter writer(4);
  EXPECT_TRUE(writer.write_stream("Formats/Latest", schema.formats_stream).has_value());
  for (const auto& [name, bytes] : stored)
    EXPECT_TRUE(writer.write_stream(name, bytes).has_value());
  for (const auto& [name, frames] : streams) {
    auto blocks = encode_checksum_blocks(partitions_testing::build_partition(frames).payload);
    EXPECT_TRUE(blocks.has_value());
    EXPECT_TRUE(writer.write_stream(name, blocks ? *blocks : Bytes{}).has_value());
  }
  auto bytes = writer.finish();
  EXPECT_TRUE(bytes.has_value());
  auto file = RvtFile::open_shared(SharedBytes(std::move(*bytes)), ReadLimits{});
  EXPECT_TRUE(file.has_value());
  return std::move(*file);
}

inline partitions_testing::FrameSpec frame_of(Bytes inflated, std::uint32_t kind) {
  partitions_testing::FrameSpec f;
  f.kind = kind;
  f.inflated = std::move(inflated);
  return f;
}

}  // namespace quelmar::views_testing
