// Patching a compound file in place: the reader's validated tables are kept
// as the patcher's own, and every change to them is stored into the bytes
// (and recorded in `written`) as it is made.

#include "quelmar/cfb/compound_file_patcher.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <set>
#include <utility>

#include <fmt/format.h>

#include "quelmar/base/append_generated.hpp"
#include "quelmar/base/check.hpp"
#include "quelmar/base/endian.hpp"
#include "quelmar/cfb/compound_file_writer.hpp"
#include "quelmar/cfb/document.hpp"
#include "quelmar/cfb/stream_state.hpp"

namespace quelmar::cfb {

using namespace detail;

namespace {

// Rounded up without `a + b - 1`, which wraps for lengths near 2^64.
std::uint64_t ceil_div(std::uint64_t a, std::uint64_t b) { return a / b + (a % b != 0 ? 1 : 0); }

// Header fields the patcher changes (MS-CFB 2.2).
constexpr std::size_t kNumFatSectorsAt = 44;
constexpr std::size_t kFirstDifatSectorAt = 68;
constexpr std::size_t kNumDifatSectorsAt = 72;
constexpr std::size_t kHeaderDifatAt = 76;
// Directory entry fields (MS-CFB 2.6.1).
constexpr std::size_t kStartSectorAt = 116;
constexpr std::size_t kStreamSizeAt = 120;

// Sorts ranges by offset and merges those that overlap or touch.
void merge_extents(std::vector<ByteExtent>& extents) {
  std::erase_if(extents, [](const ByteExtent& e) { return e.length == 0; });
  std::sort(extents.begin(), extents.end(),
            [](const ByteExtent& a, const ByteExtent& b) { return a.offset < b.offset; });
  std::size_t out = 0;
  for (const ByteExtent& e : extents) {
    if (out > 0 && extents[out - 1].offset + extents[out - 1].length >= e.offset) {
      ByteExtent& last = extents[out - 1];
      last.length = std::max(last.offset + last.length, e.offset + e.length) - last.offset;
    } else {
      extents[out++] = e;
    }
  }
  extents.resize(out);
}

// The lengths a stream in regular sectors can have: none, or at least the
// cutoff (below it, MS-CFB puts a stream in the mini stream).
bool in_mini_stream(std::uint64_t length) { return length != 0 && length < kMiniStreamCutoff; }

std::string joined(const std::vector<std::string>& path) {
  std::string out;
  for (const std::string& name : path) out += (out.empty() ? "" : "/") + name;
  return out;
}

// One bit a sector: which sectors some structure of a document uses.
using SectorBits = std::vector<std::uint64_t>;

// Marks sectors [first, first + n) as used by `what` (a callable naming it,
// called only for the message), refusing a sector past the end of the file
// or used already; the one named is the first in the range, as a chain
// walked sector by sector would meet it.
template <class What>
std::expected<void, CfbError> claim_range(SectorBits& used, std::uint64_t num_sectors,
                                          std::uint64_t first, std::uint64_t n, What&& what) {
  if (first + n > num_sectors)
    return fault("{} lies in sector {}, past the end of the file", what(),
                 std::max(first, num_sectors));
  for (std::uint64_t s = first; s < first + n;) {
    const std::uint64_t bit = s % 64;
    const std::uint64_t take = std::min<std::uint64_t>(64 - bit, first + n - s);
    const std::uint64_t mask = (take == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << take) - 1)
                               << bit;
    std::uint64_t& word = used[s / 64];
    if ((word & mask) != 0)
      return fault("Sector {} is used twice (the second time by {})",
                   s / 64 * 64 + static_cast<std::uint64_t>(std::countr_zero(word & mask)), what());
    word |= mask;
    s += take;
  }
  return {};
}

bool is_used(const SectorBits& used, std::uint64_t s) { return (used[s / 64] >> (s % 64)) & 1; }

// Which sectors the document's structures use: its tables' sectors, and
// each regular stream's, from its layout (runs of sectors, not one step a
// sector). A sector used twice, or a stream whose chain is broken, is
// refused: such a stream cannot be proven untouched afterwards, and the
// full writer refuses it too.
std::expected<SectorBits, CfbError> claim_sectors(const CompoundFile::Document& d) {
  SectorBits used((std::uint64_t{d.num_sectors} + 63) / 64, 0);
  auto claim_all = [&](const std::vector<std::uint32_t>& sectors,
                       std::string_view what) -> std::expected<void, CfbError> {
    for (std::uint32_t s : sectors)
      if (auto r = claim_range(used, d.num_sectors, s, 1, [&] { return what; }); !r) return r;
    return {};
  };
  if (auto r = claim_all(d.fat_locations, "the FAT"); !r) return std::unexpected(r.error());
  if (auto r = claim_all(d.difat_sectors, "the DIFAT"); !r) return std::unexpected(r.error());
  if (auto r = claim_all(d.directory_sectors, "the directory"); !r)
    return std::unexpected(r.error());
  if (auto r = claim_all(d.minifat_sectors, "the mini FAT"); !r) return std::unexpected(r.error());
  if (auto r = claim_all(d.mini_stream_sectors, "the mini stream"); !r)
    return std::unexpected(r.error());
  for (std::uint32_t id = 0; id < d.entries.size(); ++id) {
    const DirEntry& e = d.entries[id];
    if (e.type != kTypeStream) continue;
    const auto layout = shared_stream_layout(d, id);
    if (layout->fault) return fault("{}: {}", joined(d.path_of(id)), layout->fault->message);
    if (e.size < kMiniStreamCutoff) continue;
    auto what = [&] { return fmt::format("stream '{}'", joined(d.path_of(id))); };
    for (const Run& run : layout->runs) {
      const std::uint64_t first = (run.file_offset >> d.sector_shift) - 1;
      if (auto r =
              claim_range(used, d.num_sectors, first, ceil_div(run.length, d.sector_size), what);
          !r)
        return std::unexpected(r.error());
    }
  }
  return used;
}

}  // namespace

