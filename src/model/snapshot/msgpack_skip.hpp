#pragma once

// Passing over one MessagePack value without decoding it, so that a reader
// can find where a large field ends and hand its bytes to another thread.

#include <cstddef>
#include <cstdint>
#include <span>

namespace dorvek::snapshot {

// Moves `offset` past the one value there without building anything: a
// count of the values still owed stands in for a stack, so neither the
// nesting nor a header's count costs memory. False (and `offset` as it
// was) when the bytes end first or hold the one marker MessagePack does not
// have (0xC1).
bool skip_msgpack_value(std::span<const std::uint8_t> bytes, std::size_t& offset);

}  // namespace dorvek::snapshot
