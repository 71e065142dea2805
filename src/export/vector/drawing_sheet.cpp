/*
 * Works out the measures of a drawing sheet and paints it from back to front. The scale text and
 * the drawing's bounds give a layout, whose map then places the model points on the page. The
 * drawing is painted under a clip that keeps it inside its field; the schedule box and the title
 * block follow without the clip, in page millimetres, and cover what lies beneath them with white.
 */
#include "src/export/vector/drawing_sheet.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "src/export/vector/drawing_annotations.hpp"
#include "src/i18n/tr.hpp"
#include "src/i18n/unicode_text.hpp"

namespace dorvek {

namespace {

// Height of one schedule row; the box, its rules and the number of rows that fit are all reckoned
// from it.
constexpr double kRowMm = 6.5;

// The last word of the text, words parted by Unicode white space.
std::string_view last_word(std::string_view text) {
  std::string_view word;
  std::size_t start = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t at = pos;
    const std::optional<char32_t> c = decode_utf8(text, pos);
    if (!c) {
      ++pos;  // a malformed byte belongs to the word it stands in
      continue;
    }
    if (is_unicode_whitespace(*c)) {
      // The length test keeps a run of spaces from giving an empty word, and a word before
      // trailing space stays the result: "Plan 1 " gives "1".
      if (at > start) word = text.substr(start, at - start);
      start = pos;
    }
  }
  if (text.size() > start) word = text.substr(start);
  return word;
}

// The first `n` characters (code points; a malformed byte counts as one).
std::string first_chars(std::string_view text, std::size_t n) {
  std::size_t pos = 0;
  for (std::size_t k = 0; k < n && pos < text.size(); ++k) {
    // Whole characters are stepped over, so the cut cannot fall inside a multi-byte one.
    if (!decode_utf8(text, pos)) ++pos;
  }
  return std::string(text.substr(0, pos));
}

}  // namespace

std::optional<double> parse_scale_denominator(std::string_view text) {
  // The last colon counts, so "Plan: 1 : 50" is split before 50, and the word in front of it is
  // "1".
  const std::size_t colon = text.rfind(':');
  if (colon == std::string_view::npos) return std::nullopt;
  if (last_word(text.substr(0, colon)) != "1") return std::nullopt;
  std::string_view number = trim_unicode_whitespace(text.substr(colon + 1));
  // from_chars takes a minus sign but not a plus.
  if (number.starts_with('+') && !number.substr(1).starts_with('-')) number.remove_prefix(1);
  if (number.empty()) return std::nullopt;
  double value = 0;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
  // The number must fill the rest of the text: "1:50 m" gives none. Zero, negative and infinite
  // values do pass here, and sheet_layout sorts them out.
  if (error != std::errc() || end != number.data() + number.size()) return std::nullopt;
  return value;
}

SheetLayout sheet_layout(const VectorDrawing& drawing, std::string_view scale_text,
                         const DrawingSheetOptions& options) {
  SheetLayout layout;
  layout.width = std::max(options.paper_mm[0], 150.0);
  layout.height = std::max(options.paper_mm[1], 150.0);
  // On 420 mm paper 0.34 W is 142.8, so the box takes 135 and the field keeps 420 - 34 - 135 =
  // 251.
  layout.schedule_width = options.schedule ? std::min(0.34 * layout.width, 135.0) : 0.0;
  layout.field_width = std::max(layout.width - 34 - layout.schedule_width, 60.0);
  layout.field_height = std::max(layout.height - 72, 60.0);
  const auto [min_x, min_y, max_x, max_y] = drawing.bounds();
  layout.centre_x = min_x + (max_x - min_x) / 2;
  layout.centre_y = min_y + (max_y - min_y) / 2;
  const std::optional<double> n = parse_scale_denominator(scale_text);
  if (n && *n > 0 && std::isfinite(*n)) {
    layout.scale = 1 / *n;
  } else {
    // Without a schedule, 420 × 297 paper has a field of 386 × 225. A drawing of 10000 × 5000
    // gives 0.0386 across and 0.045 down, so the scale is 0.9 × 0.0386 = 0.03474. The floor of 1
    // avoids a division by zero for a single point or a straight line.
    const double across = layout.field_width / std::max(max_x - min_x, 1.0);
    const double down = layout.field_height / std::max(max_y - min_y, 1.0);
    const double smaller = std::min(across, down);
    layout.scale = 0.9 * (std::isnan(smaller) ? across : smaller);
  }
  return layout;
}

