// Opening and validating a compound file (MS-CFB sections 2.2 to 2.6), and
// looking entries up. Every structure is read straight out of the shared
// bytes; every table the file sizes itself is bounded by the buffer first.
// Opening loads only the sectors it reads (the header, the DIFAT, FAT,
// directory and mini FAT sectors), each table's sectors in one call, so a
// file read on demand costs its tables, not its length.

#include "quelmar/cfb/compound_file.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

#include <fmt/format.h>

#include "quelmar/base/append_generated.hpp"
#include "quelmar/base/endian.hpp"
#include "quelmar/cfb/document.hpp"
#include "quelmar/cfb/names.hpp"
#include "quelmar/cfb/stream_state.hpp"

namespace quelmar::cfb {

using namespace detail;

namespace {

// Marks a raw directory id that no link has reached yet. It cannot be mistaken for an index into
// the entries, since the directory's size is capped at kMaxRegSid + 1.
constexpr std::uint32_t kNone = 0xFFFFFFFF;

// Header fields that later steps need. The first_ fields start chain walks; the num_ fields are
// compared with what the chains really hold, in strict mode alone, and size no table.
struct Header {
  std::uint16_t major = 0;
  std::uint32_t num_dir_sectors = 0;
  std::uint32_t num_fat_sectors = 0;
  std::uint32_t first_dir_sector = 0;
  std::uint32_t first_minifat_sector = 0;
  std::uint32_t num_minifat_sectors = 0;
  std::uint32_t first_difat_sector = 0;
  std::uint32_t num_difat_sectors = 0;
};

// Fills one Document in stages, each building on the tables of the one before. After an error the
// Document stays half filled, so the caller has to drop it, as both callers here do.
class Opener {
 public:
  // The document must already hold its bytes: the length is taken here once, and the later bounds
  // checks rest on it.
  Opener(CompoundFile::Document& doc) : d_(doc), len_(doc.bytes.size()) {}

  // The order is fixed: the header gives the sector size, the FAT is needed to follow the
  // directory chain, and the root entry that build_tree claims gives the start and length of the
  // mini stream.
  std::expected<void, CfbError> run() {
    if (auto r = read_header(); !r) return r;
    if (auto r = read_difat_and_fat(); !r) return r;
    if (auto r = read_directory(); !r) return r;
    if (auto r = build_tree(); !r) return r;
    if (auto r = read_mini_tables(); !r) return r;
    // Handed over only now, because raw_entry finds entries through this list while the tree is
    // being built.
    d_.directory_sectors = std::move(dir_sectors_);
    // In tolerant mode a broken stream chain does not stop the opening; stream_extents and
    // first_broken_stream report it when asked.
    if (strict()) return check_streams();
    return {};
  }

 private:
  bool strict() const { return d_.validation == Validation::Strict; }

  // Makes file bytes readable; a failure is the file's, not the document's.
  std::expected<void, CfbError> load(std::span<const ByteExtent> extents) const {
    auto loaded = d_.bytes.load(extents);
    if (!loaded) return std::unexpected(CfbError{loaded.error().text(), true});
    return {};
  }
  // Numbers at or past the sector count are skipped, which also drops the FREESECT placeholders
  // that read_difat_and_fat leaves in its list. An extent has the full sector size even for a last
  // sector that the file cuts short.
  std::expected<void, CfbError> load_sectors(std::span<const std::uint32_t> sectors) const {
    std::vector<ByteExtent> extents;
    extents.reserve(sectors.size());
    for (std::uint32_t s : sectors)
      if (s < d_.num_sectors) extents.push_back({d_.sector_offset(s), d_.sector_size});
    return load(extents);
  }

  // A little-endian u32 of a sector; the missing tail of a truncated last
  // sector reads as FREESECT, so that it never joins a chain.
  std::uint32_t sector_u32(std::uint32_t sector, std::uint32_t index) const {
    const std::uint64_t at = d_.sector_offset(sector) + 4ULL * index;
    // An entry counts only if all four of its bytes are there: in a sector cut to 6 bytes, entry 0
    // is read and entry 1 is FREESECT.
    if (at + 4 > len_) return kFreeSect;
    return load_u32le(d_.bytes.piece(at, 4).data());
  }

