// The per-file caches of RvtFile that hold records of this layer: the
// parsed "BasicFileInfo" and the shared class table. The slots live in the
// container layer's RvtFile; the types and parsers live here, so these
// methods are defined here.

#include <mutex>

#include "quelmar/container/compression.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/schema/basic_file_info.hpp"
#include "quelmar/schema/class_table.hpp"

namespace quelmar {
namespace {

// A fixed cap, independent of ReadLimits: the schema of a real file
// inflates to well under a megabyte.
constexpr std::uint64_t kClassTableInflateCap = 268435456;

}  // namespace

RvtResult<BasicFileInfo> RvtFile::basic_file_info() const {
  const RecordSlots slots = record_slots();
  std::lock_guard lock(slots.lock);
  if (!slots.basic_info) {
    auto payload = read_stream_payload("BasicFileInfo", limits_.max_stream_bytes);
    if (!payload) return fail(std::move(payload.error()));
    auto info = parse_basic_file_info(*payload);
    if (!info) return fail(std::move(info.error()));
    slots.basic_info = std::make_shared<const BasicFileInfo>(std::move(*info));
  }
  return *slots.basic_info;
}

RvtResult<std::shared_ptr<const ClassTable>> RvtFile::class_table() const {
  const RecordSlots slots = record_slots();
  std::lock_guard lock(slots.lock);
  if (!slots.class_table) {
    auto payload = read_stream_payload("Formats/Latest", limits_.max_stream_bytes);
    if (!payload) return fail(std::move(payload.error()));
    auto inflated = inflate_after_gzip_header(*payload, 0, kClassTableInflateCap);
    if (!inflated) return fail(std::move(inflated.error()));
    auto table = parse_class_table(*inflated);
    if (!table) return fail(std::move(table.error()));
    slots.class_table = std::make_shared<const ClassTable>(std::move(*table));
  }
  return slots.class_table;
}

RvtResult<ClassTable> RvtFile::class_table_copy() const {
  auto shared = class_table();
  if (!shared) return fail(std::move(shared.error()));
  return ClassTable(**shared);
}

}  // namespace quelmar
