/*
 * Checks the record collectors on small files built in memory, and the level-name comparison and
 * the rename edit on single record bodies. A real class table gives the tags and the id width;
 * from them one record list per frame kind is made, turned into frames, put into partition streams
 * and read back through the collector. A test that needs a broken file alters a record list or a
 * frame and leaves the rest valid, so the refusal can be traced to that change. Expected bytes are
 * rebuilt from a class and a seed, so the same pair has to give the same body again. The later
 * tests need no file: they use a hand-made table of three classes.
 */
#include "quelmar/native_views/first_wall.hpp"

#include <gtest/gtest.h>

#include "quelmar/container/crc32.hpp"
#include "quelmar/native_views/native_views_test_support.hpp"
#include "quelmar/writeback/rename_edit.hpp"

namespace quelmar {
namespace {

using namespace quelmar::views_testing;
using partitions_testing::FrameSpec;

// Must equal the calibration's geometry_id, because the collector picks the geometry record by
// that id and calibrated() replaces only the checksums.
constexpr std::int64_t kGeometry = 354975;
// Any id will do that is neither the geometry's nor a shared definition's, so that a test can drop
// the wall without losing another record.
constexpr std::int64_t kWall = 500;

// A file of the release of a real schema whose one partition holds, in each
// frame kind, a record of every shared definition (of its template class),
// the prototype geometry and a wall.
class PrototypeRecordsTest : public ::testing::TestWithParam<const char*> {
 protected:
  const RealSchema& schema = real_schema(GetParam());
  // Members are initialized in the order they are declared, so schema has to stay above width,
  // which reads its table.
  unsigned width = element_id_width(schema.table);
  const PrototypeCalibration& shipped = metric_template_calibration();