  // Checks the fixed fields, then sets the document's sector size, shift and count, on which the
  // later stages rely. The length test comes first because the fields are read through a plain
  // pointer with no bounds check.
  std::expected<void, CfbError> read_header() {
    if (len_ < kHeaderBytes) return fault("Invalid CFB file ({} bytes is too small)", len_);
    const ByteExtent header{0, kHeaderBytes};
    if (auto r = load(std::span(&header, 1)); !r) return r;
    const std::uint8_t* head = d_.bytes.piece(0, kHeaderBytes).data();
    if (std::memcmp(head, kSignature.data(), kSignature.size()) != 0)
      return fault("Invalid CFB file (wrong magic number)");
    // The file holds the bytes FE FF here, which a little-endian load turns into 0xFFFE.
    const std::uint16_t byte_order = load_u16le(head + 28);
    if (byte_order != 0xFFFE) return fault("Invalid CFB byte order mark {:#06x}", byte_order);
    h_.major = load_u16le(head + 26);
    if (h_.major != 3 && h_.major != 4) return fault("Unsupported CFB major version {}", h_.major);
    const std::uint16_t shift = load_u16le(head + 30);
    // Version 3 has sectors of 2^9 = 512 bytes, version 4 of 2^12 = 4096. Demanding the exact
    // value also keeps the shift of 1U below within range.
    const std::uint16_t want_shift = h_.major == 3 ? 9 : 12;
    if (shift != want_shift)
      return fault("Invalid CFB sector shift {} for major version {}", shift, h_.major);
    const std::uint16_t mini_shift = load_u16le(head + 32);
    if (mini_shift != 6) return fault("Invalid CFB mini sector shift {}", mini_shift);
    const std::uint32_t cutoff = load_u32le(head + 56);
    if (cutoff != kMiniStreamCutoff) return fault("Invalid CFB mini stream cutoff {}", cutoff);
    // No later step here uses these fields, so tolerant opening takes whatever they hold.
    if (strict()) {
      const std::uint16_t minor = load_u16le(head + 24);
      if (minor != 0x3E) return fault("Invalid CFB minor version {:#06x}", minor);
      for (int i = 8; i < 24; ++i)
        if (head[i] != 0) return fault("Invalid CFB header (non-zero header CLSID)");
      for (int i = 34; i < 40; ++i)
        if (head[i] != 0) return fault("Invalid CFB header (non-zero reserved bytes)");
    }
    h_.num_dir_sectors = load_u32le(head + 40);
    h_.num_fat_sectors = load_u32le(head + 44);
    h_.first_dir_sector = load_u32le(head + 48);
    h_.first_minifat_sector = load_u32le(head + 60);
    h_.num_minifat_sectors = load_u32le(head + 64);
    h_.first_difat_sector = load_u32le(head + 68);
    h_.num_difat_sectors = load_u32le(head + 72);
    // Version 3 has no directory sector count and must store 0, which is why read_directory
    // compares the count for version 4 alone.
    if (strict() && h_.major == 3 && h_.num_dir_sectors != 0)
      return fault("Invalid CFB header (version 3 file records {} directory sectors)",
                   h_.num_dir_sectors);

    d_.major_version = h_.major;
    d_.sector_shift = shift;
    d_.sector_size = 1U << shift;
    const std::uint64_t max_len = h_.major == 3 ? kMaxFileBytesV3 : kMaxFileBytesV4;
    if (len_ > max_len) return fault("Invalid CFB file ({} bytes is too large)", len_);
    if (len_ < d_.sector_size)
      return fault("Invalid CFB file (length of {} < sector length of {})", len_, d_.sector_size);
    // The header's sector is not numbered, and a partial last sector counts as one. With 512-byte
    // sectors, 1300 bytes leave 788 after the header and give 2 sectors; a file of 512 bytes gives
    // 0.
    d_.num_sectors =
        static_cast<std::uint32_t>((len_ - d_.sector_size + d_.sector_size - 1) >> d_.sector_shift);
    if (strict()) {
      // Only the header itself has been loaded so far. In version 4 the rest of its 4096-byte
      // sector must be zero; in version 3 the header fills its sector and the loop has nothing to
      // do.
      const ByteExtent first_sector{0, d_.sector_size};
      if (auto r = load(std::span(&first_sector, 1)); !r) return r;
      // The first sector is at most one page, so it lies together.
      const auto sector = d_.bytes.piece(0, d_.sector_size);
      for (std::uint32_t i = kHeaderBytes; i < d_.sector_size; ++i)
        if (sector[i] != 0) return fault("Invalid CFB header (non-zero bytes after the header)");
    }
    return {};
  }

  // Checks one FAT sector location listed by the DIFAT.
  std::expected<void, CfbError> check_difat_entry(std::uint32_t s) const {
    // Must come before the range tests, since FREESECT lies above kMaxRegSect and an empty slot
    // would be refused.
    if (s == kFreeSect) return {};
    if (s > kMaxRegSect) return fault("DIFAT refers to invalid sector index {}", s);
    if (s >= d_.num_sectors)
      return fault("DIFAT refers to sector {}, but sector count is only {}", s, d_.num_sectors);
    return {};
  }

