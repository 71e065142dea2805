/*
 * Passes one MessagePack value by asking the library's skipper for exactly one.
 */
#include "src/model/snapshot/msgpack_skip.hpp"

#include "quelmar/ifc/msgpack_tree.hpp"

namespace dorvek::snapshot {

bool skip_msgpack_value(std::span<const std::uint8_t> bytes, std::size_t& offset) {
  return quelmar::skip_msgpack_values(bytes, offset, 1);
}

}  // namespace dorvek::snapshot
