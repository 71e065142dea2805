#pragma once

// A Revit file opened over its bytes, held in memory or read from its path
// on demand (see quelmar/base/shared_bytes.hpp): the compound document with
// the read limits every caller shares, stream listing and reading, and the
// per-file caches that nearly every reader needs first. The reading parts of
// the library reach a file's streams only through an `RvtFile`.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "quelmar/base/error.hpp"
#include "quelmar/base/limits.hpp"
#include "quelmar/base/shared_bytes.hpp"
#include "quelmar/cfb/compound_file.hpp"

namespace quelmar {

struct ReadLimits {
  // The whole file accepted by opening; also the largest partition stream read.
  std::uint64_t max_buffer_bytes = quelmar::max_file_bytes;
  // What library callers pass to `read_stream` / `read_stream_payload`.
  std::uint64_t max_stream_bytes = quelmar::max_stream_bytes;
  // Output cap when a partition frame or a "Global/" stream is inflated.
  std::uint64_t max_inflated_bytes = quelmar::max_inflated_bytes;
};

class RvtFile {
 public:
  // Opens with the default limits. Every opener but `open_compound` refuses
  // a document one of whose streams has a broken sector chain (a loop, a
  // sector past the end, a length the chain or the file cannot hold), with
  // `Cfb` and the chain's fault, before anything is read.
  static RvtResult<RvtFile> open(SharedBytes bytes);
  static RvtResult<RvtFile> open_shared(SharedBytes bytes, ReadLimits limits);
  // For bytes already read whole into memory.
  static RvtResult<RvtFile> open_bytes(std::vector<std::uint8_t> bytes);
  // A compound document opened already (tolerantly, as every open does),
  // with the same limit on its size; its streams' chains are left to their
  // reads.
  static RvtResult<RvtFile> open_compound(cfb::CompoundFile compound, ReadLimits limits);
  // The file at `path` (UTF-8), read as it is used: opening reads the
  // compound document's tables and each stream read reads that stream's
  // sectors, so opening a file and reading a small stream costs what it
  // touches, not the file's length. The size limit is checked before
  // anything is read or reserved. A file changed or shortened by another
  // program after opening gives an I/O error from the read that finds it
  // out (never a crash); what was read before stays valid (a read of a
  // page, 4 KiB, or more, as a stream in regular sectors read whole always
  // is, and the read of such a stream's last bytes go straight into their
  // buffer and are not kept: read again after such a change, they give
  // that error). A commit on the
  // file reads it whole when it starts (SharedBytes::take_or_copy).
  static RvtResult<RvtFile> open_path(std::string_view path, ReadLimits limits = {});

  // What opens these bytes again later, when this file may be gone (a
  // model that reads some records only when they are asked for): the same
  // bytes and limits, and what this file has judged of them by then (its
  // checksum framing, the digest of its schema stream), so that the new
  // file does not read and digest the schema stream again to judge it.
  class Reopener {
   public:
    RvtResult<RvtFile> operator()() const;

   private:
    friend class RvtFile;
    SharedBytes bytes_;
    ReadLimits limits_;
    std::uint8_t crc_blocks_ = 2;  // not judged
    std::shared_ptr<const void> schema_digest_;
  };
  Reopener reopener() const;

  RvtFile(RvtFile&&) noexcept;
  RvtFile& operator=(RvtFile&&) noexcept;
  ~RvtFile();

  // Stream names are "/"-separated entry paths ("Formats/Latest"); a leading
  // "/" may be given or left out.

  // The length the entry's directory entry records (0 for a storage), or
  // nothing when there is no entry at the path.
  std::optional<std::uint64_t> stream_size(std::string_view name) const;
  // Every stream (storages and the root left out), without a leading "/",
  // sorted byte-wise: "Partitions/10" comes before "Partitions/2".
  std::vector<std::string> list_streams() const;
  // The first listed stream named "Partitions/" followed by something.
  std::optional<std::string> first_partition_stream() const;
  // The raw bytes of a stream, refused when it is longer than `limit`.
  // Errors name the stream exactly as the caller wrote it.
  RvtResult<std::vector<std::uint8_t>> read_stream(std::string_view name,
                                                   std::uint64_t limit) const;