  // Gathers the FAT sector locations from the header's slots and then from the DIFAT chain, loads
  // those sectors, and decodes them in slot order. The order matters because entry i of the
  // finished FAT describes sector i.
  std::expected<void, CfbError> read_difat_and_fat() {
    const std::uint32_t per_sector = d_.sector_size / 4;
    // The FAT needs one entry a sector: more FAT sectors than that cover
    // nothing, so they are checked but not read (a DIFAT can list far more).
    const std::uint64_t needed = (std::uint64_t{d_.num_sectors} + per_sector - 1) / per_sector;
    std::vector<std::uint32_t> fat_sectors;
    std::uint64_t listed = 0;  // non-free FAT sector locations
    std::uint64_t slot = 0;
    // Takes one DIFAT slot. Each location is checked, counted and recorded, but just the first
    // `needed` slots are kept for reading: 300 sectors at 128 entries a sector need (300 + 127) /
    // 128 = 3. Empty slots are kept too, so that later ones hold their position.
    auto take = [&](std::uint32_t s) -> std::expected<void, CfbError> {
      if (auto r = check_difat_entry(s); !r) return r;
      if (s != kFreeSect) {
        ++listed;
        // Pads skipped slots so that a location's index is its slot number: locations in slots 0
        // and 3 give {a, free, free, b}. The list is never longer than `slot` here, so the resize
        // cannot cut anything off.
        d_.fat_locations.resize(slot, kFreeSect);
        d_.fat_locations.push_back(s);
      }
      ++slot;
      if (fat_sectors.size() < needed) fat_sectors.push_back(s);
      return {};
    };
    for (std::size_t i = 0; i < kHeaderDifatEntries; ++i)
      if (auto r = take(load_u32le(d_.bytes.piece(76 + 4 * i, 4).data())); !r) return r;

    // Refusing a sector seen before makes the walk end after at most num_sectors steps, even if
    // the links form a ring.
    std::vector<bool> seen(d_.num_sectors, false);
    std::vector<std::uint32_t> difat_sectors;
    std::uint32_t current = h_.first_difat_sector;
    // Some writers end the chain with FREESECT instead of ENDOFCHAIN.
    while (current != kEndOfChain && current != kFreeSect) {
      if (current > kMaxRegSect)
        return fault("DIFAT chain includes invalid sector index {}", current);
      if (current >= d_.num_sectors)
        return fault("DIFAT chain includes sector index {}, but sector count is only {}", current,
                     d_.num_sectors);
      if (seen[current]) return fault("DIFAT chain includes duplicate sector index {}", current);
      seen[current] = true;
      difat_sectors.push_back(current);
      // Loaded one by one, because the next sector's number is known only once this one has been
      // read.
      if (auto r = load_sectors(std::span(&current, 1)); !r) return r;
      // The last u32 is the link to the next DIFAT sector, so a 512-byte sector holds 127
      // locations and one link. If truncation cuts off the link, it reads as FREESECT and ends the
      // chain.
      for (std::uint32_t i = 0; i + 1 < per_sector; ++i)
        if (auto r = take(sector_u32(current, i)); !r) return r;
      current = sector_u32(current, per_sector - 1);
    }
    if (strict() && difat_sectors.size() != h_.num_difat_sectors)
      return fault("Incorrect DIFAT chain length (header says {}, chain has {})",
                   h_.num_difat_sectors, difat_sectors.size());
    if (strict() && listed != h_.num_fat_sectors)
      return fault("Incorrect number of FAT sectors (header says {}, DIFAT lists {})",
                   h_.num_fat_sectors, listed);
    while (!fat_sectors.empty() && fat_sectors.back() == kFreeSect) fat_sectors.pop_back();
    // Trailing empty slots are gone by now, so the FAT ends with its last listed sector. Empty
    // slots in the middle remain and are passed over by load_sectors.
    if (auto r = load_sectors(fat_sectors); !r) return r;

    d_.fat.reserve(std::min<std::uint64_t>(d_.num_sectors, fat_sectors.size() * per_sector));
    for (std::uint32_t s : fat_sectors) {
      // Entries beyond the file's last sector are left out: with 300 sectors, the third 128-entry
      // FAT sector gives 300 − 256 = 44. The FAT thus never grows past num_sectors and the
      // subtraction cannot wrap.
      const std::uint32_t n = static_cast<std::uint32_t>(
          std::min<std::uint64_t>(per_sector, d_.num_sectors - d_.fat.size()));
      // A gap in the DIFAT still stands for its range of sectors. Without the filler, all entries
      // after it would describe the wrong sectors.
      if (s == kFreeSect) {
        d_.fat.insert(d_.fat.end(), n, kFreeSect);
        continue;
      }
      // A sector lies within one page of a file read on demand (sectors
      // are aligned to their size, which divides the page), so its entries
      // are taken from one piece; what a truncated sector lacks is left to
      // `sector_u32`, which reads it as FREESECT.
      const std::uint64_t at = d_.sector_offset(s);
      const auto part = at < len_ ? d_.bytes.piece(at, 4ULL * n) : std::span<const std::uint8_t>{};
      const std::uint32_t whole = static_cast<std::uint32_t>(part.size() / 4);
      // Decoded straight into the reserved entries: no capacity check per
      // entry and no zero fill first, over the hundreds of thousands of a
      // large file's (every commit's check reads them).
      append_generated(d_.fat, whole,
                       [p = part.data()](std::size_t i) { return load_u32le(p + 4 * i); });
      for (std::uint32_t i = whole; i < n; ++i) d_.fat.push_back(sector_u32(s, i));
    }
    if (strict()) {
      // Has to come before the two loops below: they index the FAT by sector number, which is in
      // range only once the FAT covers every sector. Tolerant mode accepts a shorter FAT, and
      // fat_chain checks the coverage at each step.
      if (d_.fat.size() < d_.num_sectors)
        return fault("FAT has {} entries, but the file has {} sectors", d_.fat.size(),
                     d_.num_sectors);
      for (std::uint32_t s : fat_sectors)
        if (s != kFreeSect && d_.fat[s] != kFatSect)
          return fault("FAT sector {} is not marked as a FAT sector", s);
      for (std::uint32_t s : difat_sectors)
        if (d_.fat[s] != kDifSect)
          return fault("DIFAT sector {} is not marked as a DIFAT sector", s);
    }
    d_.difat_sectors = std::move(difat_sectors);
    return {};
  }

