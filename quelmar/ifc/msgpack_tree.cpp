#include "quelmar/ifc/msgpack_tree.hpp"

#include <algorithm>
#include <bit>
#include <limits>
#include <optional>

#include <oneapi/tbb/parallel_for.h>

#include "quelmar/base/pool_threads.hpp"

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

// Where parsed nodes go: a growing list, or a run's place in a list sized
// beforehand (the parallel parse, which counted the run's nodes first).
struct GrowingNodes {
  MsgpackNodes& nodes;
  std::size_t size() const { return nodes.size(); }
  bool push(const MsgpackNode& n) {
    nodes.push_back(n);
    return true;
  }
  MsgpackNode& operator[](std::size_t i) { return nodes[i]; }
};

struct PlacedNodes {
  MsgpackNode* base;
  std::size_t room;
  std::size_t used = 0;
  std::size_t size() const { return used; }
  bool push(const MsgpackNode& n) {
    if (used == room) return false;
    base[used++] = n;
    return true;
  }
  MsgpackNode& operator[](std::size_t i) { return base[i]; }
};

constexpr const char* kMiscounted = "the nodes of a run were miscounted";

// Parses `values` consecutive values from `offset` into `out` and moves
// `offset` past them. Each stands `levels_used` deep.
template <class Out>
std::expected<void, std::string> parse_values(std::span<const std::uint8_t> input,
                                              std::size_t& offset, std::uint64_t values,
                                              std::size_t max_levels, std::size_t levels_used,
                                              Out& out, std::vector<Open>& open) {
  open.clear();
  const std::uint8_t* const data = input.data();
  const std::size_t end = input.size();
  std::size_t pos = offset;

  auto need = [&](std::size_t n) { return end - pos >= n; };

  for (std::uint64_t left = values; left > 0;) {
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

    const auto index = static_cast<std::uint32_t>(out.size());
    if (container) node.subtree = 1;  // an empty one; set when its last child ends
    if (!out.push(node)) return std::unexpected(std::string(kMiscounted));
    if (container && children > 0) {
      open.push_back({index, children});
      continue;
    }
    // A finished value closes every container it was the last child of.
    while (!open.empty()) {
      if (--open.back().remaining > 0) break;
      const std::uint32_t at = open.back().node;
      out[at].subtree = out.size() - at;
      open.pop_back();
    }
    if (open.empty()) --left;
  }
  offset = pos;
  return {};
}

// ---- The parallel parse of a large value.
//
// One thread walks the value without building anything (skip_msgpack_values,
// which counts the nodes it passes) and cuts it into runs of whole values:
// the children of the top container, and one level further down the
// children of any large array or map among them. The runs then parse on the
// pool, each straight into its place in the node list, whose length the
// walk has counted. The tree is the one the serial parse makes. So are the
// errors: bytes the walk cannot pass (an end too early, the unused marker, a
// count past the input) are left to the serial parse, which words them;
// what a run can still meet is the depth limit, and the first run in byte
// order that meets it gives the error the serial parse would have met first.

struct Piece {
  std::size_t begin = 0;     // where its bytes start
  std::uint64_t values = 0;  // a run: its values; a header: 0
  std::uint64_t nodes = 0;   // a run: its nodes; a header: its whole subtree
  std::size_t levels = 0;    // levels its values stand in
  std::size_t first = 0;     // its first node's index in the tree
  MsgpackNode header;        // a header: the container's node
};

// The array or map header at `pos`: its node and how many child values
// follow it.
bool container_header(std::span<const std::uint8_t> input, std::size_t pos, MsgpackNode& node,
                      std::uint64_t& children, std::size_t& header_bytes) {
  if (pos >= input.size()) return false;
  const std::uint8_t m = input[pos];
  std::uint64_t count = 0;
  bool map = false;
  if (m >= 0x80 && m <= 0x9F) {
    map = m <= 0x8F;
    count = m & 0x0F;
    header_bytes = 1;
  } else if (m >= 0xDC && m <= 0xDF) {
    const int width = (m == 0xDC || m == 0xDE) ? 2 : 4;
    if (input.size() - pos - 1 < static_cast<std::size_t>(width)) return false;
    count = load_be(input.data() + pos + 1, width);
    map = m >= 0xDE;
    header_bytes = 1 + static_cast<std::size_t>(width);
  } else {
    return false;
  }
  node = MsgpackNode{};
  node.kind = map ? MsgpackKind::Map : MsgpackKind::Array;
  node.count = static_cast<std::uint32_t>(count);
  children = map ? 2 * count : count;
  return true;
}

