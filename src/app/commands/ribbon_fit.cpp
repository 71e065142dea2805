#include "src/app/commands/ribbon_fit.hpp"

#include <algorithm>

namespace dorvek::commands {

std::vector<bool> ribbon_panels_to_collapse(std::span<const float> full,
                                            std::span<const float> collapsed, float gap,
                                            float available) {
  const std::size_t n = std::min(full.size(), collapsed.size());
  std::vector<bool> out(n, false);
  float width = 0;
  for (std::size_t i = 0; i < n; ++i) width += full[i] + (i > 0 ? gap : 0);
  for (std::size_t i = n; i-- > 1 && width > available;) {
    // Collapsing a panel that is no wider collapsed gains nothing.
    if (!(collapsed[i] < full[i])) continue;
    out[i] = true;
    width -= full[i] - collapsed[i];
  }
  // A wide panel collapsed last may leave room for narrower ones collapsed
  // before it: they open again, from the left.
  for (std::size_t i = 1; i < n; ++i) {
    if (!out[i] || width + (full[i] - collapsed[i]) > available) continue;
    out[i] = false;
    width += full[i] - collapsed[i];
  }
  return out;
}

std::vector<std::size_t> ribbon_tabs_shown(std::span<const float> widths, std::size_t active,
                                           float available, float overflow_button) {
  std::vector<std::size_t> out;
  float total = 0;
  for (const float w : widths) total += w;
  if (total <= available) {
    for (std::size_t i = 0; i < widths.size(); ++i) out.push_back(i);
    return out;
  }
  const float room = available - overflow_button;
  float used = 0;
  for (std::size_t i = 0; i < widths.size() && used + widths[i] <= room; ++i) {
    out.push_back(i);
    used += widths[i];
  }
  if (active >= widths.size() || std::ranges::find(out, active) != out.end()) return out;
  // The active tab replaces as many of the last shown as it needs.
  while (!out.empty() && used + widths[active] > room) {
    used -= widths[out.back()];
    out.pop_back();
  }
  out.push_back(active);
  return out;
}

}  // namespace dorvek::commands
