#include "quelmar/grep_mesh/alike_mesh_lists.hpp"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <utility>
#include <vector>

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/parallel_invoke.h>

#include "quelmar/base/alike_lists.hpp"
#include "quelmar/base/pool_threads.hpp"
#include "quelmar/grep_mesh/same_bits.hpp"

namespace quelmar {
namespace {

// A list's hash taken eight items at a time in four lanes of their own: the
// lists are the bulk of a mesh, and one chain of multiplies over all of
// them (AlikeLists' own hash takes the items one by one) was most of the
// sharing's time. Which lists share does not hang on the hash: a key only
// narrows the lists compared.
template <class T>
std::size_t list_key(const SharedList<T>& list) {
  static_assert(sizeof(T) == 4);
  constexpr std::uint64_t kMix = 0x9e3779b97f4a7c15ULL;
  const auto* bytes = reinterpret_cast<const unsigned char*>(list.data());
  const std::size_t n = list.size();
  std::uint64_t lanes[4] = {n * kMix, n + 1, n + 2, n + 3};
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8)
    for (int lane = 0; lane < 4; ++lane) {
      std::uint64_t word;
      std::memcpy(&word, bytes + 4 * i + 8 * lane, 8);
      lanes[lane] = (lanes[lane] ^ word) * kMix;
      lanes[lane] ^= lanes[lane] >> 32;
    }
  std::uint64_t h = lanes[0];
  for (int lane = 1; lane < 4; ++lane) h = (h ^ lanes[lane]) * kMix;
  for (; i < n; ++i) {
    std::uint32_t item;
    std::memcpy(&item, bytes + 4 * i, 4);
    h = (h ^ item) * kMix;
  }
  return static_cast<std::size_t>(h ^ (h >> 29));
}

// The lists lie all over the heap, each behind a block of its own, and are
// read once: on a large project nearly all of the sharing's time was spent
// waiting for them. A pass asks for what it reads some lists ahead, in two
// steps: the block first (its address is known without reading it), then,
// once that block has come in, the first lines of its items.
constexpr std::size_t kBlocksAhead = 16;
constexpr std::size_t kItemsAhead = 8;
constexpr std::size_t kLinesAsked = 4;

template <class T>
void ask_for_block(const SharedList<T>& list) {
  __builtin_prefetch(&list.items());
}
template <class T>
void ask_for_items(const SharedList<T>& list) {
  const auto* bytes = reinterpret_cast<const char*>(list.data());
  const std::size_t size = list.size() * sizeof(T);
  for (std::size_t line = 0; line < kLinesAsked && line * 64 < size; ++line)
    __builtin_prefetch(bytes + line * 64);
}
// The two steps for the list at `ahead` positions past the one read now, of
// `count` lists in all, each given by `list_at`.
template <class ListAt>
void ask_ahead(std::size_t now, std::size_t count, ListAt list_at) {
  if (now + kBlocksAhead < count) ask_for_block(list_at(now + kBlocksAhead));
  if (now + kItemsAhead < count) ask_for_items(list_at(now + kItemsAhead));
}

// The meshes are split by their lists' keys into this many shards: a list
// can only be the same as one in its own shard, so the shards are compared
// on the pool, each in mesh order.
constexpr std::size_t kShards = 256;
std::size_t shard_of(std::size_t key) { return (key >> 32) % kShards; }

// Each list's key, and whether it holds anything, by mesh: taken on the
// pool, where the lists are read anyway, so that the walks along every mesh
// in order read these alone (a look at each list's block, one after
// another, was a miss of the cache for every mesh).
struct ListKeys {
  std::vector<std::size_t> keys;
  std::vector<std::uint8_t> filled;
};

// Each non-empty list's first same list (its own position when it is the
// first), found as one cache given the lists in mesh order would find it,
// but with no bound on what is kept: the bound is applied after.
template <class T, class ListOf>
std::vector<std::uint32_t> first_same_lists(std::span<const GeometryMesh> meshes,
                                            const ListKeys& lists, ListOf list_of) {
  const std::vector<std::size_t>& keys = lists.keys;
  std::vector<std::uint32_t> first(meshes.size());
  std::vector<std::vector<std::uint32_t>> shards(kShards);
  for (std::size_t i = 0; i < meshes.size(); ++i) {
    first[i] = static_cast<std::uint32_t>(i);
    if (lists.filled[i]) shards[shard_of(keys[i])].push_back(static_cast<std::uint32_t>(i));
  }
  tbb::parallel_for(std::size_t{0}, kShards, [&](std::size_t s) {
    // By key, and in mesh order within a key: a run of one key is compared
    // as the cache would compare it, with nothing held but the run's
    // distinct lists.
    std::vector<std::uint32_t>& shard = shards[s];
    std::sort(shard.begin(), shard.end(), [&](std::uint32_t a, std::uint32_t b) {
      return keys[a] != keys[b] ? keys[a] < keys[b] : a < b;
    });
    std::vector<std::uint32_t> distinct;
    for (std::size_t run = 0; run < shard.size();) {
      std::size_t end = run + 1;
      while (end < shard.size() && keys[shard[end]] == keys[shard[run]]) ++end;
      distinct.clear();
      for (std::size_t k = run; k < end; ++k) {
        ask_ahead(
            k, shard.size(), [&](std::size_t at) -> auto& { return list_of(meshes[shard[at]]); });
        const std::uint32_t i = shard[k];
        const std::span<const T> items = list_of(meshes[i]).items();
        const auto same = std::find_if(distinct.begin(), distinct.end(), [&](std::uint32_t d) {
          return same_bits<T>(list_of(meshes[d]).items(), items);
        });
        if (same != distinct.end())
          first[i] = *same;
        else
          distinct.push_back(i);
      }
      run = end;
    }
    shard = {};
  });
  return first;
}

// Shares each list of `meshes` (the normals or the indices, as `list_of`
// picks) with its first same list, exactly as one AlikeLists cache given
// them in mesh order: the lists it would remember are the first `kept` distinct
// lists in mesh order, and a list is shared only with one of those.
template <class T, class ListOf>
void share_lists(std::span<GeometryMesh> meshes, const ListKeys& lists, std::size_t kept,
                 ListOf list_of) {
  const std::vector<std::uint32_t> first = first_same_lists<T>(meshes, lists, list_of);
  // Which first lists the bounded cache would have taken.
  std::vector<bool> remembered(meshes.size(), false);
  std::size_t taken = 0;
  for (std::size_t i = 0; i < meshes.size() && taken < kept; ++i)
    if (first[i] == i && lists.filled[i]) {
      remembered[i] = true;
      ++taken;
    }
  // A first list is never written here, so the copies may be taken on any
  // thread; the lists let go are freed on the pool too. Blocks are asked for
  // within the range alone: the lists past it are another thread's to write.
  // The copies of one first list a range makes are counted at once: a first
  // list copied across the whole project (a box's normals) was counted a
  // copy at a time by every thread on its one word. A copied element's
  // meshes take their turns, so the range's copies are grouped by first
  // list, not taken as runs.
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, meshes.size(), 256),
                    [&](const tbb::blocked_range<std::size_t>& range) {
                      std::vector<std::pair<std::uint32_t, SharedList<T>*>> copies;
                      for (std::size_t i = range.begin(); i != range.end(); ++i) {
                        if (i + kBlocksAhead < range.end())
                          ask_for_block(list_of(meshes[i + kBlocksAhead]));
                        if (first[i] != i && remembered[first[i]])
                          copies.emplace_back(first[i], &list_of(meshes[i]));
                      }
                      std::ranges::sort(copies);
                      std::vector<SharedList<T>*> holders;
                      for (std::size_t k = 0; k < copies.size();) {
                        const std::uint32_t shared = copies[k].first;
                        holders.clear();
                        for (; k < copies.size() && copies[k].first == shared; ++k)
                          holders.push_back(copies[k].second);
                        list_of(meshes[shared]).copy_into(holders);
                      }
                    });
}

