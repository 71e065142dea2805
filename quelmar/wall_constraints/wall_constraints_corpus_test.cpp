// A wall's base constraint moved to another level on every real project
// from 2019 on that has walls, as the journal command does it: the commit
// verifies what it wrote, the new bytes open, and the wall reads back on
// the new level with the same physical base (offsets and driving line
// re-datumed, the header depending on the new level); a refused edit
// leaves the input bytes as they were, with its reason. Files in parallel.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <tbb/parallel_for.h>

#include "quelmar/archive/class_queries.hpp"
#include "quelmar/archive/field_values.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/direct_shape/written_file_checks.hpp"
#include "quelmar/grep_mesh/wall_edit_refusal.hpp"
#include "quelmar/journal/edit_command.hpp"
#include "quelmar/partitions/partition_scan.hpp"
#include "quelmar/schema/file_records.hpp"
#include "quelmar/visitors/visit_steps.hpp"
#include "quelmar/wall_constraints/wall_base_level.hpp"
#include "quelmar/wall_constraints/wall_level_context.hpp"
#include "quelmar/wall_csg/field_lookup.hpp"
#include "quelmar/wall_csg/straight_wall_line.hpp"
#include "quelmar/writeback/commit.hpp"
#include "quelmar/writeback/writeback_test_support.hpp"