struct CompoundFilePatcher::Tables {
  std::vector<std::uint8_t> bytes;
  std::uint64_t bytes_expected = 0;  // the size of the document the tables were read from
  // The reader's tables without its bytes and without its FAT, which the
  // bytes hold (every FAT entry the patcher sets is stored there, and a
  // second table of hundreds of thousands of entries would only be copied
  // and kept in step); the chains' locations, the sector count and the
  // entries' start sectors and sizes are kept current as the patcher
  // changes them.
  CompoundFile::Document doc;
  // The same tables as they were, with every stream's layout: the check
  // of the patched document takes over what still holds of them.
  std::shared_ptr<ChainBaseline> baseline;
  std::uint32_t per_sector = 0;  // u32 entries of a FAT or DIFAT sector
  // Each stream's regular sectors in stream order, made from its layout
  // when a call first patches it (`chain_made`).
  std::vector<std::vector<std::uint32_t>> chains;
  std::vector<bool> chain_made;
  // Sectors the FAT marks free and no structure uses: growth takes the
  // lowest first.
  std::set<std::uint32_t> free;
  mutable std::vector<ByteExtent> written;
  mutable bool written_merged = true;

  std::uint64_t sector_offset(std::uint32_t sector) const { return doc.sector_offset(sector); }

  void record(std::uint64_t offset, std::uint64_t length) {
    if (length == 0) return;
    if (!written.empty()) {
      ByteExtent& last = written.back();
      if (last.offset + last.length == offset) {
        last.length += length;
        return;
      }
      if (offset < last.offset + last.length) written_merged = false;
    }
    written.push_back({offset, length});
  }

  void store32(std::uint64_t at, std::uint32_t value) {
    store_u32le(bytes.data() + at, value);
    record(at, 4);
  }

  // Where sector `sector`'s FAT entry lies in the bytes.
  std::uint64_t fat_entry_offset(std::uint32_t sector) const {
    QUELMAR_CHECK(sector < doc.num_sectors && sector / per_sector < doc.fat_locations.size(),
                  "every sector of the file has a FAT entry");
    return sector_offset(doc.fat_locations[sector / per_sector]) + 4ULL * (sector % per_sector);
  }

  std::uint32_t fat_entry(std::uint32_t sector) const {
    return load_u32le(bytes.data() + fat_entry_offset(sector));
  }

