#include "src/ui/shown_texture_changes.hpp"

#include <atomic>

namespace dorvek {
namespace {

std::atomic<std::uint64_t> g_changes{0};

}  // namespace

void note_shown_texture_change() { g_changes.fetch_add(1, std::memory_order_relaxed); }

std::uint64_t shown_texture_changes() { return g_changes.load(std::memory_order_relaxed); }

}  // namespace dorvek
