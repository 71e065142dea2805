#pragma once

// Writing new mesh DirectShape elements into a project, and removing listed
// elements in the same commit. Each new element gets the next free id (which
// is also its graphics tag), its header, element and graphics records built
// from verified objects in the file's own class layout, and is placed beside
// an existing element whose three records lie in one partition (the
// anchor). The committed file is then read back: every new id must be in
// the element table, every removed one gone, and every new record stored
// once, byte for byte as built (the table and the rewritten streams as the
// commit's own read-back of the new document found them). Anything else
// refuses the whole call, and the caller keeps the bytes it had.
//
// Refusals (MalformedData): "DirectShape application data has no shape",
// "unsupported Revit release for DirectShape creation" (outside 2015 to
// 2027), "invalid DirectShape material reference", "no material class in
// DirectShape project", "DirectShape materials not found: {ids}", "no
// complete model element record frames for DirectShape insertion",
// "DirectShape graphics tag exceeds signed 32-bit range", "invalid model
// category or level for {name}", "DirectShape records refused: {refused}",
// "DirectShape element-table verification failed", "DirectShape {id} has
// mismatched or duplicate native records", "missing native DirectShape
// records after reopening the RVT"; and those of reading, the builders and
// the commit, unchanged.

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "quelmar/base/error.hpp"
#include "quelmar/direct_shape/direct_shape_request.hpp"

namespace quelmar {

class RvtFile;

// The Revit releases whose files take new DirectShapes: the class layouts
// the builders know.
inline constexpr std::uint32_t kFirstDirectShapeRelease = 2015;
inline constexpr std::uint32_t kLastDirectShapeRelease = 2027;

struct DirectShapeWrite {
  std::vector<std::uint8_t> bytes;
  std::vector<std::int64_t> ids;  // one per request, in request order
};

// Request index → the application payload that shape carries.
using DirectShapePayloads = std::map<std::size_t, std::string>;

[[nodiscard]] RvtResult<DirectShapeWrite> create_direct_shapes(
    std::vector<std::uint8_t> bytes, std::span<const DirectShapeRequest> requests,
    const DirectShapePayloads& payloads, std::span<const std::int64_t> deleted_ids);

// The same on a file handed over to the creation, as the editor holds its
// open project: where its records lie (the scan of every partition that the
// anchor search, the check that no record is stored under a new id and the
// commit all use) is found once per open file and reused, so a creation on
// a file that has it costs no scan. The file's bytes are written in place
// when nothing else holds them.
[[nodiscard]] RvtResult<DirectShapeWrite> create_direct_shapes(
    RvtFile&& file, std::span<const DirectShapeRequest> requests,
    const DirectShapePayloads& payloads, std::span<const std::int64_t> deleted_ids);

// Without application payloads (coordination copies).
[[nodiscard]] RvtResult<DirectShapeWrite> create_direct_shapes_plain(
    std::vector<std::uint8_t> bytes, std::span<const DirectShapeRequest> requests,
    std::span<const std::int64_t> deleted_ids);

// The lowest element-table id, not among `deleted_ids`, whose header,
// element and graphics records are each stored once, all in one partition
// (preferring one whose records each lie within one frame).
[[nodiscard]] RvtResult<std::int64_t> find_insertion_anchor(
    const RvtFile& file, std::span<const std::int64_t> deleted_ids);

}  // namespace quelmar
