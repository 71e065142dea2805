#include "quelmar/schema/file_records.hpp"

#include "quelmar/base/limits.hpp"
#include "quelmar/base/recent_by_bytes.hpp"
#include "quelmar/container/compression.hpp"

namespace quelmar {
namespace {

// A fixed cap, independent of ReadLimits: the schema of a real file
// inflates to well under a megabyte.
constexpr std::uint64_t kClassTableInflateCap = max_inflated_bytes;

// The class table a file's schema stream parses to, shared by every file
// opened over the same stream bytes (the framing and so the payload follow
// from them): a commit reads its input and then its output, a save reads
// the file it wrote, and each would parse the same schema again.
RecentByBytes<std::shared_ptr<const ClassTable>>& recent_class_tables() {
  static RecentByBytes<std::shared_ptr<const ClassTable>> cache(4, std::size_t{4} << 20);
  return cache;
}

// One file's handle on its class table, which may be shared with other files.
struct FileClassTable {
  std::shared_ptr<const ClassTable> table;
};

RvtResult<std::shared_ptr<const ClassTable>> parse_file_class_table(const RvtFile& file) {
  const std::uint64_t limit = file.limits().max_stream_bytes;
  auto raw = file.read_stream("Formats/Latest", limit);
  if (!raw) return fail(std::move(raw.error()));
  if (auto known = recent_class_tables().find(*raw)) return std::move(*known);
  // The stored payload goes once it is inflated: the parse beside it is the
  // peak of a small file's open.
  auto inflated = [&]() -> RvtResult<std::vector<std::uint8_t>> {
    auto payload = file.read_stream_payload("Formats/Latest", limit);
    if (!payload) return fail(std::move(payload.error()));
    return inflate_after_gzip_header(*payload, 0, kClassTableInflateCap);
  }();
  if (!inflated) return fail(std::move(inflated.error()));
  auto parsed = parse_class_table(*inflated);
  if (!parsed) return fail(std::move(parsed.error()));
  auto table = std::make_shared<const ClassTable>(std::move(*parsed));
  recent_class_tables().remember(*raw, table);
  return table;
}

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
  auto shared = file.cached<FileClassTable>([&file]() -> RvtResult<FileClassTable> {
    auto table = parse_file_class_table(file);
    if (!table) return fail(std::move(table.error()));
    return FileClassTable{std::move(*table)};
  });
  if (!shared) return fail(std::move(shared.error()));
  return (*shared)->table;
}

RvtResult<ClassTable> class_table_copy(const RvtFile& file) {
  auto shared = class_table(file);
  if (!shared) return fail(std::move(shared.error()));
  return ClassTable(**shared);
}

}  // namespace quelmar
