/*
 * Runs the batch readers over small runs of framed records built in memory. One test feeds a
 * single run to the three scan-backed readers; the other follows the member analysis over two
 * batches that share one result map.
 */
#include "quelmar/project_info/group_record_readers.hpp"

#include <gtest/gtest.h>

#include "quelmar/project_info/project_info_test_support.hpp"
#include "quelmar/visitors/record_visitors.hpp"

namespace quelmar {
namespace {

using namespace quelmar::project_info_testing;

TEST(GroupRecordReaders, BatchReadersAnswerAsTheScanVisitors) {
  const Schema s = schema();
  // The records agree with each other: group 40 has type 30 and lists member 51 at index 0, and
  // member 51 names group 40 in return.
  const Bytes run =
      run_of({{30, group_type_body(s, 30, "Bay")},
              {40, group_body(s, group_spec(40, 30, {{51, 0}}))},
              {51, member_body(s, 51, 40)},
              {77, project_info_body(s, 77, -1, {{{kProjectNameParam, text("T")}}})}});
  const RunView batch = batch_of(run, kElementFrameKind);
  const SortedIdSet live{30, 40, 51, 77};

  GroupTypeMap types;
  GroupMap groups;
  visit_model_group_records(GroupRecordSearch{4, s.group, s.group_type, live, s.table}, types,
                            groups, batch);
  EXPECT_EQ(types.size(), 1u);
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups.at(40).members, (std::vector<std::int64_t>{51}));

  GroupMembershipMap memberships;
  const GroupIdSet wanted{51};
  EXPECT_TRUE(visit_group_membership_records(GroupMembershipSearch{4, wanted, s.table}, memberships,
                                             batch));
  EXPECT_EQ(memberships, (GroupMembershipMap{{51, 40}}));

  const auto info = visit_project_info_records(
      ProjectInfoSearch{4, s.project_info, live, s.table, nullptr, {}}, batch);
  ASSERT_TRUE(info.is_found());
  EXPECT_EQ(info.value().name, "T");
}

TEST(GroupRecordReaders, MemberAnalysisSeesOnlyExactlyDecodedRecords) {
  const Schema s = schema();
  Bytes padded = member_body(s, 52, 40);
  padded.insert(padded.end(), {0, 0, 0});  // bytes the archive does not account for
  const Bytes run =
      run_of({{51, member_body(s, 51, 40)}, {52, padded}, {53, member_body(s, 53, 40)}});
  // 53 decodes exactly but is not wanted, and 52 is wanted but padded, so only 51 can reach the
  // analysis.
  const GroupIdSet wanted{51, 52};
  const std::vector<std::int64_t> listed{51};
  std::vector<std::pair<std::int64_t, bool>> calls;
  const GroupMemberSearch<int> search{
      4, wanted, s.table, listed,
      [&](const DecodedRecord& record, const ClassTable&, std::int64_t id, bool unlisted) {
        calls.emplace_back(id, unlisted);
        EXPECT_FALSE(record.objects.empty());
        return std::optional<int>(static_cast<int>(id) * 10);
      }};
  std::map<std::int64_t, int> analyses;
  // False because the map holds one answer for two wanted ids.
  EXPECT_FALSE(visit_group_member_records(search, analyses, batch_of(run, kElementFrameKind)));
  EXPECT_EQ(calls, (std::vector<std::pair<std::int64_t, bool>>{{51, false}}));
  EXPECT_EQ(analyses, (std::map<std::int64_t, int>{{51, 510}}));

  // The second batch carries only 52, now without padding. The answer for 51 is still in the map,
  // which makes two of two and turns the result true.
  const Bytes fixed = run_of({{52, member_body(s, 52, 40)}});
  EXPECT_TRUE(visit_group_member_records(search, analyses, batch_of(fixed, kElementFrameKind)));
  EXPECT_EQ(analyses.at(52), 520);
  // 52 is not in `listed`, so it is reported as unlisted, while 51 was not.
  EXPECT_EQ(calls.back(), (std::pair<std::int64_t, bool>{52, true}));
}

}  // namespace
}  // namespace quelmar