  void set_fat(std::uint32_t sector, std::uint32_t value) {
    store32(fat_entry_offset(sector), value);
  }

  // Where DIFAT slot `slot` lies: the header's 109, then per_sector - 1 in
  // each DIFAT sector (whose last entry links the next one).
  std::uint64_t difat_slot_offset(std::uint64_t slot) const {
    if (slot < kHeaderDifatEntries) return kHeaderDifatAt + 4 * slot;
    const std::uint64_t k = slot - kHeaderDifatEntries;
    const std::uint64_t sector = k / (per_sector - 1);
    QUELMAR_CHECK(sector < doc.difat_sectors.size(), "a DIFAT slot lies in a DIFAT sector");
    return sector_offset(doc.difat_sectors[sector]) + 4 * (k % (per_sector - 1));
  }

  std::uint64_t entry_offset(const DirEntry& e) const {
    const std::uint32_t per_dir = doc.sector_size / kDirEntryBytes;
    return sector_offset(doc.directory_sectors[e.raw_id / per_dir]) +
           std::uint64_t{e.raw_id % per_dir} * kDirEntryBytes;
  }

  void set_start(DirEntry& e, std::uint32_t start) {
    e.start_sector = start;
    store32(entry_offset(e) + kStartSectorAt, start);
  }

  // The whole 64-bit field: in a version 3 file its high half must be 0,
  // and a value old writers left there is cleared with it.
  void set_size(DirEntry& e, std::uint64_t size) {
    e.size = size;
    const std::uint64_t at = entry_offset(e) + kStreamSizeAt;
    store_u64le(bytes.data() + at, size);
    record(at, 8);
  }

  // Calls `each(file_offset, done, n)` for the runs of stream bytes
  // [from, from + length), one a sector, in stream order.
  template <class Each>
  void for_each_sector_run(const std::vector<std::uint32_t>& chain, std::uint64_t from,
                           std::uint64_t length, Each&& each) const {
    const std::uint64_t ss = doc.sector_size;
    for (std::uint64_t done = 0; done < length;) {
      const std::uint64_t at = from + done;
      const std::uint64_t n = std::min(ss - at % ss, length - done);
      each(sector_offset(chain[at / ss]) + at % ss, done, n);
      done += n;
    }
  }

  void zero(const std::vector<std::uint32_t>& chain, std::uint64_t from, std::uint64_t to) {
    for_each_sector_run(chain, from, to - from,
                        [&](std::uint64_t at, std::uint64_t, std::uint64_t n) {
                          std::memset(bytes.data() + at, 0, n);
                          record(at, n);
                        });
  }

  // The stream a call may patch, if `path` names one in regular sectors now
  // and at `length`, with its chain made.
  std::expected<std::uint32_t, CfbError> patchable(std::string_view path, std::uint64_t length) {
    const auto id = doc.find(path);
    if (!id) return fault("{}: no such entry", path);
    const DirEntry& e = doc.entries[*id];
    if (e.type != kTypeStream) return fault("{}: not a stream", path);
    if (in_mini_stream(e.size)) return fault("{}: stored in the mini stream", path);
    if (in_mini_stream(length))
      return fault("{}: stored in the mini stream at a length of {}", path, length);
    make_chain(*id);
    return *id;
  }

  // A stream's chain as its layout had it when the tables were read: no
  // call has changed it before the first that patches it.
  void make_chain(std::uint32_t id) {
    if (chain_made[id]) return;
    chain_made[id] = true;
    const DirEntry& e = doc.entries[id];
    if (e.size == 0) return;
    const auto& layout = baseline->layouts[id];
    QUELMAR_CHECK(layout != nullptr && !layout->fault,
                  "a patchable stream's layout was made when the tables were read");
    std::vector<std::uint32_t>& chain = chains[id];
    chain.reserve(ceil_div(e.size, doc.sector_size));
    for (const Run& run : layout->runs) {
      const auto first = static_cast<std::uint32_t>((run.file_offset >> doc.sector_shift) - 1);
      append_generated(chain, ceil_div(run.length, doc.sector_size), [first](std::size_t k) {
        return static_cast<std::uint32_t>(first + k);
      });
    }
  }