  // Follows a FAT chain from `start` to ENDOFCHAIN (or `limit` sectors),
  // refusing invalid, out-of-range and repeated sectors.
  std::expected<std::vector<std::uint32_t>, CfbError> fat_chain(std::uint32_t start,
                                                                std::string_view what,
                                                                std::uint64_t limit) const {
    std::vector<std::uint32_t> chain;
    std::vector<bool> seen(d_.num_sectors, false);
    std::uint32_t current = start;
    // Sectors after the limit are neither visited nor checked. A start of ENDOFCHAIN gives an
    // empty chain, while FREESECT is refused as invalid here, unlike in the DIFAT walk.
    while (current != kEndOfChain && chain.size() < limit) {
      if (current > kMaxRegSect)
        return fault("{} chain includes invalid sector index {}", what, current);
      if (current >= d_.num_sectors)
        return fault("{} chain includes sector index {}, but sector count is only {}", what,
                     current, d_.num_sectors);
      if (seen[current]) return fault("{} chain includes duplicate sector index {}", what, current);
      seen[current] = true;
      chain.push_back(current);
      if (current >= d_.fat.size())
        return fault("{} chain includes sector index {}, which the FAT does not cover", what,
                     current);
      current = d_.fat[current];
    }
    return chain;
  }

  // Finds the directory's sectors and counts its entries without decoding them. An entry is parsed
  // when the tree reaches it, so what stands in unlinked entries does not matter.
  std::expected<void, CfbError> read_directory() {
    auto chain = fat_chain(h_.first_dir_sector, "Directory", UINT64_MAX);
    if (!chain) return std::unexpected(chain.error());
    if (strict() && h_.major == 4 && chain->size() != h_.num_dir_sectors)
      return fault("Incorrect directory chain length (header says {}, chain has {})",
                   h_.num_dir_sectors, chain->size());
    dir_sectors_ = std::move(*chain);
    if (auto r = load_sectors(dir_sectors_); !r) return r;
    const std::uint64_t per_sector = d_.sector_size / kDirEntryBytes;
    // Sectors of 512 bytes hold 4 entries of 128 bytes, so 3 sectors give 12. The cap keeps ids
    // within the regular range.
    dir_count_ = std::min<std::uint64_t>(dir_sectors_.size() * per_sector, kMaxRegSid + 1ULL);
    if (dir_count_ == 0) return fault("CFB directory is empty (no root entry)");
    compact_.assign(dir_count_, kNone);
    return {};
  }

  // The 128 bytes of raw directory entry `id`, zero-filled where a truncated
  // last sector lacks them (zeros read as an unused entry).
  std::array<std::uint8_t, kDirEntryBytes> raw_entry(std::uint32_t id) const {
    // The id must be below dir_count_. With 4 entries a sector, id 9 is entry 1 of the third
    // directory sector, 128 bytes into it.
    std::array<std::uint8_t, kDirEntryBytes> raw{};
    const std::uint32_t per_sector = d_.sector_size / kDirEntryBytes;
    const std::uint64_t at = d_.sector_offset(dir_sectors_[id / per_sector]) +
                             std::uint64_t{id % per_sector} * kDirEntryBytes;
    // An entry never spans two pages of a file read on demand: sectors and
    // entries are aligned to their sizes, which divide the page.
    const auto part = d_.bytes.piece(at, kDirEntryBytes);
    if (!part.empty()) std::memcpy(raw.data(), part.data(), part.size());
    return raw;
  }

