#pragma once

// Reader of Compound File Binary documents (MS-CFB, the OLE2 structured
// storage every Revit file is), over bytes held in memory. Written from
// Microsoft's published [MS-CFB] document.
//
// Opening validates the header, the DIFAT, the FAT, the directory and the
// mini-stream tables, in the tolerant mode Revit files need: deviations that
// only a strict validator rejects (a storage with a recorded length or start
// sector) are accepted, and such a storage then reads as length 0.
// Nothing is copied: streams are read straight out of the shared bytes.

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quelmar/base/byte_extent.hpp"
#include "quelmar/base/shared_bytes.hpp"

namespace quelmar::cfb {

// A structural fault of the document, with the reader's own message
// (shown to the user behind "CFB: ").
struct CfbError {
  std::string message;
  // The file's bytes could not be read (a file read on demand that failed,
  // changed or shrank since it was opened), not a fault of the document.
  bool unreadable = false;
};

enum class EntryKind : std::uint8_t { Root, Storage, Stream };

// A range of file bytes (shared with the byte source, which loads them).
using quelmar::ByteExtent;

enum class Validation : std::uint8_t { Tolerant, Strict };

struct EntryInfo {
  std::vector<std::string> path;  // names from the root down; empty for the root
  EntryKind kind = EntryKind::Stream;
  std::uint64_t length = 0;  // recorded length; 0 for storages and the root
};

// What a directory entry records besides its name, kind and length
// (MS-CFB 2.6.1); the writer copies it over when it rebuilds a document.
struct EntryMetadata {
  std::array<std::uint8_t, 16> clsid{};
  std::uint32_t state_bits = 0;
  std::uint64_t creation_time = 0;  // FILETIME (100 ns since 1601), 0 when not set
  std::uint64_t modified_time = 0;

  friend bool operator==(const EntryMetadata&, const EntryMetadata&) = default;
};

class CompoundFile;

namespace detail {
struct ChainBaseline;
}

// A sequential reader of one stream that knows its length and can seek.
// Several may be open at once over one document; each keeps the document's
// state (and so the bytes) alive.
class StreamReader {
 public:
  std::uint64_t length() const;
  std::uint64_t position() const;
  // Fills up to dest.size() bytes; 0 at the end of the stream. An error means
  // the stream's sector chain is broken (reported as an I/O error upstream).
  std::expected<std::size_t, CfbError> read(std::span<std::uint8_t> dest);
  // Relative seek; positions past the end are allowed and read as the end.
  // A seek before the start is an error.
  std::expected<void, CfbError> seek_relative(std::int64_t delta);
  std::expected<void, CfbError> seek_to(std::uint64_t position);
  // The stream's bytes [position, position + length) where they lie in the
  // file's bytes, to be looked at without a copy: the file held whole in
  // memory, the bytes within what the chain covers and in consecutive
  // sectors. Nothing otherwise (`read` copies them, or fails as it would).
  // The position does not move; the bytes live as long as the file's.
  std::optional<std::span<const std::uint8_t>> in_place(std::uint64_t position,
                                                        std::uint64_t length) const;

  // Internal to the cfb module.
  struct State;

 private:
  friend class CompoundFile;
  std::shared_ptr<State> state_;
};

class CompoundFile {
 public:
  static std::expected<CompoundFile, CfbError> open(SharedBytes bytes,
                                                    Validation validation = Validation::Tolerant);

  // Paths are "/"-separated entry names from the root ("/Formats/Latest");
  // a leading "/" is optional; "/" alone (or "") names the root. Names match
  // as MS-CFB compares them (case-insensitive, by UTF-16 upper case).
  std::optional<EntryInfo> entry(std::string_view path) const;
  std::expected<StreamReader, CfbError> open_stream(std::string_view path) const;
  // Every entry reachable from the root, the root first, parents before children.
  std::vector<EntryInfo> walk() const;
  // The CLSID, state bits and timestamps of the entry at a path.
  std::optional<EntryMetadata> metadata(std::string_view path) const;
  // The file byte ranges that hold a stream's bytes, in stream order and
  // covering exactly its length; a stream in the mini stream has its mini
  // sectors mapped through the mini stream's own sectors. Lets a caller prove
  // which file bytes a stream depends on without reading them; an error when
  // the stream's chain is broken.
  std::expected<std::vector<ByteExtent>, CfbError> stream_extents(std::string_view path) const;
  // The fault of the first stream (in directory order) whose chain is broken:
  // a loop, a sector past the end of the file or of the mini stream, a chain
  // shorter than the recorded length. Opening tolerates these, since a
  // stream is walked only when it is read; a reader that must not take a
  // damaged document for a whole one asks here before reading anything.
  // Each stream's walk is kept for its later reads.
  std::optional<CfbError> first_broken_stream() const;

  std::uint16_t major_version() const;  // 3 (512-byte sectors) or 4 (4096-byte)
  std::uint32_t sector_size() const;    // 512 or 4096
  const SharedBytes& bytes() const;

  // Internal to the cfb module (its reader and writer sources).
  struct Document;

 private:
  friend class CompoundFilePatcher;  // starts from the tables the reader validated
  // `open` (tolerant), for bytes patched in place from the document
  // `earlier` describes: its streams' layouts are taken over as far as they
  // still hold. `fat_changed` is set to the sectors whose FAT entries differ
  // from `earlier`'s, ascending (those only the longer FAT has left out).
  static std::expected<CompoundFile, CfbError> open_patched(
      SharedBytes bytes, const detail::ChainBaseline& earlier,
      std::vector<std::uint32_t>& fat_changed);
  std::shared_ptr<const Document> doc_;
};

}  // namespace quelmar::cfb
