#include "quelmar/ifc/msgpack_tree.hpp"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/task_arena.h>

#include "quelmar/ifc/msgpack_writer.hpp"

namespace quelmar {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct Parsed {
  std::expected<void, std::string> result;
  std::size_t offset = 0;
  MsgpackTree tree;
};

Parsed parse_at(const Bytes& bytes, std::size_t offset, std::size_t max_levels,
                std::size_t levels_used, int threads) {
  Parsed p;
  p.offset = offset;
  const auto run = [&] {
    p.result = parse_msgpack_value(bytes, p.offset, max_levels, levels_used, p.tree);
  };
  if (threads == 1) {
    const tbb::global_control one(tbb::global_control::max_allowed_parallelism, 1);
    run();
  } else {
    // An arena of its own: the pool is used even on a machine of one core.
    tbb::task_arena arena(threads);
    arena.execute(run);
  }
  return p;
}

// Two trees are the same when every node is the same to the bit (its
// padding aside).
void expect_same_tree(const MsgpackTree& a, const MsgpackTree& b, const std::string& what) {
  ASSERT_EQ(a.nodes.size(), b.nodes.size()) << what;
  for (std::size_t i = 0; i < a.nodes.size(); ++i)
    if (a.nodes[i].kind != b.nodes[i].kind || a.nodes[i].width != b.nodes[i].width ||
        a.nodes[i].count != b.nodes[i].count || a.nodes[i].u != b.nodes[i].u) {
      ADD_FAILURE() << what << ": node " << i << " differs";
      return;
    }
}

// A record of mixed values, as an element or an entity stores them. Its
// first value, nil, is where the tests below put their faults.
void element(MsgpackWriter& w, std::uint64_t i) {
  w.array_header(7);
  w.nil();
  w.str("element " + std::to_string(i));
  w.uint(i);
  w.f64(static_cast<double>(i) * 0.25);
  w.sint(-static_cast<std::int64_t>(i % 1000));
  w.array_header(i % 3);
  for (std::uint64_t k = 0; k < i % 3; ++k) w.point3(std::array<double, 3>{1.0, 2.0, 3.0});
  if (i % 2) {
    w.nil();
  } else {
    w.map_header(1);
    w.str("k");
    w.boolean(true);
  }
}

// The forms a large stored value takes, each past the size the pool takes.
struct Shape {
  const char* what;
  std::function<void(MsgpackWriter&)> write;
};

std::vector<Shape> shapes() {
  constexpr std::uint64_t kMany = 40'000;
  return {
      {"a record whose one field is a long list (the building model)",
       [](MsgpackWriter& w) {
         w.array_header(4);
         w.str("name");
         w.nil();
         w.array_header(kMany);
         for (std::uint64_t i = 0; i < kMany; ++i) element(w, i);
         w.array_header(2);
         w.uint(1);
         w.uint(2);
       }},
      {"a long map of ids to records (the element map)",
       [](MsgpackWriter& w) {
         w.map_header(kMany);
         for (std::uint64_t i = 0; i < kMany; ++i) {
           w.uint(i * 7);
           element(w, i);
         }
       }},
      {"a map whose values are long lists, among short ones",
       [](MsgpackWriter& w) {
         w.map_header(5);
         for (std::uint64_t f = 0; f < 5; ++f) {
           w.str("field" + std::to_string(f));
           const std::uint64_t n = f % 2 ? kMany / 4 : 3;
           w.map_header(n);
           for (std::uint64_t i = 0; i < n; ++i) {
             w.uint(i);
             element(w, i + f);
           }
         }
       }},
      {"a list of long lists (only two levels are cut)",
       [](MsgpackWriter& w) {
         w.array_header(3);
         for (int l = 0; l < 3; ++l) {
           w.array_header(kMany / 3);
           w.array_header(2000);
           for (int k = 0; k < 2000; ++k) w.uint(k);
           for (std::uint64_t i = 1; i < kMany / 3; ++i) element(w, i);
         }
       }},
  };
}

Bytes written(const Shape& shape, std::size_t lead = 0) {
  Bytes bytes(lead, 0xC0);
  MsgpackWriter w(bytes);
  shape.write(w);
  bytes.push_back(0xC3);  // what follows the value is not its
  return bytes;
}

TEST(MsgpackTreeParallel, GivesTheTreeAndEndOfOneThread) {
  for (const Shape& shape : shapes()) {
    const Bytes bytes = written(shape, 3);
    ASSERT_GT(bytes.size(), std::size_t{1} << 20) << shape.what;
    const Parsed one = parse_at(bytes, 3, 1024, 2, 1);
    ASSERT_TRUE(one.result) << shape.what << ": " << one.result.error();
    EXPECT_EQ(one.offset, bytes.size() - 1) << shape.what;
    for (const int threads : {2, 4}) {
      const Parsed pooled = parse_at(bytes, 3, 1024, 2, threads);
      ASSERT_TRUE(pooled.result) << shape.what << ": " << pooled.result.error();
      EXPECT_EQ(pooled.offset, one.offset) << shape.what;
      expect_same_tree(one.tree, pooled.tree, shape.what);
      // The tree walks as a tree: the root's subtree is every node.
      EXPECT_EQ(pooled.tree.nodes[0].size(), pooled.tree.nodes.size()) << shape.what;
    }
    // The walk that cuts the runs counts the nodes the parse makes.
    std::size_t at = 3;
    std::uint64_t nodes = 0;
    ASSERT_TRUE(skip_msgpack_values(bytes, at, 1, &nodes)) << shape.what;
    EXPECT_EQ(at, one.offset) << shape.what;
    EXPECT_EQ(nodes, one.tree.nodes.size()) << shape.what;
  }
}

// A fault deep inside a large value must give the error, and leave the
// offset, as parsing on one thread does: a depth past the limit in a late
// run while an early one is whole, bytes cut short, the unused marker, a
// count past the input, and two faults of which the first must win.
TEST(MsgpackTreeParallel, RefusesAsOneThreadDoes) {
  // The list's points stand five levels deep.
  constexpr std::size_t kDeepest = 5;
  const Shape list = shapes()[0];
  const Bytes whole = written(list);
  // The nil that opens the first element after a given byte.
  const auto fault_at = [&](std::size_t from) {
    std::size_t at = from;
    while (!(whole[at] == 0x97 && whole[at + 1] == 0xC0 && (whole[at + 2] & 0xE0) == 0xA0)) ++at;
    return at + 1;
  };
  const auto with = [&](std::vector<std::pair<std::size_t, Bytes>> faults) {
    Bytes b = whole;
    // From the last, so that an insertion moves no later fault.
    for (auto f = faults.rbegin(); f != faults.rend(); ++f) {
      b.erase(b.begin() + static_cast<std::ptrdiff_t>(f->first));
      b.insert(b.begin() + static_cast<std::ptrdiff_t>(f->first), f->second.begin(),
               f->second.end());
    }
    return b;
  };
  const Bytes too_deep{0x91, 0x91, 0x91, 0xC0};  // three levels where the deepest has two
  const Bytes unused{0xC1};
  const Bytes huge_count{0xDD, 0x7F, 0xFF, 0xFF, 0xF0};
  const std::size_t early = fault_at(whole.size() / 8);
  const std::size_t late = fault_at(whole.size() * 3 / 4);
  struct Case {
    const char* what;
    Bytes bytes;
    std::string error;
  };
  const std::string end = "IO error while reading marker: failed to fill whole buffer";
  const std::vector<Case> cases = {
      {"nesting past the limit in a late element", with({{late, too_deep}}),
       "depth limit exceeded"},
      {"the value cut short", Bytes(whole.begin(), whole.begin() + late), end},
      {"the unused marker in a late element", with({{late, unused}}),
       "wrong msgpack marker Reserved"},
      {"a list announcing more values than bytes follow", with({{late, huge_count}}), end},
      {"too deep early and the unused marker late: the early fault",
       with({{early, too_deep}, {late, unused}}), "depth limit exceeded"},
      {"the unused marker early and too deep late: the early fault",
       with({{early, unused}, {late, too_deep}}), "wrong msgpack marker Reserved"},
      {"too deep early and late: the early one", with({{early, too_deep}, {late, too_deep}}),
       "depth limit exceeded"},
  };
  for (const Case& c : cases) {
    const Bytes& bytes = c.bytes;
    const Parsed one = parse_at(bytes, 0, kDeepest, 0, 1);
    ASSERT_FALSE(one.result) << c.what;
    EXPECT_EQ(one.result.error(), c.error) << c.what;
    EXPECT_EQ(one.offset, 0u) << c.what;
    const Parsed pooled = parse_at(bytes, 0, kDeepest, 0, 4);
    ASSERT_FALSE(pooled.result) << c.what;
    EXPECT_EQ(pooled.result.error(), c.error) << c.what;
    EXPECT_EQ(pooled.offset, 0u) << c.what;
  }
  // The depth limit as the whole value stands: the same value one level
  // less deep inside its enclosing record parses on both roads.
  const Parsed shallow = parse_at(whole, 0, kDeepest, 0, 4);
  EXPECT_TRUE(shallow.result) << shallow.result.error();
  const Parsed deep = parse_at(whole, 0, kDeepest, 1, 4);
  ASSERT_FALSE(deep.result);
  EXPECT_EQ(deep.result.error(), "depth limit exceeded");
}

}  // namespace
}  // namespace quelmar
