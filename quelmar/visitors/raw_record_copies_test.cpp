/*
 * Synthetic runs of records go through both copy visitors, one run as one batch, and the tests
 * check the outcome together with what the record map then holds. The fixture's schema gives the
 * id width both to the run builder and to the context, so writer and reader agree on the layout.
 * Damage is made by flipping one bit of a check word at a computed offset, which leaves the
 * record's id and body as they were.
 */
#include "quelmar/visitors/raw_record_copies.hpp"

#include <gtest/gtest.h>

#include "quelmar/visitors/visitors_test_support.hpp"

namespace quelmar {
namespace {

using namespace quelmar::visitors_testing;

// The check word of the tagged record whose body starts at `body_offset`.
void break_check_word(Bytes& run, std::size_t body_offset) { run[body_offset - 8] ^= 0x01; }

// The parameter is the id width in bytes. Runs and offsets are both derived from `s`, so a test
// body holds for either width without change.
class RawRecordCopies : public ::testing::TestWithParam<unsigned> {
 protected:
  Schema s = schema(GetParam());
  Bytes run(const std::vector<RecordSpec>& records, std::uint32_t kind = kElementFrameKind) {
    return run_of(records, s.id_width, kind);
  }
  // Body offset of the n-th record of a tagged run of the given bodies.
  std::size_t tagged_offset(const std::vector<Bytes>& bodies, std::size_t n) const {
    // A tagged record has id_width + 8 bytes before its body and 4 after it. With 4-byte ids and a
    // first body of 20 bytes, body 0 starts at 12 and body 1 at 36 + 12 = 48. For body 0,
    // break_check_word then flips a bit in byte 4, the first one past the id.
    std::size_t at = 0;
    for (std::size_t i = 0; i < n; ++i) at += s.id_width + 8 + bodies[i].size() + 4;
    return at + s.id_width + 8;
  }
};

TEST_P(RawRecordCopies, ConsolidatedCopyTakesWantedKeysByKind) {
  const Bytes a = element_body(s.element, 10, 1);
  const Bytes b = element_body(s.element, 10, 2);
  const Bytes elements = run({{10, a}, {11, b}});
  const Bytes graphics = run({{10, b}}, kGraphicsFrameKind);
  const Bytes plain = run({{10, a}}, kPlainFrameKind);
  // The three keys share id 10 and differ only in kind. Id 11 is in the element run but in no key,
  // so its body must not turn up in the map.
  const std::set<RawRecordKey> wanted{{101, 10}, {102, 10}, {103, 10}};
  RawRecordMap records;
  ConsolidatedCopyContext context{s.id_width, wanted, records};
  for (const auto& [bytes, kind] :
       {std::pair{&elements, kElementFrameKind}, std::pair{&graphics, kGraphicsFrameKind},
        std::pair{&plain, kPlainFrameKind}}) {
    EXPECT_TRUE(
        collect_consolidated_opening_records(context, batch_of(*bytes, kind)).is_not_found());
  }
  EXPECT_EQ(records, (RawRecordMap{{{101, 10}, a}, {{102, 10}, a}, {{103, 10}, b}}));
}

TEST_P(RawRecordCopies, ConsolidatedCopyRefusesDamagedAndDuplicateRecords) {
  const std::set<RawRecordKey> wanted{{102, 10}, {102, 11}};
  // Each call starts with an empty map, so a copy from one case cannot count as a duplicate in the
  // next. The map is handed back with the outcome to show what a failure leaves behind.
  const auto outcome_of = [&](Bytes bytes, std::uint32_t kind) {
    RawRecordMap records;
    ConsolidatedCopyContext context{s.id_width, wanted, records};
    auto outcome = collect_consolidated_opening_records(context, batch_of(bytes, kind));
    return std::pair{std::move(outcome), std::move(records)};
  };
  const RvtError refused =
      RvtError::malformed("invalid or duplicate native opening record in consolidated partition");

  const Bytes a = element_body(s.element, 10, 1);
  auto [ok, taken] = outcome_of(run({{10, a}}), kElementFrameKind);
  EXPECT_TRUE(ok.is_not_found());
  EXPECT_EQ(taken, (RawRecordMap{{{102, 10}, a}}));

  Bytes damaged = run({{10, a}});
  break_check_word(damaged, tagged_offset({a}, 0));
  auto [bad, none] = outcome_of(damaged, kElementFrameKind);
  ASSERT_TRUE(bad.is_error());
  EXPECT_EQ(bad.error(), refused);
  EXPECT_TRUE(none.empty());

  // Record 11 comes first and is stored before the failure. Its body is the one built for element
  // 10, which does not matter here, as the copy goes by the record's id and never looks inside the
  // body.
  auto [dup, kept] = outcome_of(run({{11, a}, {10, a}, {10, a}}), kElementFrameKind);
  ASSERT_TRUE(dup.is_error());
  EXPECT_EQ(dup.error(), refused);
  EXPECT_EQ(kept, (RawRecordMap{{{102, 11}, a}}));  // the copies before stay, the duplicate goes
}

// For kind 101 the checksum test is short-circuited, so the wanted key alone decides that the
// record is taken.
TEST_P(RawRecordCopies, ConsolidatedCopyNeverChecksPlainRecords) {
  const std::set<RawRecordKey> wanted{{101, 10}};
  RawRecordMap records;
  ConsolidatedCopyContext context{s.id_width, wanted, records};
  const Bytes a = element_body(s.element, 10, 1);
  const Bytes plain = run({{10, a}}, kPlainFrameKind);
  EXPECT_TRUE(collect_consolidated_opening_records(context, batch_of(plain, kPlainFrameKind))
                  .is_not_found());
  EXPECT_EQ(records.size(), 1u);
}

TEST_P(RawRecordCopies, CompactReplaySkipsDamagedCopiesAndRefusesTwoGoodOnes) {
  const Bytes a = element_body(s.element, 10, 1);
  const Bytes b = element_body(s.element, 10, 2);
  const std::unordered_set<std::int64_t> wanted{10};
  {
    // Only the first copy is damaged. If it claimed the key before being checked, the good copy
    // `b` would be refused as a duplicate.
    Bytes bytes = run({{10, a}, {10, b}});
    break_check_word(bytes, tagged_offset({a, b}, 0));
    RawRecordMap records;
    CompactReplayContext context{s.id_width, wanted, records};
    EXPECT_TRUE(
        collect_compact_replay_records(context, batch_of(bytes, kElementFrameKind)).is_not_found());
    EXPECT_EQ(records, (RawRecordMap{{{102, 10}, b}}));
  }
  {
    // Both copies are good here, so the error comes at the second one, with the first already in
    // the map.
    const Bytes bytes = run({{10, a}, {10, b}}, kGraphicsFrameKind);
    RawRecordMap records;
    CompactReplayContext context{s.id_width, wanted, records};
    const auto outcome =
        collect_compact_replay_records(context, batch_of(bytes, kGraphicsFrameKind));
    ASSERT_TRUE(outcome.is_error());
    EXPECT_EQ(outcome.error(), RvtError::malformed("duplicate native model record (103, 10)"));
    EXPECT_EQ(records, (RawRecordMap{{{103, 10}, a}}));
  }
}

// The wanted ids carry no kind, so both records match id 10. They land under (102, 10) and (103,
// 10) and do not collide, although one context sees both runs.
TEST_P(RawRecordCopies, SameIdInTwoKindsIsTwoKeys) {
  const Bytes a = element_body(s.element, 10, 1);
  const std::unordered_set<std::int64_t> wanted{10};
  RawRecordMap records;
  CompactReplayContext context{s.id_width, wanted, records};
  const Bytes elements = run({{10, a}});
  const Bytes graphics = run({{10, a}}, kGraphicsFrameKind);
  EXPECT_TRUE(collect_compact_replay_records(context, batch_of(elements, kElementFrameKind))
                  .is_not_found());
  EXPECT_TRUE(collect_compact_replay_records(context, batch_of(graphics, kGraphicsFrameKind))
                  .is_not_found());
  EXPECT_EQ(records.size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(IdWidths, RawRecordCopies, ::testing::Values(4u, 8u),
                         [](const auto& info) { return "width" + std::to_string(info.param); });

}  // namespace
}  // namespace quelmar