  // Decodes and checks one entry without changing the document; claim adds the parent and raw id,
  // and build_tree the children. It is called for linked entries alone, which is why an unused
  // type is an error.
  std::expected<DirEntry, CfbError> parse_entry(std::uint32_t id) const {
    const auto raw = raw_entry(id);
    const std::uint8_t* p = raw.data();
    DirEntry e;
    e.type = p[66];
    if (id == 0 && e.type != kTypeRoot)
      return fault("CFB directory has no root entry (entry 0 has object type {})", e.type);
    if (id != 0) {
      if (e.type == kTypeRoot) return fault("Directory entry {} is a second root entry", id);
      if (e.type == kTypeUnused)
        return fault("Directory entry {} is unused but linked into the tree", id);
      if (e.type != kTypeStorage && e.type != kTypeStream)
        return fault("Directory entry {} has invalid object type {}", id, e.type);
    }
    e.color = p[67];
    if (e.color > 1) return fault("Directory entry {} has invalid color {}", id, e.color);

    // The field counts bytes and includes the terminating null, so a name of 4 characters records
    // 10. The limit of 64 keeps the loop inside the name field, which ends where this length
    // begins.
    const std::uint16_t name_len = load_u16le(p + 64);
    if (name_len > 64 || name_len % 2 != 0)
      return fault("Directory entry {} has a malformed name (length field {})", id, name_len);
    std::u16string name;
    for (std::size_t i = 0; i < name_len / 2u; ++i) {
      const char16_t c = load_u16le(p + 2 * i);
      if (c == 0) break;
      name.push_back(c);
    }
    if (strict()) {
      // The null must be the last counted unit and the first one found: 10 bytes are 5 units, and
      // 4 characters + 1 = 5. A missing or early null fails.
      const bool terminated = name_len >= 2 && name.size() + 1 == name_len / 2u;
      if (!terminated)
        return fault("Directory entry {} has a malformed name (length field {})", id, name_len);
      if (id != 0 && !is_valid_name(name))
        return fault("Directory entry {} has a name with a reserved character", id);
    }
    // The root may lack a name in tolerant mode, because path_of leaves it out and find starts
    // below it.
    if (name.empty() && id != 0) return fault("Directory entry {} has an empty name", id);
    // Even tolerated, a '/' would make the entry unreachable by path.
    if (id != 0 && name.find(u'/') != std::u16string::npos)
      return fault("Directory entry {} has a name with a reserved character", id);
    e.name_utf8 = to_utf8(name);
    // The key goes through UTF-8 and back so that a listed name (with U+FFFD
    // for an unpaired surrogate) always finds its entry again.
    e.key = to_upper(to_utf16(e.name_utf8).value_or(std::u16string{}));

    // These are raw ids as the file gives them, not yet checked; claim checks each one when the
    // tree walk follows it.
    e.left = load_u32le(p + 68);
    e.right = load_u32le(p + 72);
    e.child = load_u32le(p + 76);
    std::memcpy(e.metadata.clsid.data(), p + 80, 16);
    e.metadata.state_bits = load_u32le(p + 96);
    e.metadata.creation_time = load_u64le(p + 100);
    e.metadata.modified_time = load_u64le(p + 108);
    e.start_sector = load_u32le(p + 116);
    std::uint64_t size = load_u64le(p + 120);
    // Tolerant mode keeps the low half: 0xABCD000000000200 becomes 0x200, a size of 512.
    if (h_.major == 3 && (size >> 32) != 0) {
      // MS-CFB: old writers left the high half of a version 3 size
      // uninitialised; readers should ignore it.
      if (strict())
        return fault("Directory entry {} has a size of {} in a version 3 file", id, size);
      size &= 0xFFFFFFFFULL;
    }
    // A storage has no data of its own, so its size is cleared. A start sector of 0, ENDOFCHAIN or
    // FREESECT counts as none recorded.
    if (e.type == kTypeStorage) {
      const bool recorded = size != 0 || (e.start_sector != 0 && e.start_sector != kEndOfChain &&
                                          e.start_sector != kFreeSect);
      if (recorded && strict())
        return fault("Storage entry {} records a start sector ({}) or a length ({})", id,
                     e.start_sector, size);
      size = 0;
    }
    // Tolerant mode can leave such a link in place, since build_tree descends from the root and
    // from storages alone.
    if (e.type == kTypeStream && strict() && e.child != kNoStream)
      return fault("Stream entry {} has a child entry", id);
    e.size = size;
    return e;
  }

  // Turns a raw id into an entry and returns its index in `entries`, which follows the order of
  // claiming: raw id 7 claimed third gets index 2. The root is claimed first and so is index 0.
  // Refusing a second claim, across all storages, makes every tree walk end.
  std::expected<std::uint32_t, CfbError> claim(std::uint32_t id, std::uint32_t parent) {
    if (id > kMaxRegSid) return fault("Directory tree refers to invalid entry id {}", id);
    if (id >= dir_count_)
      return fault("Directory tree refers to entry {}, but entry count is only {}", id, dir_count_);
    if (compact_[id] != kNone)
      return fault("Directory tree has a loop (entry {} is reached twice)", id);
    auto e = parse_entry(id);
    if (!e) return std::unexpected(e.error());
    e->parent = parent;
    e->raw_id = id;
    // The index is the list's size before the entry is added, so this line must precede the push.
    // raw_ids_ grows in step with `entries`, which lets messages name the file's own ids.
    compact_[id] = static_cast<std::uint32_t>(d_.entries.size());
    raw_ids_.push_back(id);
    d_.entries.push_back(std::move(*e));
    return compact_[id];
  }

