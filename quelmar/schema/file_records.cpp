#include "quelmar/schema/file_records.hpp"

#include <array>
#include <span>
#include <vector>

#include "quelmar/base/limits.hpp"
#include "quelmar/base/recent_by_digest.hpp"
#include "quelmar/container/bch.hpp"
#include "quelmar/container/compression.hpp"
#include "quelmar/container/schema_stream_digest.hpp"

namespace quelmar {
namespace {

// A fixed cap, independent of ReadLimits: the schema of a real file
// inflates to well under a megabyte.
constexpr std::uint64_t kClassTableInflateCap = max_inflated_bytes;
// The schema stream's first room, in halves of its stored size: more than
// any schema inflates to (a project's 2.7 to 3 times, a family's up to
// 3.4), so that one inflate takes it. The stream goes on past its member,
// so the size its last four bytes state is never its own; taken for the
// room, it made one of 5.8 times the stream, and the usual room of 8
// times, copied out of at its exact length, held both at once: the peak of
// a small project's open. The class table's parse trims the slack before
// it reads the stream (see `parse_class_table_consuming`).
constexpr std::uint64_t kSchemaRoomHalvesPerByte = 7;
// Named to the inflater as the stream's own kind of room, so that a first
// room within a third of the output keeps it in place.
constexpr std::uint64_t kSchemaRoomPerByte = 4;

// Both readings of a file's schema stream, made from one inflate of it:
// the class table and the tolerant formats schema the global scan walks
// by. Each reading inflated the stream on its own before, twice per open.
// The table's parse failure is kept (the formats schema is still read
// from the same bytes); a read or inflate failure is the fill's own.
//
// Of the formats schema only the classes the global scan can use are kept
// (see parse_scanned_formats_classes): the whole of it held nearly the
// file's size for as long as the file was open. The whole is parsed anew
// when asked for, from the stream inflated anew: nothing keeps the stream
// (the class table keeps a compact copy of its class records), and only
// tools ask for the whole.
struct FileSchemas {
  RvtResult<std::shared_ptr<const ClassTable>> table;
  std::shared_ptr<const FormatsSchema> scanned_formats;
};

// The schemas a file's schema stream parses to, shared by every file
// opened over the same stream bytes (the framing and so the payload follow
// from them): a commit reads its input and then its output, a save reads
// the file it wrote, and each would parse the same schema again.
RecentByDigest<std::shared_ptr<const FileSchemas>>& recent_schemas() {
  static RecentByDigest<std::shared_ptr<const FileSchemas>> cache(4);
  return cache;
}

// One file's handle on its schemas, which may be shared with other files.
struct FileSchemasHandle {
  std::shared_ptr<const FileSchemas> schemas;
};

// The inflated schema stream. The stored payload goes once it is inflated:
// the parse beside it is the peak of a small file's open.
RvtResult<std::vector<std::uint8_t>> inflated_schema_stream(const RvtFile& file) {
  // Judging the framing inflates the stream (the payload it judges by is
  // this payload): where this read is the one that judges, as on the first
  // open of a file in a process, its member is taken as it was inflated,
  // in the room this read would give it. A failure to judge is left to the
  // payload's read, which reports it as ever.
  std::optional<RvtFile::JudgedSchemaMember> judged;
  if (file.stream_size("Formats/Latest").value_or(0) >= checksum_block_bytes) {
    const std::uint64_t stored = *file.stream_size("Formats/Latest");
    (void)file.checksum_blocks_keeping_member(judged, stored * kSchemaRoomHalvesPerByte / 2,
                                              kSchemaRoomPerByte);
  }
  // The member the judgment inflated is this read's output where this read
  // would start at the same place: a gzip header of the plain ten bytes at
  // the payload's start. Those are the stored stream's first ten (a block's
  // checksum words close it), read alone: the judgment read the stream
  // whole as the payload's read would, and the payload was read whole only
  // for them.
  const auto plain_header = [](std::span<const std::uint8_t> p) {
    return p.size() >= 10 && p[0] == 0x1F && p[1] == 0x8B && p[2] == 0x08 && p[3] == 0;
  };
  if (judged && judged->at == 0) {
    std::array<std::uint8_t, 10> head{};
    if (auto stream = file.compound().open_stream("/Formats/Latest"))
      if (auto got = stream->read(head); got && *got == head.size() && plain_header(head))
        return std::move(judged->inflated);
  }
  auto payload = file.read_stream_payload("Formats/Latest", file.limits().max_stream_bytes);
  if (!payload) return fail(std::move(payload.error()));
  if (judged && judged->at == 0 && plain_header(*payload)) return std::move(judged->inflated);
  return inflate_after_gzip_header(*payload, 0, kClassTableInflateCap, kSchemaRoomPerByte,
                                   payload->size() * kSchemaRoomHalvesPerByte / 2);
}

RvtResult<std::shared_ptr<const FileSchemas>> parse_file_schemas(const RvtFile& file) {
  // The stream as stored is the key (the framing follows from it), digested
  // once per file where the framing was judged.
  auto digest = schema_stream_digest(file);
  if (!digest) return fail(std::move(digest.error()));
  const BytesDigest key = *digest;
  if (auto known = recent_schemas().find(key)) return std::move(*known);
  auto inflated = inflated_schema_stream(file);
  if (!inflated) return fail(std::move(inflated.error()));
  // No table keeps the stream: the parse takes it, with the room the
  // inflate left past the output (up to a third).
  auto schemas = std::make_shared<FileSchemas>();
  schemas->scanned_formats =
      std::make_shared<const FormatsSchema>(parse_scanned_formats_classes(*inflated));
  auto parsed = parse_class_table_consuming(std::move(*inflated));
  if (parsed) {
    schemas->table = std::make_shared<const ClassTable>(std::move(*parsed));
  } else {
    schemas->table = fail(std::move(parsed.error()));
  }
  std::shared_ptr<const FileSchemas> shared = std::move(schemas);
  recent_schemas().remember(key, shared);
  return shared;
}

RvtResult<std::shared_ptr<const FileSchemas>> file_schemas(const RvtFile& file) {
  auto shared = file.cached<FileSchemasHandle>([&file]() -> RvtResult<FileSchemasHandle> {
    auto schemas = parse_file_schemas(file);
    if (!schemas) return fail(std::move(schemas.error()));
    return FileSchemasHandle{std::move(*schemas)};
  });
  if (!shared) return fail(std::move(shared.error()));
  return (*shared)->schemas;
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
  auto schemas = file_schemas(file);
  if (!schemas) return fail(std::move(schemas.error()));
  return (*schemas)->table;
}

RvtResult<std::shared_ptr<const FormatsSchema>> formats_schema(const RvtFile& file) {
  // What the file's schemas refused is refused the same way here.
  auto schemas = file_schemas(file);
  if (!schemas) return fail(std::move(schemas.error()));
  auto inflated = inflated_schema_stream(file);
  if (!inflated) return fail(std::move(inflated.error()));
  return std::make_shared<const FormatsSchema>(parse_formats_schema(*inflated));
}

RvtResult<std::shared_ptr<const FormatsSchema>> scanned_formats_schema(const RvtFile& file) {
  auto schemas = file_schemas(file);
  if (!schemas) return fail(std::move(schemas.error()));
  return (*schemas)->scanned_formats;
}

RvtResult<ClassTable> class_table_copy(const RvtFile& file) {
  auto shared = class_table(file);
  if (!shared) return fail(std::move(shared.error()));
  return ClassTable(**shared);
}

}  // namespace quelmar
