// Straight walls lengthened by 5 ft on every real project from 2019 on, as
// the journal's wall command does it: the commit verifies what it wrote,
// the new bytes open, the wall's solid meshed from the new file runs along
// the line 5 ft longer with its thickness and height unchanged, and every stream the
// commit did not rewrite is byte-identical; a refusal leaves the input as
// it was and says why. Alongside, the solid we mesh for each straight wall
// is compared with the box Revit stored for it. Files in parallel.

#include <cctype>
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
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/element_index/element_table.hpp"
#include "quelmar/grep_mesh/graphics_walk.hpp"
#include "quelmar/grep_mesh/grep_classes.hpp"
#include "quelmar/grep_mesh/wall_edit_refusal.hpp"
#include "quelmar/partitions/frame_layout.hpp"
#include "quelmar/partitions/partition_scan.hpp"
#include "quelmar/schema/file_records.hpp"
#include "quelmar/visitors/record_visitors.hpp"
#include "quelmar/visitors/visit_steps.hpp"
#include "quelmar/wall_brep/straight_wall_edit.hpp"
#include "quelmar/wall_brep/wall_solid.hpp"
#include "quelmar/wall_csg/straight_wall_line.hpp"
#include "quelmar/writeback/commit.hpp"
#include "quelmar/writeback/writeback_test_support.hpp"