  // Reads each storage's siblings as a sorted child list, then derives the order in which walk
  // lists entries. It holds indexes rather than references to entries, since each claim may move
  // the vector's storage.
  std::expected<void, CfbError> build_tree() {
    if (auto root = claim(0, kNoStream); !root) return std::unexpected(root.error());
    // Storages whose sibling trees are still to read; explicit stacks only,
    // since the tree's depth is the file's to choose.
    std::vector<std::uint32_t> storages = {0};
    // Holds the nodes whose left side is being read and which have not been listed yet.
    std::vector<std::uint32_t> stack;
    while (!storages.empty()) {
      const std::uint32_t parent = storages.back();
      storages.pop_back();
      std::vector<std::uint32_t> children;
      std::uint32_t current = d_.entries[parent].child;
      // Visits the sibling tree in order: down the left links, then the node, then its right side.
      // A node B with left A and right C gives A, B, C, which is name order if the tree is
      // properly built.
      while (current != kNoStream || !stack.empty()) {
        while (current != kNoStream) {
          auto c = claim(current, parent);
          if (!c) return std::unexpected(c.error());
          stack.push_back(*c);
          current = d_.entries[*c].left;
        }
        const std::uint32_t node = stack.back();
        stack.pop_back();
        children.push_back(node);
        current = d_.entries[node].right;
      }
      auto less = [&](std::uint32_t a, std::uint32_t b) {
        return compare_upper(d_.entries[a].key, d_.entries[b].key) < 0;
      };
      // find searches this list by halves, so it must end up strictly ascending. Comparing
      // neighbours is enough to show that; in tolerant mode the first mismatch repairs the whole
      // list, and the loop can stop.
      for (std::size_t i = 1; i < children.size(); ++i) {
        const auto order =
            compare_upper(d_.entries[children[i - 1]].key, d_.entries[children[i]].key);
        if (order < 0) continue;
        if (!strict()) {
          // Tolerated: siblings out of order are put in order, and of two
          // with one name the first in tree order stays (a path can reach
          // only one of them, so the walk lists only that one).
          std::stable_sort(children.begin(), children.end(), less);
          auto same = [&](std::uint32_t a, std::uint32_t b) {
            return compare_upper(d_.entries[a].key, d_.entries[b].key) == 0;
          };
          // The sort has put equal names side by side, as unique requires. A dropped entry stays
          // in `entries` but no path or walk reaches it, and a dropped storage is not descended
          // into. first_broken_stream still looks at dropped streams, as it goes through
          // `entries`.
          children.erase(std::unique(children.begin(), children.end(), same), children.end());
          break;
        }
        if (order == 0)
          return fault("Directory entries {} and {} have the same name '{}'",
                       raw_ids_[children[i - 1]], raw_ids_[children[i]],
                       d_.entries[children[i]].name_utf8);
        return fault("Directory entries {} and {} are out of order in their red-black tree",
                     raw_ids_[children[i - 1]], raw_ids_[children[i]]);
      }
      for (std::uint32_t c : children)
        if (d_.entries[c].type == kTypeStorage) storages.push_back(c);
      d_.entries[parent].children = std::move(children);
    }
    // Parents before children, siblings in name order.
    std::vector<std::uint32_t> todo = {0};
    d_.walk_order.reserve(d_.entries.size());
    // Children are pushed in reverse so that the first name is popped first: for A and B, A and
    // everything below it are listed before B.
    while (!todo.empty()) {
      const std::uint32_t id = todo.back();
      todo.pop_back();
      d_.walk_order.push_back(id);
      const auto& kids = d_.entries[id].children;
      for (auto it = kids.rbegin(); it != kids.rend(); ++it) todo.push_back(*it);
    }
    return {};
  }

