// The MessagePack tree on hostile bytes, parsed on one thread and on the
// pool with cuts small enough that any input is cut into many runs: both
// must give the same tree, the same end and the same error, and neither may
// crash or allocate for a count the bytes do not hold.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/task_arena.h>

#include "quelmar/ifc/msgpack_tree.hpp"

namespace {

bool same_node(const quelmar::MsgpackNode& a, const quelmar::MsgpackNode& b) {
  return a.kind == b.kind && a.width == b.width && a.count == b.count && a.u == b.u;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2 || size > (1u << 16)) return 0;
  // The first byte picks the nesting limit and the cuts; the rest is the value.
  const std::uint8_t knobs = data[0];
  const auto input = std::span(data + 1, size - 1);
  const std::size_t max_levels = 1 + (knobs & 0x0F);
  const quelmar::MsgpackPoolCuts cuts{0, 1u + ((knobs >> 4) & 0x03), (knobs >> 6) & 0x03u};

  std::size_t serial_end = 0;
  quelmar::MsgpackTree serial;
  std::expected<void, std::string> one;
  {
    const tbb::global_control single(tbb::global_control::max_allowed_parallelism, 1);
    one = quelmar::parse_msgpack_value(input, serial_end, max_levels, 0, serial, cuts);
  }
  std::size_t pooled_end = 0;
  quelmar::MsgpackTree pooled;
  std::expected<void, std::string> many;
  tbb::task_arena arena(4);
  arena.execute(
      [&] { many = quelmar::parse_msgpack_value(input, pooled_end, max_levels, 0, pooled, cuts); });

  if (one.has_value() != many.has_value()) std::abort();
  if (!one) {
    if (one.error() != many.error() || serial_end != 0 || pooled_end != 0) std::abort();
    return 0;
  }
  if (serial_end != pooled_end || serial.nodes.size() != pooled.nodes.size()) std::abort();
  for (std::size_t i = 0; i < serial.nodes.size(); ++i)
    if (!same_node(serial.nodes[i], pooled.nodes[i])) std::abort();
  // The walk the cuts are made by passes the value and counts its nodes.
  std::size_t walked = 0;
  std::uint64_t nodes = 0;
  if (!quelmar::skip_msgpack_values(input, walked, 1, &nodes) || walked != serial_end ||
      nodes != serial.nodes.size())
    std::abort();
  return 0;
}