  struct Growth {
    std::uint64_t appended = 0;  // stream sectors appended at the end
    std::uint64_t fat = 0;       // new FAT sectors
    std::uint64_t difat = 0;     // new DIFAT sectors
  };

  // How many FAT and DIFAT sectors `appended` more sectors need with them;
  // these sit at the end of the file too, so they count themselves.
  Growth plan(std::uint64_t appended) const {
    const std::uint64_t listed = doc.fat_locations.size();
    const std::uint64_t difats = doc.difat_sectors.size();
    Growth g{appended};
    while (true) {
      const std::uint64_t total = doc.num_sectors + g.appended + g.fat + g.difat;
      const std::uint64_t fat_needed = ceil_div(total, per_sector);
      const std::uint64_t fat = fat_needed > listed ? fat_needed - listed : 0;
      const std::uint64_t slots = listed + fat;
      const std::uint64_t difat_needed =
          slots > kHeaderDifatEntries ? ceil_div(slots - kHeaderDifatEntries, per_sector - 1) : 0;
      const std::uint64_t difat = difat_needed > difats ? difat_needed - difats : 0;
      if (fat == g.fat && difat == g.difat) return g;
      g.fat = fat;
      g.difat = difat;
    }
  }

  // Appends the planned sectors: the stream's first, then the FAT's, then
  // the DIFAT's. Gives the first appended stream sector.
  std::uint32_t extend(const Growth& g) {
    const std::uint64_t first = doc.num_sectors;
    const std::uint64_t total = first + g.appended + g.fat + g.difat;
    const std::uint64_t old_size = bytes.size();
    bytes.resize((total + 1) << doc.sector_shift);  // zero bytes
    record(old_size, bytes.size() - old_size);
    const std::uint64_t needed_before = ceil_div(first, per_sector);
    doc.num_sectors = static_cast<std::uint32_t>(total);

    const auto fat_first = static_cast<std::uint32_t>(first + g.appended);
    const auto difat_first = static_cast<std::uint32_t>(fat_first + g.fat);
    auto fill_free = [&](std::uint32_t s) {
      std::memset(bytes.data() + sector_offset(s), 0xFF, doc.sector_size);
    };
    // The DIFAT sectors first, so that the new FAT sectors' slots exist.
    for (std::uint32_t s = difat_first; s < difat_first + g.difat; ++s) {
      fill_free(s);
      store32(sector_offset(s) + 4ULL * (per_sector - 1), kEndOfChain);
      if (doc.difat_sectors.empty())
        store32(kFirstDifatSectorAt, s);
      else
        store32(sector_offset(doc.difat_sectors.back()) + 4ULL * (per_sector - 1), s);
      doc.difat_sectors.push_back(s);
    }
    if (g.difat > 0)
      store32(kNumDifatSectorsAt, static_cast<std::uint32_t>(doc.difat_sectors.size()));
    for (std::uint32_t s = fat_first; s < fat_first + g.fat; ++s) {
      fill_free(s);
      store32(difat_slot_offset(doc.fat_locations.size()), s);
      doc.fat_locations.push_back(s);
    }
    if (g.fat > 0) store32(kNumFatSectorsAt, static_cast<std::uint32_t>(doc.fat_locations.size()));

    // Every sector has a FAT entry now. A FAT sector listed beyond what the
    // old file needed is read from now on, and a strict reader checks that
    // the FAT marks it.
    const std::uint64_t needed_after = ceil_div(total, per_sector);
    for (std::uint64_t i = needed_before; i < needed_after; ++i)
      if (fat_entry(doc.fat_locations[i]) != kFatSect) set_fat(doc.fat_locations[i], kFatSect);
    for (std::uint32_t s = difat_first; s < difat_first + g.difat; ++s) set_fat(s, kDifSect);
    return static_cast<std::uint32_t>(first);
  }

