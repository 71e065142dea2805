// An episode record decoded from the donor partition's map: a real roof's
// element part decodes; a missing record, a body under two bytes and a body
// with bytes after its end are refused with their texts.

#include "quelmar/native_roofs/roof_episode.hpp"

#include <gtest/gtest.h>

#include "quelmar/access/record_accessors.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/native_floors/active_records.hpp"
#include "quelmar/partitions/frame_layout.hpp"
#include "quelmar/schema/file_records.hpp"
#include "quelmar/visitors/record_visitors.hpp"

namespace quelmar {
namespace {

// The refused bodies are derived from a real roof record, so each case differs from a decodable
// one in a single respect: the kind asked for, the length, or one extra byte.
TEST(RoofEpisode, RecordsDecodeWholeOrAreRefused) {
  auto file =
      RvtFile::open_bytes(corpus::read_file_bytes(corpus::corpus_file("2023_unwrapElement.rvt")));
  ASSERT_TRUE(file.has_value());
  auto classes = class_table(*file);
  ASSERT_TRUE(classes.has_value());
  const NativeRecordLookup lookup(*file, **classes);
  auto runs = lookup.runs(kElementFrameKind);
  ASSERT_TRUE(runs.has_value());
  constexpr std::int64_t kRoof = 3448;
  std::vector<std::uint8_t> body;
  // Each span is an offset and length into its own run's inflated bytes. Assigning replaces the
  // body, so if several records carry the roof's id, the last one met is kept.
  for (const InflatedRun& run : **runs)
    for (const RecordSpan& span : run.records)
      if (span_element_id(span) == kRoof)
        body.assign(run.bytes.begin() + static_cast<std::ptrdiff_t>(span.offset),
                    run.bytes.begin() + static_cast<std::ptrdiff_t>(span.offset + span.len));
  ASSERT_FALSE(body.empty());
  RoofEpisodeRecords records;
  records[{kElementFrameKind, kRoof}] = body;
  // Taking the first byte relies on the assertion above that the body is not empty. One byte is
  // just under the two the decoder requires.
  records[{kElementFrameKind, 5}] = {body[0]};
  records[{kElementFrameKind, 6}] = body;
  records[{kElementFrameKind, 6}].push_back(0);

  // The unaltered body must decode first; otherwise the refusal for id 6 could not be put down to
  // its added zero byte.
  auto roof = decode_episode_record(**classes, records, kElementFrameKind, kRoof);
  ASSERT_TRUE(roof.has_value()) << roof.error().display();
  EXPECT_TRUE(class_named(**classes, roof->root()->tag, "ProfileRoof"));
  struct Case {
    std::uint32_t kind;
    std::int64_t id;
    const char* refusal;
  };
  // The first case asks for an id the map does hold, but under another kind, so it shows that both
  // halves of the key count.
  const Case cases[] = {
      {kPlainFrameKind, kRoof, "incomplete native roof episode"},
      {kElementFrameKind, 5, "truncated native roof record"},
      {kElementFrameKind, 6, "incomplete native roof record 6, kind 0x66"},
  };
  for (const Case& c : cases) {
    auto decoded = decode_episode_record(**classes, records, c.kind, c.id);
    ASSERT_FALSE(decoded) << c.refusal;
    EXPECT_EQ(decoded.error().text(), c.refusal);
  }
}

}  // namespace
}  // namespace quelmar
