#pragma once

// One MessagePack value parsed into a flat list of nodes in document order:
// a container's children follow it, and `size()` says how many nodes its whole
// subtree takes, so a reader steps over a value in one addition. Texts and
// byte strings stay views into the input.
//
// A large value is parsed on the pool when more than one thread may run:
// one walk cuts it into runs of whole values that parse side by side, each
// into its place in the node list. The tree and the error are those of
// parsing on one thread.
//
// Parsing keeps its open containers on an explicit stack and refuses a value
// nested more than `max_levels` arrays and maps deep ("depth limit exceeded")
// before it descends; a count announced by a header is never trusted for an
// allocation (the node list grows as values arrive). The input must outlive
// the tree.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace quelmar {

enum class MsgpackKind : std::uint8_t { Nil, Bool, Uint, Int, F32, F64, Str, Bin, Array, Map, Ext };

struct MsgpackNode {
  MsgpackKind kind = MsgpackKind::Nil;
  // Bytes of the integer encoding (1 for a fixint, 1, 2, 4 or 8): a buffered
  // reader takes only 8- and 64-bit unsigned integers as identifiers.
  std::uint8_t width = 0;
  // Array: elements; Map: entries; Str, Bin, Ext: bytes.
  std::uint32_t count = 0;
  union {
    std::uint64_t u = 0;
    std::int64_t i;
    double f;
    bool b;
    std::uint64_t offset;   // Str, Bin, Ext: where the bytes start in the input
    std::uint64_t subtree;  // Array, Map: nodes of the whole subtree, this one included
  };

  bool container() const { return kind == MsgpackKind::Array || kind == MsgpackKind::Map; }
  // Nodes of the value's whole subtree, this one included.
  std::uint64_t size() const { return container() ? subtree : 1; }
};
// Sixteen bytes a node: a large model's tree is most of what decoding touches.
static_assert(sizeof(MsgpackNode) == 16);

// Leaves the nodes a resize adds unwritten (a node's bytes are all its
// state): the parallel parse sizes the list and then writes every node
// once from the pool, so its pages are first touched there, on many
// threads, instead of by one thread zeroing a quarter of a gigabyte.
template <class T>
struct UnwrittenAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = UnwrittenAllocator<U>;
  };
  UnwrittenAllocator() = default;
  template <class U>
  UnwrittenAllocator(const UnwrittenAllocator<U>&) noexcept {}
  template <class U>
  void construct(U*) noexcept {}
  template <class U, class... Args>
  void construct(U* at, Args&&... args) {
    ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
  }
};
static_assert(std::is_trivially_copyable_v<MsgpackNode> &&
              std::is_trivially_destructible_v<MsgpackNode>);

using MsgpackNodes = std::vector<MsgpackNode, UnwrittenAllocator<MsgpackNode>>;

struct MsgpackTree {
  std::span<const std::uint8_t> input;
  MsgpackNodes nodes;

  std::string_view bytes_of(const MsgpackNode& n) const {
    return {reinterpret_cast<const char*>(input.data() + n.offset), n.count};
  }
  // The node after the subtree at `index`.
  std::uint32_t next(std::uint32_t index) const {
    return index + static_cast<std::uint32_t>(nodes[index].size());
  }
};

// Where a parse takes the pool: a value of at least `min_bytes` of input
// (counted to the input's end), cut into runs of at least `run_nodes` nodes;
// among the top container's children, one of more than `split_children`
// children is cut into runs too. The defaults suit a large model; tests and
// the fuzz target lower them to reach the pool with small values.
struct MsgpackPoolCuts {
  std::size_t min_bytes = std::size_t{1} << 20;
  std::uint64_t run_nodes = 32'768;
  std::uint64_t split_children = 1'024;
};

// Parses one value starting at `offset` into `tree` (reusing its storage) and
// moves `offset` past it. `levels_used` is how deep the value already stands.
[[nodiscard]] std::expected<void, std::string> parse_msgpack_value(
    std::span<const std::uint8_t> input, std::size_t& offset, std::size_t max_levels,
    std::size_t levels_used, MsgpackTree& tree, const MsgpackPoolCuts& cuts = {});

// Moves `offset` past `values` consecutive values without building
// anything: a count of the values still owed stands in for a stack, so
// neither the nesting nor a header's count costs memory. `nodes`, when
// given, is set to how many values were passed, containers and their
// children each counting one (the nodes parsing them makes). False (and
// `offset` as it was) when the bytes end first, a count is past what the
// bytes could hold, or they hold the one marker MessagePack does not have
// (0xC1); nesting is not checked.
[[nodiscard]] bool skip_msgpack_values(std::span<const std::uint8_t> bytes, std::size_t& offset,
                                       std::uint64_t values, std::uint64_t* nodes = nullptr);

}  // namespace quelmar