  // The raw bytes with the checksum-block framing removed when the file uses
  // it (quick removal: the last block is kept whole).
  RvtResult<std::vector<std::uint8_t>> read_stream_payload(std::string_view name,
                                                           std::uint64_t limit) const;
  // The payload within the file's own stream limit, as every library reader asks for it.
  RvtResult<std::vector<std::uint8_t>> read_payload(std::string_view name) const;
  // Whether the file stores its streams in checksum blocks, judged once from
  // the raw "Formats/Latest" (unreadable counts as no). Thread-safe.
  bool uses_crc_blocks() const;
  // The same, or the I/O error of a file read on demand that could not be
  // read to judge it (it is judged again on the next call).
  RvtResult<bool> checksum_blocks() const;
  // The schema stream's gzip member as judging the framing inflated it, in
  // the room `first_room` and `room_per_byte` name (see inflate_raw_whole):
  // `at` is where it starts in the stream's payload.
  struct JudgedSchemaMember {
    std::size_t at = 0;
    std::vector<std::uint8_t> inflated;
  };
  // `checksum_blocks`, and when this call is the one that judges (neither
  // this file nor, by the stream's digest, the process has judged it
  // before) the valid member it was judged by, so that the class table is
  // read from it instead of inflating the stream once more.
  RvtResult<bool> checksum_blocks_keeping_member(std::optional<JudgedSchemaMember>& member,
                                                 std::uint64_t first_room,
                                                 std::uint64_t room_per_byte) const;

  // A value that a layer above computes from this file once and then shares
  // read-only, one per type `T`: `make()` returns `RvtResult<T>` and runs
  // on first use only; a failure caches nothing, so a later call tries
  // again. The layer that owns `T` fills and names its cache (the schema
  // layer's `class_table(file)`, the element index's `element_id_set(file)`),
  // so a new subsystem adds a cache without touching this class.
  // Thread-safe: one fill per type at a time, while fills of other types go
  // on; a fill may ask for other types' values, never for its own.
  template <class T, class Make>
  RvtResult<std::shared_ptr<const T>> cached(Make&& make) const {
    return cached_shared<T>([&make]() -> RvtResult<std::shared_ptr<const T>> {
      auto made = make();
      if (!made) return std::unexpected(std::move(made.error()));
      return std::make_shared<const T>(std::move(*made));
    });
  }

  // The same, where `make()` returns `RvtResult<std::shared_ptr<const T>>`,
  // so that a value another file has made already is shared, not copied
  // (a file written from this one that kept the stream it is made from).
  // Filled once for both: `cached<T>` returns what this one filled.
  template <class T, class Make>
  RvtResult<std::shared_ptr<const T>> cached_shared(Make&& make) const {
    using Maker = std::remove_reference_t<Make>;
    const auto erased = [](void* context) -> RvtResult<std::shared_ptr<const void>> {
      auto made = (*static_cast<Maker*>(context))();
      if (!made) return std::unexpected(std::move(made.error()));
      return std::shared_ptr<const void>(std::move(*made));
    };
    auto value =
        fill_cache(cache_key<T>(), erased, const_cast<void*>(static_cast<const void*>(&make)));
    if (!value) return std::unexpected(std::move(value.error()));
    return std::static_pointer_cast<const T>(std::move(*value));
  }

  const ReadLimits& limits() const { return limits_; }
  // For the layers that read streams themselves (partition streams).
  const cfb::CompoundFile& compound() const { return compound_; }
  const SharedBytes& bytes() const { return compound_.bytes(); }

 private:
  // The checksum-block decision and the typed caches. Behind a pointer so
  // that an `RvtFile` stays movable.
  struct Caches;

  RvtFile(cfb::CompoundFile compound, ReadLimits limits);

  // What a judging call keeps of the member it judged by, when it asks.
  struct MemberRequest {
    std::optional<JudgedSchemaMember>* member = nullptr;
    std::uint64_t first_room = 0;
    std::uint64_t room_per_byte = 0;
  };
  RvtResult<bool> judge_checksum_blocks(const MemberRequest& request) const;

  // One address per cached type, the same in every translation unit.
  template <class T>
  static const void* cache_key() {
    static const char key = 0;
    return &key;
  }
  using MakeErased = RvtResult<std::shared_ptr<const void>> (*)(void* context);
  RvtResult<std::shared_ptr<const void>> fill_cache(const void* key, MakeErased make,
                                                    void* context) const;
  // What the cache of `key` holds, without filling it: null where it is
  // not filled.
  std::shared_ptr<const void> filled_cache(const void* key) const;

  cfb::CompoundFile compound_;
  ReadLimits limits_;
  std::unique_ptr<Caches> caches_;
};

}  // namespace quelmar
