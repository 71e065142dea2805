#pragma once

// Reading a large stream's payload with the pool's threads, each copying
// its own share of the stream's sectors straight to where the payload
// keeps them (the checksum words left out as they are copied): the read of
// a project's first partition is otherwise one thread's copy of megabytes
// and a second pass that closes the gaps, while the rest of the pool waits
// for it.

#include <cstdint>
#include <string_view>
#include <vector>

#include "quelmar/base/error.hpp"

namespace quelmar {

class RvtFile;

// The bytes `RvtFile::read_stream_payload` gives, and its errors: a stream
// that is small, refused, or whose sectors do not read is read by it.
RvtResult<std::vector<std::uint8_t>> read_stream_payload_on_pool(const RvtFile& file,
                                                                 std::string_view name,
                                                                 std::uint64_t limit);

}  // namespace quelmar