  // The root entry's start sector and size describe the mini stream. This finds its sectors and
  // how many of its bytes the file really holds, then reads the mini FAT, whose entries link its
  // 64-byte pieces.
  std::expected<void, CfbError> read_mini_tables() {
    const DirEntry& root = d_.entries[0];
    const std::uint64_t root_size = root.size;
    if (root_size > 0) {
      // Rounds up: 1000 bytes in 512-byte sectors need 2. The chain walk stops after that many,
      // and tolerant mode accepts a chain that ends sooner.
      const std::uint64_t needed = (root_size + d_.sector_size - 1) >> d_.sector_shift;
      if (needed > d_.num_sectors && strict())
        return fault("Mini stream length of {} is more than the file holds", root_size);
      auto chain = fat_chain(root.start_sector, "Mini stream", needed);
      if (!chain) return std::unexpected(chain.error());
      if (chain->size() < needed && strict())
        return fault("Mini stream chain has {} sectors, but its length of {} needs {}",
                     chain->size(), root_size, needed);
      std::uint64_t bytes = 0;
      std::size_t whole = 0;
      // Counts the bytes present and stops at a sector that the file cuts short, since bytes of
      // later sectors would no longer join on to it. Despite its name, `whole` includes that cut
      // sector. A chain sector starts before the file's end, so the subtraction cannot wrap.
      for (std::uint32_t s : *chain) {
        const std::uint64_t at = d_.sector_offset(s);
        const std::uint64_t avail = std::min<std::uint64_t>(d_.sector_size, len_ - at);
        bytes += avail;
        ++whole;
        if (avail < d_.sector_size) break;
      }
      chain->resize(whole);
      d_.mini_stream_sectors = std::move(*chain);
      // The smaller value wins: 2 full sectors for a length of 1000 give 1000, while a chain of
      // one sector gives 512.
      d_.mini_stream_bytes = std::min(bytes, root_size);
    }
    // Only as many mini FAT entries as the recorded mini stream has sectors
    // can matter.
    const std::uint64_t mini_sectors = (root_size + kMiniSectorBytes - 1) / kMiniSectorBytes;
    const std::uint32_t per_sector = d_.sector_size / 4;
    // The whole chain is followed and checked, though fewer entries may be kept: a mini stream of
    // 1000 bytes needs just 16. With an empty mini stream the table stays empty, and the chain's
    // sectors are still recorded.
    auto chain = fat_chain(h_.first_minifat_sector, "Mini FAT", UINT64_MAX);
    if (!chain) return std::unexpected(chain.error());
    if (strict() && chain->size() != h_.num_minifat_sectors)
      return fault("Incorrect mini FAT chain length (header says {}, chain has {})",
                   h_.num_minifat_sectors, chain->size());
    if (auto r = load_sectors(*chain); !r) return r;
    d_.minifat.reserve(
        std::min<std::uint64_t>(mini_sectors, chain->size() * std::uint64_t{per_sector}));
    for (std::uint32_t s : *chain)
      for (std::uint32_t i = 0; i < per_sector && d_.minifat.size() < mini_sectors; ++i)
        d_.minifat.push_back(sector_u32(s, i));
    d_.minifat_sectors = std::move(*chain);
    return {};
  }

  // Fails with the first stream whose layout has a fault. It must run last, as a layout draws on
  // the finished tables.
  std::expected<void, CfbError> check_streams() const {
    for (std::uint32_t id = 0; id < d_.entries.size(); ++id) {
      if (d_.entries[id].type != kTypeStream) continue;
      const auto layout = shared_stream_layout(d_, id);
      if (layout->fault) return std::unexpected(*layout->fault);
    }
    return {};
  }

