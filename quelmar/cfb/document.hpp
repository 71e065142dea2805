#pragma once

// The opened form of a compound file, shared (immutable) by the CompoundFile
// and every StreamReader made from it. Internal to the cfb module.

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "quelmar/cfb/compound_file.hpp"

namespace quelmar::cfb {

namespace detail {

// A structural fault with the reader's and writers' own message.
template <class... Args>
std::unexpected<CfbError> fault(fmt::format_string<Args...> format, Args&&... args) {
  return std::unexpected(CfbError{fmt::format(format, std::forward<Args>(args)...)});
}

// The largest file each version can address (its sector numbers times its
// sector size, plus the header).
inline constexpr std::uint64_t kMaxFileBytesV3 = 0x1fffffff600ULL;
inline constexpr std::uint64_t kMaxFileBytesV4 = 0xfffffffb000ULL;

inline constexpr std::uint32_t kMaxRegSect = 0xFFFFFFFA;
inline constexpr std::uint32_t kDifSect = 0xFFFFFFFC;
inline constexpr std::uint32_t kFatSect = 0xFFFFFFFD;
inline constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
inline constexpr std::uint32_t kFreeSect = 0xFFFFFFFF;
inline constexpr std::uint32_t kNoStream = 0xFFFFFFFF;
inline constexpr std::uint32_t kMaxRegSid = 0xFFFFFFFA;

inline constexpr std::uint32_t kHeaderBytes = 512;
inline constexpr std::uint32_t kDirEntryBytes = 128;
inline constexpr std::uint32_t kMiniSectorBytes = 64;
inline constexpr std::uint32_t kMiniStreamCutoff = 4096;
inline constexpr std::size_t kHeaderDifatEntries = 109;

inline constexpr std::uint8_t kTypeUnused = 0;
inline constexpr std::uint8_t kTypeStorage = 1;
inline constexpr std::uint8_t kTypeStream = 2;
inline constexpr std::uint8_t kTypeRoot = 5;

inline constexpr std::array<std::uint8_t, 8> kSignature = {0xD0, 0xCF, 0x11, 0xE0,
                                                           0xA1, 0xB1, 0x1A, 0xE1};

struct DirEntry {
  std::string name_utf8;
  std::u16string key;  // upper-cased name the lookups compare
  std::uint8_t type = kTypeUnused;
  std::uint8_t color = 0;
  std::uint32_t left = kNoStream;
  std::uint32_t right = kNoStream;
  std::uint32_t child = kNoStream;
  EntryMetadata metadata;
  std::uint32_t start_sector = kEndOfChain;
  std::uint64_t size = 0;  // 0 for storages; the mini stream's size for the root
  std::uint32_t parent = kNoStream;
  std::vector<std::uint32_t> children;  // sorted by key (MS-CFB order)
  std::uint32_t raw_id = 0;             // its place in the directory sectors
};

// The stream layouts of one document made so far (stream_state.hpp).
struct LayoutCache;

}  // namespace detail

struct CompoundFile::Document {
  SharedBytes bytes;
  Validation validation = Validation::Tolerant;
  std::uint16_t major_version = 3;
  std::uint32_t sector_shift = 9;
  std::uint32_t sector_size = 512;
  std::uint32_t num_sectors = 0;       // regular sectors after the header, the last maybe partial
  std::vector<std::uint32_t> fat;      // at most num_sectors entries
  std::vector<std::uint32_t> minifat;  // at most the mini stream's sector count
  std::vector<detail::DirEntry> entries;
  std::vector<std::uint32_t> walk_order;  // reachable ids, root first, parents first
  // The mini stream as regular sectors, and how many of its bytes exist in
  // the buffer (a short chain or a truncated file leaves fewer than recorded).
  std::vector<std::uint32_t> mini_stream_sectors;
  std::uint64_t mini_stream_bytes = 0;
  // Where the tables themselves lie, for the in-place patcher: every FAT
  // sector location the DIFAT lists (FREESECT for an empty slot before the
  // last one listed), and the DIFAT, directory and mini FAT chains.
  std::vector<std::uint32_t> fat_locations;
  std::vector<std::uint32_t> difat_sectors;
  std::vector<std::uint32_t> directory_sectors;
  std::vector<std::uint32_t> minifat_sectors;
  // Each stream's layout once it was first made: a commit reads, maps,
  // patches and reads back one large stream of one document, and each of
  // those would walk its whole chain again. A copy of the tables that is
  // then changed (the patcher's) must not keep it.
  std::shared_ptr<detail::LayoutCache> layouts;

  std::uint64_t sector_offset(std::uint32_t sector) const {
    return (static_cast<std::uint64_t>(sector) + 1) << sector_shift;
  }
  // Id of the entry at a path, if any.
  std::optional<std::uint32_t> find(std::string_view path) const;
  std::vector<std::string> path_of(std::uint32_t id) const;
};

}  // namespace quelmar::cfb
