#pragma once

// A Revit file opened over its bytes, held in memory or read from its path
// on demand (see quelmar/base/shared_bytes.hpp): the compound document with
// the read limits every caller shares, stream listing and reading, and the
// per-file caches that nearly every reader needs first. The reading parts of
// the library reach a file's streams only through an `RvtFile`.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quelmar/base/error.hpp"
#include "quelmar/base/shared_bytes.hpp"
#include "quelmar/cfb/compound_file.hpp"

namespace quelmar {

// Parsed by the schema layer, cached here.
struct BasicFileInfo;
struct ClassTable;
// Built by the write-back layer from "Global/ElemTable", cached here.
struct ElementIdSet;
// Built by the write-back layer from the partition streams, cached here.
struct RecordLocations;

struct ReadLimits {
  // The whole file accepted by opening; also the largest partition stream read.
  std::uint64_t max_buffer_bytes = 2147483648;
  // What library callers pass to `read_stream` / `read_stream_payload`.
  std::uint64_t max_stream_bytes = 268435456;
  // Output cap when a partition frame or a "Global/" stream is inflated.
  std::uint64_t max_inflated_bytes = 268435456;
};

class RvtFile {
 public:
  // Opens with the default limits.
  static RvtResult<RvtFile> open(SharedBytes bytes);
  static RvtResult<RvtFile> open_shared(SharedBytes bytes, ReadLimits limits);
  // For bytes already read whole into memory.
  static RvtResult<RvtFile> open_bytes(std::vector<std::uint8_t> bytes);
  // The file at `path` (UTF-8), read as it is used: opening reads the
  // compound document's tables and each stream read reads that stream's
  // sectors, so opening a file and reading a small stream costs what it
  // touches, not the file's length. The size limit is checked before
  // anything is read or reserved. A file changed or shortened by another
  // program after opening gives an I/O error from the read that finds it
  // out (never a crash); what was read before stays valid. A commit on the
  // file reads it whole when it starts (SharedBytes::take_or_copy).
  static RvtResult<RvtFile> open_path(std::string_view path, ReadLimits limits = {});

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

  // The "BasicFileInfo" record (a copy), the shared class table of
  // "Formats/Latest" and a deep copy of it. Each is computed at most once per
  // file and may be asked for from any thread; a failure caches nothing, so
  // a later call tries again. Defined by the schema layer, which owns the
  // two types (quelmar/schema/file_records.cpp; link quelmar_schema).
  RvtResult<BasicFileInfo> basic_file_info() const;
  RvtResult<std::shared_ptr<const ClassTable>> class_table() const;
  RvtResult<ClassTable> class_table_copy() const;

  // The ids "Global/ElemTable" lists, built once and shared read-only, and
  // an owned copy of them. Thread-safe; a failure caches nothing. Defined
  // by the write-back layer (quelmar/writeback/element_id_set.cpp; link
  // quelmar_writeback).
  RvtResult<std::shared_ptr<const ElementIdSet>> element_id_set() const;
  RvtResult<ElementIdSet> element_ids() const;

  // Where every element record of the partition streams lies, found by one
  // scan of every partition on first use and shared read-only, so that
  // commits on an open file inflate only the frames their records are in.
  // Thread-safe; a failure caches nothing. Defined by the write-back layer
  // (quelmar/writeback/record_locations.cpp; link quelmar_writeback).
  RvtResult<std::shared_ptr<const RecordLocations>> record_locations() const;

  const ReadLimits& limits() const { return limits_; }
  // For the layers that read streams themselves (partition streams).
  const cfb::CompoundFile& compound() const { return compound_; }
  const SharedBytes& bytes() const { return compound_.bytes(); }

 private:
  // The per-file caches: the checksum-block decision now; the BasicFileInfo
  // record, the shared class table, the element-id set of "Global/ElemTable"
  // and the partition record capture are added there by the code that fills
  // them. Behind a pointer so that an `RvtFile` stays movable.
  struct Caches;

  RvtFile(cfb::CompoundFile compound, ReadLimits limits);

  // The cache slots behind basic_file_info and class_table, for the layer
  // that fills them; `lock` guards both slots.
  struct RecordSlots {
    std::mutex& lock;
    std::shared_ptr<const BasicFileInfo>& basic_info;
    std::shared_ptr<const ClassTable>& class_table;
  };
  RecordSlots record_slots() const;

  // The cache slot behind element_id_set, with its own lock: filling it
  // reads the class-independent element table only.
  struct ElementIdSlot {
    std::mutex& lock;
    std::shared_ptr<const ElementIdSet>& ids;
  };
  ElementIdSlot element_id_slot() const;

  struct RecordLocationSlot {
    std::mutex& lock;
    std::shared_ptr<const RecordLocations>& locations;
  };
  RecordLocationSlot record_location_slot() const;

  cfb::CompoundFile compound_;
  ReadLimits limits_;
  std::unique_ptr<Caches> caches_;
};

}  // namespace quelmar
