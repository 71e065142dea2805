#pragma once

// Writing a commit's streams into the document it owns, in place: only the
// sectors of the rewritten streams (and of a large stream only those from
// its first changed block on), the FAT, DIFAT and directory entries that
// describe them and the header change; every other byte stays where it is.
// What was not rewritten is proven untouched without being read: before the
// bytes are changed, the file bytes every stream lies in are noted, and the
// new document must place every untouched stream on exactly those bytes,
// none of which was written. The rewritten streams are read back.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "quelmar/base/error.hpp"
#include "quelmar/base/shared_bytes.hpp"
#include "quelmar/cfb/compound_file.hpp"
#include "quelmar/cfb/compound_file_patcher.hpp"
#include "quelmar/writeback/container_write.hpp"

namespace quelmar {

// Where every entry of a document lies, noted before its bytes change.
struct StreamPlacement {
  std::string path;  // "/"-separated, no leading "/"; empty for the root
  cfb::EntryKind kind = cfb::EntryKind::Stream;
  std::uint64_t length = 0;
  std::vector<cfb::ByteExtent> extents;  // streams only
};
using DocumentPlacement = std::vector<StreamPlacement>;

// Nothing when some stream's chain cannot be followed.
std::optional<DocumentPlacement> note_placement(const cfb::CompoundFile& doc);

// Whether every entry can be written in place: each names an existing
// stream kept in regular sectors before and after (the patcher refuses the
// mini stream), so a refusal cannot come after the bytes were changed.
bool patchable_in_place(const cfb::CompoundFile& doc, const std::vector<ContainerEntry>& entries);

// What the in-place write takes from the document while it is still open:
// where every entry lies, and the patcher's tables, read from the open
// document rather than from its bytes again.
struct InPlacePatch {
  DocumentPlacement before;
  cfb::CompoundFilePatcher patcher;
};

// Nothing when some stream's chain cannot be followed or the patcher will
// not take the document (the caller then lays it out afresh); `doc` itself
// is not changed.
std::optional<InPlacePatch> prepare_in_place_patch(const cfb::CompoundFile& doc);

// The entries written into `bytes` (those of the document `patch` was
// prepared from, now owned by the commit) and checked: Cfb "{name}: {why}"
// when a stream cannot be written, MalformedData "rewritten file does not
// read back: {stream}" when the new document does not hold exactly what
// was meant. A tail not encoded yet is encoded straight into its sectors
// and proven by where the new document puts it and by its blocks splitting
// back to the entry's payload; the encoder's error when a block cannot be
// encoded. The new document as the check opened it, over the new bytes.
RvtResult<cfb::CompoundFile> patch_checked_compound_file(
    InPlacePatch patch, std::vector<std::uint8_t> bytes,
    const std::vector<ContainerEntry>& entries);

}  // namespace quelmar
