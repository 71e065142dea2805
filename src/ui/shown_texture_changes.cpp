/*
 * Counts texture changes in two atomic totals and, for named textures, in a map behind a lock.
 * Each note raises its own counter and then the overall one. Relaxed order loses no increment, but
 * it does not publish the texels themselves to another thread.
 */
#include "src/ui/shown_texture_changes.hpp"

#include <atomic>
#include <mutex>
#include <unordered_map>

namespace dorvek {
namespace {

std::atomic<std::uint64_t> g_changes{0};
std::atomic<std::uint64_t> g_unnamed{0};

// A handful of textures ever named (the region textures, the pictogram
// atlas): a lock is cheaper than anything cleverer.
struct NamedChanges {
  std::mutex lock;
  std::unordered_map<unsigned, std::uint64_t> changes;
};
// Built on first use, which the language makes thread-safe.
NamedChanges& named() {
  static NamedChanges changes;
  return changes;
}

}  // namespace

void note_shown_texture_change() {
  g_unnamed.fetch_add(1, std::memory_order_relaxed);
  g_changes.fetch_add(1, std::memory_order_relaxed);
}

void note_shown_texture_change(unsigned texture) {
  {
    NamedChanges& n = named();
    const std::lock_guard hold(n.lock);
    ++n.changes[texture];
  }
  g_changes.fetch_add(1, std::memory_order_relaxed);
}

std::uint64_t shown_texture_changes() { return g_changes.load(std::memory_order_relaxed); }

std::uint64_t unnamed_texture_changes() { return g_unnamed.load(std::memory_order_relaxed); }

std::uint64_t texture_changes_of(unsigned texture) {
  NamedChanges& n = named();
  const std::lock_guard hold(n.lock);
  // A lookup with `find` keeps a mere question from adding an entry.
  const auto found = n.changes.find(texture);
  return found == n.changes.end() ? 0 : found->second;
}

}  // namespace dorvek
