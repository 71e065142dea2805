/*
 * Draws a title block's lines and labels through a painter and returns one text for each kind of
 * thing it had to leave out. A label's text is either fixed or joined from parts looked up in one
 * merged value map, then laid out in target units and placed about its anchor. Ids without a value
 * and characters without a glyph gather in two sets while the labels are walked, so each is named
 * once however many labels share it.
 */
#include "src/export/sheet_publish/title_block_paint.hpp"

#include <cmath>
#include <set>

#include <fmt/format.h>

#include "src/export/sheet_publish/undrawn_texts.hpp"

namespace dorvek::native_sheet {

namespace {

// Where along (or across) its box a text starts, for its alignment.
double aligned_start(LabelAlign align, double extent) {
  switch (align) {
    case LabelAlign::Start: return 0;
    case LabelAlign::Centre: return -extent / 2;
    case LabelAlign::End: return -extent;
  }
  // A value outside the three cases is placed as Start.
  return 0;
}

}  // namespace

void draw_anchored_text(sheet_paint::SheetPainter& painter, const sheet_paint::TextBlock& block,
                        sheet_paint::Point anchor, LabelAlign horizontal, LabelAlign vertical,
                        sheet_paint::Rgba colour, double angle) {
  // The text's own frame: x along its base line, y down across it; the
  // anchor's offset to the block's top-left corner turns with the text.
  const double dx = aligned_start(horizontal, block.width);
  const double dy = aligned_start(vertical, block.height);
  const double c = std::cos(angle), s = std::sin(angle);
  // For a 40 by 10 block centred both ways at angle -pi/2, dx is -20, dy is -5, and the corner
  // lands at the anchor plus (-5, 20), from where the text runs upwards.
  painter.text(block, {anchor.x + dx * c - dy * s, anchor.y + dx * s + dy * c}, colour, angle);
}

std::string label_text(const std::vector<LabelPart>& parts,
                       const std::map<std::int64_t, std::string>& values,
                       std::set<std::int64_t>& without_value) {
  std::string text;
  for (const LabelPart& part : parts) {
    const auto value = values.find(part.parameter);
    if (value == values.end() || value->second.empty()) {
      without_value.insert(part.parameter);
      continue;
    }
    // The test is on the text gathered so far, not on the part's index, so skipped parts leave no
    // stray separator. A line break replaces the leading spaces and is not added to them.
    if (!text.empty()) {
      if (part.leading_line_break)
        text += '\n';
      else
        text.append(part.leading_spaces, ' ');
    }
    text += part.prefix + value->second + part.suffix;
  }
  return text;
}

std::vector<std::string> paint_title_block(sheet_paint::SheetPainter& painter,
                                           const TitleBlockDrawing& drawing,
                                           const std::map<std::int64_t, std::string>& values,
                                           const SheetToTarget& to_target) {
  // A thin pen, a quarter of a millimetre on paper at any zoom.
  const sheet_paint::Stroke pen{std::max(0.25 / 304.8 * to_target.scale, 0.5), kSheetInk};
  for (const auto& [a, b] : drawing.lines) painter.segment(to_target(a), to_target(b), pen);

  std::vector<std::string> left_out;
  std::set<std::int64_t> empty;
  std::set<char32_t> unmapped;
  // The sheet's values over the symbol's own.
  std::map<std::int64_t, std::string> shown = drawing.parameters;
  // An empty sheet value also replaces the symbol's own, so such a label counts as having no
  // value.
  for (const auto& [parameter, value] : values) shown[parameter] = value;
  for (const TitleBlockLabel& label : drawing.labels) {
    // A fixed text bypasses label_text and so adds nothing to `empty`.
    const std::string text = label.text ? *label.text : label_text(label.parts, shown, empty);
    // A label with only some of its values is still drawn, and its missing ids are still reported.
    if (text.empty()) continue;
    std::optional<double> wrap;
    if (label.wrap_width) wrap = *label.wrap_width * to_target.scale;
    const sheet_paint::TextBlock block =
        painter.layout_text(text, label.height * to_target.scale, wrap);
    unmapped.insert(block.unmapped.begin(), block.unmapped.end());
    // The sheet's y runs up and the target's down, hence the minus: direction (0, 1) gives -pi/2.
    const double angle = -std::atan2(label.direction[1], label.direction[0]);
    draw_anchored_text(painter, block, to_target(label.anchor), label.horizontal, label.vertical,
                       kSheetInk, angle);
  }
  if (!empty.empty()) {
    std::vector<std::string> ids;
    for (const std::int64_t id : empty) ids.push_back(std::to_string(id));
    left_out.push_back(labels_without_value(fmt::format("{}", fmt::join(ids, ", "))));
  }
  if (!unmapped.empty()) left_out.push_back(characters_no_font_has(unmapped));
  return left_out;
}

}  // namespace dorvek::native_sheet
