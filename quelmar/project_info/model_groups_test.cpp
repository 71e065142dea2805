/*
 * Builds partitions in memory from lists of record specs and checks the group scan at three
 * depths. The first tests hand one run to the record collector and look at its raw maps, before
 * any type, membership or parent check. The later ones put whole made-up projects through the
 * two-pass scan, where a group also needs a usable type and the agreement of its members. The last
 * test calls the parent filter by itself.
 */
#include "quelmar/project_info/model_groups.hpp"

#include <gtest/gtest.h>

#include "quelmar/project_info/group_filters.hpp"
#include "quelmar/project_info/project_info_test_support.hpp"

namespace quelmar {
namespace {

using namespace quelmar::project_info_testing;

// The two maps as the collector leaves them, so a test can tell what collecting decides from what
// the filters decide later.
struct Collected {
  GroupTypeMap types;
  GroupMap groups;
};

// Expects "not found" even when records were collected: the findings leave through the two maps,
// and the outcome does not announce them.
Collected collect(const Schema& s, const std::vector<RecordSpec>& records,
                  const SortedIdSet& live) {
  Collected out;
  const Bytes run = run_of(records);
  const GroupRecordSearch search{4, s.group, s.group_type, live, s.table};
  EXPECT_TRUE(collect_group_records(run, search, out.types, out.groups).is_not_found());
  return out;
}

TEST(CollectGroupRecords, ReadsTypesAndInstances) {
  const Schema s = schema();
  // Members are given as id and stored index, deliberately out of index order; 60 is the outer
  // group and 7 the level.
  GroupSpec g = group_spec(40, 30, {{51, 5}, {52, 1}, {53, 3}}, 60, 7);
  g.in_array = true;
  // Only 30 and 40 are listed as live, yet members 51 to 53 and parent 60 are still collected:
  // checking those ids is left to the later filters.
  const auto c = collect(
      s, {{30, group_type_body(s, 30, "Stair core", true, 40)}, {40, group_body(s, g)}}, {30, 40});
  ASSERT_EQ(c.types.size(), 1u);
  EXPECT_EQ(c.types.at(30), (GroupTypeEntry{"Stair core", true, 40}));
  ASSERT_EQ(c.groups.size(), 1u);
  const ModelGroup& group = c.groups.at(40);
  EXPECT_EQ(group.type_id, 30);
  EXPECT_EQ(group.members, (std::vector<std::int64_t>{52, 53, 51}));  // by index 1, 3, 5
  EXPECT_EQ(group.level_id, 7);
  EXPECT_EQ(group.parent_group, 60);
  EXPECT_TRUE(group.part_of_array);
  EXPECT_TRUE(group.name.empty());  // the type is resolved later
  // Type 30 does name 40 as its defining instance, but the mark is set only once types are
  // resolved against groups.
  EXPECT_FALSE(group.definition);
}

TEST(CollectGroupRecords, SkipsRecordsThatBreakARule) {
  const Schema s = schema();
  const GroupSpec ok = group_spec(40, 30, {{51, 0}, {52, 1}});
  // Changes a fresh copy of the valid spec each time, so that one case's change never carries over
  // into the next.
  auto with = [&](auto change) {
    GroupSpec g = ok;
    change(g);
    return group_body(s, g);
  };
  struct Case {
    const char* what;
    Bytes body;
    SortedIdSet live;
  };
  const std::vector<Case> cases{
      {"moribund", with([](GroupSpec& g) { g.moribund = true; }), {40}},
      {"lists itself",
       with([](GroupSpec& g) {
         // Index 2 is free, so the group's own id 40 among its members is the only rule broken.
         g.members.push_back({40, 2});
       }),
       {40}},
      {"same index twice",
       with([](GroupSpec& g) {
         // 53 is a new member, but index 1 already belongs to 52, which would leave the order of
         // the two undecided.
         g.members.push_back({53, 1});
       }),
       {40}},
      {"same member twice",
       with([](GroupSpec& g) {
         // The reverse of the case before: index 2 is free, but 51 is already listed at index 0.
         g.members.push_back({51, 2});
       }),
       {40}},
      {"no members", with([](GroupSpec& g) { g.members.clear(); }), {40}},
      {"negative index",
       with([](GroupSpec& g) {
         g.members.push_back({54, -1});
       }),
       {40}},
      {"no type", with([](GroupSpec& g) { g.type_id = -1; }), {40}},
      {"not in the element table", group_body(s, ok), {41}},
      {"empty element table", group_body(s, ok), {}},
      {"detail group (owned by a view)",
       body_of(s.table, {Object{s.group, element_fields(s, 40, 0, -1, false, 900)}}),
       {40}},
  };
  for (const Case& c : cases) {
    const auto got = collect(s, {{40, c.body}}, c.live);
    EXPECT_TRUE(got.groups.empty()) << c.what;
  }
  // The unchanged spec with the same live id is collected, which shows that the cases above are
  // empty because of their one change.
  EXPECT_EQ(collect(s, {{40, group_body(s, ok)}}, {40}).groups.size(), 1u);
}

TEST(CollectGroupRecords, SkipsTypesWithoutAName) {
  const Schema s = schema();
  // A name of spaces alone counts as no name. Id 30 is live in both rounds, so only the name can
  // be the reason.
  for (const char* name : {"", "   "}) {
    const auto c = collect(s, {{30, group_type_body(s, 30, name)}}, {30});
    EXPECT_TRUE(c.types.empty()) << '"' << name << '"';
  }
}

// A project: group type 30 with groups 40 (members 51, 52) and 41 (member 53).
struct Project {
  Schema s;
  std::vector<RecordSpec> records;
  GroupIdSet live;

