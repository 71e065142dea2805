#pragma once

// A large project made by our own copy edits, for the benchmarks that need
// a file larger than any real one: the corpus file grown by copies of its
// placed instances. Each round copies every instance it copied before and
// every copy the last round made, each one foot aside, in one commit of the
// library's copy edit, until the file reaches `target_bytes` or `max_time`
// has passed (the project is then as large as it got), or until a fixed
// number of copies was made. The growth with walls (`grown_with_walls`)
// copies the walls as well, each by the copy edit of walls with its line one
// foot aside, so that a wall edit on the grown project meets walls in every
// partition as on a large real project.

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <stdlib.h>

#include "quelmar/container/reader.hpp"
#include "quelmar/element_index/element_id_set.hpp"
#include "quelmar/element_index/element_table.hpp"
#include "quelmar/journal/journal_replay.hpp"
#include "src/model/model.hpp"

namespace bench {

// A folder of the run's own, removed with what it holds when the program
// ends: a grown project is made once per run and leaves nothing behind.
struct RunFolder {
  std::filesystem::path path;
  RunFolder() {
    std::string name = (std::filesystem::temp_directory_path() / "dorvek-grown-XXXXXX").string();
    if (::mkdtemp(name.data()) != nullptr) path = name;
  }
  ~RunFolder() {
    std::error_code ec;
    if (!path.empty()) std::filesystem::remove_all(path, ec);
  }
  RunFolder(const RunFolder&) = delete;
  RunFolder& operator=(const RunFolder&) = delete;
};

// One round copies at most this many instances.
inline constexpr std::size_t kMaxCopiesPerRound = 20'000;

// The placed instances of the opened project that a round may copy.
inline std::vector<std::int64_t> copy_sources(const dorvek::Model& opened) {
  std::vector<std::int64_t> sources;
  for (const auto& [id, e] : opened.elements)
    if (id >= 1 && e.insert && !opened.pinned.contains(id)) sources.push_back(id);
  return sources;
}

// One commit of `journal` on `bytes`; the elements it made (the ids from
// `first` up, in the order of the commands that made them) returned. With
// `every_edit` an edit the commit refuses fails the round with its reason;
// without, the round keeps what the others made.
inline std::expected<std::vector<std::int64_t>, std::string> commit_growth(
    std::vector<std::uint8_t>& bytes, const quelmar::EditJournal& journal, std::int64_t first,
    bool every_edit) {
  auto report = quelmar::apply_edit_journal(journal, std::move(bytes));
  if (!report) return std::unexpected(report.error().display());
  if (every_edit && !report->rejected.empty())
    return std::unexpected("an edit of the growth was refused: " + report->rejected.front().first +
                           ": " + report->rejected.front().second);
  bytes = std::move(report->bytes);
  auto after = quelmar::RvtFile::open_bytes(std::vector<std::uint8_t>(bytes));
  if (!after) return std::unexpected(after.error().display());
  auto ids = quelmar::element_id_set(*after);
  if (!ids) return std::unexpected(ids.error().display());
  std::vector<std::int64_t> made;
  for (std::int64_t id : (*ids)->ordered)
    if (id >= first) made.push_back(id);
  return made;
}

// One round: a commit of the library's copy edit that copies the first
// `count` of `sources` (fewer when there are fewer), each one foot aside.
// The copies it made (the ids above the table's greatest) join `sources`.
inline std::expected<std::vector<std::uint8_t>, std::string> copy_round(
    std::vector<std::uint8_t> bytes, std::vector<std::int64_t>& sources, std::size_t count) {
  auto first = quelmar::next_free_element_id_for_bytes(bytes);
  if (!first) return std::unexpected(first.error().display());
  quelmar::EditJournal journal{"grown", {}};
  for (std::size_t i = 0; i < sources.size() && i < count; ++i)
    quelmar::push_edit_command(journal,
                               quelmar::EditCommand{quelmar::edit_op::Copy{sources[i], 1.0, 0, 0}});
  auto made = commit_growth(bytes, journal, *first, false);
  if (!made) return std::unexpected(made.error());
  if (made->empty()) return std::unexpected(std::string("no copy was made"));
  sources.insert(sources.end(), made->begin(), made->end());
  return bytes;
}

// The same project grown until `copies` new elements were made (rounds of
// at most kMaxCopiesPerRound copies, the last one of what remains), or the
// file reaches `max_bytes`: the same file on every machine at any load,
// where a growth bounded by time ends wherever the machine's load lets it.
// The first round copies `sources` (by default every placed instance).
inline std::expected<std::vector<std::uint8_t>, std::string> grown_by_copy_count(
    const dorvek::Model& opened, std::size_t copies, std::uint64_t max_bytes,
    std::vector<std::int64_t> sources) {
  std::vector<std::uint8_t> bytes(opened.source.span().begin(), opened.source.span().end());
  if (sources.empty()) return std::unexpected(std::string("no placed instance to copy"));
  const std::size_t first_copy = sources.size();
  while (sources.size() - first_copy < copies && bytes.size() < max_bytes) {
    const std::size_t left = copies - (sources.size() - first_copy);
    auto grown = copy_round(std::move(bytes), sources, std::min(kMaxCopiesPerRound, left));
    if (!grown) return std::unexpected(grown.error());
    bytes = std::move(*grown);
  }
  return bytes;
}

inline std::expected<std::vector<std::uint8_t>, std::string> grown_by_copy_count(
    const dorvek::Model& opened, std::size_t copies, std::uint64_t max_bytes) {
  return grown_by_copy_count(opened, copies, max_bytes, copy_sources(opened));
}

// One source of the growth that copies walls as well: an element and, for
// a wall, its location line (the copy's line is this line one foot aside).
struct GrowthSource {
  std::int64_t id = 0;
  std::optional<std::array<quelmar::JournalPoint, 2>> line;
};

// The command that copies `source` as `copy` (a wall with its line, an
// instance one foot aside).
inline quelmar::EditCommand copy_command(std::int64_t source, const GrowthSource& copy) {
  if (copy.line)
    return quelmar::EditCommand{
        quelmar::edit_op::CopyWall{source, (*copy.line)[0], (*copy.line)[1], std::nullopt}};
  return quelmar::EditCommand{quelmar::edit_op::Copy{source, 1.0, 0, 0}};
}

// The placed instances and straight walls of the opened project that the
// growth may copy, walls first.
inline std::vector<GrowthSource> wall_and_instance_sources(const dorvek::Model& opened) {
  std::vector<GrowthSource> walls, instances;
  for (const auto& [id, e] : opened.elements) {
    if (id < 1 || opened.pinned.contains(id)) continue;
    if (e.wall_line)
      walls.push_back({id, std::array<quelmar::JournalPoint, 2>{
                               quelmar::JournalPoint{e.wall_line->start[0], e.wall_line->start[1],
                                                     e.wall_line->start[2]},
                               quelmar::JournalPoint{e.wall_line->end[0], e.wall_line->end[1],
                                                     e.wall_line->end[2]}}});
    else if (e.insert)
      instances.push_back({id, std::nullopt});
  }
  walls.insert(walls.end(), instances.begin(), instances.end());
  // Only those whose copy the commit writes (a wall another element's
  // record names in a way a copy cannot renew stays out), so that a
  // round of thousands of copies is not refused for one of them.
  auto file = quelmar::RvtFile::open(opened.source);
  if (!file) return {};
  std::erase_if(walls, [&](const GrowthSource& s) {
    GrowthSource copy = s;
    if (copy.line)
      for (auto& p : *copy.line) p[1] += 1.0;
    quelmar::EditJournal journal{"grown", {}};
    quelmar::push_edit_command(journal, copy_command(s.id, copy));
    auto plan = quelmar::plan_edit_commands(journal, *file);
    return !plan || !plan->rejected.empty();
  });
  return walls;
}

// One round of the growth with walls: copies of the first `count` of
// `sources`, the walls by the copy edit of walls (each line one foot aside)
// in one commit, then the instances by the copy edit of instances in
// another; the copies join `sources`.
inline std::expected<void, std::string> wall_copy_round(std::vector<std::uint8_t>& bytes,
                                                        std::vector<GrowthSource>& sources,
                                                        std::size_t count) {
  const std::size_t end = std::min(count, sources.size());
  for (const bool walls : {true, false}) {
    auto first = quelmar::next_free_element_id_for_bytes(bytes);
    if (!first) return std::unexpected(first.error().display());
    quelmar::EditJournal journal{"grown", {}};
    std::vector<GrowthSource> copies;
    for (std::size_t i = 0; i < end; ++i) {
      if (sources[i].line.has_value() != walls) continue;
      GrowthSource copy = sources[i];
      if (copy.line)
        for (auto& p : *copy.line) p[1] += 1.0;
      quelmar::push_edit_command(journal, copy_command(sources[i].id, copy));
      copies.push_back(copy);
    }
    if (copies.empty()) continue;
    auto made = commit_growth(bytes, journal, *first, true);
    if (!made) return std::unexpected(made.error());
    if (made->size() != copies.size())
      return std::unexpected("a round of " + std::to_string(copies.size()) + " copies made " +
                             std::to_string(made->size()));
    for (std::size_t i = 0; i < copies.size(); ++i) {
      copies[i].id = (*made)[i];
      sources.push_back(copies[i]);
    }
  }
  return {};
}

// The project grown to `target_bytes` as a large real one grows, by copies
// of its walls and instances: rounds that copy every wall and instance the
// commit can copy and every copy made before (at most kMaxCopiesPerRound
// each; the last round only as many as the size per copy of the round
// before says are missing). A wall copy carries its own records and
// geometry (about 0.7 kB a copy once the rounds are large), and each round
// doubles the sources, so a few rounds of the largest size reach hundreds
// of megabytes. The same file at any load, as the rounds depend on the
// sizes alone.
inline std::expected<std::vector<std::uint8_t>, std::string> grown_with_walls(
    const dorvek::Model& opened, std::uint64_t target_bytes) {
  std::vector<std::uint8_t> bytes(opened.source.span().begin(), opened.source.span().end());
  std::vector<GrowthSource> sources = wall_and_instance_sources(opened);
  if (sources.empty() || !sources.front().line)
    return std::unexpected(std::string("no wall the commit can copy"));
  std::uint64_t per_copy = 0;
  while (bytes.size() < target_bytes) {
    std::size_t count = std::min(kMaxCopiesPerRound, sources.size());
    if (per_copy > 0)
      count = std::min<std::size_t>(count, (target_bytes - bytes.size()) / per_copy + 1);
    const std::uint64_t before = bytes.size();
    if (auto done = wall_copy_round(bytes, sources, count); !done)
      return std::unexpected(done.error());
    per_copy = std::max<std::uint64_t>((bytes.size() - std::min(bytes.size(), before)) / count, 1);
  }
  return bytes;
}

inline std::expected<std::vector<std::uint8_t>, std::string> grown_by_copies(
    const dorvek::Model& opened, std::uint64_t target_bytes, std::chrono::seconds max_time) {
  std::vector<std::uint8_t> bytes(opened.source.span().begin(), opened.source.span().end());
  std::vector<std::int64_t> sources = copy_sources(opened);
  if (sources.empty()) return std::unexpected(std::string("no placed instance to copy"));
  const auto start = std::chrono::steady_clock::now();
  while (bytes.size() < target_bytes && std::chrono::steady_clock::now() - start < max_time) {
    auto grown = copy_round(std::move(bytes), sources, kMaxCopiesPerRound);
    if (!grown) return std::unexpected(grown.error());
    bytes = std::move(*grown);
  }
  return bytes;
}

}  // namespace bench