  std::expected<void, CfbError> grow(std::string_view path, std::uint32_t id,
                                     std::uint64_t length) {
    std::vector<std::uint32_t>& chain = chains[id];
    const std::uint64_t ss = doc.sector_size;
    const std::uint64_t extra = ceil_div(length, ss) - chain.size();
    const std::uint64_t reused = std::min<std::uint64_t>(extra, free.size());
    const Growth g = plan(extra - reused);
    const std::uint64_t total = doc.num_sectors + g.appended + g.fat + g.difat;
    if (total > kMaxRegSect)
      return fault("{}: a length of {} needs a file of {} sectors, more than MS-CFB allows", path,
                   length, total);

    // Nothing fails from here on.
    DirEntry& e = doc.entries[id];
    std::vector<std::uint32_t> added;
    added.reserve(extra);
    for (auto it = free.begin(); added.size() < reused; it = free.erase(it)) added.push_back(*it);
    if (g.appended > 0) {
      const std::uint32_t first = extend(g);
      for (std::uint64_t k = 0; k < g.appended; ++k)
        added.push_back(static_cast<std::uint32_t>(first + k));
    }
    const std::uint64_t old_sectors = chain.size();
    for (std::uint32_t s : added) {
      if (chain.empty())
        set_start(e, s);
      else
        set_fat(chain.back(), s);
      chain.push_back(s);
    }
    set_fat(chain.back(), kEndOfChain);
    // New bytes read as zeros: the old last sector's tail and reused sectors
    // may hold anything, appended sectors are zero already.
    zero(chain, e.size, std::min(length, (old_sectors + reused) * ss));
    set_size(e, length);
    return {};
  }

  // Within the sectors the stream has: a longer length only clears the
  // bytes it adds, a shorter one frees the sectors it no longer needs.
  void resize_in_place(std::uint32_t id, std::uint64_t length) {
    std::vector<std::uint32_t>& chain = chains[id];
    DirEntry& e = doc.entries[id];
    if (length > e.size) zero(chain, e.size, length);
    const std::uint64_t keep = ceil_div(length, doc.sector_size);
    if (keep < chain.size()) {
      for (std::size_t k = keep; k < chain.size(); ++k) {
        set_fat(chain[k], kFreeSect);
        free.insert(chain[k]);
      }
      if (keep > 0)
        set_fat(chain[keep - 1], kEndOfChain);
      else
        set_start(e, kEndOfChain);
      chain.resize(keep);
    }
    set_size(e, length);
  }
};

CompoundFilePatcher::CompoundFilePatcher(std::unique_ptr<Tables> tables) : t_(std::move(tables)) {}
CompoundFilePatcher::CompoundFilePatcher(CompoundFilePatcher&&) noexcept = default;
CompoundFilePatcher& CompoundFilePatcher::operator=(CompoundFilePatcher&&) noexcept = default;
CompoundFilePatcher::~CompoundFilePatcher() = default;

std::expected<std::unique_ptr<CompoundFilePatcher::Tables>, CfbError>
CompoundFilePatcher::read_tables(const CompoundFile& file) {
  const CompoundFile::Document& d = *file.doc_;
  const std::uint64_t len = d.bytes.size();
  if (len % d.sector_size != 0)
    return fault("The file of {} bytes ends inside a sector; it cannot be patched in place", len);
  const std::uint32_t per_sector = d.sector_size / 4;
  for (std::size_t slot = 0; slot < d.fat_locations.size(); ++slot)
    if (d.fat_locations[slot] == kFreeSect)
      return fault("DIFAT slot {} is empty but a later one lists a FAT sector", slot);
  if (d.fat_locations.size() * std::uint64_t{per_sector} < d.num_sectors)
    return fault("The FAT covers {} of the file's {} sectors",
                 d.fat_locations.size() * std::uint64_t{per_sector}, d.num_sectors);
  QUELMAR_CHECK(d.fat.size() == d.num_sectors, "a FAT that covers the file has an entry a sector");

  // Which sectors are in use: growth takes only sectors that are both marked
  // free and used by nothing, and a patched stream's sectors must be its own.
  const auto used = claim_sectors(d);
  if (!used) return std::unexpected(used.error());

  auto t = std::make_unique<Tables>();
  t->chains.resize(d.entries.size());
  t->chain_made.assign(d.entries.size(), false);
  // A word of sectors all in use holds none to take: a large file is
  // nearly all such words.
  for (std::uint64_t w = 0; w < used->size(); ++w) {
    if ((*used)[w] == ~std::uint64_t{0}) continue;
    const std::uint64_t end = std::min<std::uint64_t>((w + 1) * 64, d.num_sectors);
    for (std::uint64_t s = w * 64; s < end; ++s)
      if (d.fat[s] == kFreeSect && !is_used(*used, s))
        t->free.insert(t->free.end(), static_cast<std::uint32_t>(s));
  }

  // The tables as they were are copied once, the FAT with them; the
  // patcher's own tables are the same without the FAT (see `Tables::doc`).
  t->baseline = std::make_shared<ChainBaseline>();
  t->baseline->doc = d;
  t->baseline->doc.bytes = SharedBytes();
  t->baseline->doc.layouts = nullptr;  // the patched document walks its own
  std::vector<std::uint32_t> fat = std::move(t->baseline->doc.fat);
  t->doc = t->baseline->doc;
  t->baseline->doc.fat = std::move(fat);
  t->baseline->bytes_size = len;
  t->baseline->layouts.resize(d.entries.size());
  for (std::uint32_t id = 0; id < d.entries.size(); ++id)
    if (d.entries[id].type == kTypeStream) t->baseline->layouts[id] = shared_stream_layout(d, id);
  t->per_sector = per_sector;
  return t;
}