  // Type 30 names 41 as its defining instance, and each member record names the group that lists
  // it, which is the agreement the second pass looks for.
  explicit Project(unsigned width = 4) : s(schema(width)) {
    records = {{30, group_type_body(s, 30, "Bay", false, 41)},
               {40, group_body(s, group_spec(40, 30, {{51, 0}, {52, 1}}))},
               {41, group_body(s, group_spec(41, 30, {{53, 0}}, std::nullopt, 9))},
               {51, member_body(s, 51, 40)},
               {52, member_body(s, 52, 40)},
               {53, member_body(s, 53, 41)}};
    live = {30, 40, 41, 51, 52, 53};
  }

  // Expects one record with this id, since the body is moved into the first match; an id that is
  // not there changes nothing.
  void replace(std::int64_t id, Bytes body) {
    for (RecordSpec& r : records)
      if (r.id == static_cast<std::uint64_t>(id)) r.body = std::move(body);
  }

  // The records of a family document: each names the document's family.
  void as_family_document(std::int64_t family) {
    // Makes `scan` add the "PartAtom" stream, by which the document is taken for a family's. The
    // ids stay the same, so `live` still fits.
    family_document = true;
    GroupSpec outer = group_spec(40, 30, {{51, 0}, {52, 1}});
    GroupSpec inner = group_spec(41, 30, {{53, 0}}, std::nullopt, 9);
    outer.family = inner.family = family;
    records = {{30, group_type_body(s, 30, "Bay", false, 41, false, family)},
               {40, group_body(s, outer)},
               {41, group_body(s, inner)},
               {51, member_body(s, 51, 40, 0, family)},
               {52, member_body(s, 52, 40, 0, family)},
               {53, member_body(s, 53, 41, 0, family)}};
  }
  bool family_document = false;

