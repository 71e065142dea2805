#include "quelmar/schema/file_records.hpp"

#include "quelmar/base/limits.hpp"
#include "quelmar/container/compression.hpp"

namespace quelmar {
namespace {

// A fixed cap, independent of ReadLimits: the schema of a real file
// inflates to well under a megabyte.
constexpr std::uint64_t kClassTableInflateCap = max_inflated_bytes;

}  // namespace

RvtResult<BasicFileInfo> basic_file_info(const RvtFile& file) {
  auto shared = file.cached<BasicFileInfo>([&file]() -> RvtResult<BasicFileInfo> {
    auto payload = file.read_stream_payload("BasicFileInfo", file.limits().max_stream_bytes);
    if (!payload) return fail(std::move(payload.error()));
    return parse_basic_file_info(*payload);
  });
  if (!shared) return fail(std::move(shared.error()));
  return **shared;
}

RvtResult<std::shared_ptr<const ClassTable>> class_table(const RvtFile& file) {
  return file.cached<ClassTable>([&file]() -> RvtResult<ClassTable> {
    auto payload = file.read_stream_payload("Formats/Latest", file.limits().max_stream_bytes);
    if (!payload) return fail(std::move(payload.error()));
    auto inflated = inflate_after_gzip_header(*payload, 0, kClassTableInflateCap);
    if (!inflated) return fail(std::move(inflated.error()));
    return parse_class_table(*inflated);
  });
}

RvtResult<ClassTable> class_table_copy(const RvtFile& file) {
  auto shared = class_table(file);
  if (!shared) return fail(std::move(shared.error()));
  return ClassTable(**shared);
}

}  // namespace quelmar
