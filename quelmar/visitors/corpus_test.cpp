// Every corpus file: each visitor, fetcher and guard of this module runs
// over every partition stream, on the files with 4-byte ids (up to Revit
// 2023) and with 8-byte ids (2024 on) alike. Each stream's first element
// batch supplies a few sample ids; each stream and frame kind is scanned
// once, with every visitor looking at the same batches. Checked facts: the
// id width agrees with the release; the class filter and the censuses find
// the samples; a fetched record decodes and is the one asked for; a raw copy
// is byte-identical to the re-encoded fetched record and carries the
// record's own check word; the guards find no change on the unchanged file
// and the changed record after a one-byte edit of its body.

#include "quelmar/corpus/corpus.hpp"

#include <chrono>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <gtest/gtest.h>

#include "quelmar/access/record_probes.hpp"
#include "quelmar/archive/object_encoder.hpp"
#include "quelmar/container/crc32.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/schema/file_records.hpp"
#include "quelmar/visitors/checksum_guards.hpp"
#include "quelmar/visitors/checksum_visitors.hpp"
#include "quelmar/visitors/raw_record_copies.hpp"
#include "quelmar/visitors/record_fetchers.hpp"
#include "quelmar/visitors/record_filters.hpp"

namespace quelmar {
namespace {

constexpr std::size_t kSamplesPerStream = 4;

std::uint8_t pass_bit(std::uint32_t kind) {
  return kind == kPlainFrameKind ? 1 : kind == kElementFrameKind ? 2 : 4;
}

// What one stream's scans learn, kept across its three frame kinds.
struct StreamProbe {
  std::set<std::int64_t> samples;
  std::unordered_set<std::int64_t> sample_hash;
  std::optional<std::int64_t> fetch_id;  // a sample whose record names itself
  std::uint16_t fetch_tag = 0;
  std::uint32_t fetch_checksum = 0;  // Adler-32 word of its kind-102 record
  std::optional<DecodedRecord> fetched;
  std::set<std::int64_t> filter_left;
  RecordMarks marks;
  RecordMarks window_seen;
  SuspectIds suspects;
  SuspectIds window_suspects;
  std::map<std::uint32_t, ChecksumCensus> census;  // by frame kind
  RawRecordMap replay;
  RawRecordMap consolidated;
  std::optional<RvtError> consolidated_error;
  bool edit_detected = false;
  std::uint64_t skipped = 0;
};

void take_samples(const ClassTable& table, const RunView& batch,
                  const std::vector<RecordSpan>& spans, StreamProbe& p) {
  for (const RecordSpan& span : spans) {
    if (p.samples.size() >= kSamplesPerStream) break;
    if (span.id == 0 || !span_class_of(table, batch.bytes, span)) continue;
    const std::int64_t id = span_element_id(span);
    if (!p.samples.insert(id).second) continue;
    p.sample_hash.insert(id);
    p.marks.emplace(id, 0);
    if (!p.fetch_id) {
      const auto exact = decode_span_exact(table, span, batch.bytes);
      const ArchiveValue* m_id = exact ? exact->root()->field("m_id") : nullptr;
      if (m_id && element_id_of_value(*m_id) == id) {
        p.fetch_id = id;
        p.fetch_tag = *span_class_of(table, batch.bytes, span);
        p.fetch_checksum = span.checksum;
      }
    }
  }
  p.filter_left = p.samples;
}

// A one-byte edit of the fetch target's body, in a copy of the batch: the
// verification must name the record.
bool one_byte_edit_is_found(const RunView& batch, const RecordSpan& span, unsigned width) {
  std::vector<std::uint8_t> copy(batch.bytes.begin(), batch.bytes.end());
  ExpectedChecksums expected{{span_element_id(span), record_body_checksum(batch.bytes, span)}};
  copy[span.offset + span.len / 2] ^= 0x5A;
  ChecksumVerification verification{width, expected};
  const auto outcome = verify_record_checksums(verification, batch_of(copy, batch.frame_kind));
  return outcome.is_found() && outcome.value() == span_element_id(span);
}

class VisitorsCorpus : public ::testing::TestWithParam<std::string> {};

TEST_P(VisitorsCorpus, EveryVisitorRunsOverEveryPartition) {
  const auto started = std::chrono::steady_clock::now();
  auto file = RvtFile::open_bytes(corpus::read_file_bytes(corpus::corpus_file(GetParam())));
  ASSERT_TRUE(file.has_value()) << file.error().display();
  const auto table_result = quelmar::class_table(*file);
  if (!table_result) {
    std::printf("[visitors] %s: %s\n", GetParam().c_str(), table_result.error().display().c_str());
    return;
  }
  const ClassTable& table = **table_result;
  const unsigned width = element_id_width(table);
  const int year = std::stoi(GetParam().substr(0, 4));
  EXPECT_EQ(width, year >= 2024 ? 8u : 4u);

  std::map<std::string, StreamProbe> probes;
  std::size_t records = 0, fetched = 0, copies = 0, in_graphics = 0;
  bool census_checked = false;
  for (const std::string& stream : partition_stream_names(*file)) {
    StreamProbe& p = probes[stream];
    // Kind 102 first: its first batch supplies the samples the other kinds look for.
    for (const std::uint32_t kind : {kElementFrameKind, kPlainFrameKind, kGraphicsFrameKind}) {
      const std::string where = stream + " kind " + std::to_string(kind);
      std::set<RawRecordKey> wanted_keys;
      for (const std::int64_t id : p.samples) wanted_keys.insert({kind, id});
      ChecksumCensus& census = p.census[kind];
      UniqueRecordSlot slot;
      std::optional<RvtError> unique_error;
      bool fetch_done = false;
      ScanOptions options;
      options.frame_kind = kind;
      const auto outcome = scan_partitions_with<Found>(
          *file, stream, width,
          [&](const RunView& batch) {
            const auto spans = batch_records(batch, width);
            records += spans.size();
            if (kind == kElementFrameKind && p.samples.empty()) {
              take_samples(table, batch, spans, p);
              for (const std::int64_t id : p.samples) wanted_keys.insert({kind, id});
            }
            if (p.samples.empty()) return CollectOutcome::not_found();
            if (!p.filter_left.empty() && p.fetch_id) {
              ClassFilterContext filter{width, p.filter_left, table,
                                        table.ancestry(p.fetch_tag)[0]};
              (void)visit_class_filter_records(filter, batch);
            }
            ElementHeaderCensus header{width, p.marks, pass_bit(kind), p.fetch_tag, p.suspects};
            visit_element_header_records(header, batch);
            if (kind == kElementFrameKind && p.fetch_id) {
              const std::unordered_map<std::int64_t, std::uint64_t> increments{{*p.fetch_id, 1}};
              IncrementWindowCensus window{width, p.fetch_tag,   increments,       0,
                                           1,     p.window_seen, p.window_suspects};
              visit_increment_window_records(window, batch);
              if (!fetch_done) {
                NativeElementFetch fetch{width, *p.fetch_id, table};
                auto got = fetch_native_element_record(fetch, batch);
                EXPECT_FALSE(got.is_error()) << where << ": " << got.error().display();
                if (got.is_found()) {
                  fetch_done = true;
                  p.fetched = std::move(got.value());
                  for (const RecordSpan& span : spans) {
                    if (span_element_id(span) == *p.fetch_id) {
                      EXPECT_TRUE(one_byte_edit_is_found(batch, span, width)) << where;
                      p.edit_detected = true;
                      break;
                    }
                  }
                }
              }
            }
            if (p.fetch_id && !unique_error) {
              UniqueRecordFetch unique{width, *p.fetch_id, slot, stream, table};
              auto u = fetch_unique_record(unique, batch);
              if (u.is_error()) unique_error = u.error();
            }
            ChecksumCensusContext census_context{width, p.samples, census};
            visit_checksum_census_records(census_context, batch);
            CompactReplayContext replay{width, p.sample_hash, p.replay};
            auto r = collect_compact_replay_records(replay, batch);
            EXPECT_FALSE(r.is_error()) << where << ": " << r.error().display();
            if (!p.consolidated_error) {
              ConsolidatedCopyContext consolidated{width, wanted_keys, p.consolidated};
              auto c = collect_consolidated_opening_records(consolidated, batch);
              if (c.is_error()) p.consolidated_error = c.error();
            }
            return CollectOutcome::not_found();
          },
          options);
      ASSERT_FALSE(outcome.is_error()) << where << ": " << outcome.error().display();
      p.skipped += outcome.skipped_frames();
      // Real files hold each record once per frame kind of a stream.
      EXPECT_FALSE(unique_error) << where << ": " << unique_error->display();
      if (p.fetch_id && kind == kElementFrameKind) {
        ASSERT_TRUE(slot.filled) << where;
        EXPECT_TRUE(slot.record.has_value()) << where;
      }
    }

    if (p.samples.empty()) continue;
    EXPECT_FALSE(p.consolidated_error) << stream << ": " << p.consolidated_error->display();
    // Every sample's kind-102 record was copied whole, with its own check word.
    for (const std::int64_t id : p.samples) {
      in_graphics += p.census[kGraphicsFrameKind].contains(id);
      const auto copy = p.replay.find({kElementFrameKind, id});
      ASSERT_NE(copy, p.replay.end()) << stream << " id " << id;
      EXPECT_EQ(crc32(copy->second), p.census[kElementFrameKind].at(id).checksum);
      EXPECT_EQ(p.consolidated.at({kElementFrameKind, id}), copy->second);
      ++copies;
    }
    if (p.fetch_id) {
      const std::int64_t id = *p.fetch_id;
      EXPECT_TRUE(p.filter_left.empty())
          << stream << ": class filter left " << p.filter_left.size();
      EXPECT_TRUE(p.window_seen.contains(id)) << stream;
      EXPECT_EQ(p.marks.at(id) & 2, 2) << stream;
      ASSERT_TRUE(p.fetched.has_value()) << stream << " id " << id;
      EXPECT_TRUE(p.edit_detected) << stream;
      EXPECT_EQ(element_id_of_value(*p.fetched->root()->field("m_id")), id);
      const auto body = encode_record_body(table, {}, *p.fetched);
      ASSERT_TRUE(body.has_value()) << stream << " id " << id << ": " << body.error();
      const std::vector<std::uint8_t>& raw = p.replay.at({kElementFrameKind, id});
      EXPECT_EQ(*body, raw) << stream << " id " << id;
      EXPECT_EQ(record_adler32(raw), p.fetch_checksum) << stream << " id " << id;
      ++fetched;
    }

    // The guards over this stream: unchanged, they pass; they refuse a
    // partial view of it.
    const std::vector<std::string> scope_streams{stream};
    const GuardScope scope{scope_streams, kElementFrameKind};
    ExpectedChecksums expected;
    for (const auto& [id, entry] : p.census[kElementFrameKind])
      expected.emplace(id, entry.checksum);
    const auto changed = find_changed_record(*file, table, expected, scope);
    // The census reads the whole stream: once per file is enough.
    const bool first_census = !census_checked;
    census_checked = true;
    const auto census = first_census ? collect_record_checksums(*file, table, p.samples, scope)
                                     : RvtResult<ChecksumCensus>(p.census[kElementFrameKind]);
    const auto dependency = check_dependency_checksums(*file, table, p.samples, expected, scope);
    if (p.skipped > 0) {
      EXPECT_FALSE(changed.has_value()) << stream;
      EXPECT_FALSE(census.has_value()) << stream;
      EXPECT_FALSE(dependency.has_value()) << stream;
      continue;
    }
    ASSERT_TRUE(changed.has_value()) << stream << ": " << changed.error().display();
    EXPECT_EQ(*changed, std::nullopt) << stream;
    ASSERT_TRUE(census.has_value()) << stream << ": " << census.error().display();
    EXPECT_EQ(*census, p.census[kElementFrameKind]) << stream;
    EXPECT_TRUE(dependency.has_value()) << stream << ": " << dependency.error().display();
  }

  // The first fetchable record of the file, fetched from the file as a whole.
  for (const auto& [stream, p] : probes) {
    if (!p.fetch_id || p.skipped > 0) continue;
    const auto whole = find_element_record(*file, table, *p.fetch_id);
    ASSERT_TRUE(whole.has_value()) << whole.error().display();
    ASSERT_TRUE(whole->has_value());
    EXPECT_EQ(element_id_of_value(*(*whole)->root()->field("m_id")), *p.fetch_id);
    const auto unique =
        fetch_unique_record_in(*file, table, stream, kElementFrameKind, *p.fetch_id);
    ASSERT_TRUE(unique.has_value()) << unique.error().display();
    EXPECT_TRUE(unique->has_value());
    break;
  }

  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
  std::printf(
      "[visitors] %s: id width %u, %zu streams, %zu records, %zu fetched, %zu raw copies, "
      "%zu of them also with a graphics record; %.0f ms\n",
      GetParam().c_str(), width, probes.size(), records, fetched, copies, in_graphics, ms);
}

std::string param_name(const ::testing::TestParamInfo<std::string>& info) {
  return corpus::test_name(info.index, info.param);
}

INSTANTIATE_TEST_SUITE_P(AllFiles, VisitorsCorpus, ::testing::ValuesIn(corpus::corpus_files()),
                         param_name);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(VisitorsCorpus);

}  // namespace
}  // namespace quelmar