std::expected<CompoundFilePatcher, CfbError> CompoundFilePatcher::open(
    std::vector<std::uint8_t>&& bytes) {
  SharedBytes shared(std::move(bytes));
  auto patcher = [&]() -> std::expected<CompoundFilePatcher, CfbError> {
    auto file = CompoundFile::open(shared, Validation::Tolerant);
    if (!file) return std::unexpected(file.error());
    return prepare(*file);
  }();
  // The opened file is gone, so these are the bytes' only holder again.
  auto taken = shared.try_take();
  QUELMAR_CHECK(taken.has_value(), "nothing else holds the bytes once the reader is gone");
  if (!patcher) {
    bytes = std::move(*taken);
    return std::unexpected(patcher.error());
  }
  patcher->take_bytes(std::move(*taken));
  return patcher;
}

std::expected<CompoundFilePatcher, CfbError> CompoundFilePatcher::prepare(
    const CompoundFile& file) {
  auto tables = read_tables(file);
  if (!tables) return std::unexpected(tables.error());
  (*tables)->bytes_expected = file.bytes().size();
  return CompoundFilePatcher(std::move(*tables));
}

void CompoundFilePatcher::take_bytes(std::vector<std::uint8_t>&& bytes) {
  QUELMAR_CHECK(t_ != nullptr && t_->bytes.empty() && bytes.size() == t_->bytes_expected,
                "a prepared patcher takes the bytes its tables were read from, once");
  t_->bytes = std::move(bytes);
}

std::expected<void, CfbError> CompoundFilePatcher::set_length(std::string_view path,
                                                              std::uint64_t length) {
  QUELMAR_CHECK(t_ != nullptr && t_->bytes.size() >= t_->bytes_expected,
                "a patcher has its bytes and is not used once finished");
  const auto id = t_->patchable(path, length);
  if (!id) return std::unexpected(id.error());
  const std::uint16_t version = t_->doc.major_version;
  if (length > CompoundFileWriter::max_stream_bytes(version))
    return fault("{}: a length of {} is more than version {} allows", path, length, version);
  if (length == t_->doc.entries[*id].size) return {};
  if (ceil_div(length, t_->doc.sector_size) > t_->chains[*id].size())
    return t_->grow(path, *id, length);
  t_->resize_in_place(*id, length);
  return {};
}

std::expected<void, CfbError> CompoundFilePatcher::write(std::string_view path,
                                                         std::uint64_t offset,
                                                         std::span<const std::uint8_t> bytes) {
  QUELMAR_CHECK(t_ != nullptr && t_->bytes.size() >= t_->bytes_expected,
                "a patcher has its bytes and is not used once finished");
  Tables& t = *t_;
  const auto id = t.patchable(path, 0);
  if (!id) return std::unexpected(id.error());
  const std::uint64_t length = t.doc.entries[*id].size;
  if (offset > length || bytes.size() > length - offset)
    return fault("{}: writing {} bytes at {} goes past its length of {}", path, bytes.size(),
                 offset, length);
  t.for_each_sector_run(t.chains[*id], offset, bytes.size(),
                        [&](std::uint64_t at, std::uint64_t done, std::uint64_t n) {
                          std::memcpy(t.bytes.data() + at, bytes.data() + done, n);
                          t.record(at, n);
                        });
  return {};
}