// Sameness bit for bit, item by item and of whole lists at once, for the
// one cache of a thread alone (its hash is the list's key, taken apart).
template <class T>
struct SameBits {
  static bool same(const T& a, const T& b) {
    return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
  }
  static bool same_lists(std::span<const T> a, std::span<const T> b) { return same_bits<T>(a, b); }
  static std::uint64_t hash(const T& item) { return std::bit_cast<std::uint32_t>(item); }
};

// On one thread the cache itself, in mesh order, each mesh's lists shared
// as they are read: keyed, compared and let go while in the cache. The
// passes of the pool's way (every list read for its key, again for the
// comparison, and its block once more to be let go) each met every list
// cold, most of the sharing's time on a large project.
void share_in_mesh_order(std::span<GeometryMesh> meshes) {
  AlikeLists<float, SameBits<float>> normals;
  AlikeLists<std::uint32_t, SameBits<std::uint32_t>> indices;
  for (std::size_t i = 0; i < meshes.size(); ++i) {
    ask_ahead(
        i, meshes.size(), [&](std::size_t at) -> auto& { return meshes[at].normals; });
    ask_ahead(
        i, meshes.size(), [&](std::size_t at) -> auto& { return meshes[at].indices; });
    GeometryMesh& mesh = meshes[i];
    if (!mesh.normals.empty()) {
      const std::size_t key = list_key(mesh.normals);
      mesh.normals = normals.shared(std::move(mesh.normals), key);
    }
    if (!mesh.indices.empty()) {
      const std::size_t key = list_key(mesh.indices);
      mesh.indices = indices.shared(std::move(mesh.indices), key);
    }
  }
}

}  // namespace

void share_alike_mesh_lists(std::span<GeometryMesh> meshes) {
  if (pool_threads() <= 1) return share_in_mesh_order(meshes);
  // Two keys a mesh: normals, then indices.
  ListKeys normals{std::vector<std::size_t>(meshes.size()),
                   std::vector<std::uint8_t>(meshes.size())};
  ListKeys indices = normals;
  tbb::parallel_for(
      tbb::blocked_range<std::size_t>(0, meshes.size(), 256),
      [&](const tbb::blocked_range<std::size_t>& range) {
        for (std::size_t i = range.begin(); i != range.end(); ++i) {
          ask_ahead(
              i, meshes.size(), [&](std::size_t at) -> auto& { return meshes[at].normals; });
          ask_ahead(
              i, meshes.size(), [&](std::size_t at) -> auto& { return meshes[at].indices; });
          normals.keys[i] = list_key(meshes[i].normals);
          normals.filled[i] = !meshes[i].normals.empty();
          indices.keys[i] = list_key(meshes[i].indices);
          indices.filled[i] = !meshes[i].indices.empty();
        }
      });
  // The normals and the indices side by side: each reads and writes its own
  // lists of every mesh alone.
  tbb::parallel_invoke(
      [&] {
        share_lists<float>(
            meshes, normals, kMostAlikeListsRemembered,
            [](auto& mesh) -> auto& { return mesh.normals; });
      },
      [&] {
        share_lists<std::uint32_t>(
            meshes, indices, kMostAlikeListsRemembered,
            [](auto& mesh) -> auto& { return mesh.indices; });
      });
}

}  // namespace quelmar