// Cuts the `children` values from `pos` into runs, each standing `levels`
// deep, appended to `pieces`; a large container among them (`split`) gets a
// header piece of its own and its children are cut likewise. False when
// the walk cannot pass the bytes.
bool cut_runs(std::span<const std::uint8_t> input, std::size_t& pos, std::uint64_t children,
              std::size_t levels, std::size_t max_levels, bool split, const MsgpackPoolCuts& cuts,
              std::vector<Piece>& pieces, std::uint64_t& nodes) {
  Piece run;
  const auto close_run = [&] {
    if (run.values > 0) pieces.push_back(run);
    run = Piece{};
  };
  for (std::uint64_t c = 0; c < children; ++c) {
    MsgpackNode node;
    std::uint64_t grand = 0;
    std::size_t header_bytes = 0;
    if (split && container_header(input, pos, node, grand, header_bytes) &&
        grand > cuts.split_children) {
      // Refused before its children: the serial parse words it.
      if (levels + 1 > max_levels || grand > input.size() - pos - header_bytes) return false;
      close_run();
      const std::size_t header_at = pieces.size();
      Piece header;
      header.begin = pos;
      header.levels = levels;
      header.header = node;
      pieces.push_back(header);
      pos += header_bytes;
      std::uint64_t inner = 0;
      if (!cut_runs(input, pos, grand, levels + 1, max_levels, false, cuts, pieces, inner))
        return false;
      pieces[header_at].nodes = 1 + inner;
      nodes += 1 + inner;
      continue;
    }
    if (run.values == 0) {
      run.begin = pos;
      run.levels = levels;
    }
    std::uint64_t passed = 0;
    if (!skip_msgpack_values(input, pos, 1, &passed)) return false;
    ++run.values;
    run.nodes += passed;
    nodes += passed;
    if (run.nodes >= cuts.run_nodes) close_run();
  }
  close_run();
  return true;
}

// The value at `offset` parsed on the pool; none when it is small, not a
// large container, or holds bytes the serial parse must word.
std::optional<std::expected<void, std::string>> parse_on_pool(
    std::span<const std::uint8_t> input, std::size_t& offset, std::size_t max_levels,
    std::size_t levels_used, MsgpackTree& tree, const MsgpackPoolCuts& cuts) {
  if (input.size() - std::min(offset, input.size()) < cuts.min_bytes || pool_threads() < 2)
    return std::nullopt;
  MsgpackNode top;
  std::uint64_t children = 0;
  std::size_t header_bytes = 0;
  if (!container_header(input, offset, top, children, header_bytes) || children == 0)
    return std::nullopt;
  if (levels_used + 1 > max_levels || children > input.size() - offset - header_bytes)
    return std::nullopt;
  std::vector<Piece> pieces;
  std::size_t pos = offset + header_bytes;
  std::uint64_t nodes = 0;
  if (!cut_runs(input, pos, children, levels_used + 1, max_levels, true, cuts, pieces, nodes))
    return std::nullopt;
  if (pieces.size() < 2) return std::nullopt;

  std::size_t first = 1;
  for (Piece& p : pieces) {
    p.first = first;
    first += p.values > 0 ? p.nodes : 1;
  }
  tree.nodes.clear();
  tree.nodes.resize(1 + nodes);
  top.subtree = 1 + nodes;
  tree.nodes[0] = top;
  std::vector<std::string> errors(pieces.size());
  std::vector<char> failed(pieces.size(), 0);
  tbb::parallel_for(std::size_t{0}, pieces.size(), [&](std::size_t i) {
    const Piece& p = pieces[i];
    if (p.values == 0) {
      MsgpackNode header = p.header;
      header.subtree = p.nodes;
      tree.nodes[p.first] = header;
      return;
    }
    PlacedNodes out{tree.nodes.data() + p.first, static_cast<std::size_t>(p.nodes)};
    std::vector<Open> open;
    std::size_t at = p.begin;
    auto parsed = parse_values(input, at, p.values, max_levels, p.levels, out, open);
    if (parsed && out.used != p.nodes) parsed = std::unexpected(std::string(kMiscounted));
    if (!parsed) {
      errors[i] = std::move(parsed.error());
      failed[i] = 1;
    }
  });
  for (std::size_t i = 0; i < pieces.size(); ++i)
    if (failed[i]) return std::unexpected(std::move(errors[i]));
  offset = pos;
  return std::expected<void, std::string>{};
}

}  // namespace

