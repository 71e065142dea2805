#pragma once

// Writer of Compound File Binary documents (MS-CFB) in memory: the fixture
// builder of the tests and the container half of the write-back engine.
// Written from Microsoft's published [MS-CFB] document.
//
// A writer holds a tree of storages and streams; `finish` lays it out as a
// fresh document:
//   - version 3 (512-byte sectors) or version 4 (4,096-byte sectors);
//   - streams shorter than 4,096 bytes in the mini stream, the rest in
//     regular sectors, each stream's sectors consecutive;
//   - as many DIFAT sectors as the FAT needs beyond the header's 109 entries;
//   - each storage's children as a balanced red-black tree in MS-CFB order
//     (shorter name first, then by upper-cased UTF-16 code units).
//
// Paths are "/"-separated names from the root, a leading "/" optional, as for
// the reader; names match case-insensitively as MS-CFB compares them. A name
// the writer creates has 1 to 31 UTF-16 code units and none of '/', '\', ':',
// '!'.
//
// Rebuilding a file: `from_existing` starts from a copy of every storage and
// stream of an opened document, with its CLSIDs, state bits and timestamps.
// Untouched streams are copied byte for byte from the source's buffer when
// `finish` runs (the writer keeps the source document, and so its bytes,
// alive until it is destroyed); a stream that is written to or resized is
// first read into the writer.
//
// Every operation that fails leaves the writer as it was.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "quelmar/cfb/compound_file.hpp"

namespace quelmar::cfb {

class CompoundFileWriter {
 public:
  // An empty document (only the root storage) of MS-CFB version 3 or 4.
  explicit CompoundFileWriter(std::uint16_t major_version = 3);
  // Every entry of `source`, laid out again in the source's version or in
  // `major_version`.
  static CompoundFileWriter from_existing(const CompoundFile& source);
  static CompoundFileWriter from_existing(const CompoundFile& source, std::uint16_t major_version);

  CompoundFileWriter(CompoundFileWriter&&) noexcept;
  CompoundFileWriter& operator=(CompoundFileWriter&&) noexcept;
  ~CompoundFileWriter();

  std::uint16_t major_version() const;

  // A new empty storage; its parent storage must exist and the name be free.
  std::expected<void, CfbError> create_storage(std::string_view path);
  // The storage and every missing storage above it; an existing storage is fine.
  std::expected<void, CfbError> create_storages(std::string_view path);
  // A new empty stream; its parent storage must exist and the name be free.
  std::expected<void, CfbError> create_stream(std::string_view path);
  // Creates the stream (and its missing storages) or replaces its whole contents.
  std::expected<void, CfbError> write_stream(std::string_view path,
                                             std::span<const std::uint8_t> contents);
  // Cuts an existing stream short or extends it with zero bytes.
  std::expected<void, CfbError> set_length(std::string_view path, std::uint64_t length);
  // Writes bytes into an existing stream at an offset, extending it (with
  // zero bytes before the offset) when the write goes past its end.
  std::expected<void, CfbError> write(std::string_view path, std::uint64_t offset,
                                      std::span<const std::uint8_t> bytes);
  // Removes a stream, or a storage with everything in it (never the root).
  std::expected<void, CfbError> remove(std::string_view path);
  // Sets the CLSID, state bits and timestamps of an entry (the root too).
  std::expected<void, CfbError> set_metadata(std::string_view path, const EntryMetadata& metadata);

  // What the document holds now: entry kind and length, as the reader reports.
  std::optional<EntryInfo> entry(std::string_view path) const;
  std::optional<EntryMetadata> metadata(std::string_view path) const;

  // The finished document. Fails only when a stream copied from a source
  // document cannot be read there (a broken chain), or when the document
  // would be larger than its version allows.
  std::expected<std::vector<std::uint8_t>, CfbError> finish() const;

  // Largest stream the writer accepts: MS-CFB limits version 3 streams to
  // 2 GiB; version 4 here to 1 TiB.
  static std::uint64_t max_stream_bytes(std::uint16_t major_version);

 private:
  struct Node;
  std::expected<void, CfbError> create_entry(std::string_view path, EntryKind kind);
  std::expected<Node*, CfbError> find_stream(std::string_view path);
  std::expected<void, CfbError> materialize(Node& node, std::uint64_t keep) const;

  std::uint16_t major_version_ = 3;
  std::unique_ptr<Node> root_;
  std::optional<CompoundFile> source_;
};

}  // namespace quelmar::cfb
