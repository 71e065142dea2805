// The groups of what a commit wrote, read again from only the segments it
// rewrote, against a whole reading of the written project: the same groups
// and element ids after a commit that dissolves a group, one that breaks a
// member's back-reference (the group no longer reads back), one that
// leaves the groups alone, and a commit that changes nothing. The written
// bytes are not handed to the reading, so it cannot have read them whole.

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quelmar/corpus/corpus.hpp"
#include "quelmar/native_groups/project_groups.hpp"
#include "quelmar/native_groups/ungroup.hpp"
#include "quelmar/writeback/commit.hpp"
#include "quelmar/writeback/pin_edit.hpp"

namespace quelmar {
namespace {

using Bytes = std::vector<std::uint8_t>;

ProjectGroups whole_reading(const Bytes& bytes) {
  auto read = read_project_groups(SharedBytes(Bytes(bytes)), ReadLimits{});
  EXPECT_TRUE(read.has_value()) << read.error().display();
  return read ? std::move(*read) : ProjectGroups{};
}

TEST(WrittenGroupsCorpus, TheRewrittenSegmentsReadAsTheWholeWrittenProject) {
  for (const char* name : {"2019_LittleHouse.rvt", "2021_LittleHouse.rvt"}) {
    SCOPED_TRACE(name);
    const Bytes input = corpus::read_file_bytes(corpus::corpus_file(name));
    const ProjectGroups before = whole_reading(input);
    ASSERT_TRUE(before.scan) << "the reading keeps what it collected";
    const ModelGroup* placed = nullptr;
    for (const ModelGroup& g : before.groups)
      if (!g.definition && !g.part_of_array && !g.parent_group) placed = &g;
    ASSERT_NE(placed, nullptr);
    const std::int64_t group = placed->id;
    const std::int64_t member = placed->members.front();

    struct Case {
      const char* what;
      std::vector<RecordEdit> edits;
      bool strict = false;
      bool group_stays = true;
    };
    std::vector<Case> cases;
    {
      Case dissolved{"the group dissolved", {}, true, false};
      for (const std::int64_t m : placed->members) {
        dissolved.edits.push_back(detach_member_edit(m, group));
        dissolved.edits.push_back(detach_dependency_edit(m, group));
      }
      dissolved.edits.push_back(detach_dependency_edit(placed->type_id, group));
      for (const std::uint8_t kind : {0, 1, 2})
        dissolved.edits.push_back(remove_group_instance_edit(group, kind));
      cases.push_back(std::move(dissolved));
    }
    // A member that no longer names its group: the group must not read back.
    cases.push_back({"one member's back-reference gone", {}, false, false});
    cases.back().edits.push_back(detach_member_edit(member, group));
    cases.push_back({"a member pinned", {}, false, true});
    cases.back().edits.push_back(set_pinned_record_edit(member, true));
    cases.push_back({"nothing changed", {}, false, true});

    for (Case& c : cases) {
      SCOPED_TRACE(c.what);
      auto report = commit_record_edits(
          Bytes(input),
          {.edits = std::move(c.edits), .strict_deletes = c.strict, .keep_read_back = true});
      ASSERT_TRUE(report.has_value()) << report.error().display();
      ASSERT_TRUE(report->rejected.empty()) << report->rejected.front().second;
      const ProjectGroups whole = whole_reading(report->bytes);
      // Not the written bytes: a reading that needed them whole fails.
      auto reread = read_written_groups(before, SharedBytes(Bytes{}), *report);
      ASSERT_TRUE(reread.has_value()) << reread.error().display();
      EXPECT_EQ(reread->groups, whole.groups);
      EXPECT_EQ(reread->ids, whole.ids);
      EXPECT_EQ(std::ranges::find(whole.groups, group, &ModelGroup::id) != whole.groups.end(),
                c.group_stays);
      // And the reading after it carries on to the next commit's.
      EXPECT_TRUE(reread->scan);
    }
  }
}

// A reading handed on is the whole reading of those bytes: the project a
// writer verified, read again by the next round of edits, and the project
// read before, read again by a round that starts from it; bytes that differ
// by one byte are read afresh.
TEST(WrittenGroupsCorpus, AReadingOfKnownBytesIsTheirWholeReading) {
  const Bytes input = corpus::read_file_bytes(corpus::corpus_file("2019_LittleHouse.rvt"));
  auto project = GroupedProject::read(Bytes(input));
  ASSERT_TRUE(project.has_value()) << project.error().display();
  const ModelGroup* placed = nullptr;
  for (const ModelGroup& g : project->groups().groups)
    if (!g.definition && !g.part_of_array && !g.parent_group) placed = &g;
  ASSERT_NE(placed, nullptr);
  auto dissolved = ungroup_model_group(GroupedProject(*project), placed->id);
  ASSERT_TRUE(dissolved.has_value()) << dissolved.error().display();
  Bytes altered = input;
  altered[altered.size() / 2] ^= 1;
  const Bytes* readings[] = {&input, &dissolved->bytes(), &altered};
  for (const Bytes* bytes : readings) {
    auto read = GroupedProject::read(Bytes(*bytes));
    auto whole = read_project_groups(SharedBytes(Bytes(*bytes)), kGroupLimits);
    ASSERT_EQ(read.has_value(), whole.has_value());
    if (!read) continue;
    EXPECT_EQ(read->bytes(), *bytes);
    EXPECT_EQ(read->groups().groups, whole->groups);
    EXPECT_EQ(read->groups().ids, whole->ids);
  }
}

}  // namespace
}  // namespace quelmar
