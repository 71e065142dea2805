#include "quelmar/ifc/msgpack_tree.hpp"

#include <algorithm>
#include <bit>
#include <limits>

namespace quelmar {
namespace {

constexpr const char* kEndInMarker = "IO error while reading marker: failed to fill whole buffer";
constexpr const char* kEndInData = "IO error while reading data: failed to fill whole buffer";

std::uint64_t load_be(const std::uint8_t* p, int n) {
  std::uint64_t v = 0;
  for (int i = 0; i < n; ++i) v = (v << 8) | p[i];
  return v;
}

struct Open {
  std::uint32_t node;
  std::uint64_t remaining;  // child values still to come (two per map entry)
};

}  // namespace

std::expected<void, std::string> parse_msgpack_value(std::span<const std::uint8_t> input,
                                                     std::size_t& offset, std::size_t max_levels,
                                                     std::size_t levels_used, MsgpackTree& tree) {
  // Subtree sizes and byte counts are 32-bit: no snapshot comes near that.
  if (input.size() > std::numeric_limits<std::uint32_t>::max())
    return std::unexpected(std::string("input too large"));
  tree.input = input;
  tree.nodes.clear();
  // Room for one node per sixteen input bytes (as many bytes of nodes as of
  // input) spares most growth copies of a large model; it is bounded by the
  // input, never by a count the input announces.
  tree.nodes.reserve((input.size() - std::min(offset, input.size())) / 16 + 1);
  std::vector<Open> open;
  const std::uint8_t* const data = input.data();
  const std::size_t end = input.size();
  std::size_t pos = offset;

  auto need = [&](std::size_t n) { return end - pos >= n; };

  for (;;) {
    if (!need(1)) return std::unexpected(std::string(kEndInMarker));
    const std::uint8_t m = data[pos++];
    MsgpackNode node;
    std::uint64_t children = 0;
    bool container = false;
    std::uint64_t payload = 0;  // bytes of a Str, Bin or Ext

    auto read_uint = [&](int n, MsgpackKind kind) -> bool {
      if (!need(static_cast<std::size_t>(n))) return false;
      node.kind = kind;
      node.width = static_cast<std::uint8_t>(n);
      node.u = load_be(data + pos, n);
      pos += n;
      return true;
    };
    auto read_len = [&](int n, std::uint64_t& len) -> bool {
      if (!need(static_cast<std::size_t>(n))) return false;
      len = load_be(data + pos, n);
      pos += n;
      return true;
    };

    bool ok = true;
    if (m <= 0x7F) {
      node.kind = MsgpackKind::Uint;
      node.width = 1;
      node.u = m;
    } else if (m <= 0x8F) {
      node.kind = MsgpackKind::Map;
      children = 2ull * (m & 0x0F);
      node.count = m & 0x0F;
      container = true;
    } else if (m <= 0x9F) {
      node.kind = MsgpackKind::Array;
      children = m & 0x0F;
      node.count = m & 0x0F;
      container = true;
    } else if (m <= 0xBF) {
      node.kind = MsgpackKind::Str;
      payload = m & 0x1F;
    } else if (m >= 0xE0) {
      node.kind = MsgpackKind::Int;
      node.width = 1;
      node.i = static_cast<std::int8_t>(m);
    } else {
      switch (m) {
        case 0xC0: node.kind = MsgpackKind::Nil; break;
        case 0xC2:
          node.kind = MsgpackKind::Bool;
          node.b = false;
          break;
        case 0xC3:
          node.kind = MsgpackKind::Bool;
          node.b = true;
          break;
        case 0xC4:
        case 0xC5:
        case 0xC6:
          node.kind = MsgpackKind::Bin;
          ok = read_len(1 << (m - 0xC4), payload);
          break;
        case 0xC7:
        case 0xC8:
        case 0xC9:
          node.kind = MsgpackKind::Ext;
          ok = read_len(1 << (m - 0xC7), payload);
          payload += 1;  // the type byte
          break;
        case 0xCA:
          ok = need(4);
          if (ok) {
            node.kind = MsgpackKind::F32;
            node.f = std::bit_cast<float>(static_cast<std::uint32_t>(load_be(data + pos, 4)));
            pos += 4;
          }
          break;
        case 0xCB:
          ok = need(8);
          if (ok) {
            node.kind = MsgpackKind::F64;
            node.f = std::bit_cast<double>(load_be(data + pos, 8));
            pos += 8;
          }
          break;
        case 0xCC: ok = read_uint(1, MsgpackKind::Uint); break;
        case 0xCD: ok = read_uint(2, MsgpackKind::Uint); break;
        case 0xCE: ok = read_uint(4, MsgpackKind::Uint); break;
        case 0xCF: ok = read_uint(8, MsgpackKind::Uint); break;
        case 0xD0:
        case 0xD1:
        case 0xD2:
        case 0xD3: {
          const int n = 1 << (m - 0xD0);
          ok = read_uint(n, MsgpackKind::Int);
          if (ok && n < 8) {  // sign-extend
            const int shift = 64 - 8 * n;
            node.i = static_cast<std::int64_t>(node.u << shift) >> shift;
          }
          break;
        }
        case 0xD4:
        case 0xD5:
        case 0xD6:
        case 0xD7:
        case 0xD8:
          node.kind = MsgpackKind::Ext;
          payload = 1 + (1ull << (m - 0xD4));
          break;
        case 0xD9:
        case 0xDA:
        case 0xDB:
          node.kind = MsgpackKind::Str;
          ok = read_len(1 << (m - 0xD9), payload);
          break;
        case 0xDC:
        case 0xDD: {
          node.kind = MsgpackKind::Array;
          ok = read_len(m == 0xDC ? 2 : 4, children);
          node.count = static_cast<std::uint32_t>(children);
          container = true;
          break;
        }
        case 0xDE:
        case 0xDF: {
          node.kind = MsgpackKind::Map;
          std::uint64_t entries = 0;
          ok = read_len(m == 0xDE ? 2 : 4, entries);
          node.count = static_cast<std::uint32_t>(entries);
          children = 2 * entries;
          container = true;
          break;
        }
        default:  // 0xC1 is never used
          return std::unexpected(std::string("wrong msgpack marker Reserved"));
      }
    }
    if (!ok) return std::unexpected(std::string(kEndInData));

    if (node.kind == MsgpackKind::Str || node.kind == MsgpackKind::Bin ||
        node.kind == MsgpackKind::Ext) {
      if (!need(payload)) return std::unexpected(std::string(kEndInData));
      node.offset = pos;
      node.count = static_cast<std::uint32_t>(payload);
      pos += payload;
    }
    if (container) {
      if (levels_used + open.size() + 1 > max_levels)
        return std::unexpected(std::string("depth limit exceeded"));
      // Every child takes at least one byte: a count past the input is a
      // truncated value, refused before anything is set aside for it.
      if (children > end - pos) return std::unexpected(std::string(kEndInMarker));
    }

    const auto index = static_cast<std::uint32_t>(tree.nodes.size());
    if (container) node.subtree = 1;  // an empty one; set when its last child ends
    tree.nodes.push_back(node);
    if (container && children > 0) {
      open.push_back({index, children});
      continue;
    }
    // A finished value closes every container it was the last child of.
    while (!open.empty()) {
      if (--open.back().remaining > 0) break;
      const std::uint32_t at = open.back().node;
      tree.nodes[at].subtree = tree.nodes.size() - at;
      open.pop_back();
    }
    if (open.empty()) break;
  }
  offset = pos;
  return {};
}

}  // namespace quelmar
