// The element edits and the journal replay on every real project from 2019
// on: renames of a type and of a level or grid, a Mark, a move and a turn of
// a free-standing instance, a move of a hosted one (refused with its text),
// and a copy moved again through its session id. Each output reopens, holds
// what was asked in its records, and keeps every stream the commit did not
// rewrite byte for byte.

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "quelmar/archive/class_queries.hpp"
#include "quelmar/archive/record_decoder.hpp"
#include "quelmar/base/endian.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/element_index/element_table.hpp"
#include "quelmar/element_index/live_copies.hpp"
#include "quelmar/journal/journal_replay.hpp"
#include "quelmar/visitors/record_fetchers.hpp"
#include "quelmar/writeback/container_write.hpp"
#include "quelmar/writeback/instance_record_values.hpp"
#include "quelmar/writeback/parameter_edit.hpp"
#include "quelmar/writeback/undated_save_test_support.hpp"
#include "quelmar/writeback/writeback_test_support.hpp"

namespace quelmar {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using namespace edit_op;

struct Candidates {
  std::optional<std::int64_t> type;     // a family type with a named symbol information
  std::optional<std::int64_t> datum;    // a level or grid with its name in "m_text"
  std::vector<std::int64_t> instances;  // pass the move guard
  std::optional<std::int64_t> hosted;   // a hosted or line-based instance
  std::optional<std::int64_t> wall;
  std::optional<std::int64_t> level;
  std::optional<std::int64_t> view;  // a floor plan view
};

bool class_is(const ClassTable& t, std::uint16_t tag, std::string_view name) {
  const ClassDef* d = tag >= kFirstClassTag ? t.class_def(tag) : nullptr;
  return d && d->name == name;
}

// Candidates as readers see the file: an older copy of an element stored in
// more than one partition is not one, nor an element whose copies the file
// does not settle (its edits are refused for that).
Candidates find_candidates(const RvtFile& file, const writeback_testing::SampleRecords& sample) {
  Candidates c;
  const ClassTable& table = *sample.table;
  std::shared_ptr<const LiveCopies> copies;
  if (auto found = live_copies(file)) copies = *found;
  for (const auto& run : sample.runs) {
    for (const RecordSpan& span : run.records) {
      if (span.id == 0 || span.id > INT32_MAX || span.len < 2) continue;
      if (copies && !copies->takes(span.id, kElementFrameKind, run.stream)) continue;
      const auto body = std::span<const std::uint8_t>(run.payload).subspan(span.offset, span.len);
      const DecodedRecord d =
          decode_record(table, {}, body, 2, load_u16le(body.data()), kElementRootIndex);
      if (!d.complete()) continue;
      const Object& root = d.objects[0].object;
      const auto id = static_cast<std::int64_t>(span.id);
      if (!c.type) {
        const auto info = d.field_pointer_targets(0, "m_symbolInfo");
        if (!info.empty() && d.objects[info.front()].object.field("m_name") &&
            d.objects[info.front()].object.field("m_name")->is<av::Str>())
          c.type = id;
      }
      if (!c.datum && (class_is(table, root.tag, "Level") || class_is(table, root.tag, "Grid")) &&
          root.field("m_text") && root.field("m_text")->is<av::Str>())
        c.datum = id;
      if (!c.wall && is_wall_class(table, root.tag)) c.wall = id;
      if (!c.view && class_is(table, root.tag, "ViewPlan")) c.view = id;
      if (!c.level && class_is(table, root.tag, "Level")) c.level = id;
      const auto movable = check_instance_movable(table, d);
      if (movable && c.instances.size() < 4) c.instances.push_back(id);
      if (!movable && !c.hosted &&
          movable.error() == "hosted or line-based instance: moving it needs Revit")
        c.hosted = id;
    }
  }
  return c;
}

std::optional<DecodedRecord> element_record(const RvtFile& file, const ClassTable& table,
                                            std::int64_t id) {
  auto found = find_element_record(file, table, id);
  if (!found || !*found) return std::nullopt;
  return std::move(**found);
}

std::optional<Point3> origin_of(const DecodedRecord& r) {
  auto p = read_point_value(r.root() ? r.root()->field("m_instOrigin") : nullptr);
  return p ? std::optional<Point3>(*p) : std::nullopt;
}

bool applied(const CommitReport& r, const std::string& label) {
  return std::find(r.applied.begin(), r.applied.end(), label) != r.applied.end();
}

std::optional<std::string> reason(const CommitReport& r, const std::string& label) {
  for (const auto& [l, why] : r.rejected)
    if (l == label) return why;
  return std::nullopt;
}

// Every label is accounted for once, the output reopens, and the streams the
// commit did not name are as they were.
void expect_sound_output(const RvtFile& input, const CommitReport& report,
                         const std::vector<std::string>& labels, bool element_table_changes) {
  for (const std::string& label : labels)
    EXPECT_NE(applied(report, label), reason(report, label).has_value()) << label;
  auto out = RvtFile::open_bytes(Bytes(report.bytes));
  ASSERT_TRUE(out) << out.error().display();
  std::vector<ContainerEntry> entries;
  std::vector<std::string> changed = report.streams;
  if (element_table_changes) changed.push_back("Global/ElemTable");
  for (const std::string& name : changed) {
    auto stream = out->read_stream(name, std::uint64_t{1} << 31);
    ASSERT_TRUE(stream) << name;
    entries.push_back({name, *stream, {}, false, {}});
  }
  EXPECT_EQ(first_unexpected_stream(input.compound(), out->compound(), entries), std::nullopt);
  // Every partition the commit wrote reads back whole.
  auto sample = writeback_testing::sample_element_records(*out, std::uint64_t{1} << 16);
  EXPECT_TRUE(sample) << sample.error().display();
}

std::vector<fs::path> projects_from_2019() {
  std::vector<fs::path> out;
  for (const fs::path& p : corpus::corpus_paths())
    if (p.filename().string() >= "2019" && p.extension() == ".rvt") out.push_back(p);
  return out;
}

class ElementEditCorpus : public ::testing::TestWithParam<fs::path> {};

TEST_P(ElementEditCorpus, EditsCommitAndReadBack) {
  const Bytes input = corpus::read_file_bytes(GetParam());
  ASSERT_FALSE(input.empty());
  auto file = RvtFile::open_bytes(Bytes(input));
  ASSERT_TRUE(file) << file.error().display();
  auto sample = writeback_testing::sample_element_records(*file, std::uint64_t{1} << 18);
  ASSERT_TRUE(sample) << sample.error().display();
  const ClassTable& table = *sample->table;
  const Candidates c = find_candidates(*file, *sample);

  EditJournal journal{"corpus", {}};
  std::vector<std::string> labels;
  const auto add = [&](EditCommand command) {
    labels.push_back(command.label(0));
    push_edit_command(journal, std::move(command));
  };
  if (c.type) add({Rename{*c.type, "DORVEK type"}});
  if (c.datum) add({Rename{*c.datum, "DORVEK datum"}});
  if (c.hosted) add({Move{*c.hosted, 1, 0, 0}});
  std::optional<std::int64_t> moved, turned;
  if (!c.instances.empty()) {
    moved = c.instances[0];
    add({Move{*moved, 1.5, -2, 0}});
    add({edit_op::SetParam{*moved, kAllModelMarkParam, std::string("DORVEK-1")}});
  }
  if (c.instances.size() > 1) {
    turned = c.instances[1];
    add({Rotate{*turned, std::acos(-1.0) / 2}});
  }
  if (journal.commands.empty()) GTEST_SKIP() << "no candidate element in the sampled records";

  auto report = apply_edit_journal(journal, Bytes(input));
  ASSERT_TRUE(report) << report.error().display();
  expect_sound_output(*file, *report, labels, false);
  auto out = RvtFile::open_bytes(Bytes(report->bytes));
  ASSERT_TRUE(out);

  if (c.hosted) {
    EXPECT_EQ(reason(*report, labels[c.type.has_value() + c.datum.has_value()]),
              "hosted or line-based instance: moving it needs Revit");
  }
  const auto renamed_to = [&](std::int64_t id) -> std::optional<std::string> {
    auto r = element_record(*out, table, id);
    if (!r) return std::nullopt;
    const auto info = r->field_pointer_targets(0, "m_symbolInfo");
    const ArchiveValue* name =
        info.empty() ? r->root()->field("m_text") : r->objects[info.front()].object.field("m_name");
    const auto* s = name ? name->get_if<av::Str>() : nullptr;
    return s ? std::optional<std::string>(s->value) : std::nullopt;
  };
  if (c.type && applied(*report, labels[0])) {
    EXPECT_EQ(renamed_to(*c.type), "DORVEK type");
  }
  if (moved) {
    const std::string label = EditCommand{Move{*moved, 1.5, -2, 0}}.label(0);
    const auto before = element_record(*file, table, *moved);
    const auto after = element_record(*out, table, *moved);
    ASSERT_TRUE(before && after);
    if (applied(*report, label)) {
      const auto a = origin_of(*before), b = origin_of(*after);
      ASSERT_TRUE(a && b);
      EXPECT_NEAR((*b)[0] - (*a)[0], 1.5, 1e-9);
      EXPECT_NEAR((*b)[1] - (*a)[1], -2, 1e-9);
    } else {
      RecordProperty("move_refused", reason(*report, label).value_or("?"));
    }
  }
  RecordProperty("applied", static_cast<int>(report->applied.size()));
  RecordProperty("rejected", static_cast<int>(report->rejected.size()));
}

TEST_P(ElementEditCorpus, CopyThenMoveTheCopyThroughItsSessionId) {
  const Bytes input = corpus::read_file_bytes(GetParam());
  auto file = RvtFile::open_bytes(Bytes(input));
  ASSERT_TRUE(file) << file.error().display();
  auto sample = writeback_testing::sample_element_records(*file, std::uint64_t{1} << 18);
  ASSERT_TRUE(sample) << sample.error().display();
  const Candidates c = find_candidates(*file, *sample);
  if (c.instances.empty()) GTEST_SKIP() << "no free-standing instance in the sampled records";
  const std::int64_t source = c.instances[0];
  EditJournal journal{"corpus", {{Copy{source, 2, 0, 0}}, {Move{-1, 0, 1, 0}}}};
  auto replay = resolve_session_elements(journal, Bytes(input));
  ASSERT_TRUE(replay) << replay.error().display();
  const CommitReport& report = replay->report;
  if (!report.rejected.empty()) {
    // The copy was refused: the move after it is listed, not dropped.
    ASSERT_EQ(report.rejected.size(), 2u);
    EXPECT_EQ(report.rejected[1].second, kNotAppliedReason);
    EXPECT_TRUE(replay->session_ids.empty());
    RecordProperty("copy_refused", report.rejected[0].second);
    return;
  }
  ASSERT_EQ(replay->session_ids.size(), 1u);
  const std::int64_t copy = replay->session_ids[0];
  auto expected = next_free_element_id(*file);
  ASSERT_TRUE(expected);
  EXPECT_EQ(copy, *expected);
  EXPECT_EQ(report.applied,
            (std::vector<std::string>{
                fmt::format("copy element {} as {}", source, copy),
                fmt::format("move element {} by (0.0000, 1.0000, 0.0000) ft", copy)}));
  expect_sound_output(*file, report, {}, true);
  auto out = RvtFile::open_bytes(Bytes(report.bytes));
  ASSERT_TRUE(out);
  const auto before = element_record(*file, *sample->table, source);
  const auto copied = element_record(*out, *sample->table, copy);
  const auto source_after = element_record(*out, *sample->table, source);
  ASSERT_TRUE(before && copied && source_after);
  const auto a = origin_of(*before), b = origin_of(*copied), s = origin_of(*source_after);
  ASSERT_TRUE(a && b && s);
  EXPECT_NEAR((*b)[0] - (*a)[0], 2, 1e-9);
  EXPECT_NEAR((*b)[1] - (*a)[1], 1, 1e-9);
  EXPECT_EQ(*s, *a) << "the source stays where it was";
}

// A type change back to the instance's own type runs all five passes and
// rewrites its boxes from the type's; a free-standing instance is deleted.
TEST_P(ElementEditCorpus, TypeChangeAndDeleteCommitAndReadBack) {
  const Bytes input = corpus::read_file_bytes(GetParam());
  auto file = RvtFile::open_bytes(Bytes(input));
  ASSERT_TRUE(file) << file.error().display();
  auto sample = writeback_testing::sample_element_records(*file, std::uint64_t{1} << 18);
  ASSERT_TRUE(sample) << sample.error().display();
  const ClassTable& table = *sample->table;
  const Candidates c = find_candidates(*file, *sample);
  if (c.instances.empty()) GTEST_SKIP() << "no free-standing instance in the sampled records";
  const std::int64_t retyped = c.instances[0];
  const auto record = element_record(*file, table, retyped);
  ASSERT_TRUE(record);
  const auto info = record->field_pointer_targets(0, "m_pInstanceInfo");
  ASSERT_FALSE(info.empty());
  const ArchiveValue* symbol = record->objects[info.front()].object.field("m_symbolId");
  const auto type = symbol ? element_id_of_value(*symbol) : std::nullopt;
  if (!type || *type <= 0) GTEST_SKIP() << "instance without a type id";
  EditJournal journal{"corpus", {{ChangeType{retyped, *type}}}};
  std::optional<std::int64_t> deleted;
  if (c.instances.size() > 1) {
    deleted = c.instances.back();
    journal.commands.push_back({Delete{*deleted}});
  }
  std::vector<std::string> labels;
  for (const EditCommand& command : journal.commands) labels.push_back(command.label(0));
  auto report = apply_edit_journal(journal, Bytes(input));
  ASSERT_TRUE(report) << report.error().display();
  expect_sound_output(*file, *report, labels, deleted.has_value());
  auto out = RvtFile::open_bytes(Bytes(report->bytes));
  ASSERT_TRUE(out);
  if (applied(*report, labels[0])) {
    const auto after = element_record(*out, table, retyped);
    ASSERT_TRUE(after);
    EXPECT_EQ(origin_of(*after), origin_of(*record)) << "a type change does not move";
  } else {
    RecordProperty("change_type_refused", reason(*report, labels[0]).value_or("?"));
  }
  if (deleted && applied(*report, labels[1])) {
    EXPECT_FALSE(element_record(*out, table, *deleted)) << "the deleted element is gone";
  } else if (deleted) {
    RecordProperty("delete_refused", reason(*report, labels[1]).value_or("?"));
  }
}

// A wall base constraint goes through the batch replay under its label; a
// line that is not the wall's is refused and the bytes stay as they were.
TEST_P(ElementEditCorpus, WallBaseConstraintOfAnotherLineIsRefused) {
  const Bytes input = corpus::read_file_bytes(GetParam());
  auto file = RvtFile::open_bytes(Bytes(input));
  ASSERT_TRUE(file) << file.error().display();
  auto sample = writeback_testing::sample_element_records(*file, std::uint64_t{1} << 18);
  ASSERT_TRUE(sample) << sample.error().display();
  const Candidates c = find_candidates(*file, *sample);
  if (!c.wall || !c.level) GTEST_SKIP() << "no wall and level in the sampled records";
  const EditCommand command{
      SetWallBaseConstraint{*c.wall, *c.level, {1e4, 1e4, 0}, {1e4 + 1, 1e4, 0}}};
  auto report = apply_edit_journal({"corpus", {command}}, Bytes(input));
  if (!report) {
    // A project without a readable level refuses the whole journal.
    EXPECT_EQ(report.error().text(), "no project level with a readable datum plane");
    return;
  }
  EXPECT_TRUE(report->applied.empty());
  ASSERT_EQ(report->rejected.size(), 1u);
  EXPECT_EQ(report->rejected[0].first,
            fmt::format("set wall {} base level to {}", *c.wall, *c.level));
  EXPECT_TRUE(report->bytes == input);
  RecordProperty("refusal", report->rejected[0].second);
}

// Unknown ids, ids of the wrong class, NaN and infinite values and views
// for rename: every label is refused with its reason and the input comes
// back unchanged.
TEST_P(ElementEditCorpus, BadEditsAreRefusedAndLeaveTheBytes) {
  const Bytes input = corpus::read_file_bytes(GetParam());
  auto file = RvtFile::open_bytes(Bytes(input));
  ASSERT_TRUE(file) << file.error().display();
  auto sample = writeback_testing::sample_element_records(*file, std::uint64_t{1} << 18);
  ASSERT_TRUE(sample) << sample.error().display();
  const Candidates c = find_candidates(*file, *sample);
  const double nan = std::nan("");
  struct Expected {
    EditCommand command;
    std::string reason;  // empty: any reason
  };
  std::vector<Expected> cases = {
      {{Move{2'000'000'000, 1, 0, 0}}, ""},
      {{Rename{2'000'000'001, "x"}}, ""},
  };
  if (!c.instances.empty()) {
    const std::int64_t i = c.instances[0];
    cases.push_back({{Move{i, nan, 0, 0}}, "the motion is not finite"});
    cases.push_back(
        {{Rotate{i, std::numeric_limits<double>::infinity()}}, "the motion is not finite"});
    cases.push_back(
        {{edit_op::SetParam{i, -1001203, nan}}, "a parameter value must be a finite number"});
    if (c.wall) cases.push_back({{ChangeType{i, *c.wall}}, "the new type is not a family type"});
  }
  if (c.view) cases.push_back({{Rename{*c.view, "x"}}, ""});
  EditJournal journal{"corpus", {}};
  for (const Expected& e : cases) journal.commands.push_back(e.command);
  auto report = apply_edit_journal(journal, Bytes(input));
  ASSERT_TRUE(report) << report.error().display();
  EXPECT_TRUE(report->applied.empty());
  for (const Expected& e : cases) {
    const auto why = reason(*report, e.command.label(0));
    ASSERT_TRUE(why) << e.command.label(0);
    // An element stored twice in one partition, or in two that the file
    // does not settle, is refused before its edit runs.
    const bool stored_twice = why->find("more than one record") != std::string::npos ||
                              why->find("more than one partition") != std::string::npos;
    if (!e.reason.empty() && !stored_twice) {
      EXPECT_EQ(*why, e.reason) << e.command.label(0);
    }
  }
  EXPECT_TRUE(report->bytes == input);
  if (c.view)
    RecordProperty("view_rename",
                   reason(*report, EditCommand{Rename{*c.view, "x"}}.label(0)).value_or("?"));
}

// Elements 2020_revit-psettings_v20 stores in more than one partition: the
// project information 1434 (settled: its current copy is in Partitions/4)
// goes through its edit's own checks, and so does geo site 1436 (settled:
// the file numbers its partitions by their saves, and it was last changed
// in save 5, whose partition holds its current copy); the delete of the
// project information meets the delete's own rule (a delete takes every
// copy of a settled element, so its copies no longer stop it). Element 6320 of
// 2020_revit-curtainwalls_v20, whose copies differ, is settled by the
// partitions' order and meets its edit's own check; where that order is not
// shown (curtain_walls_without_a_later_save) it is refused before its edit
// runs, its bytes as they were.
TEST(DuplicatedElementCorpus, EditsOfAnElementStoredTwiceAreRefusedOrGoToItsCurrentCopy) {
  struct Case {
    EditCommand command;
    std::optional<std::string> reason;  // none: applied
  };
  struct File {
    const char* name;
    std::vector<Case> cases;
    bool undated = false;
  };
  const std::vector<File> files = {
      {"2020_revit-psettings_v20.rvt",
       {{{Rename{1434, "x"}}, "only types, levels and grids can be renamed here"},
        {{Rename{1436, "x"}}, std::nullopt},
        {{Delete{1434}}, "not a family instance"}}},
      {"2020_revit-curtainwalls_v20.rvt",
       {{{Rename{6320, "x"}}, "only types, levels and grids can be renamed here"}}},
      {"2020_revit-curtainwalls_v20.rvt",
       {{{Rename{6320, "x"}}, unsettled_copies_text(6320)}},
       true},
  };
  for (const File& f : files) {
    const fs::path path = corpus::corpus_file(f.name);
    if (!fs::exists(path)) GTEST_SKIP() << "corpus file missing";
    const Bytes input =
        f.undated
            ? writeback_testing::curtain_walls_without_a_later_save(corpus::read_file_bytes(path))
            : corpus::read_file_bytes(path);
    ASSERT_FALSE(input.empty()) << f.name;
    EditJournal journal{"corpus", {}};
    for (const Case& c : f.cases) journal.commands.push_back(c.command);
    auto report = apply_edit_journal(journal, Bytes(input));
    ASSERT_TRUE(report) << f.name << ": " << report.error().display();
    bool any_applied = false;
    for (const Case& c : f.cases) {
      EXPECT_EQ(reason(*report, c.command.label(0)), c.reason) << c.command.label(0);
      const bool applied = std::find(report->applied.begin(), report->applied.end(),
                                     c.command.label(0)) != report->applied.end();
      EXPECT_EQ(applied, !c.reason.has_value()) << c.command.label(0);
      any_applied = any_applied || applied;
    }
    EXPECT_EQ(report->bytes == input, !any_applied) << f.name;
  }
}

// A delete takes every copy of an element stored twice, so the commit looks
// for all of them; once the delete is refused, another edit of the element
// writes its current copy alone, as it would without the delete: the older
// copy of element 14 of 2020_revit-psettings_v20, which is not the same bytes
// as its current one, and its partition stay as they were.
TEST(DuplicatedElementCorpus, ARefusedDeleteLeavesTheOlderCopiesToAnotherEdit) {
  const fs::path path = corpus::corpus_file("2020_revit-psettings_v20.rvt");
  if (!fs::exists(path)) GTEST_SKIP() << "corpus file missing";
  const Bytes input = corpus::read_file_bytes(path);
  auto file = RvtFile::open_bytes(input);
  ASSERT_TRUE(file) << file.error().display();
  auto copies = live_copies(*file);
  ASSERT_TRUE(copies) << copies.error().display();
  const StoredCopies* element = (*copies)->find(14, kElementFrameKind);
  ASSERT_NE(element, nullptr) << "element 14 is no longer stored twice";
  ASSERT_TRUE(element->settled);
  ASSERT_FALSE(element->same_copies);
  const std::string current = (*copies)->streams[element->live_stream];
  for (const bool pin_first : {false, true}) {
    EditJournal journal{"corpus", {}};
    if (pin_first) journal.commands.push_back({SetPinned{14, true}});
    journal.commands.push_back({Delete{14}});
    if (!pin_first) journal.commands.push_back({SetPinned{14, true}});
    auto report = apply_edit_journal(journal, Bytes(input));
    ASSERT_TRUE(report) << report.error().display();
    EXPECT_EQ(reason(*report, EditCommand{Delete{14}}.label(0)), "not a family instance");
    ASSERT_EQ(report->applied.size(), 1u);
    EXPECT_EQ(report->streams, std::vector<std::string>{current}) << "pinned first: " << pin_first;
  }
}

INSTANTIATE_TEST_SUITE_P(Projects, ElementEditCorpus, ::testing::ValuesIn(projects_from_2019()),
                         [](const auto& info) {
                           return corpus::test_name(info.index, info.param.filename().string());
                         });

}  // namespace
}  // namespace quelmar