  // A function that returns a value cannot use ASSERT_TRUE, so a missing class is recorded as a
  // failure and tag 0 keeps the test running.
  std::uint16_t tag(std::string_view name) {
    const auto t = schema.table.tag_of(name);
    EXPECT_TRUE(t.has_value()) << name;
    return t.value_or(0);
  }
  Bytes body(std::string_view class_name, std::uint32_t seed) {
    return partitions_testing::record_body(tag(class_name), 24, seed);
  }
  // Records of one kind: kind-specific bodies, so that kinds differ.
  std::vector<RecordSpec> records(std::uint32_t kind) {
    std::vector<RecordSpec> out;
    // The seed is id plus kind, so the level gets 311 + 102 = 413 for its element record and 414
    // for its graphics record. Equal bodies would hide a collector that kept the record of the
    // wrong kind.
    for (const SharedDefinition& d : shipped.shared)
      out.push_back({static_cast<std::uint64_t>(d.id),
                     body(d.class_name, static_cast<std::uint32_t>(d.id) + kind)});
    // Seeded with the kind alone, which calibrated() repeats to work out the checksums; change one
    // and the other has to follow.
    out.push_back({kGeometry, body("GStyleElem", kind)});
    out.push_back({kWall, body("SWall", 7 * kind)});
    return out;
  }
  std::vector<FrameSpec> frames(std::vector<RecordSpec> r101, std::vector<RecordSpec> r102,
                                std::vector<RecordSpec> r103) {
    // The element frame is at index 1, and the tests that corrupt a frame count on that order.
    return {frame_of(run_of(r101, width, kPlainFrameKind), kPlainFrameKind),
            frame_of(run_of(r102, width, kElementFrameKind), kElementFrameKind),
            frame_of(run_of(r103, width, kGraphicsFrameKind), kGraphicsFrameKind)};
  }
  std::vector<FrameSpec> standard_frames() {
    return frames(records(kPlainFrameKind), records(kElementFrameKind),
                  records(kGraphicsFrameKind));
  }
  RvtFile one_partition(std::vector<FrameSpec> f) {
    return file_with_schema(schema, {{"Partitions/0", std::move(f)}});
  }
  std::unordered_set<std::int64_t> all_ids() {
    std::unordered_set<std::int64_t> ids = {kGeometry, kWall};
    for (const SharedDefinition& d : shipped.shared) ids.insert(d.id);
    return ids;
  }
  // The calibration of the fixture's own geometry records.
  PrototypeCalibration calibrated() {
    PrototypeCalibration c = shipped;
    std::size_t slot = 0;
    // The loop runs in the order of the array slots, 101, 102, 103; in another order a checksum
    // would be held against a body of a different kind.
    for (const std::uint32_t kind : {kPlainFrameKind, kElementFrameKind, kGraphicsFrameKind})
      c.geometry_checksums[slot++] = crc32(body("GStyleElem", kind));
    return c;
  }
  static RvtError refusal(std::string text) { return RvtError::malformed(std::move(text)); }
};

TEST_P(PrototypeRecordsTest, CollectsTheCalibratedPrototypeAndTheSharedElementRecords) {
  const RvtFile file = one_partition(standard_frames());
  auto ids = all_ids();
  // The class table is passed below, so with the wall's id left in the set the call would be
  // refused for the wall.
  ids.erase(kWall);
  const auto got = collect_prototype_records(file, ids, &schema.table, true, calibrated());
  ASSERT_TRUE(got.has_value()) << got.error().display();
  EXPECT_EQ(got->geometry_by_kind.size(), 3u);
  EXPECT_EQ(got->geometry_by_kind.at(kGraphicsFrameKind), body("GStyleElem", kGraphicsFrameKind));
  ASSERT_EQ(got->shared_by_id.size(), shipped.shared.size());
  // The element record, not the graphics record that comes after it.
  EXPECT_EQ(got->shared_by_id.at(311), body("Level", 311 + kElementFrameKind));
  EXPECT_EQ(got->kinds_by_id.at(311), 7);
  EXPECT_EQ(got->kinds_by_id.at(kGeometry), 7);
  EXPECT_FALSE(got->kinds_by_id.contains(kWall));
}

TEST_P(PrototypeRecordsTest, RefusesAPrototypeItCannotVouchFor) {
  std::vector<RecordSpec> twice = records(kElementFrameKind);
  // The second geometry record has the same bytes as the first, so its checksum is right and only
  // the repetition can be refused.
  twice.push_back({kGeometry, body("GStyleElem", kElementFrameKind)});
  std::vector<RecordSpec> without = records(kGraphicsFrameKind);
  // Kinds 101 and 102 still hold a valid geometry record; one missing kind is enough for the
  // refusal.
  std::erase_if(without, [](const RecordSpec& r) { return r.id == kGeometry; });
  struct Case {
    const char* what;
    std::vector<FrameSpec> frames;
    bool shipped_calibration;
  };
  const Case cases[] = {
      {"no calibrated template is shipped", standard_frames(), true},
      {"geometry twice in one kind",
       frames(records(kPlainFrameKind), twice, records(kGraphicsFrameKind)), false},
      {"geometry missing from one kind",
       frames(records(kPlainFrameKind), records(kElementFrameKind), without), false},
  };
  for (const Case& c : cases) {
    const RvtFile file = one_partition(c.frames);
    const auto got = collect_prototype_records(file, all_ids(), nullptr, true,
                                               c.shipped_calibration ? shipped : calibrated());
    ASSERT_FALSE(got.has_value()) << c.what;
    EXPECT_EQ(got.error(), refusal("Неизвестная геометрия или состав метрического прототипа."))
        << c.what;
  }
}

TEST_P(PrototypeRecordsTest, ProjectPassTreatsThePrototypeIdLikeAnyOther) {
  const RvtFile file = one_partition(standard_frames());
  const auto got = collect_prototype_records(file, all_ids(), nullptr, false);
  ASSERT_TRUE(got.has_value()) << got.error().display();
  // Without the prototype check the geometry body is neither kept nor held against a checksum, so
  // no calibrated checksum is needed; its id is still noted in kinds_by_id.
  EXPECT_TRUE(got->geometry_by_kind.empty());
  EXPECT_EQ(got->kinds_by_id.at(kGeometry), 7);
  EXPECT_EQ(got->kinds_by_id.at(kWall), 7);
}

TEST_P(PrototypeRecordsTest, RefusesAWallElementRecordOnlyWhenAsked) {
  const RvtFile file = one_partition(standard_frames());
  auto got = collect_prototype_records(file, all_ids(), &schema.table, false);
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error(), refusal("В проекте уже есть стена."));
  // Not in the id set, or no class list: no wall test.
  auto ids = all_ids();
  ids.erase(kWall);
  EXPECT_TRUE(collect_prototype_records(file, ids, &schema.table, false).has_value());
  EXPECT_TRUE(collect_prototype_records(file, all_ids(), nullptr, false).has_value());
  // A wall's header and graphics records are no wall.
  std::vector<RecordSpec> no_wall = records(kElementFrameKind);
  std::erase_if(no_wall, [](const RecordSpec& r) { return r.id == kWall; });
  const RvtFile graphics_only =
      one_partition(frames(records(kPlainFrameKind), no_wall, records(kGraphicsFrameKind)));
  EXPECT_TRUE(collect_prototype_records(graphics_only, all_ids(), &schema.table, false));
}

TEST_P(PrototypeRecordsTest, AnEmptyIdSetReadsNothing) {
  const RvtFile file = one_partition(standard_frames());
  // Both checks are on, the file has a wall and the shipped calibration knows no checksum, yet
  // nothing is refused: with no ids there is no record to judge.
  const auto got = collect_prototype_records(file, {}, &schema.table, true);
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(*got, PrototypeRecords{});
}

TEST_P(PrototypeRecordsTest, NeedsExactlyOnePartitionThatHoldsRecords) {
  // A project saved empty keeps a partition of frames without a record
  // beside its model's; that one says nothing about where the model lies.
  const std::vector<FrameSpec> empty = frames({}, {}, {});
  std::vector<FrameSpec> unreadable = standard_frames();
  unreadable[1].corrupt_member = true;
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::vector<FrameSpec>>> streams;
    bool accepted;
  };
  const Case cases[] = {
      {"no partition", {}, false},
      {"only a partition without records", {{"Partitions/2", empty}}, false},
      {"two partitions with records",
       {{"Partitions/0", standard_frames()}, {"Partitions/1", standard_frames()}},
       false},
      {"an empty partition beside the model's",
       {{"Partitions/1", standard_frames()}, {"Partitions/2", empty}},
       true},
      {"the empty partition first",
       {{"Partitions/0", empty}, {"Partitions/1", standard_frames()}},
       true},
      // What does not inflate may hold anything.
      {"an unreadable partition beside the model's",
       {{"Partitions/1", standard_frames()}, {"Partitions/2", unreadable}},
       false},
  };
  for (const Case& c : cases) {
    const RvtFile file = file_with_schema(schema, c.streams);
    const auto got = collect_prototype_records(file, all_ids(), nullptr, false);
    if (c.accepted) {
      ASSERT_TRUE(got.has_value()) << c.what << ": " << got.error().display();
      EXPECT_EQ(got->shared_by_id.size(), shipped.shared.size()) << c.what;
      EXPECT_EQ(got->kinds_by_id.at(kGeometry), 7) << c.what;
    } else {
      ASSERT_FALSE(got.has_value()) << c.what;
      EXPECT_EQ(got.error(), refusal("Прототип требует одного проектного раздела.")) << c.what;
    }
  }
}

