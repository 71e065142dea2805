#include "quelmar/partitions/record_framing.hpp"

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

namespace quelmar {
namespace {

using Bytes = std::vector<std::uint8_t>;

void put(Bytes& b, std::uint64_t v, unsigned n) {
  for (unsigned i = 0; i < n; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

Bytes body_of(std::uint16_t tag, std::size_t extra) {
  Bytes b;
  put(b, tag, 2);
  for (std::size_t i = 0; i < extra; ++i) b.push_back(static_cast<std::uint8_t>(i * 7 + 1));
  return b;
}

TEST(RecordFraming, TaggedRecordsAreFoundAcrossFillerAndEndAtTheEndRecord) {
  for (unsigned w : {4u, 8u}) {
    SCOPED_TRACE(w);
    Bytes p = {0xAA, 0xBB, 0xCC};  // bytes of no record
    const Bytes a = body_of(40, 10), b = body_of(41, 0);
    append_record(p, 7, a, w, false);
    append_record(p, 99'999'999, b, w, false);
    const std::uint64_t end_at = p.size();
    append_end_record(p, w, false);
    const auto spans = scan_tagged_records(p, w);
    ASSERT_EQ(spans.size(), 2u);
    EXPECT_EQ(spans[0], (RecordSpan{7, 3 + w + 8, a.size(), record_adler32(a)}));
    EXPECT_EQ(spans[1].id, 99'999'999u);
    EXPECT_TRUE(record_checksum_matches(p, spans[1]));
    EXPECT_TRUE(is_end_record(p, end_at, w, false));
    EXPECT_FALSE(is_end_record(p, 3, w, false));
    EXPECT_EQ(skip_complete_records(p, 3, w, false, 1 << 20), p.size());
  }
}

TEST(RecordFraming, IdZeroIsARecordOnlyWithAMatchingCheckWord) {
  // Real files hold tagged records with element id 0; the check word tells
  // them from a false hit.
  const Bytes body = body_of(50, 20);
  Bytes good;
  append_record(good, 0, body, 4, false);
  append_record(good, 12, body_of(51, 3), 4, false);
  auto spans = scan_tagged_records(good, 4);
  ASSERT_EQ(spans.size(), 2u);
  EXPECT_EQ(spans[0].id, 0u);
  EXPECT_EQ(spans[1].id, 12u);
  EXPECT_EQ(skip_complete_records(good, 0, 4, false, 1 << 20), good.size());

  Bytes bad = good;
  bad[4] ^= 0x01;  // the check word of the id-0 record
  spans = scan_tagged_records(bad, 4);
  ASSERT_EQ(spans.size(), 1u);
  EXPECT_EQ(spans[0].id, 12u);
}

TEST(RecordFraming, RejectedCandidatesAreSkippedByteByByte) {
  struct Case {
    const char* what;
    std::uint64_t id;
    std::uint32_t len;
    std::int32_t trailing_delta;
  };
  const Case cases[] = {{"id past the limit", 100'000'000, 6, 0},
                        {"body of one byte", 5, 1, 0},
                        {"trailing length off by one", 5, 6, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes p;
    put(p, c.id, 4);
    put(p, 1, 4);
    put(p, c.len, 4);
    for (std::uint32_t i = 0; i < c.len; ++i) p.push_back(0);
    put(p, static_cast<std::uint32_t>(c.len + c.trailing_delta), 4);
    EXPECT_TRUE(scan_tagged_records(p, 4).empty());
    EXPECT_TRUE(scan_plain_records(p, 4).empty());
  }
  EXPECT_TRUE(scan_tagged_records(Bytes(15, 0), 4).empty());  // shorter than a header
}

TEST(RecordFraming, PlainScanStopsAtTheFirstBadRecordTaggedScanResynchronises) {
  Bytes p;
  append_record(p, 0, body_of(30, 4), 4, true);  // plain records may have id 0
  p.push_back(0xEE);
  append_record(p, 9, body_of(31, 4), 4, true);
  EXPECT_EQ(scan_plain_records(p, 4).size(), 1u);

  Bytes t;
  append_record(t, 3, body_of(30, 4), 8, false);
  t.insert(t.end(), {1, 2, 3, 4, 5});
  append_record(t, 4, body_of(31, 4), 8, false);
  const auto spans = scan_tagged_records(t, 8);
  ASSERT_EQ(spans.size(), 2u);
  EXPECT_EQ(spans[1].id, 4u);
}

TEST(RecordFraming, AnEndRecordIdWithAnotherHeaderIsSteppedOverByteByByte) {
  // Only a whole end record is stepped over whole: an end record's id with
  // another header (all bytes 0xFF, one short of an end record, so that a
  // step of an end record's length would land inside the record after) is
  // bytes of no record, and the record after them is found. The body limit
  // keeps the windows that straddle the two from reading as records.
  constexpr std::uint64_t kBodyLimit = 16;
  struct Case {
    const char* what;
    unsigned width;
    bool plain;
  };
  const Case cases[] = {{"tagged", 4, false},
                        {"tagged, eight-byte ids", 8, false},
                        {"plain", 4, true},
                        {"plain, eight-byte ids", 8, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes p(end_record_bytes(c.width, c.plain) - 1, 0xFF);
    const std::uint64_t first = p.size();
    append_record(p, 21, body_of(60, 3), c.width, c.plain);
    EXPECT_EQ(skip_complete_records(p, 0, c.width, c.plain, kBodyLimit), p.size());
    const Bytes cut(p.begin(), p.end() - 1);
    EXPECT_EQ(skip_complete_records(cut, 0, c.width, c.plain, kBodyLimit), first);
    if (c.plain) continue;
    const auto spans = scan_tagged_records(p, c.width);
    ASSERT_EQ(spans.size(), 1u);
    EXPECT_EQ(spans[0].offset, first + c.width + 8);
  }
}

TEST(RecordFraming, LongRunsKeepEveryRecordInOrder) {
  // A scan gathers its spans a batch at a time: runs ending just before,
  // at and past a batch's end, and over several batches, lose none.
  for (const std::size_t count : {std::size_t{127}, std::size_t{128}, std::size_t{129},
                                  std::size_t{256}, std::size_t{1000}}) {
    for (const bool plain : {false, true}) {
      SCOPED_TRACE(::testing::Message() << count << (plain ? " plain" : " tagged"));
      Bytes p;
      std::vector<RecordSpan> expected;
      for (std::size_t i = 0; i < count; ++i) {
        const Bytes body = body_of(static_cast<std::uint16_t>(i), i % 5);
        const std::uint64_t id = 1000 + 3 * i;
        expected.push_back(
            {id, p.size() + (plain ? 8u : 12u), body.size(), plain ? 0u : record_adler32(body)});
        append_record(p, id, body, 4, plain);
      }
      append_end_record(p, 4, plain);
      const auto spans = plain ? scan_plain_records(p, 4) : scan_tagged_records(p, 4);
      EXPECT_EQ(spans, expected);
      std::uint64_t resume = 0;
      EXPECT_EQ(plain ? spans : scan_tagged_records_growing(p, 4, resume), expected);
    }
  }
}

TEST(RecordFraming, AnyWidthPrefersTheWidthThatFindsMoreAndEightOnATie) {
  Bytes narrow;
  append_record(narrow, 5, body_of(30, 4), 4, true);
  append_record(narrow, 6, body_of(30, 4), 4, true);
  append_end_record(narrow, 4, true);
  EXPECT_EQ(scan_plain_records_any_width(narrow).size(), 2u);
  EXPECT_EQ(scan_plain_records(narrow, 8).size(), 0u);

  Bytes wide;
  append_record(wide, 5, body_of(30, 4), 8, true);
  const auto spans = scan_plain_records_any_width(wide);
  ASSERT_EQ(spans.size(), 1u);
  EXPECT_EQ(spans[0].offset, 12u);
}

TEST(RecordFraming, ResumePointOfAGrowingBuffer) {
  Bytes p;
  append_record(p, 5, body_of(30, 4), 4, false);
  const std::uint64_t first_end = p.size();
  append_record(p, 6, body_of(30, 40), 4, false);
  // The last record lacks its trailing length: resume at its start.
  Bytes cut(p.begin(), p.end() - 4);
  EXPECT_EQ(skip_complete_records(cut, 0, 4, false, 1 << 20), first_end);
  // Exactly at a record end: the buffer length.
  EXPECT_EQ(skip_complete_records(p, 0, 4, false, 1 << 20), p.size());
  // Fewer than a header's bytes after the last record: just after it.
  Bytes tail = p;
  tail.insert(tail.end(), {0xFF, 0xFF, 0xFF});
  EXPECT_EQ(skip_complete_records(tail, 0, 4, false, 1 << 20), p.size());
  // A body over the caller's limit is not a record: stepped over byte by byte.
  EXPECT_EQ(skip_complete_records(p, first_end, 4, false, 10), p.size() - 11);
  // The same API under the partition layer's name.
  EXPECT_EQ(complete_records_end(cut, 0, 4, false, 1 << 20), first_end);
}

// Where a growing buffer waits for the rest of a record, the end that
// record states; nothing where it waits for no record.
TEST(RecordFraming, AnIncompleteRecordStatesItsEnd) {
  Bytes p;
  append_record(p, 5, body_of(30, 4), 4, false);
  const std::uint64_t first_end = p.size();
  append_record(p, 6, body_of(30, 40), 4, false);
  const std::uint64_t second_end = p.size();
  Bytes ended = p;
  append_end_record(ended, 4, false);
  struct Case {
    const char* what;
    Bytes buffer;
    std::uint64_t start;
    std::uint64_t max_body;
    std::optional<std::uint64_t> end;
  };
  const Case cases[] = {
      {"a record without its trailing length", Bytes(p.begin(), p.end() - 4), first_end, 1 << 20,
       second_end},
      {"a record cut inside its body", Bytes(p.begin(), p.begin() + first_end + 20), first_end,
       1 << 20, second_end},
      {"a record that is whole", p, first_end, 1 << 20, std::nullopt},
      {"fewer bytes than a header", Bytes(p.begin(), p.begin() + first_end + 11), first_end,
       1 << 20, std::nullopt},
      {"a body over the limit", Bytes(p.begin(), p.end() - 4), first_end, 10, std::nullopt},
      {"the end record", ended, second_end, 1 << 20, std::nullopt},
      {"at the buffer's end", p, second_end, 1 << 20, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(incomplete_record_end(c.buffer, c.start, 4, false, c.max_body), c.end) << c.what;
}

TEST(RecordFraming, RecordsCrossingFrameBoundariesAreFoundInTheJoinedRun) {
  Bytes run;
  for (std::uint64_t id = 1; id <= 5; ++id) append_record(run, id, body_of(30, id * 9), 4, false);
  append_end_record(run, 4, false);
  // Slices of one run: the second frame starts inside a record.
  const Bytes frame1(run.begin(), run.begin() + 50), frame2(run.begin() + 50, run.end());
  EXPECT_LT(scan_tagged_records(frame1, 4).size() + scan_tagged_records(frame2, 4).size(), 5u);
  Bytes joined = frame1;
  joined.insert(joined.end(), frame2.begin(), frame2.end());
  EXPECT_EQ(scan_tagged_records(joined, 4).size(), 5u);
}

// Scans `run` piece by piece as a growing buffer: the kept bytes and the
// next piece each time, the last piece by the plain scan. Offsets are the
// run's.
std::vector<RecordSpan> scan_in_pieces(const Bytes& run, unsigned w, std::size_t piece) {
  std::vector<RecordSpan> out;
  Bytes buffer;
  std::uint64_t base = 0;
  for (std::size_t at = 0; at < run.size(); at += piece) {
    const std::size_t n = std::min(piece, run.size() - at);
    buffer.insert(buffer.end(), run.begin() + at, run.begin() + at + n);
    const bool last = at + n == run.size();
    std::uint64_t resume = 0;
    auto spans =
        last ? scan_tagged_records(buffer, w) : scan_tagged_records_growing(buffer, w, resume);
    for (RecordSpan span : spans) {
      span.offset += base;
      out.push_back(span);
    }
    if (last) break;
    EXPECT_LE(resume, buffer.size());
    buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(resume));
    base += resume;
  }
  return out;
}

TEST(RecordFraming, AGrowingRunScannedPieceByPieceGivesTheRecordsOfOneScan) {
  for (unsigned w : {4u, 8u}) {
    SCOPED_TRACE(w);
    Bytes run = {0xAA, 0xBB};
    append_record(run, 7, body_of(40, 30), w, false);
    // A record whose body holds what looks like a whole record: a piece that
    // ends inside it must not let the scan take the inner one.
    Bytes outer = body_of(42, 3);
    append_record(outer, 5, body_of(43, 9), w, false);
    outer.push_back(0x11);
    append_record(run, 8, outer, w, false);
    append_end_record(run, w, false);  // a run boundary inside the joined bytes
    run.insert(run.end(), {0x01, 0x02, 0x03});
    append_record(run, 0, body_of(44, 5), w, false);  // id 0 with its check word
    append_record(run, 9, body_of(45, 200), w, false);
    append_end_record(run, w, false);
    const auto whole = scan_tagged_records(run, w);
    ASSERT_EQ(whole.size(), 4u);
    for (const std::size_t piece : {1u, 2u, 5u, 13u, 31u, 64u, 1000u})
      EXPECT_EQ(scan_in_pieces(run, w, piece), whole) << "pieces of " << piece;
  }
}

TEST(RecordFraming, ClampedEndNeverPassesThePayload) {
  EXPECT_EQ((RecordSpan{1, 10, 20, 0}).clamped_end(100), 30u);
  EXPECT_EQ((RecordSpan{1, 10, 200, 0}).clamped_end(100), 100u);
  EXPECT_EQ((RecordSpan{1, 150, 2, 0}).clamped_end(100), 100u);
  EXPECT_EQ(record_adler32({}), 1u);
}

}  // namespace
}  // namespace quelmar
