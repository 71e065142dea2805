#pragma once

// Opening a file from its path as `SharedBytes` that read it on demand.
//
// Nothing is read at opening: each range is read with `pread`, in whole
// 4,096-byte pages, the first time a reader loads it, and kept in memory
// from then on. Reading instead of mapping the file keeps another program
// that shortens the file from killing this one with SIGBUS: a read past the
// new end is a short read, reported as an error.
//
// A file that changes under us is found out, not half-read: every read
// that fetches new bytes compares the file's length and modification time
// with those seen at opening, and from the first difference on every
// further load fails with an I/O error ("the file changed since it was
// opened", "the file was shortened since it was opened (...)"). Bytes read
// before stay as they were read.
//
// POSIX systems read on demand; elsewhere the file is read whole at opening,
// behind the same interface.

#include <cstdint>
#include <string_view>
#include <vector>

#include "quelmar/base/error.hpp"
#include "quelmar/base/shared_bytes.hpp"

namespace quelmar {

// The file at `path` (UTF-8), refused before anything is allocated for it
// when it is longer than `max_bytes`: a Cfb error "file size N exceeds limit M".
// A path that is not a regular file, or cannot be opened, is an I/O error
// with the system's text ("Is a directory", "No such file or directory").
RvtResult<SharedBytes> read_file_on_demand(std::string_view path, std::uint64_t max_bytes);

// The same bytes held whole in memory: `bytes` itself when held already,
// else the file read once more, straight into one buffer (the pages read
// before stay with their holders and are not copied, so this read never
// holds the file twice over). The errors of `SharedBytes::load`: a file
// changed or shortened since it was opened gives none of its bytes.
RvtResult<SharedBytes> held_whole(const SharedBytes& bytes);

// The bytes as one vector of their own, as `SharedBytes::take_or_copy`
// gives them, but a file read on demand is read once, straight into it
// (`held_whole`), rather than loaded into pages and copied out of them: an
// opener that needs a large file whole holds it once, not twice over.
RvtResult<std::vector<std::uint8_t>> take_whole(SharedBytes bytes);

// Whether both are the very same bytes (one buffer, or one file read on
// demand), not merely equal ones.
bool same_holding(const SharedBytes& a, const SharedBytes& b);

}  // namespace quelmar