std::expected<std::vector<ByteExtent>, CfbError> CompoundFilePatcher::writable_extents(
    std::string_view path, std::uint64_t offset, std::uint64_t length) {
  QUELMAR_CHECK(t_ != nullptr && t_->bytes.size() >= t_->bytes_expected,
                "a patcher has its bytes and is not used once finished");
  Tables& t = *t_;
  const auto id = t.patchable(path, 0);
  if (!id) return std::unexpected(id.error());
  const std::uint64_t stream_length = t.doc.entries[*id].size;
  if (offset > stream_length || length > stream_length - offset)
    return fault("{}: writing {} bytes at {} goes past its length of {}", path, length, offset,
                 stream_length);
  std::vector<ByteExtent> extents;
  t.for_each_sector_run(
      t.chains[*id], offset, length, [&](std::uint64_t at, std::uint64_t, std::uint64_t n) {
        if (!extents.empty() && extents.back().offset + extents.back().length == at)
          extents.back().length += n;
        else
          extents.push_back({at, n});
        t.record(at, n);
      });
  return extents;
}

std::span<std::uint8_t> CompoundFilePatcher::bytes_at(const ByteExtent& extent) {
  QUELMAR_CHECK(t_ != nullptr && extent.offset <= t_->bytes.size() &&
                    extent.length <= t_->bytes.size() - extent.offset,
                "an extent of the patched bytes");
  return std::span<std::uint8_t>(t_->bytes).subspan(extent.offset, extent.length);
}

std::expected<std::vector<std::uint8_t>, CfbError> CompoundFilePatcher::finish() && {
  QUELMAR_CHECK(t_ != nullptr, "a patcher is finished once");
  std::vector<std::uint8_t> out = std::move(t_->bytes);
  t_.reset();
  return out;
}

CompoundFilePatcher::Baseline CompoundFilePatcher::baseline() const {
  QUELMAR_CHECK(t_ != nullptr, "a finished patcher is not used again");
  Baseline out;
  out.tables_ = t_->baseline;
  return out;
}

std::expected<CompoundFile, CfbError> CompoundFilePatcher::open_patched(SharedBytes bytes,
                                                                        const Baseline& before) {
  QUELMAR_CHECK(before.tables_ != nullptr, "a baseline comes from a patcher");
  const ChainBaseline& was = *before.tables_;
  // The FAT entries the patch changed (and, appended below, those of the
  // sectors it added).
  std::vector<std::uint32_t> changed;
  auto file = CompoundFile::open_patched(std::move(bytes), was, changed);
  if (!file) return std::unexpected(file.error());
  const CompoundFile::Document& d = *file->doc_;
  // The patcher took only a document whose FAT covers every sector.
  if (d.fat.size() < d.num_sectors)
    return fault("The FAT covers {} of the file's {} sectors", d.fat.size(), d.num_sectors);
  const auto used = claim_sectors(d);
  if (!used) return std::unexpected(used.error());
  // A mark the input had on the same sector is the input's, not the patch's.
  auto kept_mark = [&](std::uint32_t s) {
    return s < was.doc.fat.size() && was.doc.fat[s] == d.fat[s];
  };
  const std::uint64_t fat_needed = ceil_div(d.num_sectors, d.sector_size / 4);
  for (std::size_t slot = 0; slot < d.fat_locations.size() && slot < fat_needed; ++slot) {
    const std::uint32_t s = d.fat_locations[slot];
    if (s != kFreeSect && d.fat[s] != kFatSect && !kept_mark(s))
      return fault("FAT sector {} is not marked as a FAT sector", s);
  }
  for (std::uint32_t s : d.difat_sectors)
    if (d.fat[s] != kDifSect && !kept_mark(s))
      return fault("DIFAT sector {} is not marked as a DIFAT sector", s);
  for (std::size_t s = was.doc.fat.size(); s < d.fat.size(); ++s)
    changed.push_back(static_cast<std::uint32_t>(s));
  if (changed.empty()) return file;
  auto sorted = [](std::vector<std::uint32_t> v) {
    std::sort(v.begin(), v.end());
    return v;
  };
  const std::vector<std::uint32_t> fat_sectors = sorted(d.fat_locations);
  const std::vector<std::uint32_t> difat_sectors = sorted(d.difat_sectors);
  std::vector<std::uint32_t> last_sectors;  // of the regular streams
  for (std::uint32_t id = 0; id < d.entries.size(); ++id) {
    if (d.entries[id].type != kTypeStream || d.entries[id].size < kMiniStreamCutoff) continue;
    const Run& last = shared_stream_layout(d, id)->runs.back();
    last_sectors.push_back(
        static_cast<std::uint32_t>(((last.file_offset + last.length - 1) >> d.sector_shift) - 1));
  }
  last_sectors = sorted(std::move(last_sectors));
  auto in = [](const std::vector<std::uint32_t>& v, std::uint32_t s) {
    return std::binary_search(v.begin(), v.end(), s);
  };
  for (std::uint32_t s : changed) {
    const std::uint32_t v = d.fat[s];
    const char* wrong = nullptr;
    if (v == kFatSect || v == kDifSect) {
      if (!in(v == kFatSect ? fat_sectors : difat_sectors, s))
        wrong = v == kFatSect ? "the DIFAT lists no such FAT sector"
                              : "the DIFAT chain has no such sector";
    } else if (in(last_sectors, s)) {
      if (v != kEndOfChain) wrong = "the last sector of a stream needs ENDOFCHAIN";
    } else if (is_used(*used, s) != (v != kFreeSect)) {
      wrong = v == kFreeSect ? "the sector is in use" : "no structure uses the sector";
    }
    if (wrong != nullptr) return fault("FAT entry {:#x} of sector {} is wrong: {}", v, s, wrong);
  }
  return file;
}

