#pragma once

// The last step of a commit: the rewritten streams go into the compound
// document, every other stream is carried over byte for byte, and the new
// document is opened again and compared stream by stream with what was
// meant to be written before its bytes are handed back.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "quelmar/base/error.hpp"
#include "quelmar/base/shared_bytes.hpp"
#include "quelmar/base/uninit_bytes.hpp"
#include "quelmar/cfb/compound_file.hpp"
#include "quelmar/container/bch.hpp"

namespace quelmar {

// A large stream is written from its first changed checksum block on: the
// blocks before `offset` stay as stored, `blocks` (whole encoded blocks)
// replace everything from there, and the stream becomes `length` bytes long.
struct StreamTail {
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
  UninitBytes blocks;
  // Blocks not encoded yet: `layout` (the stream's new layout) from block
  // `first_block` on, out of the entry's payload, which the layout carries
  // from block `payload_block` on. An in-place patch encodes them straight
  // into the document's sectors and splits them back to the payload through
  // the patched document; a document laid out afresh gets them encoded into
  // `blocks` first. Empty once encoded.
  std::vector<BlockLayout> layout;
  std::size_t payload_block = 0;
  std::size_t first_block = 0;
  bool encoded() const { return layout.empty(); }
  // The payload offset the first written block starts at.
  std::uint64_t payload_offset = 0;
  // The entry's payload is the stream's from this payload offset on, and
  // when `first_frame_offset` is not 0 the frames its commit counts are
  // indexed from there (an offset in the entry's payload).
  std::uint64_t payload_base = 0;
  std::uint64_t first_frame_offset = 0;
  // Set where `blocks` were encoded from the entry's payload (from
  // `payload_offset` to its end) and each read back against it, in blocks
  // laid out as a reader splits them (every block but the last a full
  // one): what the commit's read-back would prove of the same bytes again.
  bool read_back_when_encoded = false;
};

struct ContainerEntry {
  std::string name;                  // an existing stream
  std::vector<std::uint8_t> stream;  // its new stored bytes (empty with a tail)
  // When the stream is checksum-framed: the payload its blocks must carry.
  std::vector<std::uint8_t> payload;
  bool framed = false;
  std::optional<StreamTail> tail;
};

// The new document bytes. Cfb "{name}: {why}" when an entry names no
// existing stream or cannot be written, "flush: {why}" when the document
// cannot be laid out, and MalformedData "rewritten file does not read back:
// {stream}" when the new document does not hold exactly the intended
// streams (rewritten ones as given, every other one as in `source`).
RvtResult<std::vector<std::uint8_t>> write_compound_file(
    const cfb::CompoundFile& source, const std::vector<ContainerEntry>& entries);

// The same, as the shared buffer the check was run over, so that the caller
// can open it again for its own checks without a copy.
RvtResult<SharedBytes> write_checked_compound_file(const cfb::CompoundFile& source,
                                                   const std::vector<ContainerEntry>& entries);

// The entry's "/"-separated path from the root, without a leading "/"
// (empty for the root), as entries are named in containers and reports.
std::string joined_entry_path(const cfb::EntryInfo& e);

// Whether the stream at `path` holds `expected` from `offset` on, read and
// compared piece by piece (never a buffer the size of the stream).
bool stream_holds(const cfb::CompoundFile& doc, const std::string& path, std::uint64_t offset,
                  std::span<const std::uint8_t> expected);

// Whether the stream at `path` is checksum blocks from `offset` to its end
// that split back to exactly `payload` (blocks read where the stream's
// extents put them). For a document over bytes it holds; one read on demand
// is never taken to carry anything.
bool stream_carries(const cfb::CompoundFile& doc, const std::string& path, std::uint64_t offset,
                    std::span<const std::uint8_t> payload);

// Whether every stream of `after` equals the one of `before` of the same
// name, except the streams named in `entries`, which must hold their new
// bytes; the two must list the same entries. The first mismatch's name.
std::optional<std::string> first_unexpected_stream(const cfb::CompoundFile& before,
                                                   const cfb::CompoundFile& after,
                                                   const std::vector<ContainerEntry>& entries);

}  // namespace quelmar
