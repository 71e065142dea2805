#pragma once

// Fixtures of the view and wall reader tests: a small class table with view,
// wall and level classes whose element ids are 4 or 8 bytes wide, record
// bodies encoded with the archive encoder, and files that hold runs of them
// under a real schema stream (so that the file's own class table is read).

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "quelmar/archive/archive_test_support.hpp"
#include "quelmar/archive/object_encoder.hpp"
#include "quelmar/archive/record_decoder.hpp"
#include "quelmar/cfb/compound_file_writer.hpp"
#include "quelmar/container/bch_parity.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/element_index/element_table_test_support.hpp"
#include "quelmar/element_index/live_record_scan.hpp"
#include "quelmar/partitions/partition_scan.hpp"
#include "quelmar/partitions/test_support.hpp"
#include "quelmar/schema/file_records.hpp"
#include "quelmar/visitors/record_visitors.hpp"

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
  // The tag goes in front of the encoded object rather than the object after
  // a two-byte buffer, which g++ 12 took for a copy past that buffer's end.
  Bytes out = encoded ? std::move(*encoded) : Bytes{};
  const std::uint8_t tag[] = {static_cast<std::uint8_t>(object.tag),
                              static_cast<std::uint8_t>(object.tag >> 8)};
  out.insert(out.begin(), std::begin(tag), std::end(tag));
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

// A record of a real file, to store again in a fixture: its body (the
// class tag, then the record) and its root object decoded alone.
struct RealRecord {
  std::int64_t id = 0;
  std::uint16_t tag = 0;
  Bytes body;
  std::optional<Object> root;  // none where the root does not decode alone
};

// The first current element record of `file` that `wanted` (its id and
// class tag) picks.
inline std::optional<RealRecord> first_real_record(
    const RvtFile& file, const ClassTable& table,
    const std::function<bool(std::int64_t, std::uint16_t)>& wanted) {
  std::optional<RealRecord> out;
  const OverrideLengths none;
  auto scanned = scan_live_records(
      file, element_id_width(table), kElementFrameKind,
      [&](std::span<const std::uint8_t> run, std::span<const RecordSpan> spans) -> RvtResult<bool> {
        for (const RecordSpan& span : spans) {
          const auto tag = span_class_of(table, run, span);
          if (!tag || !wanted(span_element_id(span), *tag)) continue;
          const auto body = span_body(run, span);
          out = RealRecord{span_element_id(span), *tag, Bytes(body.begin(), body.end()), {}};
          std::uint64_t position = span.offset + 2;
          const std::uint64_t end = span.clamped_end(run.size());
          if (auto root = decode_standalone_object(
                  table, none, run.first(static_cast<std::size_t>(end)), position, *tag))
            out->root = std::move(*root);
          return true;
        }
        return false;
      });
  if (!scanned) return std::nullopt;
  return out;
}

inline partitions_testing::FrameSpec frame_of(Bytes inflated, std::uint32_t kind) {
  partitions_testing::FrameSpec f;
  f.kind = kind;
  f.inflated = std::move(inflated);
  return f;
}

// A project that stores the same elements twice, as a later save leaves
// it: their current copies in "Partitions/12", listed first, and older ones
// in "Partitions/5" after them, with an element table that lists them and
// the `stored` streams.
inline RvtFile stored_twice(const RealSchema& schema, const std::vector<RecordSpec>& current,
                            const std::vector<RecordSpec>& older,
                            std::vector<std::pair<std::string, Bytes>> stored = {}) {
  const unsigned width = element_id_width(schema.table);
  std::vector<std::int64_t> ids;
  for (const RecordSpec& r : current) ids.push_back(static_cast<std::int64_t>(r.id));
  const std::int64_t greatest = ids.empty() ? 1 : *std::max_element(ids.begin(), ids.end());
  const Bytes table =
      width == 4 ? element_table_testing::table32(std::vector<std::int32_t>(ids.begin(), ids.end()),
                                                  static_cast<std::int32_t>(greatest))
                 : element_table_testing::table64(ids, greatest);
  stored.emplace_back("Global/ElemTable", element_table_testing::table_stream(table));
  return file_with_schema(schema,
                          {{"Partitions/12", {frame_of(run_of(current, width), kElementFrameKind)}},
                           {"Partitions/5", {frame_of(run_of(older, width), kElementFrameKind)}}},
                          stored);
}

}  // namespace quelmar::views_testing