namespace quelmar {
namespace {

struct WallSolid {
  StraightWallLine line;
  double line_z = 0;
  std::optional<SolidBounds> framed;  // the meshed solid in the line's frame
  bool box_agrees = false;            // its world box within 0.01 ft of the stored one
  bool box_contains = false;          // the stored box holds it (within 0.01 ft)
  bool tight_agrees = false;          // its world box within 0.002 ft of the stored tight box
  bool basic = false;                 // a basic wall of the project, which the edits take
  double tight_difference = 0;        // the largest corner difference when not
};

constexpr double kStoredBoxTolerance = 0.01;
constexpr double kTightBoxTolerance = 0.002;

// The straight walls of the file (ids with one element record only) with
// the solids their graphics records mesh to.
RvtResult<std::map<std::int64_t, WallSolid>> read_wall_solids(const RvtFile& file) {
  auto table = class_table(file);
  if (!table) return fail(table.error());
  const unsigned width = element_id_width(**table);
  std::map<std::int64_t, WallSolid> walls;
  std::set<std::int64_t> repeated;
  const auto streams = partition_stream_names(file);
  for (const std::string& stream : streams) {
    auto outcome =
        scan_partitions_with<Found>(file, stream, width, [&](std::span<const std::uint8_t> run) {
          for (const RecordSpan& span : batch_records(run, width)) {
            const auto tag = span_class_tag(run, span);
            if (!tag || !is_wall_class(**table, *tag)) continue;
            const DecodedRecord r = decode_span(**table, run, span);
            if (!decoded_whole(r, span) || !r.root()) continue;
            const auto driver = single_target(r, 0, "m_pCurveDriver");
            const auto curve = driver ? single_target(r, *driver, "m_pCrv") : std::nullopt;
            if (!curve || !object_class_is(**table, r.objects[*curve].object, "GLine")) continue;
            const auto line = read_straight_wall_line(r.objects[*curve].object);
            const ArchiveValue* origin = r.objects[*curve].object.field("m_origin");
            const auto z = origin ? origin->collect_numbers() : std::vector<double>{};
            if (!line || z.size() != 3) continue;
            WallSolid wall{*line, z[2], {}, false};
            wall.basic = !native_wall_edit_refusal(**table, r, span_id(span));
            if (!walls.emplace(span_id(span), wall).second) repeated.insert(span_id(span));
          }
          return ScanOutcome<Found>::not_found();
        });
    if (outcome.is_error()) return fail(outcome.error());
  }
  for (std::int64_t id : repeated) walls.erase(id);
  const GrepClasses grep = GrepClasses::from_class_table(*table);
  ScanOptions graphics;
  graphics.frame_kind = kGraphicsFrameKind;
  for (const std::string& stream : streams) {
    auto outcome = scan_partitions_with<Found>(
        file, stream, width,
        [&](std::span<const std::uint8_t> run) {
          for (const RecordSpan& span : batch_records(run, width)) {
            const auto it = walls.find(span_id(span));
            if (it == walls.end()) continue;
            const DecodedRecord r = decode_span(**table, run, span);
            if (!r.root()) continue;
            const GrepBuild build = mesh_record_graphics(grep, r);
            const auto framed = solid_bounds(build.mesh.positions, wall_frame_of(it->second.line));
            const auto world = solid_bounds(build.mesh.positions, std::nullopt);
            if (!framed || !world) continue;
            it->second.framed = *framed;
            const ArchiveValue* stored = r.root()->field("m_bBox");
            const auto box = stored ? stored->numbers6() : std::nullopt;
            bool agrees = box.has_value();
            for (int k = 0; box && k < 6; ++k)
              agrees = agrees && std::abs((*box)[k] - (*world)[k]) <= kStoredBoxTolerance;
            it->second.box_agrees = agrees;
            // The tight box is the solid's own, joins and all.
            const ArchiveValue* tight_value = r.root()->field("m_tightbBox");
            const auto tight = tight_value ? tight_value->numbers6() : std::nullopt;
            bool tight_agrees = tight.has_value();
            for (int k = 0; tight && k < 6; ++k)
              tight_agrees =
                  tight_agrees && std::abs((*tight)[k] - (*world)[k]) <= kTightBoxTolerance;
            it->second.tight_agrees = tight_agrees;
            if (!tight_agrees)
              for (int k = 0; k < 6; ++k)
                it->second.tight_difference =
                    std::max(it->second.tight_difference,
                             tight ? std::abs((*tight)[k] - (*world)[k]) : HUGE_VAL);
            // Revit's box is that of the wall before its joins trim it: at a
            // joined end it reaches past the solid.
            // (value_or: g++ 12 cannot see that the loop reads the box only
            // when there is one and warns of an uninitialised read.)
            const std::array<double, 6> revit_box = box.value_or(std::array<double, 6>{});
            bool contains = box.has_value();
            for (int k = 0; contains && k < 3; ++k)
              contains = revit_box[k] <= (*world)[k] + kStoredBoxTolerance &&
                         (*world)[k + 3] <= revit_box[k + 3] + kStoredBoxTolerance;
            it->second.box_contains = contains;
          }
          return ScanOutcome<Found>::not_found();
        },
        graphics);
    if (outcome.is_error()) return fail(outcome.error());
  }
  return walls;
}

struct FileResult {
  std::string name, skipped, failure;
  std::map<std::string, int> refusals;
  std::string copy_failure, copy_refusal, height_failure, height_refusal;
  std::string unlisted_failure, unlisted_skipped;
  std::vector<std::string> listing;
  std::size_t straight = 0, meshed = 0, box_agrees = 0, box_contains = 0, tight_agrees = 0;
  std::size_t basic = 0, basic_meshed = 0, basic_tight_agrees = 0;
  bool committed = false, copied = false, heightened = false, unlisted_refused = false;
};

constexpr double kLonger = 5;
constexpr double kExtentTolerance = 0.002;
constexpr int kAttemptsPerFile = 4;

std::string same_except(const RvtFile& before, const RvtFile& after,
                        const std::vector<std::string>& rewritten) {
  const std::set<std::string> skip(rewritten.begin(), rewritten.end());
  const auto names = before.list_streams();
  if (names != after.list_streams()) return "the stream list changed";
  for (const std::string& name : names) {
    if (skip.contains(name) || skip.contains("/" + name)) continue;
    auto a = before.read_stream(name, 1u << 30);
    auto b = after.read_stream(name, 1u << 30);
    if (!a || !b || *a != *b) return "stream " + name + " changed";
  }
  return {};
}

// A copy of the wall 20 ft to its left, as long as it is: a new wall whose
// solid runs along its own line with the source's thickness and height,
// the source as it was. Empty when it holds; a refusal goes to `refusal`.
std::string check_copy(const RvtFile& file, const std::vector<std::uint8_t>& original,
                       std::int64_t id, const WallSolid& wall, std::string& refusal) {
  const auto& line = wall.line;
  const std::array<double, 2> left{-line.direction[1] * 20, line.direction[0] * 20};
  const auto end = line.end();
  const std::array<double, 3> p1{line.start[0] + left[0], line.start[1] + left[1], wall.line_z};
  const std::array<double, 3> p2{end[0] + left[0], end[1] + left[1], wall.line_z};
  auto next = next_free_element_id_for_bytes(original);
  if (!next) return next.error().display();
  const std::string label = "copy wall " + std::to_string(id);
  auto report = commit_record_edits(
      file, CommitRequest{.edits = copy_wall_record_edits(id, *next, label, p1, p2, std::nullopt)});
  // A copy the table cannot take is refused alone, never the whole commit.
  if (!report) return "the copy failed the commit: " + report.error().display();
  if (report->applied.empty()) {
    if (report->rejected.empty()) return "a copy neither applied nor rejected";
    refusal = report->rejected.front().second;
    return report->bytes == original ? "" : "a rejected copy changed the file";
  }
  auto reopened = RvtFile::open_bytes(std::move(report->bytes));
  if (!reopened) return "the copied file does not open: " + reopened.error().display();
  auto after = read_wall_solids(*reopened);
  if (!after) return "the copied file does not read: " + after.error().display();
  const auto copy = after->find(*next);
  const auto source = after->find(id);
  if (copy == after->end() || !copy->second.framed) return "the copy does not read back";
  if (source == after->end() || source->second.line.start != line.start) return "the source moved";
  const SolidBounds& a = *copy->second.framed;
  const SolidBounds& b = *wall.framed;
  if (std::abs(a[0]) > kExtentTolerance || std::abs(a[3] - line.length) > kExtentTolerance ||
      std::abs((a[4] - a[1]) - (b[4] - b[1])) > kExtentTolerance ||
      std::abs((a[5] - a[2]) - (b[5] - b[2])) > kExtentTolerance)
    return "the copy's solid is not the source's on the new line";
  return {};
}

// The same wall in a copy of the file whose element table no longer lists
// it: its edit is refused as an edit of no model element, and the file stays as it was. Such edits
// were once written and reported as applied. Empty when it holds; a table this code cannot rewrite
// goes to `skipped`.
std::string check_unlisted(const RvtFile& file, std::int64_t id, const WallSolid& wall,
                           std::string& skipped) {
  auto without = writeback_testing::without_table_entry(file, id);
  if (!without) return "the file without the wall's entry: " + without.error().display();
  if (!*without) {
    skipped = "the element table cannot be rewritten";
    return {};
  }
  const std::vector<std::uint8_t> unlisted = std::move(**without);
  const auto end = wall.line.end();
  const std::array<double, 3> p1{wall.line.start[0], wall.line.start[1], wall.line_z};
  const std::array<double, 3> p2{end[0] + kLonger * wall.line.direction[0],
                                 end[1] + kLonger * wall.line.direction[1], wall.line_z};
  std::vector<RecordEdit> edits = modify_wall_record_edits(id, "lengthen", p1, p2, std::nullopt);
  auto report = commit_record_edits(unlisted, CommitRequest{.edits = std::move(edits)});
  if (!report)
    return "the edits of an unlisted wall failed the commit: " + report.error().display();
  if (!report->applied.empty()) return "an edit of a wall the element table does not list applied";
  const std::string expected =
      fmt::format("element {} is not a model element (not in the element table)", id);
  if (report->rejected.size() != 1) return "the edit of an unlisted wall was not refused";
  for (const auto& [label, reason] : report->rejected)
    if (reason != expected) return label + " of an unlisted wall refused as: " + reason;
  return report->bytes == unlisted ? "" : "refused edits of an unlisted wall changed the file";
}

// The wall 2 ft taller on its own line: its solid keeps its bottom and plan
// and rises by 2 ft. Empty when it holds; a refusal goes to `refusal`.
std::string check_height(const RvtFile& file, const std::vector<std::uint8_t>& original,
                         std::int64_t id, const WallSolid& wall, std::string& refusal) {
  const auto& line = wall.line;
  const auto end = line.end();
  const SolidBounds& b = *wall.framed;
  const double height = b[5] - b[2] + 2;
  auto report = commit_record_edits(
      file, CommitRequest{.edits = modify_wall_record_edits(
                              id, "raise wall", {line.start[0], line.start[1], wall.line_z},
                              {end[0], end[1], wall.line_z}, height)});
  if (!report) return report.error().display();
  if (report->applied.empty()) {
    if (report->rejected.empty()) return "a height edit neither applied nor rejected";
    refusal = report->rejected.front().second;
    return report->bytes == original ? "" : "a rejected height edit changed the file";
  }
  auto reopened = RvtFile::open_bytes(std::move(report->bytes));
  if (!reopened) return "the raised file does not open: " + reopened.error().display();
  auto after = read_wall_solids(*reopened);
  if (!after) return "the raised file does not read: " + after.error().display();
  const auto raised = after->find(id);
  if (raised == after->end() || !raised->second.framed) return "the raised wall does not read back";
  const SolidBounds& a = *raised->second.framed;
  // Like every stretch, the solid now ends at its line's ends.
  if (std::abs(a[0]) > kExtentTolerance || std::abs(a[3] - line.length) > kExtentTolerance ||
      std::abs(a[1] - b[1]) > kExtentTolerance || std::abs(a[4] - b[4]) > kExtentTolerance ||
      std::abs(a[2] - b[2]) > kExtentTolerance)
    return "the raised wall moved";
  if (std::abs(a[5] - (b[2] + height)) > kExtentTolerance) return "the wall did not rise by 2 ft";
  return {};
}

void check_file(const std::string& name, FileResult& r) {
  auto bytes = corpus::read_file_bytes(corpus::corpus_file(name));
  const std::vector<std::uint8_t> original = bytes;
  auto file = RvtFile::open_bytes(std::move(bytes));
  if (!file) return void(r.skipped = file.error().display());
  auto walls = read_wall_solids(*file);
  if (!walls) return void(r.skipped = walls.error().display());
  if (walls->empty()) return void(r.skipped = "no straight wall");
  r.straight = walls->size();
  for (const auto& [id, w] : *walls) {
    if (w.framed && !w.tight_agrees)
      r.listing.push_back(fmt::format("wall {} ({}) differs from its tight box by {:.4f} ft", id,
                                      w.basic ? "basic" : "not basic", w.tight_difference));
    r.meshed += w.framed ? 1 : 0;
    r.box_agrees += w.box_agrees ? 1 : 0;
    r.box_contains += w.box_contains ? 1 : 0;
    r.tight_agrees += w.tight_agrees ? 1 : 0;
    r.basic += w.basic ? 1 : 0;
    r.basic_meshed += w.basic && w.framed ? 1 : 0;
    r.basic_tight_agrees += w.basic && w.tight_agrees ? 1 : 0;
  }
  // A wall the edits do not take (a family's, a curtain panel, one of a
  // design option) is refused with its reason and the file stays as it was.
  for (const auto& [id, wall] : *walls) {
    if (wall.basic) continue;
    const auto end = wall.line.end();
    auto report = commit_record_edits(
        *file, CommitRequest{.edits = modify_wall_record_edits(
                                 id, "tied wall", {wall.line.start[0], wall.line.start[1], 0},
                                 {end[0] + 1, end[1], 0}, std::nullopt)});
    if (!report)
      return void(r.failure = "a tied wall failed the commit: " + report.error().display());
    if (!report->applied.empty() || report->rejected.empty() || report->bytes != original)
      return void(r.failure = "a wall the edits do not take was written");
    ++r.refusals[report->rejected.front().second];
    break;
  }
  int attempts = 0;
  for (const auto& [id, wall] : *walls) {
    // The walls the editor offers for editing: the project's basic walls.
    if (!wall.framed || !wall.basic || attempts++ == kAttemptsPerFile) continue;
    const auto& line = wall.line;
    const auto end = line.end();
    const std::array<double, 3> p1{line.start[0], line.start[1], wall.line_z};
    const std::array<double, 3> p2{end[0] + kLonger * line.direction[0],
                                   end[1] + kLonger * line.direction[1], wall.line_z};
    const std::string label = "lengthen wall " + std::to_string(id);
    auto report = commit_record_edits(
        *file, CommitRequest{.edits = modify_wall_record_edits(id, label, p1, p2, std::nullopt)});
    if (!report) return void(r.failure = report.error().display());
    if (report->applied.empty()) {
      for (const auto& [l, reason] : report->rejected) ++r.refusals[reason];
      if (report->rejected.empty()) return void(r.failure = "neither applied nor rejected");
      if (report->bytes != original) return void(r.failure = "a rejected label changed the file");
      continue;
    }
    auto reopened = RvtFile::open_bytes(report->bytes);
    if (!reopened)
      return void(r.failure = "written file does not open: " + reopened.error().display());
    if (auto changed = same_except(*file, *reopened, report->streams); !changed.empty())
      return void(r.failure = changed);
    auto after = read_wall_solids(*reopened);
    if (!after) return void(r.failure = "written file does not read: " + after.error().display());
    const auto it = after->find(id);
    if (it == after->end() || !it->second.framed)
      return void(r.failure = "the wall does not read back");
    const SolidBounds& a = *it->second.framed;
    const SolidBounds& b = *wall.framed;
    // The solid is stretched onto the new line: a solid that reached past
    // its line's ends (a joined corner) now ends at them.
    const double new_length = line.length + kLonger;
    if (std::abs(it->second.line.length - (line.length + kLonger)) > 1e-9)
      return void(r.failure = "the driving line is not 5 ft longer");
    if (std::abs(a[0]) > kExtentTolerance || std::abs(a[3] - new_length) > kExtentTolerance)
      return void(r.failure = "wall " + std::to_string(id) + " solid runs from " +
                              std::to_string(a[0]) + " to " + std::to_string(a[3]) +
                              " ft, not 0 to " + std::to_string(new_length));
    if (std::abs((a[4] - a[1]) - (b[4] - b[1])) > kExtentTolerance ||
        std::abs((a[5] - a[2]) - (b[5] - b[2])) > kExtentTolerance ||
        std::abs(a[2] - b[2]) > kExtentTolerance)
      return void(r.failure =
                      "wall " + std::to_string(id) + ": the thickness, base or height changed");
    if (!it->second.box_agrees) return void(r.failure = "the stored box does not follow the solid");
    // Every other straight wall reads back as it was.
    for (const auto& [other, w] : *after)
      if (other != id)
        if (const auto was = walls->find(other);
            was != walls->end() &&
            (w.line.length != was->second.line.length || w.line.start != was->second.line.start))
          return void(r.failure = "another wall changed");
    r.committed = true;
    r.height_failure = check_height(*file, original, id, wall, r.height_refusal);
    if (r.height_refusal.empty() && r.height_failure.empty()) r.heightened = true;
    r.copy_failure = check_copy(*file, original, id, wall, r.copy_refusal);
    if (r.copy_refusal.empty() && r.copy_failure.empty()) r.copied = true;
    r.unlisted_failure = check_unlisted(*file, id, wall, r.unlisted_skipped);
    r.unlisted_refused = r.unlisted_failure.empty() && r.unlisted_skipped.empty();
    return;
  }
}

// The projects of 2019 on, where the straight-wall edits apply.
std::vector<std::string> projects_from_2019() {
  std::vector<std::string> names;
  for (const auto& name : corpus::corpus_files())
    if (name.size() > 4 && name.substr(0, 4) >= "2019" && name.ends_with(".rvt"))
      names.push_back(name);
  return names;
}

TEST(StraightWallEditCorpus, LengthenedWallsCommitAndMeshFiveFeetLonger) {
  const auto start = std::chrono::steady_clock::now();
  const std::vector<std::string> names = projects_from_2019();
  if (names.empty()) GTEST_SKIP() << "no corpus";
  std::vector<FileResult> results(names.size());
  tbb::parallel_for(std::size_t{0}, names.size(), [&](std::size_t i) {
    results[i].name = names[i];
    check_file(names[i], results[i]);
  });
  std::size_t unlisted = 0;
  std::size_t heightened = 0, copied = 0, committed = 0, with_walls = 0, straight = 0, meshed = 0,
              agrees = 0, contained = 0, tight = 0, basic = 0, basic_meshed = 0, basic_tight = 0;
  for (const FileResult& r : results) {
    EXPECT_TRUE(r.failure.empty()) << r.name << ": " << r.failure;
    EXPECT_TRUE(r.copy_failure.empty()) << r.name << ": " << r.copy_failure;
    EXPECT_TRUE(r.unlisted_failure.empty()) << r.name << ": " << r.unlisted_failure;
    unlisted += r.unlisted_refused || !r.unlisted_skipped.empty() ? 1 : 0;
    if (!r.unlisted_skipped.empty())
      std::printf("%s: no table without the wall (%s)\n", r.name.c_str(),
                  r.unlisted_skipped.c_str());
    copied += r.copied ? 1 : 0;
    heightened += r.heightened ? 1 : 0;
    EXPECT_TRUE(r.height_failure.empty()) << r.name << ": " << r.height_failure;
    if (!r.height_refusal.empty())
      std::printf("%s: height edit refused (%s)\n", r.name.c_str(), r.height_refusal.c_str());
    if (!r.copy_refusal.empty())
      std::printf("%s: copy refused (%s)\n", r.name.c_str(), r.copy_refusal.c_str());
    if (r.skipped.empty()) ++with_walls;
    committed += r.committed ? 1 : 0;
    straight += r.straight;
    meshed += r.meshed;
    agrees += r.box_agrees;
    contained += r.box_contains;
    tight += r.tight_agrees;
    basic += r.basic;
    basic_meshed += r.basic_meshed;
    basic_tight += r.basic_tight_agrees;
    for (const std::string& line : r.listing) std::printf("%s: %s\n", r.name.c_str(), line.c_str());
    for (const auto& [reason, n] : r.refusals)
      std::printf("%s: refused %d× (%s)\n", r.name.c_str(), n, reason.c_str());
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf(
      "straight wall edits: %zu of %zu projects with straight walls lengthened and meshed back, "
      "%zu raised, %zu copied; %zu straight walls, %zu meshed, %zu within %.2f ft of their "
      "stored box, %zu inside it, %zu within %.3f ft of their stored tight box; basic project "
      "walls %zu, %zu meshed, %zu within %.3f ft of their tight box; %.1f s\n",
      committed, with_walls, heightened, copied, straight, meshed, agrees, kStoredBoxTolerance,
      contained, tight, kTightBoxTolerance, basic, basic_meshed, basic_tight, kTightBoxTolerance,
      seconds);
  EXPECT_GT(committed, 0u);
  EXPECT_EQ(unlisted, committed) << "an unlisted wall's edits were not refused in every project";
  EXPECT_EQ(contained, meshed) << "a straight wall's solid reaches out of its stored box";
}

// Every straight wall of a project copied in one commit, the walls the edits
// do not take among them (a family's own walls, which the element table
// does not list, once failed whole commits): the commit never fails as a
// whole, each copy is applied or refused alone with its reason, the copies
// of the basic walls are applied, and each applied copy is in the new
// element table and reads back as a wall.
struct CopyAllResult {
  std::string name, failure;
  std::size_t walls = 0, applied = 0, unlisted = 0;
  std::map<std::string, int> refusals;
};

// A refusal text with its element ids left out, so that equal reasons count
// together.
std::string without_ids(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) {
      out += text[i];
    } else if (i == 0 || !std::isdigit(static_cast<unsigned char>(text[i - 1]))) {
      out += 'N';
    }
  }
  return out;
}

void copy_every_wall(const std::string& name, CopyAllResult& r) {
  auto bytes = corpus::read_file_bytes(corpus::corpus_file(name));
  const std::vector<std::uint8_t> original = bytes;
  auto file = RvtFile::open_bytes(std::move(bytes));
  if (!file) return;
  auto walls = read_wall_solids(*file);
  if (!walls || walls->empty()) return;
  auto next = next_free_element_id_for_bytes(original);
  if (!next) return void(r.failure = next.error().display());
  std::vector<RecordEdit> edits;
  struct Copy {
    std::int64_t source = 0, id = 0;
  };
  std::map<std::string, Copy> copies;
  std::int64_t new_id = *next;
  for (const auto& [id, wall] : *walls) {
    const auto& line = wall.line;
    const std::array<double, 2> left{-line.direction[1] * 20, line.direction[0] * 20};
    const auto end = line.end();
    const std::string label = "copy wall " + std::to_string(id);
    copies[label] = {id, new_id};
    for (RecordEdit& e : copy_wall_record_edits(
             id, new_id++, label, {line.start[0] + left[0], line.start[1] + left[1], wall.line_z},
             {end[0] + left[0], end[1] + left[1], wall.line_z}, std::nullopt))
      edits.push_back(std::move(e));
  }
  r.walls = copies.size();
  auto table_before = read_element_table(*file);
  if (!table_before) return void(r.failure = table_before.error().display());
  const std::set<std::int64_t> listed_before(table_before->ids.begin(), table_before->ids.end());
  auto report = commit_record_edits(*file, CommitRequest{.edits = std::move(edits)});
  if (!report) return void(r.failure = "the copies failed the commit: " + report.error().display());
  if (report->applied.size() + report->rejected.size() != copies.size())
    return void(r.failure = "a copy was neither applied nor refused");
  for (const auto& [label, reason] : report->rejected) {
    ++r.refusals[without_ids(reason)];
    // The table is what says an element is in the model: a wall it does not
    // list (a family's, or one a later save left out) is refused for that.
    const bool unlisted = !listed_before.contains(copies.at(label).source);
    if (!unlisted && reason.find("is not a model element") != std::string::npos)
      return void(r.failure = label + " of a listed wall: " + reason);
    r.unlisted += unlisted ? 1 : 0;
  }
  r.applied = report->applied.size();
  if (r.applied == 0) {
    if (report->bytes != original) r.failure = "refused copies changed the file";
    return;
  }
  auto reopened = RvtFile::open_bytes(std::move(report->bytes));
  if (!reopened) return void(r.failure = "the file does not open: " + reopened.error().display());
  std::vector<std::string> rewritten = report->streams;
  rewritten.push_back(kElementTableStream);
  if (auto changed = same_except(*file, *reopened, rewritten); !changed.empty())
    return void(r.failure = changed);
  auto table = read_element_table(*reopened);
  auto after = read_wall_solids(*reopened);
  if (!table || !after) return void(r.failure = "the copied file does not read");
  const std::set<std::int64_t> listed(table->ids.begin(), table->ids.end());
  for (const std::string& label : report->applied) {
    const std::int64_t copy = copies.at(label).id;
    if (!listed_before.contains(copies.at(label).source))
      return void(r.failure = label + " of a wall the table does not list was applied");
    if (!listed.contains(copy) || !after->contains(copy))
      return void(r.failure = label + " does not read back as a listed wall");
  }
}

TEST(StraightWallEditCorpus, EveryWallCopiedInOneCommitIsAppliedOrRefusedAlone) {
  const std::vector<std::string> names = projects_from_2019();
  if (names.empty()) GTEST_SKIP() << "no corpus";
  std::vector<CopyAllResult> results(names.size());
  tbb::parallel_for(std::size_t{0}, names.size(), [&](std::size_t i) {
    results[i].name = names[i];
    copy_every_wall(names[i], results[i]);
  });
  std::size_t walls = 0, applied = 0, projects = 0, unlisted = 0;
  std::map<std::string, int> refusals;
  for (const CopyAllResult& r : results) {
    EXPECT_TRUE(r.failure.empty()) << r.name << ": " << r.failure;
    walls += r.walls;
    unlisted += r.unlisted;
    applied += r.applied;
    projects += r.applied > 0 ? 1 : 0;
    for (const auto& [reason, n] : r.refusals) refusals[reason] += n;
  }
  std::printf(
      "wall copies: %zu of %zu walls copied, in %zu projects; %zu walls the element "
      "table does not list\n",
      applied, walls, projects, unlisted);
  for (const auto& [reason, n] : refusals) std::printf("  refused %d× (%s)\n", n, reason.c_str());
  EXPECT_GT(applied, 0u);
}

}  // namespace
}  // namespace quelmar
