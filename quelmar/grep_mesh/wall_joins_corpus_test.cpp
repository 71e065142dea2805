// The join partners of every wall of every real file, as the join graph
// writer asks for them: a file gives its map or a clear error, every wall is
// read, and the joins agree with themselves: when a wall lists another wall
// as joined, that wall's own records list it back. A wall a later save
// stored again is read from its current copy; only a wall whose copies the
// file cannot tell apart is refused as stored twice. One pass per file,
// files in parallel.

#include <chrono>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <tbb/parallel_for.h>

#include "quelmar/archive/class_queries.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/element_index/live_copies.hpp"
#include "quelmar/element_index/live_record_scan.hpp"
#include "quelmar/grep_mesh/wall_join_partners.hpp"
#include "quelmar/grep_mesh/wall_record_readers.hpp"
#include "quelmar/partitions/frame_layout.hpp"
#include "quelmar/partitions/partition_scan.hpp"
#include "quelmar/schema/file_records.hpp"
#include "quelmar/visitors/visit_steps.hpp"

namespace quelmar {
namespace {

struct FileResult {
  std::string name, error;
  std::uint64_t walls = 0, read = 0, joined = 0, links = 0, one_sided = 0;
  std::uint64_t end_joined = 0, end_not_partner = 0;
  bool refused_settled_copy = false;
};

// Whether one of `walls` has element records in two partitions that the
// file does not settle: the one case a wall may be refused as stored twice.
bool has_unsettled_wall(const RvtFile& file, const std::set<std::int64_t>& walls) {
  auto copies = live_copies(file);
  if (!copies) return false;
  for (const StoredCopies& c : (*copies)->records)
    if (c.frame_kind == kElementFrameKind && !c.settled &&
        walls.contains(static_cast<std::int64_t>(c.id)))
      return true;
  return false;
}

// The ids of the records whose class is a wall, and what the element
// information reads as joined at each wall's ends (its current copy).
struct Walls {
  std::set<std::int64_t> ids;
  std::map<std::int64_t, WallEndJoins> end_joins;
};

RvtResult<Walls> read_walls(const RvtFile& file) {
  auto table = class_table(file);
  if (!table) return fail(table.error());
  const auto wall = (*table)->tag_of("VWall");
  Walls out;
  if (!wall) return out;
  const std::vector<bool> walls = subclass_mask(**table, *wall);
  auto scanned = scan_live_records(
      file, element_id_width(**table), kElementFrameKind,
      [&](std::span<const std::uint8_t> run, std::span<const RecordSpan> spans) -> RvtResult<bool> {
        for (const RecordSpan& span : spans) {
          const auto tag = span_class_tag(run, span);
          if (!tag || *tag < kFirstClassTag || std::size_t{*tag} - kFirstClassTag >= walls.size() ||
              !walls[*tag - kFirstClassTag])
            continue;
          out.ids.insert(span_id(span));
          if (auto ends = wall_join_partners_by_end(decode_span(**table, run, span)))
            out.end_joins.insert_or_assign(span_id(span), std::move(*ends));
        }
        return false;
      });
  if (!scanned) return fail(scanned.error());
  return out;
}

TEST(WallJoinsCorpus, EveryWallsPartnersAreListedAndListItBack) {
  const auto start = std::chrono::steady_clock::now();
  const auto names = corpus::corpus_files();
  if (names.empty()) GTEST_SKIP() << "no corpus";
  std::vector<FileResult> results(names.size());
  tbb::parallel_for(std::size_t{0}, names.size(), [&](std::size_t i) {
    FileResult& r = results[i];
    r.name = names[i];
    auto file = RvtFile::open_bytes(corpus::read_file_bytes(corpus::corpus_file(names[i])));
    if (!file) {
      r.error = file.error().display();
      return;
    }
    auto read = read_walls(*file);
    if (!read) {
      r.error = read.error().display();
      return;
    }
    const std::set<std::int64_t>* ids = &read->ids;
    auto joins = collect_wall_join_partners(*file, *ids);
    if (!joins) {
      r.error = joins.error().display();
      r.refused_settled_copy = r.error.find("duplicate native record") != std::string::npos &&
                               !has_unsettled_wall(*file, *ids);
      return;
    }
    r.walls = ids->size();
    r.read = joins->size();
    // What a wall's ends are joined to is among its partners.
    for (const auto& [wall, ends] : read->end_joins) {
      r.end_joined += !ends.first.empty() || !ends.second.empty();
      const auto partners = joins->find(wall);
      for (const auto* side : {&ends.first, &ends.second})
        for (const std::int64_t p : *side)
          r.end_not_partner += partners == joins->end() || !partners->second.contains(p);
    }
    for (const auto& [wall, partners] : *joins) {
      r.joined += partners.empty() ? 0 : 1;
      for (const std::int64_t p : partners) {
        const auto other = joins->find(p);
        if (other == joins->end()) continue;  // not a wall, or not readable
        ++r.links;
        if (!other->second.contains(wall)) ++r.one_sided;
      }
    }
  });
  FileResult total;
  for (const FileResult& r : results) {
    EXPECT_FALSE(r.refused_settled_copy) << r.name << ": " << r.error;
    if (!r.error.empty()) {
      std::printf("%s: %s\n", r.name.c_str(), r.error.c_str());
      continue;
    }
    if (r.walls != 0)
      std::printf("%s: %llu walls, %llu read, %llu joined, %llu/%llu wall links listed back\n",
                  r.name.c_str(), static_cast<unsigned long long>(r.walls),
                  static_cast<unsigned long long>(r.read),
                  static_cast<unsigned long long>(r.joined),
                  static_cast<unsigned long long>(r.links - r.one_sided),
                  static_cast<unsigned long long>(r.links));
    total.walls += r.walls;
    total.read += r.read;
    total.joined += r.joined;
    total.links += r.links;
    total.one_sided += r.one_sided;
    total.end_joined += r.end_joined;
    total.end_not_partner += r.end_not_partner;
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf(
      "wall joins corpus: %llu walls, %llu read, %llu joined; %llu/%llu links listed back; "
      "%llu joined at their ends, %llu end joins not among the partners; %.1f s\n",
      static_cast<unsigned long long>(total.walls), static_cast<unsigned long long>(total.read),
      static_cast<unsigned long long>(total.joined),
      static_cast<unsigned long long>(total.links - total.one_sided),
      static_cast<unsigned long long>(total.links),
      static_cast<unsigned long long>(total.end_joined),
      static_cast<unsigned long long>(total.end_not_partner), seconds);
  EXPECT_GT(total.joined, 0u);
  // Every wall of the files that read gives its partners: one left out is a
  // wall whose stored joins the reader cannot follow (as, before, the side
  // joins Revit owns without an index).
  EXPECT_EQ(total.read, total.walls);
  EXPECT_GT(total.end_joined, 0u);
  EXPECT_EQ(total.end_not_partner, 0u);
  EXPECT_EQ(total.one_sided, 0u);
}

}  // namespace
}  // namespace quelmar