  // `width` must be the one the project was constructed with: the record bodies follow the
  // schema's width, the partition framing this one.
  RvtResult<std::vector<ModelGroup>> scan(unsigned width = 4, std::size_t partitions = 1) const {
    // Records are dealt out over the partitions in turn.
    std::vector<std::vector<RecordSpec>> parts(partitions);
    // With three partitions, type 30 and member 51 land in the first, group 40 and member 52 in
    // the second, group 41 and member 53 in the third, so a group has to be put together across
    // streams.
    for (std::size_t i = 0; i < records.size(); ++i) parts[i % partitions].push_back(records[i]);
    std::vector<std::pair<std::string, Bytes>> streams;
    for (std::size_t p = 0; p < partitions; ++p)
      streams.emplace_back("Partitions/" + std::to_string(p + 1), partition_of(parts[p], width));
    // Revit writes the family's catalogue entry into every family document.
    if (family_document) streams.emplace_back("PartAtom", Bytes{'<', '/', '>'});
    const RvtFile file = quelmar::partitions_testing::make_file(streams);
    const SortedIdSet listed(live.begin(), live.end());
    return scan_partitions_for_groups_with(file, s.table, listed);
  }
};

// Keeps the order of the result, so comparing with a list also checks that groups come by
// ascending id.
std::vector<std::int64_t> ids_of(const std::vector<ModelGroup>& groups) {
  std::vector<std::int64_t> out;
  for (const ModelGroup& g : groups) out.push_back(g.id);
  return out;
}

TEST(ScanPartitionsForGroups, ListsConfirmedGroupsInIdOrder) {
  for (const unsigned width : {4u, 8u}) {
    for (const std::size_t partitions : {1u, 3u}) {
      Project p(width);
      const auto groups = p.scan(width, partitions);
      ASSERT_TRUE(groups.has_value()) << groups.error().display();
      ASSERT_EQ(ids_of(*groups), (std::vector<std::int64_t>{40, 41}))
          << "width " << width << ", partitions " << partitions;
      EXPECT_EQ((*groups)[0].name, "Bay");
      EXPECT_EQ((*groups)[0].members, (std::vector<std::int64_t>{51, 52}));
      EXPECT_FALSE((*groups)[0].definition);
      EXPECT_TRUE((*groups)[1].definition);
      EXPECT_EQ((*groups)[1].level_id, 9);
    }
  }
}

TEST(ScanPartitionsForGroups, LeavesOutGroupsItCannotConfirm) {
  // Replacement bodies are built with this schema and not the project's own, so both must have the
  // same layout.
  const Schema s = schema();
  struct Case {
    const char* what;
    std::function<void(Project&)> change;
    std::vector<std::int64_t> expected;
  };
  // One disagreeing member drops the whole group. In the first case 52 names 41, so 40 goes; 41
  // stays, because a claim by an element it does not list does not count against it. In the
  // "missing" case the type record is still in the partition and only its id has left the table,
  // which is enough to drop both groups.
  const std::vector<Case> cases{
      {"member names another group",
       [&](Project& p) { p.replace(52, member_body(s, 52, 41)); },
       {41}},
      {"member names no group", [&](Project& p) { p.replace(53, member_body(s, 53, 0)); }, {40}},
      {"member not in the element table", [](Project& p) { p.live.erase(51); }, {41}},
      {"type record missing", [](Project& p) { p.live.erase(30); }, {}},
      {"type record moribund",
       [&](Project& p) { p.replace(30, group_type_body(s, 30, "Bay", false, 41, true)); },
       {}},
      {"empty element table", [](Project& p) { p.live.clear(); }, {}},
  };
  for (const Case& c : cases) {
    Project p;
    c.change(p);
    const auto groups = p.scan();
    // A group left out for doubt is not an error: the scan still succeeds with a shorter list.
    ASSERT_TRUE(groups.has_value()) << c.what;
    EXPECT_EQ(ids_of(*groups), c.expected) << c.what;
  }
}

// A family's own groups name the family in "m_famId"; a project's groups
// that do (content of a loaded family) stay out.
TEST(ScanPartitionsForGroups, ListsTheGroupsOfAFamilyDocument) {
  Project family;
  family.as_family_document(17);
  const auto groups = family.scan();
  ASSERT_TRUE(groups.has_value()) << groups.error().display();
  EXPECT_EQ(ids_of(*groups), (std::vector<std::int64_t>{40, 41}));

  Project project;
  project.as_family_document(17);
  // The records still name family 17; only the "PartAtom" stream is gone. The document's kind
  // alone therefore decides between two groups and none.
  project.family_document = false;
  const auto in_project = project.scan();
  ASSERT_TRUE(in_project.has_value());
  EXPECT_TRUE(in_project->empty());
}

TEST(ScanPartitionsForGroups, TheLastRecordOfAGroupWins) {
  Project p;
  // Group 40 again, with one member only, in the third of three partitions
  // (the first record of 40 lies in the second): 52 then names a group that
  // does not list it, which does not matter to 40 any more.
  p.records.push_back({90, member_body(p.s, 90, 0)});
  p.records.push_back({91, member_body(p.s, 91, 0)});
  // Ninth in the list, at index 8, and 8 % 3 = 2 selects the third partition. Records 90 and 91
  // only fill indexes 6 and 7; they are not live and no group lists them.
  p.records.push_back({40, group_body(p.s, group_spec(40, 30, {{51, 0}}))});
  const auto groups = p.scan(4, 3);
  ASSERT_TRUE(groups.has_value());
  ASSERT_EQ(ids_of(*groups), (std::vector<std::int64_t>{40, 41}));
  EXPECT_EQ((*groups)[0].members, (std::vector<std::int64_t>{51}));
}

// Outer group 70 holds wall 51 and inner group 71; 71 holds wall 52.
Project nested_project() {
  Project p;
  const Schema& s = p.s;
  // 71 has no separate member record: its group record names 70 as its group, and that one record
  // both confirms it as a member of 70 and gives its parent.
  p.records = {{30, group_type_body(s, 30, "Outer")},
               {31, group_type_body(s, 31, "Inner")},
               {70, group_body(s, group_spec(70, 30, {{51, 0}, {71, 1}}))},
               {71, group_body(s, group_spec(71, 31, {{52, 0}}, 70))},
               {51, member_body(s, 51, 70)},
               {52, member_body(s, 52, 71)}};
  p.live = {30, 31, 70, 71, 51, 52};
  return p;
}

TEST(ScanPartitionsForGroups, NestedGroupNamesItsOuterGroup) {
  const auto groups = nested_project().scan();
  ASSERT_TRUE(groups.has_value());
  ASSERT_EQ(ids_of(*groups), (std::vector<std::int64_t>{70, 71}));
  EXPECT_EQ((*groups)[0].parent_group, std::nullopt);
  EXPECT_EQ((*groups)[1].parent_group, 70);
}

TEST(ScanPartitionsForGroups, InnerGroupOfADroppedOuterGroupNamesNoParent) {
  Project p = nested_project();
  p.live.erase(51);  // the outer group loses a member and is left out
  const auto groups = p.scan();
  ASSERT_TRUE(groups.has_value());
  // 71 survives because its only member, 52, still names it. Its record goes on naming 70, so the
  // parent has to be cleared after the unconfirmed groups are gone.
  ASSERT_EQ(ids_of(*groups), (std::vector<std::int64_t>{71}));
  EXPECT_EQ((*groups)[0].parent_group, std::nullopt);
}

TEST(ScanPartitionsForGroups, NoGroupClassesMeansNoGroupsWithoutReadingPartitions) {
  quelmar::testing::TableBuilder b;
  b.add("Identifier", {field("m_id", kI32)});
  // Without "ElementGroupType" in the table the scan returns before it opens a stream; one of the
  // two classes is not enough.
  b.add("ElementGroup", {});
  const ClassTable table = b.build();
  // A partition that does not even index: the scan must not look at it.
  const std::vector<std::pair<std::string, Bytes>> streams{{"Partitions/1", Bytes(40, 0xAB)}};
  const RvtFile file = quelmar::partitions_testing::make_file(streams);
  // The live ids are not empty, so the missing class is what ends the scan.
  const auto groups = scan_partitions_for_groups_with(file, table, {1, 2, 3});
  ASSERT_TRUE(groups.has_value()) << groups.error().display();
  EXPECT_TRUE(groups->empty());
}

TEST(GroupFilters, ClearMissingParentsKeepsParentsThatArePresent) {
  GroupMap groups;
  groups[1].id = 1;
  groups[1].parent_group = 2;
  groups[2].id = 2;
  groups[2].parent_group = 9;
  clear_missing_parent_groups(groups);
  // 2 loses its own parent, 9, but stays in the map, so it remains a valid parent for 1.
  EXPECT_EQ(groups[1].parent_group, 2);
  EXPECT_EQ(groups[2].parent_group, std::nullopt);
}

}  // namespace
}  // namespace quelmar
