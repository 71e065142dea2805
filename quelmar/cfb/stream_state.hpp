#pragma once

// Where a stream's bytes lie in the buffer: its sector chain resolved once,
// when the stream is opened, into runs of consecutive bytes. Internal to the
// cfb module.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "quelmar/cfb/compound_file.hpp"
#include "quelmar/cfb/document.hpp"

namespace quelmar::cfb {

namespace detail {

struct Run {
  std::uint64_t stream_end = 0;  // stream offset just past this run
  std::uint64_t file_offset = 0;
  std::uint64_t length = 0;
};

struct StreamLayout {
  std::uint64_t length = 0;    // the recorded length
  std::uint64_t readable = 0;  // how many leading bytes the runs cover
  std::vector<Run> runs;
  // Why the bytes past `readable` cannot be read (a broken or short chain);
  // set exactly when readable < length.
  std::optional<CfbError> fault;
};

StreamLayout stream_layout(const CompoundFile::Document& doc, std::uint32_t entry);

// The same layout, for a regular stream whose first `kept` sectors (at
// least one) are known to be the first `kept` of `was`, a faultless layout
// the stream had in an earlier version of the document: the start sector
// and the FAT entries of those sectors but the last are the same. They are
// taken over instead of walked, and the chain is walked on from there.
StreamLayout stream_layout_from(const CompoundFile::Document& doc, std::uint32_t entry,
                                const StreamLayout& was, std::uint64_t kept);

struct LayoutCache {
  std::mutex lock;
  std::vector<std::shared_ptr<const StreamLayout>> by_entry;  // by index in `entries`
};

// The layout of entry `entry`, made once per document when it has a cache
// (made afresh each time otherwise). Thread-safe.
std::shared_ptr<const StreamLayout> shared_stream_layout(const CompoundFile::Document& doc,
                                                         std::uint32_t entry);

// What a document's chains were before it was patched in place: its
// tables (without its bytes) and the layouts walked so far. Opening the
// patched bytes takes over each walk as far as the new start sector and FAT
// still lead along it (`take_over_layouts`).
struct ChainBaseline {
  CompoundFile::Document doc;  // no bytes, no layout cache
  std::uint64_t bytes_size = 0;
  std::vector<std::shared_ptr<const StreamLayout>> layouts;  // by index in `entries`, or null
};

// Fills the layout cache of `now` (opened afresh over the patched bytes)
// with the layouts its regular streams have, each taken over from `was` as
// far as it provably holds and walked on from there: exactly the layouts a
// walk of `now` would make, for a fraction of the cost when little changed.
// `fat_changed` is `fat_entries_changed(was.doc.fat, now.fat)`: the caller
// compares the two FATs whole once, and its check of the patch reads the
// same list.
void take_over_layouts(const CompoundFile::Document& now, const ChainBaseline& was,
                       const std::vector<std::uint32_t>& fat_changed);

// The sectors whose entries differ between two FATs, ascending; sectors
// only the longer one has are left out.
std::vector<std::uint32_t> fat_entries_changed(const std::vector<std::uint32_t>& was,
                                               const std::vector<std::uint32_t>& now);

}  // namespace detail

struct StreamReader::State {
  std::shared_ptr<const CompoundFile::Document> doc;  // keeps the bytes alive
  std::shared_ptr<const detail::StreamLayout> layout;
  std::uint64_t position = 0;
  std::size_t run = 0;  // first run whose stream_end is past position
};

}  // namespace quelmar::cfb
