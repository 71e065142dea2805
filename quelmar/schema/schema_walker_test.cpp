#include "quelmar/schema/schema_walker.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quelmar {
namespace {

using ::testing::IsEmpty;
using Pairs = std::vector<std::pair<std::int32_t, std::int32_t>>;

SchemaField field(std::string name, std::optional<SchemaType> type) {
  return SchemaField{std::move(name), std::nullopt, std::move(type)};
}

// A class of three element-id fields with the given tag.
FormatsSchema three_ids(std::uint16_t tag) {
  SchemaClass c;
  c.name = "Ids";
  c.tag = tag;
  for (const char* n : {"m_a", "m_b", "m_id"}) c.fields.push_back(field(n, SchemaElementRef{}));
  return {{c}, {}};
}

void put_u16(std::vector<std::uint8_t>& b, std::uint16_t v) {
  b.push_back(v & 0xFF);
  b.push_back(v >> 8);
}
void put_u32(std::vector<std::uint8_t>& b, std::uint32_t v) {
  put_u16(b, v & 0xFFFF);
  put_u16(b, v >> 16);
}
// A record: tag word, then three (0, e) pairs.
void put_record(std::vector<std::uint8_t>& b, std::uint16_t tag, std::uint32_t e0) {
  put_u16(b, tag);
  for (std::uint32_t i = 0; i < 3; ++i) {
    put_u32(b, 0);
    put_u32(b, e0 + i);
  }
}

TEST(SchemaWalker, Scores) {
  EXPECT_EQ(score_walk_trial(Pairs{{0, 5}, {0, 6}, {0, 7}}), 3 * (10 + 20) + 25);
  EXPECT_FALSE(score_walk_trial(Pairs{{1, 0}, {1, 0}, {1, 0}}));
  EXPECT_FALSE(score_walk_trial(Pairs{{0, 5}, {0, 6}}));
  EXPECT_FALSE(score_walk_trial(Pairs{{-1, -1}, {-1, -1}, {-1, -1}}));
  EXPECT_EQ(score_walk_trial(Pairs{{-1, -1}, {0, 5}, {3, 70000}}), 10 + 20 - 10);
  EXPECT_EQ(score_walk_trial(Pairs{{0, 7}, {-1, -1}, {-1, -1}, {-1, -1}}), std::nullopt);
}

TEST(SchemaWalker, FindsRecordsAtEvenOffsetsOnly) {
  std::vector<std::uint8_t> bytes(4, 0);
  put_record(bytes, 300, 5);  // at offset 4
  bytes.push_back(0xEE);      // odd from here on
  put_record(bytes, 300, 9);
  bytes.resize(bytes.size() + 8, 0);
  const WalkResult r = walk_schema_candidates(three_ids(300), bytes, 0, WalkerLimits{});
  ASSERT_EQ(r.candidates.size(), 1u);
  EXPECT_EQ(r.candidates[0].offset, 6u);
  EXPECT_EQ(r.candidates[0].score, 115);
  EXPECT_EQ(r.candidates[0].class_name, "Ids");
  EXPECT_EQ(r.stopped_by, WalkLimit::None);
  EXPECT_EQ(r.scanned_bytes, bytes.size());
}

TEST(SchemaWalker, TinyStreamAndClassesWithoutTag) {
  const std::vector<std::uint8_t> three = {0x2C, 0x01, 0};
  const WalkResult r = walk_schema_candidates(three_ids(300), three, 0, WalkerLimits{});
  EXPECT_EQ(r.trials, 0u);
  EXPECT_THAT(r.candidates, IsEmpty());
  EXPECT_EQ(r.stopped_by, WalkLimit::None);
}

TEST(SchemaWalker, CandidatesSortedByScoreKeepingOrderOfTies) {
  std::vector<std::uint8_t> bytes;
  put_record(bytes, 300, 70000);  // low score
  put_record(bytes, 300, 5);
  put_record(bytes, 300, 5);
  bytes.resize(bytes.size() + 8, 0);
  const WalkResult r = walk_schema_candidates(three_ids(300), bytes, 0, WalkerLimits{});
  ASSERT_GE(r.candidates.size(), 3u);
  EXPECT_EQ(r.candidates[0].offset, 28u);
  EXPECT_EQ(r.candidates[1].offset, 54u);
  EXPECT_GT(r.candidates[1].score, r.candidates.back().score);
}

TEST(SchemaWalker, Limits) {
  std::vector<std::uint8_t> bytes;
  for (int i = 0; i < 50; ++i) put_record(bytes, 300, 5);
  bytes.resize(bytes.size() + 8, 0);
  {
    WalkerLimits limits;
    limits.max_scan_bytes = bytes.size() - 8;
    limits.max_candidates = 1000;
    const WalkResult r = walk_schema_candidates(three_ids(300), bytes, 0, limits);
    EXPECT_EQ(r.stopped_by, WalkLimit::ScanBytes);
    EXPECT_EQ(r.scanned_bytes, bytes.size() - 8);
    EXPECT_GE(r.candidates.size(), 49u);
  }
  {
    // The candidate list stays within its cap even after another limit was
    // reported first.
    WalkerLimits limits;
    limits.max_scan_bytes = bytes.size() - 8;
    limits.max_candidates = 3;
    const WalkResult r = walk_schema_candidates(three_ids(300), bytes, 0, limits);
    EXPECT_EQ(r.stopped_by, WalkLimit::ScanBytes);
    EXPECT_EQ(r.candidates.size(), 3u);
  }
  {
    WalkerLimits limits;
    limits.max_candidates = 4;
    const WalkResult r = walk_schema_candidates(three_ids(300), bytes, 0, limits);
    EXPECT_EQ(r.stopped_by, WalkLimit::Candidates);
    EXPECT_EQ(r.candidates.size(), 4u);
  }
  {
    WalkerLimits limits;
    limits.max_trial_offsets = 7;
    const WalkResult r = walk_schema_candidates(three_ids(300), bytes, 0, limits);
    EXPECT_EQ(r.stopped_by, WalkLimit::TrialOffsets);
    EXPECT_EQ(r.trials, 7u);
  }
  {
    // The trial window, not the stream, is too short: reported once, the
    // walk goes on.
    WalkerLimits limits;
    limits.max_per_record_decode_bytes = 20;
    const WalkResult r = walk_schema_candidates(three_ids(300), bytes, 0, limits);
    EXPECT_EQ(r.stopped_by, WalkLimit::RecordDecodeBytes);
    EXPECT_GT(r.trials, 40u);
  }
  EXPECT_EQ(walk_limit_code(WalkLimit::Candidates), "walker-max-candidates");
  EXPECT_EQ(walk_limit_text(WalkLimit::Candidates),
            "walker candidate list stopped at max_candidates");
}

// A tag is found wherever it lies among the words asked together, and up
// to the last word that leaves two bytes after it; a tag in the last two
// bytes is not tried.
TEST(SchemaWalker, FindsATagAtEveryEvenPlaceUpToTheEnd) {
  for (std::size_t at = 0; at <= 16; at += 2) {
    std::vector<std::uint8_t> bytes(at, 0);
    put_record(bytes, 300, 5);
    const WalkResult r = walk_schema_candidates(three_ids(300), bytes, 0, WalkerLimits{});
    ASSERT_EQ(r.candidates.size(), 1u) << at;
    EXPECT_EQ(r.candidates[0].offset, at + 2) << at;
    EXPECT_EQ(r.trials, 1u) << at;
  }
  for (std::size_t zeros = 0; zeros <= 16; zeros += 2) {
    std::vector<std::uint8_t> tried(zeros, 0);
    put_u16(tried, 300);
    put_u16(tried, 0);
    EXPECT_EQ(walk_schema_candidates(three_ids(300), tried, 0, WalkerLimits{}).trials, 1u) << zeros;
    std::vector<std::uint8_t> last(zeros + 2, 0);
    put_u16(last, 300);
    EXPECT_EQ(walk_schema_candidates(three_ids(300), last, 0, WalkerLimits{}).trials, 0u) << zeros;
  }
}

// A class that cannot reach the least score is counted at each of its tags
// like any other, and the walk still reports a trial of it that the record
// decode window would cut short; one that cannot read past the window
// never is.
TEST(SchemaWalker, AClassThatCannotScoreIsCountedAndItsWindowStillReported) {
  const auto one_class = [](std::vector<std::optional<SchemaType>> types) {
    SchemaClass c;
    c.name = "C";
    c.tag = 300;
    for (auto& type : types) c.fields.push_back(field("m_f", std::move(type)));
    return FormatsSchema{{c}, {}};
  };
  const SchemaType id = SchemaElementRef{};
  const SchemaType u64 = SchemaScalar{11, 8};
  const SchemaType u32 = SchemaScalar{5, 4};
  // Five records of three (0, e) pairs, or five tags each followed by a
  // length word of 40 and as many bytes as the records.
  std::vector<std::uint8_t> records;
  std::vector<std::uint8_t> long_texts;
  for (int i = 0; i < 5; ++i) {
    put_record(records, 300, 5);
    put_u16(long_texts, 300);
    put_u32(long_texts, 40);
    long_texts.resize(long_texts.size() + 20, 0);
  }
  records.resize(records.size() + 64, 0);
  long_texts.resize(long_texts.size() + 64, 0);
  struct Case {
    const char* what;
    FormatsSchema schema;
    const std::vector<std::uint8_t>& bytes;
    std::uint64_t window;
    WalkLimit stopped_by;
    std::size_t candidates;
  };
  const Case cases[] = {
      {"one id among the last three, all within the window", one_class({u32, u32, id}), records, 20,
       WalkLimit::None, 0},
      {"one id among the last three, reaching past the window", one_class({u64, u64, u64, id}),
       records, 20, WalkLimit::RecordDecodeBytes, 0},
      {"a text whose length runs past the window", one_class({SchemaUtf16Text{}, u32, id}),
       long_texts, 20, WalkLimit::RecordDecodeBytes, 0},
      {"the same text within a wide window", one_class({SchemaUtf16Text{}, u32, id}), long_texts,
       1 << 20, WalkLimit::None, 0},
      {"an untyped field after those past the window", one_class({u64, u64, u64, std::nullopt}),
       records, 20, WalkLimit::RecordDecodeBytes, 0},
      {"an untyped field first", one_class({std::nullopt, u64, u64, u64}), records, 20,
       WalkLimit::None, 0},
      {"fewer than three fields", one_class({u64, id}), records, 20, WalkLimit::None, 0},
      {"the same past a wide window", one_class({u64, u64, u64, id}), records, 1 << 20,
       WalkLimit::None, 0},
      {"three ids, which can score", one_class({id, id, id}), records, 1 << 20, WalkLimit::None, 5},
  };
  for (const Case& c : cases) {
    WalkerLimits limits;
    limits.max_per_record_decode_bytes = c.window;
    const WalkResult r = walk_schema_candidates(c.schema, c.bytes, 80, limits);
    EXPECT_EQ(r.trials, 5u) << c.what;
    EXPECT_EQ(r.stopped_by, c.stopped_by) << c.what;
    EXPECT_EQ(r.candidates.size(), c.candidates) << c.what;
  }
}

// `lead` zero words, ten words of tag 301, a record of class 300 that
// scores, ten more of tag 301, and room after them.
std::vector<std::uint8_t> tags_around_a_record(std::size_t lead) {
  std::vector<std::uint8_t> bytes(2 * lead, 0);
  for (int i = 0; i < 10; ++i) put_u16(bytes, 301);
  put_record(bytes, 300, 5);
  for (int i = 0; i < 10; ++i) put_u16(bytes, 301);
  bytes.resize(bytes.size() + 8, 0);
  return bytes;
}

// Tags whose classes are only counted (they can neither score nor reach
// past the window) are counted where they lie, in runs around a record that
// scores, at every place among the words asked together: the count, the
// candidates found and where the trial limit stops the walk are those of
// trying every tag in turn. The limit stops the walk at the first trial
// past it, not at the last one within it.
TEST(SchemaWalker, CountedOnlyTagsAreCountedUpToTheTrialLimit) {
  SchemaClass counted;
  counted.name = "Counted";
  counted.tag = 301;
  for (const SchemaType& type : {SchemaType{SchemaScalar{5, 4}}, SchemaType{SchemaScalar{5, 4}},
                                 SchemaType{SchemaElementRef{}}})
    counted.fields.push_back(field("m_f", type));
  FormatsSchema schema = three_ids(300);
  schema.classes.push_back(counted);
  struct Case {
    std::uint64_t most_trials;
    std::uint64_t trials;
    WalkLimit stopped_by;
    std::size_t candidates;
  };
  // Ten counted tags, the scoring record (the eleventh trial), ten more.
  const Case cases[] = {
      {1000, 21, WalkLimit::None, 1},       {21, 21, WalkLimit::None, 1},
      {20, 20, WalkLimit::TrialOffsets, 1}, {12, 12, WalkLimit::TrialOffsets, 1},
      {11, 11, WalkLimit::TrialOffsets, 1}, {10, 10, WalkLimit::TrialOffsets, 0},
      {9, 9, WalkLimit::TrialOffsets, 0},   {3, 3, WalkLimit::TrialOffsets, 0},
      {0, 0, WalkLimit::TrialOffsets, 0},
  };
  for (std::size_t lead = 0; lead < 4; ++lead) {
    const std::vector<std::uint8_t> bytes = tags_around_a_record(lead);
    for (const Case& c : cases) {
      WalkerLimits limits;
      limits.max_trial_offsets = c.most_trials;
      const WalkResult r = walk_schema_candidates(schema, bytes, 80, limits);
      EXPECT_EQ(r.trials, c.trials) << lead << " " << c.most_trials;
      EXPECT_EQ(r.stopped_by, c.stopped_by) << lead << " " << c.most_trials;
      ASSERT_EQ(r.candidates.size(), c.candidates) << lead << " " << c.most_trials;
      if (c.candidates == 1) {
        EXPECT_EQ(r.candidates[0].offset, 2 * lead + 22) << lead;
      }
    }
  }
}

// A tag that several classes share is tried once for each: counted in place
// when every one of them is only counted, and tried in turn when one of them
// may read past the window. Either way the count, the candidates and where
// the limit stops the walk are those of trying each class at each tag,
// limits that fall within one tag's trials among them.
TEST(SchemaWalker, ATagSharedByClassesCountsATrialForEach) {
  const auto class_on_301 = [](const char* name, std::vector<SchemaType> types) {
    SchemaClass c;
    c.name = name;
    c.tag = 301;
    for (SchemaType& type : types) c.fields.push_back(field("m_f", std::move(type)));
    return c;
  };
  const SchemaType u32 = SchemaScalar{5, 4};
  const SchemaType id = SchemaElementRef{};
  const SchemaClass counted = class_on_301("Counted", {u32, u32, id});
  const SchemaClass counted_too = class_on_301("CountedToo", {u32, id, u32});
  // Cannot score, but its text may read past the window: tried, not counted.
  const SchemaClass tried = class_on_301("Tried", {SchemaUtf16Text{}, u32, id});
  struct Case {
    const char* what;
    std::vector<SchemaClass> on_301;
  };
  const Case cases[] = {
      {"two classes only counted", {counted, counted_too}},
      {"one only counted, one tried", {counted, tried}},
      {"one tried, one only counted", {tried, counted}},
  };
  for (const Case& c : cases) {
    FormatsSchema schema = three_ids(300);
    for (const SchemaClass& on_301 : c.on_301) schema.classes.push_back(on_301);
    const std::uint64_t per_tag = c.on_301.size();
    // Ten shared tags, the scoring record, ten more.
    const std::uint64_t scoring_trial = 10 * per_tag + 1;
    const std::uint64_t all_trials = 20 * per_tag + 1;
    for (std::size_t lead = 0; lead < 4; ++lead) {
      const std::vector<std::uint8_t> bytes = tags_around_a_record(lead);
      for (const std::uint64_t most :
           {std::uint64_t{1000}, all_trials, all_trials - 1, scoring_trial + 1, scoring_trial,
            scoring_trial - 1, scoring_trial - 2, std::uint64_t{3}, std::uint64_t{0}}) {
        WalkerLimits limits;
        limits.max_trial_offsets = most;
        const WalkResult r = walk_schema_candidates(schema, bytes, 80, limits);
        const std::string where = fmt::format("{}, lead {}, limit {}", c.what, lead, most);
        EXPECT_EQ(r.trials, std::min(most, all_trials)) << where;
        EXPECT_EQ(r.stopped_by, most < all_trials ? WalkLimit::TrialOffsets : WalkLimit::None)
            << where;
        ASSERT_EQ(r.candidates.size(), most >= scoring_trial ? 1u : 0u) << where;
        if (!r.candidates.empty()) {
          EXPECT_EQ(r.candidates[0].offset, 2 * lead + 22) << where;
        }
      }
    }
  }
}

TEST(SchemaWalker, CountedPairArrays) {
  SchemaClass c;
  c.name = "Counted";
  c.tag = 400;
  c.fields.push_back(field("m_pairs", SchemaCompound{{}, std::nullopt, 14}));
  for (const char* n : {"m_a", "m_b", "m_id"}) c.fields.push_back(field(n, SchemaElementRef{}));
  const FormatsSchema schema{{c}, {}};
  auto stream = [](std::uint32_t count, std::uint32_t again) {
    std::vector<std::uint8_t> b;
    put_u16(b, 400);
    put_u32(b, count);
    b.resize(b.size() + 6 * count, 0);
    put_u32(b, again);
    b.resize(b.size() + 6 * count, 0);
    for (std::uint32_t i = 0; i < 3; ++i) {
      put_u32(b, 0);
      put_u32(b, 5 + i);
    }
    b.resize(b.size() + 8, 0);
    return b;
  };
  auto found_at_2 = [&](const std::vector<std::uint8_t>& b) {
    for (const auto& cand : walk_schema_candidates(schema, b, 0, WalkerLimits{}).candidates) {
      if (cand.offset == 2) return true;
    }
    return false;
  };
  EXPECT_TRUE(found_at_2(stream(1000, 1000)));
  EXPECT_FALSE(found_at_2(stream(1001, 1001)));
  EXPECT_FALSE(found_at_2(stream(1000, 999)));
}

TEST(SchemaWalker, DecodesValues) {
  std::uint64_t o = 0;
  const std::vector<std::uint8_t> text = {2, 0, 0, 0, 0xFF, 0xFE, 'A', 0, 9};
  EXPECT_EQ(decode_walker_value(text, o, SchemaUtf16Text{}), WalkerValue{WalkerText{"A"}});
  EXPECT_EQ(o, 8u);
  o = 0;
  const std::vector<std::uint8_t> bad = {2, 0, 0, 0, 0xFF, 0xFE, 0x00, 0xD8};
  EXPECT_EQ(decode_walker_value(bad, o, SchemaUtf16Text{}),
            (WalkerValue{WalkerRaw{{0xFF, 0xFE, 0x00, 0xD8}}}));
  EXPECT_EQ(o, 8u);

  o = 0;
  const std::vector<std::uint8_t> ints = {2, 0, 0, 0, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(decode_walker_value(ints, o, SchemaList{4, {}}),
            (WalkerValue{WalkerList{{{WalkerInt{1, 4, true}}, {WalkerInt{0xFFFFFFFF, 4, true}}}}}));
  EXPECT_EQ(o, 12u);
  o = 0;
  const std::vector<std::uint8_t> short_list = {5, 0, 0, 0, 1};
  EXPECT_EQ(decode_walker_value(short_list, o, SchemaList{1, {}}),
            WalkerValue{WalkerRaw{short_list}});
  EXPECT_EQ(o, 0u);
  o = 0;
  EXPECT_EQ(decode_walker_value(short_list, o, SchemaList{2, {}}),
            (WalkerValue{WalkerRaw{{5, 0, 0, 0}}}));
  EXPECT_EQ(o, 4u);
  o = 1;
  EXPECT_EQ(decode_walker_value(short_list, o, SchemaScalar{7, 8}),
            (WalkerValue{WalkerRaw{{0, 0, 0, 1}}}));
  EXPECT_EQ(o, 1u);
  o = 0;
  EXPECT_EQ(decode_walker_value(short_list, o, SchemaOpaque{}), WalkerValue{WalkerRaw{short_list}});
  EXPECT_EQ(o, 5u);
}

TEST(SchemaWalker, DecodesARecordWithinItsWindow) {
  SchemaClass c;
  c.name = "R";
  c.fields = {field("m_id", SchemaElementRef{}), field("m_untyped", std::nullopt),
              field("m_list", SchemaList{1, {}})};
  std::vector<std::uint8_t> bytes = {0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 1, 1, 1};
  WalkerLimits limits;
  limits.max_per_record_decode_bytes = 12;  // the list's items lie past the window
  const SchemaRecord r = decode_schema_record(bytes, 2, c, limits);
  ASSERT_EQ(r.fields.size(), 3u);
  EXPECT_EQ(r.fields[0].second, WalkerValue{WalkerId{0x0000000200000001}});
  EXPECT_EQ(r.fields[1].second, WalkerValue{WalkerRaw{}});
  EXPECT_TRUE(std::holds_alternative<WalkerRaw>(r.fields[2].second.value));
  EXPECT_EQ(r.start, 2u);
  EXPECT_EQ(r.end, 10u);
}

}  // namespace
}  // namespace quelmar