const std::vector<ByteExtent>& CompoundFilePatcher::written() const {
  QUELMAR_CHECK(t_ != nullptr, "a finished patcher is not used again");
  if (!t_->written_merged) {
    merge_extents(t_->written);
    t_->written_merged = true;
  }
  return t_->written;
}

std::optional<std::string> first_stream_touched(const CompoundFile& before,
                                                const CompoundFile& after,
                                                std::span<const ByteExtent> written,
                                                std::span<const std::string> rewritten) {
  const auto was = before.walk();
  const auto now = after.walk();
  // Both list parents first and siblings in name order, so the first place
  // they differ holds an entry one of them lacks (or one whose kind changed).
  for (std::size_t i = 0; i < std::max(was.size(), now.size()); ++i) {
    if (i >= was.size()) return joined(now[i].path);
    if (i >= now.size()) return joined(was[i].path);
    if (was[i].path != now[i].path)
      return joined(after.entry(joined(was[i].path)) ? now[i].path : was[i].path);
    if (was[i].kind != now[i].kind) return joined(was[i].path);
  }
  // The rewritten streams by the names the document itself spells.
  std::vector<std::string> skip;
  for (const std::string& name : rewritten)
    if (const auto info = before.entry(name)) skip.push_back(joined(info->path));
  std::sort(skip.begin(), skip.end());
  std::vector<ByteExtent> touched(written.begin(), written.end());
  merge_extents(touched);
  auto meets = [&](const ByteExtent& x) {
    // Merged ranges are ordered by their ends too.
    auto it = std::partition_point(touched.begin(), touched.end(), [&](const ByteExtent& t) {
      return t.offset + t.length <= x.offset;
    });
    return it != touched.end() && it->offset < x.offset + x.length;
  };
  for (std::size_t i = 0; i < was.size(); ++i) {
    if (was[i].kind != EntryKind::Stream) continue;
    const std::string path = joined(was[i].path);
    if (std::binary_search(skip.begin(), skip.end(), path)) continue;
    if (was[i].length != now[i].length) return path;
    const auto extents = before.stream_extents(path);
    const auto extents_after = after.stream_extents(path);
    if (!extents || !extents_after || *extents != *extents_after) return path;
    for (const ByteExtent& x : *extents)
      if (x.length > 0 && meets(x)) return path;
  }
  return std::nullopt;
}

}  // namespace quelmar::cfb
