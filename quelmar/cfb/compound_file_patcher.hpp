#pragma once

// In-place patcher of a compound file (MS-CFB) held in memory: the commit of
// the write-back engine owns the document's bytes, and changes only the
// sectors of the streams it rewrites, plus the FAT, DIFAT, directory entry
// and header entries that describe them. A commit then costs what it writes
// (and one pass over the FAT when the patcher opens), not the file's size.
// Written from Microsoft's published [MS-CFB] document.
//
// Only streams in regular sectors are patched: a stream shorter than the
// mini-stream cutoff (4,096 bytes) before or after a change is refused, and
// so is anything that would add, remove or rename entries; the caller falls
// back to CompoundFileWriter for those.
//
//   - Growing takes sectors marked free in the FAT first (lowest first), then
//     appends sectors at the end of the file. When the FAT needs more entries,
//     new FAT sectors are appended (marked FATSECT) and listed in the
//     header's 109 DIFAT slots, then in new DIFAT sectors (chained, marked
//     DIFSECT). New stream bytes read as zeros.
//   - Shrinking frees the tail of the chain; a stream cut to 0 bytes gets
//     ENDOFCHAIN as its start sector. The file itself never shrinks.
//   - Nothing else is written: bytes outside `written()` are the input's.
//   - A document that opened strictly still does after patching.
//
// Every call that fails leaves the patcher as it was, so `finish` after a
// refused call yields the document as the calls before it left it.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quelmar/cfb/compound_file.hpp"

namespace quelmar::cfb {

class CompoundFilePatcher {
 public:
  // Takes the document's bytes over, validated as the reader does in its
  // tolerant mode. It also refuses what it cannot patch safely, which the
  // full writer can still rebuild: a file that ends inside a sector, a FAT
  // that does not cover every sector, an empty DIFAT slot before a listed
  // one, a sector that two structures use, or a stream whose chain is broken.
  // On failure the bytes are left in `bytes` (nothing was moved out), so
  // that the caller can fall back without a copy. Appending sectors grows the
  // vector: give it spare capacity, or the first append copies the document.
  static std::expected<CompoundFilePatcher, CfbError> open(std::vector<std::uint8_t>&& bytes);
  // The same, in two steps, for a document that is open already: its
  // validated tables (and stream layouts) are taken from `file`, with the
  // same checks and refusals as `open`, without opening the document again;
  // the bytes come later, by `take_bytes`, once nothing else reads them.
  static std::expected<CompoundFilePatcher, CfbError> prepare(const CompoundFile& file);
  // The bytes `prepare`'s file was opened over (or a copy of them, with
  // spare capacity or not), before any other call. Anything else is a bug
  // (checked: the length must be theirs).
  void take_bytes(std::vector<std::uint8_t>&& bytes);

  CompoundFilePatcher(CompoundFilePatcher&&) noexcept;
  CompoundFilePatcher& operator=(CompoundFilePatcher&&) noexcept;
  ~CompoundFilePatcher();

  // Sets the length of an existing stream: grows it with zero bytes or cuts
  // it short. Both lengths must be 0 or at least the mini-stream cutoff.
  std::expected<void, CfbError> set_length(std::string_view path, std::uint64_t length);
  // Writes bytes into an existing stream at an offset; they must lie within
  // its length (set it first to write past the end).
  std::expected<void, CfbError> write(std::string_view path, std::uint64_t offset,
                                      std::span<const std::uint8_t> bytes);

  // Where in the file `length` bytes of an existing stream from `offset` on
  // lie, in stream order (touching sectors joined), for a caller that writes
  // them itself through `bytes_at`; they count as written. The same bounds
  // as `write`.
  std::expected<std::vector<ByteExtent>, CfbError> writable_extents(std::string_view path,
                                                                    std::uint64_t offset,
                                                                    std::uint64_t length);
  // The file bytes of an extent `writable_extents` gave; valid until the
  // next `set_length` or `finish`.
  std::span<std::uint8_t> bytes_at(const ByteExtent& extent);
  // The patched document. The FAT, DIFAT, directory entries and header are
  // kept up to date as each call runs, so this only hands the bytes over.
  std::expected<std::vector<std::uint8_t>, CfbError> finish() &&;

  // The document's tables as this patcher read them, before any call
  // changed them: what the patched bytes are checked against.
  class Baseline {
   private:
    friend class CompoundFilePatcher;
    std::shared_ptr<const detail::ChainBaseline> tables_;
  };
  Baseline baseline() const;

  // Patched bytes opened and checked against the document they were patched
  // from, as the proof of what a patch wrote. The tables are read from the
  // bytes as `CompoundFile::open` reads them (tolerantly); each stream's
  // chain walk is taken over from `before` as far as its start sector and
  // the FAT entries along it are unchanged (the two FATs are compared
  // whole, so nothing the patcher says it wrote is trusted here), and
  // walked afresh from there, with the result a full walk gives. On top of
  // what the reader refuses, the document must use no sector twice or past
  // its end, mark its FAT and DIFAT sectors as such (unless the input had
  // the same mark), and every FAT entry that changed must end its stream
  // with ENDOFCHAIN where it is a stream's last sector, mark a FAT or DIFAT
  // sector only where the DIFAT lists one, and mark a sector free exactly
  // when nothing uses it. An error names the first fault.
  static std::expected<CompoundFile, CfbError> open_patched(SharedBytes bytes,
                                                            const Baseline& before);

  // Every file byte range written or appended so far, sorted, with touching
  // ranges merged: stream bytes, FAT and DIFAT entries, directory entry
  // fields, header fields, and the appended tail of the file. Sorts on first
  // call after a change, so one patcher is not to be shared across threads.
  const std::vector<ByteExtent>& written() const;

 private:
  struct Tables;
  explicit CompoundFilePatcher(std::unique_ptr<Tables> tables);
  static std::expected<std::unique_ptr<Tables>, CfbError> read_tables(const CompoundFile& file);
  std::unique_ptr<Tables> t_;
};

// Proof that a commit left the streams it did not rewrite untouched, without
// reading their bytes: both documents list the same entries (paths and
// kinds), and every stream of `before` not named in `rewritten` has, in
// `after`, the same length and the same extents, none of which meets
// `written`. Gives the first offending path ("/"-separated, no leading "/"),
// or nothing. Names in `rewritten` match as the reader's lookups do.
std::optional<std::string> first_stream_touched(const CompoundFile& before,
                                                const CompoundFile& after,
                                                std::span<const ByteExtent> written,
                                                std::span<const std::string> rewritten);

}  // namespace quelmar::cfb