  CompoundFile::Document& d_;
  std::uint64_t len_;
  Header h_;
  std::vector<std::uint32_t> dir_sectors_;
  std::uint64_t dir_count_ = 0;
  std::vector<std::uint32_t> compact_;  // raw directory id -> index in entries
  std::vector<std::uint32_t> raw_ids_;  // index in entries -> raw directory id
};

}  // namespace

// Goes down one level for each name and returns an index into `entries`; a path that splits into
// no names gives 0, the root. A name below a stream is not found, because streams have no
// children.
std::optional<std::uint32_t> CompoundFile::Document::find(std::string_view path) const {
  auto names = split_path(path);
  if (!names) return std::nullopt;
  std::uint32_t current = 0;
  for (const auto& name : *names) {
    // Stored keys went through the same to_upper, so the lookup ignores case.
    const std::u16string key = to_upper(name);
    const auto& kids = entries[current].children;
    auto it = std::lower_bound(kids.begin(), kids.end(), key,
                               [&](std::uint32_t id, const std::u16string& k) {
                                 return compare_upper(entries[id].key, k) < 0;
                               });
    // The search gives the first key not below the wanted one, which may be a different name, so
    // equality has to be tested separately.
    if (it == kids.end() || compare_upper(entries[*it].key, key) != 0) return std::nullopt;
    current = *it;
  }
  return current;
}

// Climbs the parent links and then reverses the names. The root's own name is left out, so the
// root gives an empty path. The climb ends because a parent is claimed before its children and so
// has a lower index.
std::vector<std::string> CompoundFile::Document::path_of(std::uint32_t id) const {
  std::vector<std::string> path;
  for (std::uint32_t at = id; at != 0; at = entries[at].parent)
    path.push_back(entries[at].name_utf8);
  std::reverse(path.begin(), path.end());
  return path;
}

namespace {
// parse_entry lets through just these three types, so what is neither root nor storage is a
// stream.
EntryKind kind_of(const DirEntry& e) {
  if (e.type == kTypeRoot) return EntryKind::Root;
  return e.type == kTypeStorage ? EntryKind::Storage : EntryKind::Stream;
}
}  // namespace

// Bytes, validation mode and layout cache must be set before the Opener runs, since it reads them.
// On failure the half-filled document is dropped with its pointer.
std::expected<CompoundFile, CfbError> CompoundFile::open(SharedBytes bytes, Validation validation) {
  auto doc = std::make_shared<Document>();
  doc->bytes = std::move(bytes);
  doc->validation = validation;
  doc->layouts = std::make_shared<LayoutCache>();
  if (auto r = Opener(*doc).run(); !r) return std::unexpected(r.error());
  CompoundFile file;
  file.doc_ = std::move(doc);
  return file;
}

// Reads all tables anew in tolerant mode, then works out which FAT entries differ from the earlier
// document and passes that list on for taking over layouts. fat_changed is written only once the
// opening has succeeded.
std::expected<CompoundFile, CfbError> CompoundFile::open_patched(
    SharedBytes bytes, const ChainBaseline& earlier, std::vector<std::uint32_t>& fat_changed) {
  auto doc = std::make_shared<Document>();
  doc->bytes = std::move(bytes);
  doc->validation = Validation::Tolerant;
  doc->layouts = std::make_shared<LayoutCache>();
  if (auto r = Opener(*doc).run(); !r) return std::unexpected(r.error());
  fat_changed = fat_entries_changed(earlier.doc.fat, doc->fat);
  take_over_layouts(*doc, earlier, fat_changed);
  CompoundFile file;
  file.doc_ = std::move(doc);
  return file;
}

// The path comes from the stored names, so its case may differ from the one asked for. The root's
// length is given as 0, although its entry records the mini stream's size.
std::optional<EntryInfo> CompoundFile::entry(std::string_view path) const {
  const auto id = doc_->find(path);
  if (!id) return std::nullopt;
  const DirEntry& e = doc_->entries[*id];
  return EntryInfo{doc_->path_of(*id), kind_of(e), e.type == kTypeStream ? e.size : 0};
}

std::optional<EntryMetadata> CompoundFile::metadata(std::string_view path) const {
  const auto id = doc_->find(path);
  if (!id) return std::nullopt;
  return doc_->entries[*id].metadata;
}

// A fault in the stream's chain is not reported here; it goes with the layout into the reader's
// state. stream_extents, in contrast, returns it at once.
std::expected<StreamReader, CfbError> CompoundFile::open_stream(std::string_view path) const {
  const auto id = doc_->find(path);
  if (!id) return fault("No entry at path '{}'", path);
  if (doc_->entries[*id].type != kTypeStream)
    return fault("Entry at path '{}' is not a stream", path);
  StreamReader reader;
  reader.state_ = std::make_shared<StreamReader::State>();
  reader.state_->doc = doc_;
  reader.state_->layout = shared_stream_layout(*doc_, *id);
  return reader;
}

// Gives one extent for each run of the layout, in the layout's order. A faulty chain gives an
// error, not a partial list.
std::expected<std::vector<ByteExtent>, CfbError> CompoundFile::stream_extents(
    std::string_view path) const {
  const auto id = doc_->find(path);
  if (!id) return fault("No entry at path '{}'", path);
  if (doc_->entries[*id].type != kTypeStream)
    return fault("Entry at path '{}' is not a stream", path);
  const auto layout = shared_stream_layout(*doc_, *id);
  if (layout->fault) return std::unexpected(*layout->fault);
  std::vector<ByteExtent> out;
  out.reserve(layout->runs.size());
  for (const Run& run : layout->runs) out.push_back({run.file_offset, run.length});
  return out;
}

// Goes through `entries` in the order of claiming, which can differ from the order of walk, so the
// stream reported need not be the first one listed.
std::optional<CfbError> CompoundFile::first_broken_stream() const {
  for (std::uint32_t id = 0; id < doc_->entries.size(); ++id) {
    if (doc_->entries[id].type != kTypeStream) continue;
    const auto layout = shared_stream_layout(*doc_, id);
    if (layout->fault) return layout->fault;
  }
  return std::nullopt;
}

std::vector<EntryInfo> CompoundFile::walk() const {
  std::vector<EntryInfo> out;
  out.reserve(doc_->walk_order.size());
  // Maps an entry's index to its place in the output. The two differ because entries are claimed
  // storage by storage but listed depth first, and dropped duplicates are not listed at all.
  std::vector<std::size_t> index_of(doc_->entries.size());
  for (std::uint32_t id : doc_->walk_order) {
    const DirEntry& e = doc_->entries[id];
    EntryInfo info;
    if (id != 0) {
      // The parent has already been listed, since walk_order puts parents first, so its path can
      // be copied and extended by one name.
      info.path = out[index_of[e.parent]].path;
      info.path.push_back(e.name_utf8);
    }
    info.kind = kind_of(e);
    info.length = e.type == kTypeStream ? e.size : 0;
    index_of[id] = out.size();
    out.push_back(std::move(info));
  }
  return out;
}

std::uint16_t CompoundFile::major_version() const { return doc_->major_version; }
std::uint32_t CompoundFile::sector_size() const { return doc_->sector_size; }
// The reference belongs to the shared document and is valid only while something still holds that
// document.
const SharedBytes& CompoundFile::bytes() const { return doc_->bytes; }

}  // namespace quelmar::cfb