namespace quelmar {
namespace {

// A wall as read_walls found it in one set of bytes. The checks take one before a commit and one
// after it and compare the two field by field. A top of -1 means the wall is attached to no level.
// The z values in ends (indices 2 and 5) are the physical base, not stored numbers: the base
// level's elevation plus offset.
struct WallState {
  std::int64_t id = 0, base = 0, top = -1;
  WallEndpoints ends{};
  // line_z is the stored z of the driving line's origin, while offset and computed come from the
  // wall's parameter set. After a move to a level at 10 ft with the base standing at 10.5, the
  // checks want line_z 10 and 0.5 in both offsets.
  double line_z = 0, offset = 0, computed = 0;
  // Empty when the parameter set lacks the number, which is not the same as zero: a comparison
  // such as top_offset != 0.0 is also true for an empty value, so a parameter that went missing
  // fails the check.
  std::optional<double> height, top_offset;
  std::vector<std::int64_t> header_levels;  // the header's "m_deletion" ids
  bool basic = false;                       // a wall the native edits take
};

// The result points into the given vector, so that vector must outlive it unchanged. An unknown id
// gives null. Callers that dereference it directly pass a wall's base, which read_walls has
// already looked up in the same levels.
const LevelElevation* level_of(const std::vector<LevelElevation>& levels, std::int64_t id) {
  for (const auto& l : levels)
    if (l.id == id) return &l;
  return nullptr;
}

// The walls of the file as the edit reads them (straight, with offsets).
RvtResult<std::vector<WallState>> read_walls(const RvtFile& file,
                                             const std::vector<LevelElevation>& levels) {
  auto table = class_table(file);
  if (!table) return fail(table.error());
  const unsigned width = element_id_width(**table);
  std::vector<WallState> walls;
  // Keyed by element id and joined to the walls after the last stream, so it does not matter
  // whether a wall or its header is met first, or in which partition.
  std::map<std::int64_t, std::vector<std::int64_t>> headers;
  for (const std::string& stream : partition_stream_names(file)) {
    auto outcome =
        scan_partitions_with<Found>(file, stream, width, [&](std::span<const std::uint8_t> run) {
          for (const RecordSpan& span : batch_records(run, width)) {
            const auto tag = span_class_tag(run, span);
            if (!tag || !is_wall_class(**table, *tag)) continue;
            const DecodedRecord r = decode_span(**table, run, span);
            const Object* root = r.root();
            // A record that did not decode to its end is passed over, since fields taken from it
            // could be wrong. This and the other skips below are silent: a wall with an unexpected
            // shape is simply not in the result.
            if (!decoded_whole(r, span) || !root) continue;
            // The driving line is two steps from the wall: object 0 points to the curve driver,
            // and the driver points to the curve. Each step gives an index into r.objects, used
            // further down to read the line and its origin.
            const auto driver = single_target(r, 0, "m_pCurveDriver");
            std::optional<std::uint64_t> curve;
            if (driver) curve = single_target(r, *driver, "m_pCrv");
            const auto params = single_pointed_object(r, 0, "m_pParamValueSetDouble");
            const auto base = field_element_id(*root, "m_assocLevelId");
            if (!curve || !params || !base) continue;
            const auto line = read_straight_wall_line(r.objects[*curve].object);
            const ArchiveValue* set = params->field("m_paramSet");
            const auto* items = set ? set->get_if<av::List>() : nullptr;
            const ArchiveValue* origin = r.objects[*curve].object.field("m_origin");
            const auto numbers = origin ? origin->collect_numbers() : std::vector<double>{};
            // The origin has to yield exactly three numbers, because numbers[2] is taken as its z
            // below.
            if (!line || !items || numbers.size() != 3) continue;
            const auto offset = param_set_number(items->items, kWallBaseOffsetParam);
            const auto computed = param_set_number(items->items, kWallComputedOffsetParam);
            const LevelElevation* level = level_of(levels, *base);
            if (!offset || !computed || !level) continue;
            // The base is level, so this one z serves both ends. A level at 10 ft with an offset
            // of -0.5 gives 9.5. The edit commands are later given these ends, so a change here
            // alters what they are asked to match.
            const double z0 = level->elevation_ft + *offset;
            const auto end = line->end();
            const bool basic = !native_wall_edit_refusal(**table, r, span_id(span));
            // The values are matched to the fields of WallState by position, so a field added or
            // moved there must be added or moved here. The header ids stay empty until the join at
            // the end.
            walls.push_back({span_id(span),
                             *base,
                             field_element_id(*root, "m_upToLevelId").value_or(-1),
                             {line->start[0], line->start[1], z0, end[0], end[1], z0},
                             numbers[2],
                             *offset,
                             *computed,
                             param_set_number(items->items, -1001101),
                             param_set_number(items->items, kWallTopOffsetParam),
                             {},
                             basic});
          }
          // Reporting nothing found keeps the scan going through the remaining runs; the walls are
          // collected as a side effect of the callback.
          return ScanOutcome<Found>::not_found();
        });
    if (outcome.is_error()) return fail(outcome.error());
    // The headers lie in records of another frame kind, so the same stream is scanned a second
    // time with that kind selected.
    ScanOptions plain;
    plain.frame_kind = kPlainFrameKind;
    auto headers_outcome = scan_partitions_with<Found>(
        file, stream, width,
        [&](std::span<const std::uint8_t> run) {
          for (const RecordSpan& span : scan_plain_records(run, width)) {
            const DecodedRecord r = decode_span(**table, run, span);
            const Object* parents = single_pointed_object(r, 0, "m_parents");
            const ArchiveValue* deletion = parents ? parents->field("m_deletion") : nullptr;
            const auto* list = deletion ? deletion->get_if<av::List>() : nullptr;
            if (!list) continue;
            // Ids are appended, so several header records for one element add up to a single list.
            // An item that is no element id goes in as 0.
            auto& ids = headers[span_id(span)];
            for (const ArchiveValue& item : list->items)
              ids.push_back(element_id_of_value(item).value_or(0));
          }
          return ScanOutcome<Found>::not_found();
        },
        plain);
    if (headers_outcome.is_error()) return fail(headers_outcome.error());
  }
  // Some projects keep a second record of a wall in another partition;
  // which one a reader meets first is not the edit's business here.
  std::map<std::int64_t, int> copies;
  for (const WallState& w : walls) ++copies[w.id];
  // Both copies go, not just the second: an id counted twice leaves no wall at all. The same holds
  // after a commit, so a wall that gained a second record would be reported as not reading back.
  std::erase_if(walls, [&](const WallState& w) { return copies[w.id] > 1; });
  // A wall with no header record keeps an empty list, and the later search for a level in it then
  // fails.
  for (WallState& w : walls)
    if (const auto it = headers.find(w.id); it != headers.end()) w.header_levels = it->second;
  return walls;
}

// The outcome for one project, filled by one task and read once all tasks are done. skipped means
// the project offers nothing to test, failure means a check did not hold, and refusals holds the
// reasons of walls the edit declined, which is not an error by itself.
struct FileResult {
  std::string name, skipped, failure;
  std::vector<std::string> refusals;
  bool committed = false;
  bool unlisted_refused = false;
};

// The same edits of the wall once the element table no longer lists it (a
// wall of no model element): the base level and base elevation edits are
// each refused for that before they touch a record, and the file stays as
// it was. Empty when it holds or the table cannot be rewritten.
std::string check_unlisted(const RvtFile& file, std::int64_t wall, std::int64_t level,
                           const WallEndpoints& ends, const ProjectLevels& levels, bool& refused) {
  // Two layers are unwrapped here: an error is a failure of the check, while an empty optional
  // means the table could not be rewritten. In the second case refused stays false, so the project
  // does not count towards the total the test requires.
  auto without = writeback_testing::without_table_entry(file, wall);
  if (!without) return "the file without the wall's entry: " + without.error().display();
  if (!*without) return {};
  const std::vector<std::uint8_t> unlisted = std::move(**without);
  // Both commands go into one commit, so a single pass has to reject the two of them and apply
  // neither.
  std::vector<RecordEdit> edits = wall_base_level_edits(wall, level, ends, levels);
  for (RecordEdit& e : wall_level_edits(wall, "base elevation",
                                        {WallLevelMode::SetBaseElevation, -1, 0, ends}, levels))
    edits.push_back(std::move(e));
  auto report = commit_record_edits(unlisted, CommitRequest{.edits = std::move(edits)});
  if (!report)
    return "the edits of an unlisted wall failed the commit: " + report.error().display();
  if (!report->applied.empty()) return "a level edit of a wall the table does not list applied";
  if (report->rejected.size() != 2) return "the level edits of an unlisted wall were not refused";
  // The reason is compared word for word, so a change to the commit's message must be made here
  // too. A refusal for some other cause, such as ends that do not match, would mean the table was
  // not what stopped the edit.
  const std::string expected =
      fmt::format("element {} is not a model element (not in the element table)", wall);
  for (const auto& [label, reason] : report->rejected)
    if (reason != expected) return label + " of an unlisted wall refused as: " + reason;
  if (report->bytes != unlisted) return "refused edits of an unlisted wall changed the file";
  refused = true;
  return {};
}

// Tries the walls in turn until one commits, then checks that result and stops. Refused walls only
// add their reason and the next one is tried.
void check_file(const std::string& name, FileResult& r) {
  auto bytes = corpus::read_file_bytes(corpus::corpus_file(name));
  // Copied before the bytes are moved into the file object, because the refusal checks below
  // compare whole files with it.
  const std::vector<std::uint8_t> original = bytes;
  auto file = RvtFile::open_bytes(std::move(bytes));
  // Trouble reading the project as it came is a skip. The same trouble after a commit is a
  // failure, since by then the bytes are the commit's own output.
  if (!file) return void(r.skipped = file.error().display());
  auto level_list = collect_level_datum_records(*file);
  if (!level_list) return void(r.skipped = level_list.error().display());
  const auto levels = std::make_shared<const std::vector<LevelElevation>>(*level_list);
  auto walls = read_walls(*file, *levels);
  if (!walls) return void(r.skipped = walls.error().display());
  if (walls->empty()) return void(r.skipped = "no straight wall");
  // A base can only move if there is a second level; with two distinct ids, at least one differs
  // from the wall's base and the search below finds it.
  if (levels->size() < 2) return void(r.skipped = "one level only");

  for (const WallState& wall : *walls) {
    const LevelElevation* other = nullptr;
    // The last level in the list that is not the base wins: with levels 11, 12, 13 and base 13
    // this picks 12.
    for (const auto& l : *levels)
      if (l.id != wall.base) other = &l;
    auto edits = wall_base_level_edits(wall.id, other->id, wall.ends, levels);
    // Done for the first wall only. Its start is shifted by 1 ft in x, so the given ends no longer
    // agree with the record and the edit has to be turned down.
    if (wall.id == walls->front().id) {
      // A refused edit changes nothing and says why.
      WallEndpoints moved = wall.ends;
      moved[0] += 1;
      auto refused = commit_record_edits(
          *file, CommitRequest{.edits = wall_base_level_edits(wall.id, other->id, moved, levels)});
      // The test for an empty rejected list comes first because the next line reads its first
      // entry.
      if (!refused || refused->bytes != original || refused->rejected.empty())
        return void(r.failure = "a refused edit changed the file or was not reported");
      if (refused->rejected[0].second.empty()) return void(r.failure = "a refusal without reason");
    }
    // Each wall is committed against the file as opened, not against an earlier attempt's output,
    // so a refused wall has no influence on the next.
    auto report = commit_record_edits(*file, CommitRequest{.edits = std::move(edits)});
    if (!report) return void(r.failure = report.error().display());
    if (report->applied.empty()) {
      for (const auto& [label, reason] : report->rejected) r.refusals.push_back(reason);
      if (report->bytes != original) return void(r.failure = "a rejected label changed the file");
      continue;
    }
    auto reopened = RvtFile::open_bytes(std::move(report->bytes));
    if (!reopened)
      return void(r.failure = "written file does not open: " + reopened.error().display());
    auto after = read_walls(*reopened, *levels);
    if (!after) return void(r.failure = "written file does not read: " + after.error().display());
    const WallState* moved = nullptr;
    for (const WallState& w : *after)
      if (w.id == wall.id) moved = &w;
    if (!moved) return void(r.failure = "the wall does not read back");
    // The physical base must stay where it was while its datum changes. A base level at 0 with
    // offset 3 stands at 3; on a level at 10 the offset has to become -7.
    const double physical = level_of(*levels, wall.base)->elevation_ft + wall.offset;
    const double expected_offset = physical - other->elevation_ft;
    if (moved->base != other->id) return void(r.failure = "the base level did not move");
    if (std::abs(moved->offset - expected_offset) > 1e-9 ||
        std::abs(moved->computed - expected_offset) > 1e-9)
      return void(r.failure = "the offsets do not keep the physical base");
    // Compared exactly, unlike the offsets: the line takes the level's elevation itself, whereas
    // an offset is the result of a subtraction and may differ in its last bits.
    if (moved->line_z != other->elevation_ft) return void(r.failure = "the line is not re-datumed");
    if (std::find(moved->header_levels.begin(), moved->header_levels.end(), other->id) ==
        moved->header_levels.end())
      return void(r.failure = "the header does not depend on the new level");
    // Every other wall reads back as it was.
    for (const WallState& w : *after)
      for (const WallState& before : *walls)
        if (w.id == before.id && w.id != wall.id &&
            (w.base != before.base || w.offset != before.offset || w.line_z != before.line_z))
          return void(r.failure = "another wall changed");
    // Set before the unlisted check, so a project that fails there still counts as committed; its
    // failure text is what fails the test.
    r.committed = true;
    r.failure = check_unlisted(*file, wall.id, other->id, wall.ends, levels, r.unlisted_refused);
    return;
  }
}

TEST(WallConstraintsCorpus, BaseLevelEditsCommitAndReadBackOnTheNewLevel) {
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::string> names;
  // The first four characters are compared as text, so "2021 house.rvt" passes and "2018
  // house.rvt" does not. The length test makes sure there are four characters to compare.
  for (const auto& name : corpus::corpus_files())
    if (name.size() > 4 && name.substr(0, 4) >= "2019" && name.ends_with(".rvt"))
      names.push_back(name);
  // Without this an empty corpus would fail the expectation below that at least one project
  // commits.
  if (names.empty()) GTEST_SKIP() << "no corpus";
  std::vector<FileResult> results(names.size());
  // The results are sized beforehand and each task writes only to its own slot, so no lock is
  // needed. The expectations run after the loop, on the test's own thread.
  tbb::parallel_for(std::size_t{0}, names.size(), [&](std::size_t i) {
    results[i].name = names[i];
    check_file(names[i], results[i]);
  });
  std::size_t committed = 0, with_walls = 0, unlisted = 0;
  for (const FileResult& r : results) {
    EXPECT_TRUE(r.failure.empty()) << r.name << ": " << r.failure;
    unlisted += r.unlisted_refused ? 1 : 0;
    if (r.skipped.empty()) ++with_walls;
    committed += r.committed ? 1 : 0;
    // A project whose walls were all refused is printed, not failed. The count of commits at the
    // end keeps the test from passing when that happens everywhere.
    if (!r.committed && r.skipped.empty() && r.failure.empty())
      std::printf("%s: every wall refused (%s)\n", r.name.c_str(),
                  r.refusals.empty() ? "" : r.refusals.front().c_str());
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf(
      "wall constraints corpus: %zu of %zu projects with straight walls committed and "
      "read back; %.1f s\n",
      committed, with_walls, seconds);
  EXPECT_GT(committed, 0u);
  EXPECT_GT(unlisted, 0u) << "no project showed an unlisted wall's level edits refused";
}

const WallState* find_wall(const std::vector<WallState>& walls, std::int64_t id) {
  for (const WallState& w : walls)
    if (w.id == id) return &w;
  return nullptr;
}

// Commits one command's edits; the wall as it reads back, or why not.
std::expected<std::pair<std::vector<std::uint8_t>, WallState>, std::string> commit_and_read(
    const std::vector<std::uint8_t>& bytes, std::vector<RecordEdit> edits, std::int64_t wall,
    const std::vector<LevelElevation>& levels, std::string& refusal) {
  // Works from bytes and returns bytes, so one command's output can be the next one's input. There
  // are three outcomes: the new bytes with the wall, an error with text for a failure, or an error
  // with empty text for a refusal, whose reason is then in refusal.
  auto file = RvtFile::open_bytes(bytes);
  if (!file) return std::unexpected(file.error().display());
  auto report = commit_record_edits(*file, CommitRequest{.edits = std::move(edits)});
  if (!report) return std::unexpected(report.error().display());
  if (report->applied.empty()) {
    if (report->bytes != bytes) return std::unexpected("a rejected label changed the file");
    refusal = report->rejected.empty() ? "?" : report->rejected.front().second;
    // The empty text is the mark of a refusal. Callers test for it before they report a failure,
    // so a real failure must have some text.
    return std::unexpected("");
  }
  auto reopened = RvtFile::open_bytes(report->bytes);
  if (!reopened)
    return std::unexpected("written file does not open: " + reopened.error().display());
  auto after = read_walls(*reopened, levels);
  if (!after) return std::unexpected("written file does not read: " + after.error().display());
  const WallState* w = find_wall(*after, wall);
  if (!w) return std::unexpected("the wall does not read back");
  // The wall is copied because w points into the local list. The bytes can be moved out now, as
  // the reopened file was built from them without moving them.
  return std::pair{std::move(report->bytes), *w};
}

// Attach a wall's top to the highest level above it, detach it again, then
// raise its base by 0.5 ft: each commit reopens with the wall's levels,
// offsets and height as the command decided.
void check_top_file(const std::string& name, FileResult& r) {
  const auto original = corpus::read_file_bytes(corpus::corpus_file(name));
  auto file = RvtFile::open_bytes(original);
  if (!file) return void(r.skipped = file.error().display());
  auto level_list = collect_level_datum_records(*file);
  if (!level_list) return void(r.skipped = level_list.error().display());
  const auto levels = std::make_shared<const std::vector<LevelElevation>>(*level_list);
  auto walls = read_walls(*file, *levels);
  if (!walls) return void(r.skipped = walls.error().display());
  if (walls->empty()) return void(r.skipped = "no straight wall");
  // A few walls are enough to find one the command suits: each try is a
  // whole commit.
  int tries = 0;
  for (const WallState& wall : *walls) {
    // The count goes up before the search for a higher level, so walls that have none use up tries
    // as well.
    if (++tries > 6) break;
    const double z0 = wall.ends[2];
    // The highest level more than 1 ft above the base. With the base at 0 and levels at 0, 0.5, 10
    // and 20, this is the one at 20.
    const LevelElevation* top = nullptr;
    for (const auto& l : *levels)
      if (l.elevation_ft > z0 + 1 && (!top || l.elevation_ft > top->elevation_ft)) top = &l;
    if (!top) continue;
    std::string refusal;
    auto attached = commit_and_read(
        original,
        wall_level_edits(wall.id, "attach", {WallLevelMode::AttachTop, top->id, 0.25, wall.ends},
                         levels),
        wall.id, *levels, refusal);
    if (!attached) {
      if (!attached.error().empty()) return void(r.failure = "attach: " + attached.error());
      r.refusals.push_back(refusal);
      continue;
    }
    const WallState& a = attached->second;
    // The height runs from the physical base to the level plus the top offset: a base at 0 under a
    // level at 20 gives 20.25.
    const double expected = top->elevation_ft + 0.25 - z0;
    if (a.top != top->id || !a.height || std::abs(*a.height - expected) > 1e-9 ||
        a.top_offset != 0.25 || a.base != wall.base || a.line_z != wall.line_z)
      return void(r.failure = "the attached top does not read back");
    if (std::find(a.header_levels.begin(), a.header_levels.end(), top->id) == a.header_levels.end())
      return void(r.failure = "the header does not depend on the new top");

    // Starts from the attached bytes, and the base edit below starts from the detached ones, so
    // the three commits build on each other. From here on a refusal is a failure too, because the
    // wall has already been accepted once.
    auto detached = commit_and_read(
        attached->first,
        wall_level_edits(wall.id, "detach", {WallLevelMode::DetachTop, -1, 0, wall.ends}, levels),
        wall.id, *levels, refusal);
    if (!detached)
      return void(r.failure = "detach: " + (detached.error().empty() ? refusal : detached.error()));
    const WallState& d = detached->second;
    // Detaching drops the level but not the size: the height stays 20.25 in the example above, and
    // the top offset must be present with the value 0.
    if (d.top != -1 || !d.height || std::abs(*d.height - (expected)) > 1e-9 || d.top_offset != 0.0)
      return void(r.failure = "the detached wall does not keep its top");

    WallEndpoints raised = wall.ends;
    // Both ends are raised together to keep the base level.
    raised[2] = raised[5] = z0 + 0.5;
    auto based = commit_and_read(
        detached->first,
        wall_level_edits(wall.id, "base", {WallLevelMode::SetBaseElevation, -1, 0, raised}, levels),
        wall.id, *levels, refusal);
    if (!based)
      return void(r.failure = "base: " + (based.error().empty() ? refusal : based.error()));
    const WallState& b = based->second;
    // The 0.5 goes wholly into the offsets. The line stays on the level's datum and the height is
    // unchanged, so the top rises with the base: from 0 to 20.25 it becomes 0.5 to 20.75.
    if (std::abs(b.offset - (wall.offset + 0.5)) > 1e-9 ||
        std::abs(b.computed - (wall.offset + 0.5)) > 1e-9 || b.line_z != wall.line_z || !b.height ||
        std::abs(*b.height - expected) > 1e-9)
      return void(r.failure = "the raised base does not read back");
    r.committed = true;
    return;
  }
  // With no refusal noted, the walls tried had no level high enough, so there was nothing to test.
  // If some were refused, skipped stays empty and the project is listed with the reason.
  if (r.refusals.empty()) r.skipped = "no wall below a higher level";
}

TEST(WallConstraintsCorpus, TopConstraintAndBaseElevationEditsCommitAndReadBack) {
  std::vector<std::string> names;
  for (const auto& name : corpus::corpus_files())
    if (name.size() > 4 && name.substr(0, 4) >= "2019" && name.ends_with(".rvt"))
      names.push_back(name);
  if (names.empty()) GTEST_SKIP() << "no corpus";
  std::vector<FileResult> results(names.size());
  tbb::parallel_for(std::size_t{0}, names.size(), [&](std::size_t i) {
    results[i].name = names[i];
    check_top_file(names[i], results[i]);
  });
  std::size_t committed = 0, tried = 0;
  for (const FileResult& r : results) {
    EXPECT_TRUE(r.failure.empty()) << r.name << ": " << r.failure;
    if (r.skipped.empty()) ++tried;
    committed += r.committed ? 1 : 0;
    if (!r.committed && r.skipped.empty() && r.failure.empty())
      std::printf("%s: every wall refused (%s)\n", r.name.c_str(),
                  r.refusals.empty() ? "" : r.refusals.front().c_str());
  }
  std::printf("wall top constraints corpus: %zu of %zu projects committed and read back\n",
              committed, tried);
  EXPECT_GT(committed, 0u);
}

// Callers must look at error, not at the returned list, which is empty after a failed translation.
// The bytes are needed because the journal is translated against the file it will be applied to.
std::vector<RecordEdit> journal_edits(const std::vector<std::uint8_t>& bytes, EditCommand command,
                                      std::string& error) {
  EditJournal journal{"corpus", {}};
  push_edit_command(journal, std::move(command));
  auto edits = EditCommand::record_edits(journal, bytes);
  if (!edits) {
    error = edits.error().display();
    return {};
  }
  return std::move(*edits);
}

// Through the journal, as the editor saves them: a wall lengthened by 5 ft
// keeps its levels and offsets; a wall raised onto the next level up takes
// that level as its base at the small offset left, and its header follows.
void check_modify_file(const std::string& name, FileResult& r) {
  const auto original = corpus::read_file_bytes(corpus::corpus_file(name));
  auto file = RvtFile::open_bytes(original);
  if (!file) return void(r.skipped = file.error().display());
  auto level_list = collect_level_datum_records(*file);
  if (!level_list) return void(r.skipped = level_list.error().display());
  const auto levels = std::make_shared<const std::vector<LevelElevation>>(*level_list);
  auto walls = read_walls(*file, *levels);
  if (!walls) return void(r.skipped = walls.error().display());
  if (walls->empty()) return void(r.skipped = "no straight wall");
  int tries = 0;
  for (const WallState& wall : *walls) {
    if (++tries > 6) break;
    const auto& e = wall.ends;
    const double dx = e[3] - e[0], dy = e[4] - e[1];
    const double length = std::hypot(dx, dy);
    const JournalPoint p1{e[0], e[1], e[2]};
    // The end moves 5 ft along the wall's own direction. From (0,0) to (3,4) the length is 5 and
    // the direction (0.6, 0.8), so the new end is (6,8) and the new length 10.
    const JournalPoint longer{e[3] + 5 * dx / length, e[4] + 5 * dy / length, e[2]};
    std::string error, refusal;
    auto edits = journal_edits(original, {edit_op::ModifyWall{wall.id, p1, longer, {}}}, error);
    if (!error.empty()) return void(r.failure = "translation: " + error);
    auto lengthened = commit_and_read(original, std::move(edits), wall.id, *levels, refusal);
    if (!lengthened) {
      if (!lengthened.error().empty()) return void(r.failure = "lengthen: " + lengthened.error());
      r.refusals.push_back(refusal);
      continue;
    }
    const WallState& l = lengthened->second;
    // The length is allowed 1e-6, more than the offsets, as it is worked out again from
    // coordinates that were themselves computed.
    if (l.base != wall.base || std::abs(l.offset - wall.offset) > 1e-9 || l.top != wall.top ||
        l.line_z != wall.line_z ||
        std::abs(std::hypot(l.ends[3] - l.ends[0], l.ends[4] - l.ends[1]) - (length + 5)) > 1e-6)
      return void(r.failure = "the lengthened wall does not keep its levels");

    // The next level up, if the wall's top is not bound to it.
    const LevelElevation* base = level_of(*levels, wall.base);
    const LevelElevation* next = nullptr;
    // Kept in a local because next points into it. The loop takes the first level more than 1 ft
    // above the base and so relies on the ascending order.
    const std::vector<LevelElevation> sorted = levels_by_elevation(*levels);
    for (const LevelElevation& level : sorted)
      if (level.elevation_ft > base->elevation_ft + 1 && !next) next = &level;
    // With no level above, or with the top already bound to the next one, there is no raise to
    // check; the lengthening alone counts as the commit.
    if (!next || wall.top == next->id) {
      r.committed = true;
      return;
    }
    // Just above the next level, so that level should become the base. With levels at 0, 10 and 20
    // and a base on 0, z is 10.02 and the wall must read back on the level at 10 with offset 0.02
    // and its line at 10.
    const double z = next->elevation_ft + 0.02;
    // Made from the original bytes, not the lengthened ones. The given height of 2.0 replaces any
    // top constraint, hence the check for a top of -1 below.
    edits = journal_edits(
        original, {edit_op::ModifyWall{wall.id, {e[0], e[1], z}, {e[3], e[4], z}, 2.0}}, error);
    if (!error.empty()) return void(r.failure = "translation: " + error);
    auto raised = commit_and_read(original, std::move(edits), wall.id, *levels, refusal);
    if (!raised)
      return void(r.failure = "raise: " + (raised.error().empty() ? refusal : raised.error()));
    const WallState& u = raised->second;
    if (u.base != next->id || std::abs(u.offset - 0.02) > 1e-9 || u.line_z != next->elevation_ft ||
        u.top != -1 || !u.height || std::abs(*u.height - 2.0) > 1e-9)
      return void(r.failure = fmt::format(
                      "the raised wall is not on the next level: base {} (want {}), offset {}, "
                      "line z {} (want {}), top {}, height {}",
                      u.base, next->id, u.offset, u.line_z, next->elevation_ft, u.top,
                      u.height.value_or(-1)));
    if (std::find(u.header_levels.begin(), u.header_levels.end(), next->id) ==
        u.header_levels.end())
      return void(r.failure = "the header does not depend on the new base");
    r.committed = true;
    return;
  }
}

TEST(WallConstraintsCorpus, ModifiedWallsKeepTheirLevelConstraintsThroughTheJournal) {
  std::vector<std::string> names;
  for (const auto& name : corpus::corpus_files())
    if (name.size() > 4 && name.substr(0, 4) >= "2019" && name.ends_with(".rvt"))
      names.push_back(name);
  if (names.empty()) GTEST_SKIP() << "no corpus";
  std::vector<FileResult> results(names.size());
  tbb::parallel_for(std::size_t{0}, names.size(), [&](std::size_t i) {
    results[i].name = names[i];
    check_modify_file(names[i], results[i]);
  });
  std::size_t committed = 0, tried = 0;
  for (const FileResult& r : results) {
    EXPECT_TRUE(r.failure.empty()) << r.name << ": " << r.failure;
    if (r.skipped.empty()) ++tried;
    committed += r.committed ? 1 : 0;
    if (!r.committed && r.skipped.empty() && r.failure.empty())
      std::printf("%s: every wall refused (%s)\n", r.name.c_str(),
                  r.refusals.empty() ? "" : r.refusals.front().c_str());
  }
  std::printf("modified walls corpus: %zu of %zu projects committed and read back\n", committed,
              tried);
  EXPECT_GT(committed, 0u);
}

// One journal command on a basic wall, as the editor saves it: translated by
// the journal, committed, reopened and read back, and the streams olefile
// reads differently are exactly the partitions the commit says it rewrote.
struct JournalResult {
  std::string name, skipped, failure;
  // The keys are the names handed to the commit lambda. The test looks up the same strings, so a
  // renamed command has to be renamed in both places.
  std::map<std::string, bool> committed;  // per command
  std::map<std::string, std::string> refusal;
};

void check_journal_file(const std::string& name, JournalResult& r) {
  const auto original = corpus::read_file_bytes(corpus::corpus_file(name));
  auto file = RvtFile::open_bytes(original);
  if (!file) return void(r.skipped = file.error().display());
  auto level_list = collect_level_datum_records(*file);
  if (!level_list) return void(r.skipped = level_list.error().display());
  const auto levels = std::make_shared<const std::vector<LevelElevation>>(*level_list);
  auto walls = read_walls(*file, *levels);
  if (!walls) return void(r.skipped = walls.error().display());
  // This list is also the reference for the check that other walls did not change, so that check
  // covers basic walls; others are not found in it and are passed over.
  std::erase_if(*walls, [](const WallState& w) { return !w.basic; });
  if (walls->empty()) return void(r.skipped = "no basic straight wall");

  // Commits `command`; the wall read back, or empty with the refusal noted.
  const auto commit = [&](const std::string& what, EditCommand command,
                          std::int64_t wall) -> std::optional<WallState> {
    // Each call starts from the original file, so the commands do not build on one another. An
    // empty result stands for a refusal or a failure alike; the difference is in r.refusal and
    // r.failure, and callers go on to the next wall either way.
    std::string error, refusal;
    auto edits = journal_edits(original, std::move(command), error);
    // The comma sets the failure text first and then returns the empty optional, which keeps each
    // early exit to one statement.
    if (!error.empty()) return r.failure = what + ": translation: " + error, std::nullopt;
    auto report = commit_record_edits(*file, CommitRequest{.edits = std::move(edits)});
    if (!report) return r.failure = what + ": " + report.error().display(), std::nullopt;
    if (report->applied.empty()) {
      if (report->bytes != original) r.failure = what + ": a refused edit changed the file";
      r.refusal[what] = report->rejected.empty() ? "?" : report->rejected.front().second;
      return std::nullopt;
    }
    std::string olefile_failure;
    // The comparison is made by a second reader of the container format, so it does not rest on
    // the code that wrote the file.
    const auto changed = testing::changed_streams(original, report->bytes, name, olefile_failure);
    if (!olefile_failure.empty()) return r.failure = olefile_failure, std::nullopt;
    std::set<std::string> rewritten;
    // The leading slash is dropped so that the commit's stream names compare equal to the names in
    // changed.
    for (const std::string& s : report->streams)
      rewritten.insert(s.starts_with('/') ? s.substr(1) : s);
    if (changed.empty()) return r.failure = what + ": olefile sees no stream changed", std::nullopt;
    // The check runs one way: a changed stream must be among the rewritten ones, but a rewritten
    // stream may come out with the same content.
    for (const std::string& s : changed)
      if (!rewritten.contains(s))
        return r.failure = what + ": olefile sees " + s + " changed, which was not rewritten",
               std::nullopt;
    auto reopened = RvtFile::open_bytes(report->bytes);
    if (!reopened) return r.failure = what + ": the file does not open", std::nullopt;
    auto after = read_walls(*reopened, *levels);
    if (!after) return r.failure = what + ": " + after.error().display(), std::nullopt;
    const WallState* w = find_wall(*after, wall);
    if (!w) return r.failure = what + ": the wall does not read back", std::nullopt;
    // Every other wall reads back as it was.
    for (const WallState& other : *after)
      if (const WallState* was = find_wall(*walls, other.id);
          was && other.id != wall &&
          (other.base != was->base || other.top != was->top || other.offset != was->offset ||
           other.height != was->height || other.ends != was->ends))
        return r.failure = what + ": another wall changed", std::nullopt;
    r.committed[what] = true;
    return *w;
  };
  // The index is 0 for the start and 3 for the end, the places of x in the six numbers; z is
  // passed separately.
  const auto point = [](const WallEndpoints& e, int at, double z) {
    return JournalPoint{e[at], e[at + 1], z};
  };
  constexpr int kTries = 8;
  int tries = 0;
  for (const WallState& wall : *walls) {
    // The count comes last in the condition, so a wall with a bound top or without a height does
    // not use up a try. Walls with a bound top are left out because their height follows from the
    // level.
    if (wall.top != -1 || !wall.height || ++tries > kTries) continue;
    const double z = wall.ends[2];
    const auto raised = commit("height",
                               {edit_op::ModifyWall{wall.id, point(wall.ends, 0, z),
                                                    point(wall.ends, 3, z), *wall.height + 2}},
                               wall.id);
    if (!raised) continue;
    if (!raised->height || std::abs(*raised->height - (*wall.height + 2)) > 1e-9 ||
        raised->base != wall.base || raised->offset != wall.offset ||
        std::abs(raised->ends[0] - wall.ends[0]) + std::abs(raised->ends[1] - wall.ends[1]) +
                std::abs(raised->ends[3] - wall.ends[3]) +
                std::abs(raised->ends[4] - wall.ends[4]) >
            1e-9)
      r.failure = "height: the wall does not read back 2 ft taller on its own line and level";
    break;
  }
  tries = 0;
  for (const WallState& wall : *walls) {
    if (levels->size() < 2 || ++tries > kTries) break;
    const LevelElevation* other = nullptr;
    for (const auto& l : *levels)
      if (l.id != wall.base) other = &l;
    const double z = wall.ends[2];
    const auto moved =
        commit("base level",
               {edit_op::SetWallBaseConstraint{wall.id, other->id, point(wall.ends, 0, z),
                                               point(wall.ends, 3, z)}},
               wall.id);
    if (!moved) continue;
    // The new level's elevation plus the new offset must give the old z: for a base at 3 and a
    // level at 10, the offset is -7.
    if (moved->base != other->id || std::abs(other->elevation_ft + moved->offset - z) > 1e-9 ||
        moved->line_z != other->elevation_ft)
      r.failure = "base level: the wall does not stand where it stood on the new level";
    break;
  }
  // Most walls are joined at their ends, which the top constraint does not
  // take (a plain box only): more walls are tried for it.
  tries = 0;
  for (const WallState& wall : *walls) {
    if (++tries > 5 * kTries) break;
    const double z = wall.ends[2];
    // The wall's present top is excluded, so finding the chosen level afterwards shows that the
    // edit changed the constraint. A wall with no such level still uses up one of the 40 tries.
    const LevelElevation* top = nullptr;
    for (const auto& l : *levels)
      if (l.elevation_ft > z + 1 && l.id != wall.top &&
          (!top || l.elevation_ft > top->elevation_ft))
        top = &l;
    if (!top) continue;
    const auto attached =
        commit("top constraint",
               {edit_op::SetWallTopConstraint{wall.id, point(wall.ends, 0, z),
                                              point(wall.ends, 3, z), top->id, 0.25}},
               wall.id);
    if (!attached) continue;
    if (attached->top != top->id || attached->top_offset != 0.25 || !attached->height ||
        std::abs(*attached->height - (top->elevation_ft + 0.25 - z)) > 1e-9 ||
        attached->base != wall.base)
      r.failure = "top constraint: the wall does not reach the new top";
    break;
  }
}

TEST(WallConstraintsCorpus, JournalWallEditsRewriteOnlyTheirPartitions) {
  std::vector<std::string> names;
  for (const auto& name : corpus::corpus_files())
    if (name.size() > 4 && name.substr(0, 4) >= "2019" && name.ends_with(".rvt"))
      names.push_back(name);
  if (names.empty()) GTEST_SKIP() << "no corpus";
  std::vector<JournalResult> results(names.size());
  tbb::parallel_for(std::size_t{0}, names.size(), [&](std::size_t i) {
    results[i].name = names[i];
    check_journal_file(names[i], results[i]);
  });
  std::map<std::string, int> committed;
  int tried = 0;
  for (const JournalResult& r : results) {
    EXPECT_TRUE(r.failure.empty()) << r.name << ": " << r.failure;
    if (!r.skipped.empty()) continue;
    ++tried;
    // A commit takes precedence over a refusal, since an earlier wall may have been refused before
    // a later one succeeded; the refusal is printed only when no wall took the command.
    for (const char* what : {"height", "base level", "top constraint"}) {
      if (r.committed.contains(what))
        ++committed[what];
      else if (r.refusal.contains(what))
        std::printf("%s: %s refused (%s)\n", r.name.c_str(), what, r.refusal.at(what).c_str());
    }
  }
  std::printf(
      "journal wall edits on %d projects with basic straight walls: height %d, base level %d, "
      "top constraint %d committed, reopened and read back, olefile seeing only the rewritten "
      "partitions changed\n",
      tried, committed["height"], committed["base level"], committed["top constraint"]);
  // Each command has to succeed in at least one project. Refusals alone do not fail a project, so
  // without these a command refused everywhere would go unnoticed.
  EXPECT_GT(committed["height"], 0);
  EXPECT_GT(committed["base level"], 0);
  EXPECT_GT(committed["top constraint"], 0);
}

}  // namespace
}  // namespace quelmar
