#include "src/app/plan_tools/grid_tool.hpp"

#include <algorithm>
#include <cmath>

#include "src/i18n/tr.hpp"
#include "src/i18n/unicode_text.hpp"
#include "src/model/edits/undo_step.hpp"
#include "src/model/length_units.hpp"

namespace dorvek {
namespace {

using commands::Tool;

// The letters a grid label steps through, each line in its order; the
// last of a line has no next. The Cyrillic ones leave out the letters
// Russian drawings never name grids by (Ё, З, Й, О, Х, Ц, Ч, Щ, Ъ, Ы, Ь).
constexpr std::string_view kLetterRuns[] = {
    "ABCDEFGHIJKLMNOPQRSTUVWXYZ",
    "abcdefghijklmnopqrstuvwxyz",
    "АБВГДЕЖИКЛМНПРСТУФШЭЮЯ",
    "абвгдежиклмнпрстуфшэюя",
};

// The UTF-8 length of the character that ends `text` (0 for none).
std::size_t last_character_length(std::string_view text) {
  std::size_t n = 0;
  while (n < text.size()) {
    ++n;
    if ((static_cast<unsigned char>(text[text.size() - n]) & 0xC0) != 0x80) return n;
  }
  return 0;
}

std::string_view character_at(std::string_view run, std::size_t at) {
  std::size_t n = 1;
  while (at + n < run.size() && (static_cast<unsigned char>(run[at + n]) & 0xC0) == 0x80) ++n;
  return run.substr(at, n);
}

}  // namespace

std::string next_grid_label(std::string_view label) {
  if (label.empty()) return {};
  // Trailing digits count up, keeping what comes before them and their
  // width: "A-09" becomes "A-10".
  std::size_t digits = 0;
  while (digits < label.size() && label[label.size() - 1 - digits] >= '0' &&
         label[label.size() - 1 - digits] <= '9')
    ++digits;
  if (digits > 0 && digits <= 9) {
    const std::string_view head = label.substr(0, label.size() - digits);
    const std::string number(label.substr(label.size() - digits));
    std::string next = std::to_string(std::stoul(number) + 1);
    if (next.size() < digits) next.insert(0, digits - next.size(), '0');
    return std::string(head) + next;
  }
  const std::size_t n = last_character_length(label);
  const std::string_view last = label.substr(label.size() - n);
  for (std::string_view run : kLetterRuns) {
    const std::size_t at = run.find(last);
    if (at == std::string_view::npos || character_at(run, at).size() != n) continue;
    if (at + n >= run.size()) return std::string(label);
    return std::string(label.substr(0, label.size() - n)) + std::string(character_at(run, at + n));
  }
  return std::string(label);
}

std::string free_grid_label(const std::vector<GridLine>& grids, std::string_view label) {
  const auto taken = [&](std::string_view l) {
    return std::any_of(grids.begin(), grids.end(), [&](const GridLine& g) { return g.label == l; });
  };
  // Every step names a label no earlier step did, so the walk ends once a
  // label is free, stops stepping, or has passed every grid there is.
  std::string at(label);
  for (std::size_t step = 0; step <= grids.size() && taken(at); ++step) {
    std::string next = next_grid_label(at);
    if (next == at) return std::string(label);
    at = std::move(next);
  }
  return taken(at) ? std::string(label) : at;
}

void grid_tool_click(const LineToolContext& c, std::array<double, 2> p) {
  if (c.tool.points.empty()) {
    c.tool.points = {p};
    c.tool.started = true;
    return;
  }
  const std::array<double, 2> start = c.tool.points.front();
  // A grid from a point to itself has no direction.
  if (std::hypot(p[0] - start[0], p[1] - start[1]) < 1.0) return;
  const std::string label(trim_unicode_whitespace(c.options.grid_label));
  if (label.empty()) {
    c.status = tr("Укажите метку оси.");
    return;
  }
  if (std::any_of(c.model.grids.begin(), c.model.grids.end(),
                  [&](const GridLine& g) { return g.label == label; })) {
    c.status = tr_format("Ось «{0}» уже есть в проекте: задайте другую метку.", label);
    return;
  }
  const AnnotationMark mark = c.model.annotation_mark();
  c.model.grids.push_back(GridLine{c.level_index, start, p, label});
  c.model.commit_annotation_step(mark);
  c.status = tr_format("Ось {0}: {1}", label,
                       format_length(c.model.unit, std::hypot(p[0] - start[0], p[1] - start[1])));
  c.options.grid_label = free_grid_label(c.model.grids, next_grid_label(label));
  c.tool = Tool::line_of(commands::LineKind::Grid);
}

}  // namespace dorvek