TEST_P(PrototypeRecordsTest, TheOnlyPartitionThatDoesNotInflateIsRefusedAsSuch) {
  std::vector<FrameSpec> unreadable = standard_frames();
  unreadable[1].corrupt_member = true;
  const RvtFile file = one_partition(unreadable);
  // Finding the partition and reading it are separate steps: the first counts this stream as
  // holding records, so the demand for exactly one is met and the refusal comes from reading the
  // frames. Beside a readable partition the same stream is refused by count, as the test above
  // shows.
  const auto held = partitions_holding_records(file);
  ASSERT_TRUE(held.has_value());
  EXPECT_EQ(*held, std::vector<std::string>{"Partitions/0"});
  const auto got = collect_prototype_records(file, all_ids(), nullptr, false);
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error(), refusal("Не удалось распаковать раздел проекта."));
}

TEST_P(PrototypeRecordsTest, RefusesSharedIdsThatNameOtherElements) {
  // In other files the template's ids are other elements, or none.
  std::vector<RecordSpec> r102 = records(kElementFrameKind);
  // Id 311 stays in place with a body of another class, while 398 is removed. Only the element
  // records are changed: the header and graphics records of both ids are left, and do not make up
  // for it.
  for (RecordSpec& r : r102)
    if (r.id == 311) r.body = body("GStyleElem", 1);
  std::erase_if(r102, [](const RecordSpec& r) { return r.id == 398; });
  const RvtFile file =
      one_partition(frames(records(kPlainFrameKind), r102, records(kGraphicsFrameKind)));
  const auto got = collect_prototype_records(file, all_ids(), nullptr, false);
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error(),
            refusal("В файле нет общих определений метрического прототипа [311, 398]."));
}

TEST_P(PrototypeRecordsTest, ALaterSharedRecordReplacesTheEarlierOne) {
  std::vector<RecordSpec> r102 = records(kElementFrameKind);
  const Bytes later = body("Level", 4242);
  // Added at the end of the run and so read last. Unlike the geometry, which is refused when it
  // occurs twice in a kind, a repeated shared definition is accepted and the last one is kept.
  r102.push_back({311, later});
  const RvtFile file =
      one_partition(frames(records(kPlainFrameKind), r102, records(kGraphicsFrameKind)));
  const auto got = collect_prototype_records(file, all_ids(), nullptr, false);
  ASSERT_TRUE(got.has_value()) << got.error().display();
  EXPECT_EQ(got->shared_by_id.at(311), later);
}

