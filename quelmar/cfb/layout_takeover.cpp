// Taking over the chain walks of a document's version before an in-place
// patch: a commit patches the end of one large stream, and walking its tens
// of thousands of sectors again to check the new document was most of the
// check's cost. A walk depends only on the start sector, the length, the FAT
// entries of the sectors it passes and the buffer's length, so the part of
// it whose FAT entries did not change is the old walk's, and only the rest
// is walked, with every check a fresh walk makes.

#include <algorithm>
#include <cstring>

#include "quelmar/base/check.hpp"
#include "quelmar/cfb/stream_state.hpp"

namespace quelmar::cfb::detail {

std::vector<std::uint32_t> fat_entries_changed(const std::vector<std::uint32_t>& was,
                                               const std::vector<std::uint32_t>& now) {
  std::vector<std::uint32_t> out;
  const std::size_t n = std::min(was.size(), now.size());
  constexpr std::size_t kBlock = 256;
  for (std::size_t at = 0; at < n; at += kBlock) {
    const std::size_t m = std::min(kBlock, n - at);
    if (std::memcmp(was.data() + at, now.data() + at, m * sizeof(std::uint32_t)) == 0) continue;
    for (std::size_t i = at; i < at + m; ++i)
      if (was[i] != now[i]) out.push_back(static_cast<std::uint32_t>(i));
  }
  return out;
}

namespace {

std::uint64_t sectors_of(std::uint64_t bytes, std::uint64_t unit) {
  return bytes / unit + (bytes % unit != 0 ? 1 : 0);
}

// The index in the chain of `layout`'s first sector in `changed`, if any.
std::optional<std::uint64_t> first_changed(const StreamLayout& layout,
                                           const std::vector<std::uint32_t>& changed,
                                           std::uint32_t sector_shift) {
  if (changed.empty()) return std::nullopt;
  const std::uint64_t unit = std::uint64_t{1} << sector_shift;
  std::uint64_t k = 0;
  for (const Run& run : layout.runs) {
    const std::uint64_t first = (run.file_offset >> sector_shift) - 1;
    const std::uint64_t n = sectors_of(run.length, unit);
    const auto it = std::lower_bound(changed.begin(), changed.end(), first);
    if (it != changed.end() && *it < first + n) return k + (*it - first);
    k += n;
  }
  return std::nullopt;
}

}  // namespace

void take_over_layouts(const CompoundFile::Document& now, const ChainBaseline& was,
                       const std::vector<std::uint32_t>& changed) {
  QUELMAR_CHECK(now.layouts != nullptr, "a document opened over bytes has a layout cache");
  // A buffer or FAT that shrank, or another sector size, leaves nothing to
  // take over.
  if (now.sector_shift != was.doc.sector_shift || now.bytes.size() < was.bytes_size ||
      now.fat.size() < was.doc.fat.size())
    return;
  std::vector<std::uint32_t> earlier_by_raw_id;
  for (std::uint32_t i = 0; i < was.doc.entries.size(); ++i) {
    const std::uint32_t raw = was.doc.entries[i].raw_id;
    if (raw >= earlier_by_raw_id.size()) earlier_by_raw_id.resize(raw + 1, kNoStream);
    earlier_by_raw_id[raw] = i;
  }
  const std::uint64_t unit = now.sector_size;
  std::vector<std::shared_ptr<const StreamLayout>> made(now.entries.size());
  for (std::uint32_t id = 0; id < now.entries.size(); ++id) {
    const DirEntry& e = now.entries[id];
    if (e.type != kTypeStream || e.size < kMiniStreamCutoff) continue;
    if (e.raw_id >= earlier_by_raw_id.size() || earlier_by_raw_id[e.raw_id] == kNoStream) continue;
    const std::uint32_t old_id = earlier_by_raw_id[e.raw_id];
    const DirEntry& o = was.doc.entries[old_id];
    if (old_id >= was.layouts.size() || !was.layouts[old_id]) continue;
    const StreamLayout& layout = *was.layouts[old_id];
    if (o.type != kTypeStream || o.key != e.key || o.start_sector != e.start_sector ||
        o.size < kMiniStreamCutoff || layout.fault || layout.length != o.size)
      continue;
    const std::uint64_t old_sectors = sectors_of(o.size, unit);
    const std::uint64_t new_sectors = sectors_of(e.size, unit);
    if (new_sectors > now.fat.size()) continue;  // the walk names this fault itself
    const auto first = first_changed(layout, changed, now.sector_shift);
    // The sector whose entry changed is still reached; the walk goes on from it.
    const std::uint64_t kept =
        std::min({first ? *first + 1 : old_sectors, old_sectors, new_sectors});
    if (!first && e.size == o.size && now.validation == Validation::Tolerant) {
      // The same sectors to the same length: the same layout.
      made[id] = was.layouts[old_id];
      continue;
    }
    made[id] = std::make_shared<const StreamLayout>(stream_layout_from(now, id, layout, kept));
  }
  std::lock_guard hold(now.layouts->lock);
  if (now.layouts->by_entry.size() < now.entries.size())
    now.layouts->by_entry.resize(now.entries.size());
  for (std::uint32_t id = 0; id < made.size(); ++id)
    if (made[id] && !now.layouts->by_entry[id]) now.layouts->by_entry[id] = std::move(made[id]);
}

}  // namespace quelmar::cfb::detail
