// How many elements each corpus file stores in more than one partition, and
// how many of them the current-copy rule settles (by time, by contents),
// printed as one table. What is asserted is that the readers agree with the
// rule, not the counts: every copy settled by contents is, read again
// through another reader than the search's, the same bytes in every kind;
// the element record the parameters reader fetches is the chosen copy's;
// and the levels are read from one copy each.

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <tbb/parallel_for.h>

#include "quelmar/archive/record_decoder.hpp"
#include "quelmar/archive/value_text.hpp"
#include "quelmar/base/endian.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/element_index/element_table.hpp"
#include "quelmar/element_index/live_copies.hpp"
#include "quelmar/native_records/native_levels.hpp"
#include "quelmar/partitions/frame_kind_scan.hpp"
#include "quelmar/partitions/frame_layout.hpp"
#include "quelmar/partitions/partition_scan.hpp"
#include "quelmar/partitions/record_framing.hpp"
#include "quelmar/schema/file_records.hpp"
#include "quelmar/visitors/record_fetchers.hpp"

namespace quelmar {
namespace {

struct FileCopies {
  std::string name;
  std::size_t stored_twice = 0, by_time = 0, by_contents = 0;
  std::vector<std::string> faults;
};

using Key = std::pair<std::uint64_t, std::uint32_t>;
// (id, kind) → stream → the bodies of its records there.
using Bodies = std::map<Key, std::map<std::string, std::vector<std::vector<std::uint8_t>>>>;

// The records of the wanted ids in every partition, read as joined runs of
// one frame kind (not through the record locations the rule is found from).
Bodies bodies_of(const RvtFile& file, const std::set<std::uint64_t>& ids, unsigned id_width,
                 std::vector<std::string>& faults) {
  Bodies out;
  for (const std::string& stream : partition_stream_names(file)) {
    auto partition = read_partition(file, stream);
    if (!partition) {
      faults.push_back(stream + ": " + partition.error().display());
      continue;
    }
    for (std::uint32_t kind : {kPlainFrameKind, kElementFrameKind, kGraphicsFrameKind}) {
      const bool plain = kind == kPlainFrameKind;
      auto scanned = scan_frame_kind_runs(
          *partition, kind, id_width, [&](const RunView& run) -> RvtResult<VisitStep> {
            const auto bytes = run.bytes;
            for (const RecordSpan& span : plain ? scan_plain_records(bytes, id_width)
                                                : scan_tagged_records(bytes, id_width)) {
              if (!ids.contains(span.id) || (!plain && !record_checksum_matches(bytes, span)))
                continue;
              const auto end = span.clamped_end(bytes.size());
              out[{span.id, kind}][stream].emplace_back(bytes.begin() + span.offset,
                                                        bytes.begin() + end);
            }
            return VisitStep::Continue;
          });
      if (!scanned) faults.push_back(stream + ": " + scanned.error().display());
    }
  }
  return out;
}

std::string root_text(const ClassTable& classes, std::span<const std::uint8_t> body) {
  if (body.size() < kMinRecordBodyBytes) return {};
  const DecodedRecord d =
      decode_record(classes, {}, body, 2, load_u16le(body.data()), kElementRootIndex);
  return d.root() ? to_debug_text(*d.root()) : std::string();
}

FileCopies check_file(const std::string& name) {
  FileCopies r;
  r.name = name;
  auto file = RvtFile::open_bytes(corpus::read_file_bytes(corpus::corpus_file(name)));
  if (!file) return r;
  auto live = live_copies(*file);
  if (!live) {
    r.faults.push_back("no copies: " + live.error().display());
    return r;
  }
  const LiveCopies& copies = **live;
  if (copies.records.empty()) return r;
  auto classes = class_table(*file);
  if (!classes) return r;
  const unsigned id_width = element_id_width(**classes);

  std::map<std::uint64_t, std::vector<const StoredCopies*>> elements;
  for (const StoredCopies& c : copies.records) elements[c.id].push_back(&c);
  std::set<std::uint64_t> ids;
  for (const auto& [id, _] : elements) ids.insert(id);
  const Bodies bodies = bodies_of(*file, ids, id_width, r.faults);

  r.stored_twice = elements.size();
  for (const auto& [id, kinds] : elements) {
    const StoredCopies& first = *kinds.front();
    if (first.settled) ++(first.same_copies ? r.by_contents : r.by_time);
    for (const StoredCopies* c : kinds) {
      const auto found = bodies.find({id, c->frame_kind});
      if (found == bodies.end()) {
        r.faults.push_back(fmt::format("element {} kind {}: no copy read", id, c->frame_kind));
        continue;
      }
      const std::string& chosen = copies.streams[c->live_stream];
      const auto in_chosen = found->second.find(chosen);
      if (in_chosen == found->second.end() || in_chosen->second.size() != 1) {
        r.faults.push_back(
            fmt::format("element {} kind {}: not once in {}", id, c->frame_kind, chosen));
        continue;
      }
      const std::vector<std::uint8_t>& current = in_chosen->second.front();
      // Settled by contents: any copy a reader takes is the chosen one.
      if (c->same_copies)
        for (const auto& [stream, copies_there] : found->second)
          for (const auto& body : copies_there)
            if (body != current)
              r.faults.push_back(fmt::format("element {} kind {}: the copy in {} differs", id,
                                             c->frame_kind, stream));
      // The parameters reader shows the chosen copy, settled or not.
      if (c->frame_kind == kElementFrameKind) {
        auto fetched = find_element_record(*file, **classes, static_cast<std::int64_t>(id));
        if (fetched && *fetched && (*fetched)->root() &&
            to_debug_text(*(*fetched)->root()) != root_text(**classes, current))
          r.faults.push_back(
              fmt::format("element {}: the record fetched is not the copy in {}", id, chosen));
      }
    }
  }
  // The building model's levels: each from one copy.
  if (auto levels = collect_level_datum_records(*file)) {
    std::set<std::int64_t> seen;
    for (const LevelElevation& level : *levels)
      if (!seen.insert(level.id).second)
        r.faults.push_back(fmt::format("level {} read from more than one copy", level.id));
  }
  return r;
}

TEST(StoredCopiesCorpus, TheReadersShowTheCopyTheRuleSettles) {
  const std::vector<std::string> names = corpus::corpus_files();
  if (names.empty()) GTEST_SKIP() << "no corpus";
  std::vector<FileCopies> results(names.size());
  tbb::parallel_for(std::size_t{0}, names.size(),
                    [&](std::size_t i) { results[i] = check_file(names[i]); });
  std::size_t twice = 0, time = 0, contents = 0;
  std::printf("%-44s %8s %8s %8s %8s\n", "file", "stored>1", "by time", "by copy", "refused");
  for (const FileCopies& r : results) {
    for (const std::string& fault : r.faults) ADD_FAILURE() << r.name << ": " << fault;
    if (r.stored_twice == 0) continue;
    twice += r.stored_twice;
    time += r.by_time;
    contents += r.by_contents;
    std::printf("%-44s %8zu %8zu %8zu %8zu\n", r.name.c_str(), r.stored_twice, r.by_time,
                r.by_contents, r.stored_twice - r.by_time - r.by_contents);
  }
  std::printf("%-44s %8zu %8zu %8zu %8zu\n", "all files", twice, time, contents,
              twice - time - contents);
}

// Curtain panels of 2020_revit-curtainwalls_v20 stored in Partitions/6 and
// Partitions/8, last changed before either was written: the times alone do
// not settle them and their copies differ, but Partitions/8 holds an
// element of its own changed later than any of Partitions/6's, so the rule
// takes its copy. The element table agrees: the copy in Partitions/6 still
// names an element that was deleted since (the table no longer lists it,
// only its old records are left), the chosen copy does not.
TEST(StoredCopiesCorpus, TheCopyAWrittenLaterPartitionHoldsNamesNoDeletedElement) {
  struct Case {
    std::uint64_t panel;
    std::int64_t deleted;
  };
  const Case cases[] = {{6320, 6321}, {6323, 6322}, {6332, 6364}, {6333, 6364},
                        {6353, 6321}, {6355, 6322}, {6363, 6321}, {6365, 6322}};
  auto file = RvtFile::open_bytes(
      corpus::read_file_bytes(corpus::corpus_file("2020_revit-curtainwalls_v20.rvt")));
  if (!file) GTEST_SKIP() << file.error().display();
  auto live = live_copies(*file);
  auto classes = class_table(*file);
  auto table = read_element_table(*file);
  ASSERT_TRUE(live && classes && table);
  std::set<std::uint64_t> panels;
  for (const Case& c : cases) panels.insert(c.panel);
  std::vector<std::string> faults;
  const Bodies bodies = bodies_of(*file, panels, element_id_width(**classes), faults);
  EXPECT_TRUE(faults.empty()) << faults.front();
  const auto names = [](const std::vector<std::uint8_t>& body, std::int64_t id) {
    for (std::size_t at = 0; at + 4 <= body.size(); at += 4)
      if (load_u32le(body.data() + at) == static_cast<std::uint32_t>(id)) return true;
    return false;
  };
  for (const Case& c : cases) {
    const StoredCopies* copies = (*live)->find(c.panel, kPlainFrameKind);
    ASSERT_NE(copies, nullptr) << c.panel;
    EXPECT_TRUE(copies->settled) << c.panel;
    EXPECT_FALSE(copies->same_copies) << c.panel;
    EXPECT_EQ((*live)->streams[copies->live_stream], "Partitions/8") << c.panel;
    EXPECT_EQ(std::count(table->ids.begin(), table->ids.end(), c.deleted), 0) << c.deleted;
    const auto found = bodies.find({c.panel, kPlainFrameKind});
    ASSERT_NE(found, bodies.end()) << c.panel;
    const auto& older = found->second.at("Partitions/6");
    const auto& chosen = found->second.at("Partitions/8");
    ASSERT_EQ(older.size(), 1u);
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_NE(older.front(), chosen.front()) << c.panel;
    EXPECT_TRUE(names(older.front(), c.deleted)) << c.panel;
    EXPECT_FALSE(names(chosen.front(), c.deleted)) << c.panel;
  }
}

}  // namespace
}  // namespace quelmar