bool skip_msgpack_values(std::span<const std::uint8_t> bytes, std::size_t& offset,
                         std::uint64_t values, std::uint64_t* nodes) {
  std::uint64_t owed = values;
  std::uint64_t passed = 0;
  std::size_t at = offset;
  const auto big_endian = [&](std::size_t width, std::uint64_t& out) {
    if (bytes.size() - at < width) return false;
    out = load_be(bytes.data() + at, static_cast<int>(width));
    at += width;
    return true;
  };
  const auto pass = [&](std::uint64_t n) {
    if (bytes.size() - at < n) return false;
    at += static_cast<std::size_t>(n);
    return true;
  };
  while (owed > 0) {
    if (at >= bytes.size()) return false;
    const std::uint8_t m = bytes[at++];
    --owed;
    ++passed;
    std::uint64_t n = 0;
    if (m <= 0x7F || m >= 0xE0 || m == 0xC0 || m == 0xC2 || m == 0xC3) continue;
    if ((m & 0xF0) == 0x80) {
      owed += 2u * (m & 0x0Fu);
    } else if ((m & 0xF0) == 0x90) {
      owed += m & 0x0Fu;
    } else if ((m & 0xE0) == 0xA0) {
      if (!pass(m & 0x1Fu)) return false;
    } else {
      switch (m) {
        case 0xC4:
        case 0xD9:
          if (!big_endian(1, n) || !pass(n)) return false;
          break;
        case 0xC5:
        case 0xDA:
          if (!big_endian(2, n) || !pass(n)) return false;
          break;
        case 0xC6:
        case 0xDB:
          if (!big_endian(4, n) || !pass(n)) return false;
          break;
        case 0xC7:
          if (!big_endian(1, n) || !pass(n + 1)) return false;
          break;
        case 0xC8:
          if (!big_endian(2, n) || !pass(n + 1)) return false;
          break;
        case 0xC9:
          if (!big_endian(4, n) || !pass(n + 1)) return false;
          break;
        case 0xCC:
        case 0xD0:
          if (!pass(1)) return false;
          break;
        case 0xCD:
        case 0xD1:
          if (!pass(2)) return false;
          break;
        case 0xCA:
        case 0xCE:
        case 0xD2:
          if (!pass(4)) return false;
          break;
        case 0xCB:
        case 0xCF:
        case 0xD3:
          if (!pass(8)) return false;
          break;
        case 0xD4:
          if (!pass(2)) return false;
          break;
        case 0xD5:
          if (!pass(3)) return false;
          break;
        case 0xD6:
          if (!pass(5)) return false;
          break;
        case 0xD7:
          if (!pass(9)) return false;
          break;
        case 0xD8:
          if (!pass(17)) return false;
          break;
        case 0xDC:
        case 0xDD:
          if (!big_endian(m == 0xDC ? 2 : 4, n)) return false;
          // A count no input could hold ends the walk before it is added.
          if (n > bytes.size() - at) return false;
          owed += n;
          break;
        case 0xDE:
        case 0xDF:
          if (!big_endian(m == 0xDE ? 2 : 4, n)) return false;
          if (2 * n > bytes.size() - at) return false;
          owed += 2 * n;
          break;
        default: return false;  // 0xC1
      }
    }
  }
  offset = at;
  if (nodes != nullptr) *nodes = passed;
  return true;
}

std::expected<void, std::string> parse_msgpack_value(std::span<const std::uint8_t> input,
                                                     std::size_t& offset, std::size_t max_levels,
                                                     std::size_t levels_used, MsgpackTree& tree,
                                                     const MsgpackPoolCuts& cuts) {
  // Subtree sizes and byte counts are 32-bit: no snapshot comes near that.
  if (input.size() > std::numeric_limits<std::uint32_t>::max())
    return std::unexpected(std::string("input too large"));
  tree.input = input;
  if (auto pooled = parse_on_pool(input, offset, max_levels, levels_used, tree, cuts))
    return *pooled;
  tree.nodes.clear();
  // Room for one node per sixteen input bytes (as many bytes of nodes as of
  // input) spares most growth copies of a large model; it is bounded by the
  // input, never by a count the input announces.
  tree.nodes.reserve((input.size() - std::min(offset, input.size())) / 16 + 1);
  std::vector<Open> open;
  GrowingNodes out{tree.nodes};
  return parse_values(input, offset, 1, max_levels, levels_used, out, open);
}

}  // namespace quelmar