void paint_drawing_sheet(cairo_t* cr, const SheetTitle& title, const VectorDrawing& drawing,
                         const DrawingSheetOptions& options, const SheetStyle& style) {
  const SheetLayout layout = sheet_layout(drawing, title.scale_text, options);
  const PageMapping map = [&](const DrawingPoint& p) { return layout.map(p); };
  const double W = layout.width, H = layout.height, B = layout.schedule_width;
  const PaintColour white = paint_colour("#fff");
  const PaintColour ink = paint_colour("#111");

  fill_rect(cr, 0, 0, W, H, white);
  stroke_rect(cr, 20, 5, W - 25, H - 10, style.frame);

  // The saved state brings back the unclipped page at the restore below; without it the schedule
  // and the title block would be cut off at the field.
  cairo_save(cr);
  cairo_new_path(cr);
  cairo_rectangle(cr, 24, 10, layout.field_width, layout.field_height);
  cairo_clip(cr);
  // Cut lines over the projection lines that they stand on.
  for (const bool cut : {false, true}) {
    LineBatch lines(cr, cut ? style.cut : style.projection);
    for (const VectorSegment& s : drawing.segments) {
      if (s.cut == cut) lines.line(layout.map(s.start), layout.map(s.end));
    }
  }
  {
    LineBatch details(cr, style.detail);
    for (const DetailLine& line : drawing.detail_lines)
      details.line(layout.map(line.a), layout.map(line.b));
  }
  for (const DimensionFigure& figure : drawing.dimensions) paint_dimension(cr, figure, map);
  for (const GridLine& grid : drawing.grids) paint_grid(cr, grid, map);
  const TextStyle tag_text{3.0, style.tag.colour, TextAlignment::Middle};
  for (const SheetTag& tag : options.tags) {
    {
      // The leader's batch must end before its text is painted, since paint_text clears the path
      // the batch is still collecting.
      LineBatch leader(cr, style.tag);
      leader.line(layout.map(tag.a), layout.map(tag.b));
    }
    paint_text(cr, layout.map(tag.b), tag_text, tag.text);
  }
  for (const SheetElevationMark& mark : options.elevation_marks) {
    paint_text(cr, layout.map(mark.at), {3.0, ink}, mark.text);
  }
  for (const TextNote& note : drawing.text_notes) {
    paint_text(cr, layout.map(note.at), {3.4, ink}, note.text);
  }
  cairo_restore(cr);

  if (options.schedule) {
    const SheetSchedule& schedule = *options.schedule;
    // The box is B - 3 wide from here, so its right edge stands at W - 8, 3 inside the frame.
    const double x0 = W - 5 - B;
    // A height of 297 leaves room for floor(222 / 6.5) = 34 rows; the cap then brings that to 28,
    // or to the number of rows there are.
    const double fit = std::floor((H - 75) / kRowMm);
    const std::size_t fit_rows = fit > 0 ? static_cast<std::size_t>(fit) : 0;
    const std::size_t n =
        std::min({std::max<std::size_t>(fit_rows, 3), schedule.rows.size(), std::size_t{28}});
    std::size_t total = 0;
    // Counts all rows, also those that the box has no room to list.
    for (const ScheduleBoxRow& row : schedule.rows) total += row.count;
    // Two rows more than the list: one for the title and one for the column headings. Ten types
    // give 12 × 6.5 = 78 mm.
    fill_rect(cr, x0, 10, B - 3, static_cast<double>(n + 2) * kRowMm, white);
    stroke_rect(cr, x0, 10, B - 3, static_cast<double>(n + 2) * kRowMm, {ink, 0.5});
    const std::string category(schedule.category);
    paint_text(cr, {x0 + 2, 14.3}, {2.9, ink, TextAlignment::Start, true},
               tr_format("Ведомость: {0} ({1})", std::string_view(tr_text(category.c_str())),
                         std::to_string(total)));
    {
      LineBatch rule(cr, {paint_colour("#222"), 0.35});
      rule.line({x0, 16.5}, {x0 + B - 3, 16.5});
    }
    paint_text(cr, {x0 + 2, 20.8}, {2.9, ink}, tr("Тип / Наименование"));
    paint_text(cr, {x0 + B - 6, 20.8}, {2.9, ink, TextAlignment::End}, tr("Кол."));
    for (std::size_t j = 0; j < n; ++j) {
      // The top of row j, below the title and heading rows: the first is at 10 + 2 × 6.5 = 23, and
      // its text stands 4.3 lower.
      const double y = 10 + kRowMm * static_cast<double>(j + 2);
      {
        LineBatch rule(cr, {paint_colour("#444"), 0.25});
        rule.line({x0, y}, {x0 + B - 3, y});
      }
      paint_text(cr, {x0 + 2, y + 4.3}, {2.9, ink}, first_chars(schedule.rows[j].type_name, 34));
      paint_text(cr, {x0 + B - 6, y + 4.3}, {2.9, ink, TextAlignment::End},
                 std::to_string(schedule.rows[j].count));
    }
  }

  // The title block, in its own millimetres from its top left corner.
  const double X = std::max(W - 190, 20.0), Y = std::max(H - 60, 5.0);
  const auto at = [&](double x, double y) { return DrawingPoint{X + x, Y + y}; };
  fill_rect(cr, X, Y, 185, 55, white);
  stroke_rect(cr, X, Y, 185, 55, {ink, 0.7});
  {
    LineBatch rules(cr, {ink, 0.4});
    rules.line(at(0, 15), at(185, 15));
    rules.line(at(0, 35), at(185, 35));
    rules.line(at(130, 15), at(130, 55));
  }
  const std::string sheet_line = options.sheet_label
                                     ? *options.sheet_label + " — " + title.model_name
                                     : tr_format("Проект: {0}", title.model_name);
  paint_text(cr, at(6, 10), {5.5, ink, TextAlignment::Start, true}, sheet_line);
  paint_text(cr, at(6, 27), {4.5, ink}, title.title);
  const std::string count_line = options.subtitle ? *options.subtitle
                                                  : tr_format("Элементов: {0} · DORVEK 2026",
                                                              std::to_string(title.element_count));
  paint_text(cr, at(6, 47), {4.0, paint_colour("#444")}, count_line);
  paint_text(cr, at(136, 27), {4.0, ink}, tr("Масштаб"));
  paint_text(cr, at(136, 46), {5.2, ink, TextAlignment::Start, true}, title.scale_text);
}

}  // namespace dorvek