INSTANTIATE_TEST_SUITE_P(Releases, PrototypeRecordsTest,
                         ::testing::Values("2023_empty_doc_2023.rvt", "2025_empty_doc_2025.rvt"),
                         [](const auto& info) { return std::string(info.param).substr(0, 4); });

}  // namespace
}  // namespace quelmar

namespace quelmar {
namespace {

using namespace quelmar::views_testing;

// The tags are those the builder gave out for this table, so they mean nothing with another one.
struct LevelSchema {
  ClassTable table;
  std::uint16_t level = 0;     // m_text (text), m_elevation
  std::uint16_t odd = 0;       // m_text is an integer
  std::uint16_t nameless = 0;  // no m_text at all
};

LevelSchema level_schema() {
  quelmar::testing::TableBuilder b;
  LevelSchema s;
  s.level = b.add("Level", {field("m_text", type_word(8)), field("m_elevation", type_word(7))});
  s.odd = b.add("OddLevel", {field("m_text", type_word(4))});
  s.nameless = b.add("Wall", {field("m_value", type_word(4))});
  s.table = b.build();
  return s;
}

Bytes other_body_of(const LevelSchema& s) {
  Object o;
  o.tag = s.nameless;
  o.fields = {named("m_value", av::Int{7})};
  return body_of(s.table, o);
}

Bytes level_body(const LevelSchema& s, std::string name, double elevation) {
  Object o;
  o.tag = s.level;
  o.fields = {named("m_text", av::Str{std::move(name)}), named("m_elevation", av::F64{elevation})};
  return body_of(s.table, o);
}

TEST(RecordMatchesAfterRename, OnlyTheLevelNameMayDiffer) {
  const LevelSchema s = level_schema();
  const Bytes prototype = level_body(s, "Level 1", 0.0);
  Object odd;
  odd.tag = s.odd;
  // The field has the right name but holds a number, so there is no text to carry over to the
  // prototype.
  odd.fields = {named("m_text", av::Int{1})};
  struct Case {
    const char* what;
    Bytes project;
    bool matches;
  };
  const Case cases[] = {
      {"same record", prototype, true},
      {"another name", level_body(s, "Уровень 1", 0.0), true},
      {"another elevation", level_body(s, "Level 1", 3.0), false},
      {"name is not text", body_of(s.table, odd), false},
      {"no name at all", other_body_of(s), false},
      {"too short for a class tag", Bytes{1}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(record_matches_after_rename(s.table, prototype, c.project), c.matches) << c.what;
    // A template of other ids keeps its level under another id.
    EXPECT_EQ(record_matches_after_rename(s.table, 9001, prototype, c.project), c.matches)
        << c.what;
  }
}

TEST(ElementRename, RefusesBlankNamesAndRecordsWithoutAName) {
  const LevelSchema s = level_schema();
  const Bytes level = level_body(s, "Level 1", 0.0);
  const Bytes wall = other_body_of(s);
  struct Case {
    const char* what;
    const Bytes* body;
    std::string name;
    std::optional<std::string> refusal;
  };
  const Case cases[] = {
      {"a name with spaces around it is kept as given", &level, " Level 2 ", std::nullopt},
      {"only white space", &level, " \t\u00A0\u3000", "a name cannot be empty"},
      {"no name field", &wall, "Level 2", "only types, levels and grids can be renamed here"},
  };
  for (const Case& c : cases) {
    // Decoded anew for each case, because rename_edit writes the new name into the record it is
    // given. The class tag comes from the first two bytes of the body.
    DecodedRecord record = decode_record(s.table, {}, *c.body, 2, load_u16le(c.body->data()), 2);
    const auto result = rename_edit(c.name, record);
    if (c.refusal) {
      ASSERT_FALSE(result.has_value()) << c.what;
      EXPECT_EQ(result.error(), *c.refusal) << c.what;
    } else {
      ASSERT_TRUE(result.has_value()) << c.what;
      EXPECT_EQ(*result, std::vector<std::uint64_t>{0});
      // Compared with the name as passed in: " Level 2 " keeps both spaces, so a name is refused
      // for being blank but never trimmed.
      EXPECT_EQ(*record.root()->field("m_text"), ArchiveValue(av::Str{c.name}));
    }
  }
}

}  // namespace
}  // namespace quelmar
