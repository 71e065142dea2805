#pragma once

// Reading a stream into a buffer with room behind it: a commit that adds
// records writes the longer stream into the buffer it read, which then
// grows in place instead of moving the whole stream to a larger one.

#include <cstdint>
#include <string_view>
#include <vector>

#include "quelmar/base/error.hpp"

namespace quelmar {

class RvtFile;

// `RvtFile::read_stream`, with the bytes in a buffer whose capacity holds
// `room` more (the same errors).
RvtResult<std::vector<std::uint8_t>> read_stream_with_room(const RvtFile& file,
                                                           std::string_view name,
                                                           std::uint64_t limit, std::size_t room);

}  // namespace quelmar
