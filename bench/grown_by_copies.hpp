#pragma once

// A large project made by our own copy edits, for the benchmarks that need
// a file larger than any real one: the corpus file grown by copies of its
// placed instances. Each round copies every instance it copied before and
// every copy the last round made, each one foot aside, in one commit of the
// library's copy edit, until the file reaches `target_bytes` or `max_time`
// has passed (the project is then as large as it got), or until a fixed
// number of copies was made.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "quelmar/container/reader.hpp"
#include "quelmar/element_index/element_id_set.hpp"
#include "quelmar/element_index/element_table.hpp"
#include "quelmar/journal/journal_replay.hpp"
#include "src/model/model.hpp"

namespace bench {

// One round copies at most this many instances.
inline constexpr std::size_t kMaxCopiesPerRound = 20'000;

// The placed instances of the opened project that a round may copy.
inline std::vector<std::int64_t> copy_sources(const dorvek::Model& opened) {
  std::vector<std::int64_t> sources;
  for (const auto& [id, e] : opened.elements)
    if (id >= 1 && e.insert && !opened.pinned.contains(id)) sources.push_back(id);
  return sources;
}

// One round: a commit of the library's copy edit that copies the first
// `count` of `sources` (fewer when there are fewer), each one foot aside.
// The copies it made (the ids above the table's greatest) join `sources`.
inline std::expected<std::vector<std::uint8_t>, std::string> copy_round(
    std::vector<std::uint8_t> bytes, std::vector<std::int64_t>& sources, std::size_t count) {
  auto file = quelmar::RvtFile::open_bytes(std::vector<std::uint8_t>(bytes));
  if (!file) return std::unexpected(file.error().display());
  auto first = quelmar::next_free_element_id(*file);
  if (!first) return std::unexpected(first.error().display());
  quelmar::EditJournal journal{"grown", {}};
  for (std::size_t i = 0; i < sources.size() && i < count; ++i)
    quelmar::push_edit_command(journal,
                               quelmar::EditCommand{quelmar::edit_op::Copy{sources[i], 1.0, 0, 0}});
  auto report = quelmar::apply_edit_journal(journal, std::move(bytes));
  if (!report) return std::unexpected(report.error().display());
  bytes = std::move(report->bytes);
  auto after = quelmar::RvtFile::open_bytes(std::vector<std::uint8_t>(bytes));
  if (!after) return std::unexpected(after.error().display());
  auto ids = quelmar::element_id_set(*after);
  if (!ids) return std::unexpected(ids.error().display());
  std::size_t made = 0;
  for (std::int64_t id : (*ids)->ordered)
    if (id >= *first) {
      sources.push_back(id);
      ++made;
    }
  if (made == 0) return std::unexpected(std::string("no copy was made"));
  return bytes;
}

// The same project grown until `copies` new elements were made (rounds of
// at most kMaxCopiesPerRound copies, the last one of what remains), or the
// file reaches `max_bytes`: the same file on every machine at any load,
// where a growth bounded by time ends wherever the machine's load lets it.
inline std::expected<std::vector<std::uint8_t>, std::string> grown_by_copy_count(
    const dorvek::Model& opened, std::size_t copies, std::uint64_t max_bytes) {
  std::vector<std::uint8_t> bytes(opened.source.span().begin(), opened.source.span().end());
  std::vector<std::int64_t> sources = copy_sources(opened);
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
