/*
 * Turns one schedule view's decoded record into cell rectangles by walking its section objects in
 * stored order and stacking the visible ones downwards. Each section's widths and heights become
 * running sums, and a cell looks up its four sides in them by column and row. The bottom of one
 * section is the top of the next, and the last section with rows also sets the pattern for the
 * filler rows. The first problem found returns a reason instead of a partial result.
 */
#include "src/export/sheet_publish/sheet_schedule.hpp"

#include <cmath>
#include <optional>

#include "quelmar/archive/field_values.hpp"

namespace dorvek::native_sheet {
namespace {

using quelmar::ArchiveValue;
using quelmar::DecodedRecord;
using quelmar::Object;
namespace av = quelmar::av;

// The parameter of a title cell that shows the schedule view's name.
constexpr std::int64_t kViewNameParameter = -1005112;
// Text without a size of its own: 9 points.
constexpr double kDefaultTextHeight = 9.0 / 864.0;

// A tag the table does not know gives the empty name, which matches no class looked for here, so
// such objects are passed over. The static string gives the returned reference something lasting
// to point to.
const std::string& class_name(const quelmar::ClassTable& classes, const Object& object) {
  static const std::string none;
  const quelmar::ClassDef* def = classes.class_def(object.tag);
  return def ? def->name : none;
}

// The result is a position in `record.objects`, the same numbering that `field_pointer_targets`
// takes and returns.
std::optional<std::uint64_t> first_of_class(const DecodedRecord& record,
                                            const quelmar::ClassTable& classes,
                                            std::string_view name) {
  for (std::uint64_t at = 0; at < record.objects.size(); ++at)
    if (class_name(classes, record.objects[at].object) == name) return at;
  return std::nullopt;
}

// A missing field, or one of another type, equals neither true nor false. Callers pass the value
// that departs from the default, so an unset field keeps the default.
bool is_bool(const ArchiveValue* value, bool wanted) {
  const auto* b = value ? std::get_if<av::Bool>(value) : nullptr;
  return b && b->value == wanted;
}

std::optional<double> positive(const ArchiveValue* value) {
  const auto n = quelmar::number_of(value);
  return n && std::isfinite(*n) && *n > 0 ? n : std::nullopt;
}

// The edges of a section's columns or rows, starting at `start`; none when
// a width or height is not a positive finite number.
std::optional<std::vector<double>> edges(const DecodedRecord& record,
                                         const std::vector<std::uint64_t>& parts,
                                         std::string_view size_field, double start) {
  // One more edge than parts: widths 0.5 and 0.25 from 0 give 0, 0.5, 0.75, and part i lies
  // between edges i and i + 1.
  std::vector<double> out{start};
  for (const std::uint64_t at : parts) {
    const auto size = positive(record.objects[at].object.field(size_field));
    if (!size) return std::nullopt;
    out.push_back(out.back() + *size);
  }
  return out;
}

// What the filler rows copy from the last visible section that has rows: its column edges, the
// height of its last row and its grid setting.
struct Remembered {
  std::vector<double> columns;
  double row_height = 0;
  bool grid_lines = true;
};

}  // namespace

std::expected<SheetSchedule, std::string> read_sheet_schedule(
    const std::map<std::int64_t, DecodedRecord>& records, const quelmar::ClassTable& classes,
    const quelmar::SheetPlacedSchedule& placed) {
  using Refusal = std::unexpected<std::string>;
  // The result carries an origin but no angle, so a turned schedule could not be described by it.
  if (placed.rotation != 0) return Refusal("turned on the sheet");
  if (!placed.origin || !std::isfinite((*placed.origin)[0]) || !std::isfinite((*placed.origin)[1]))
    return Refusal("no position on the sheet");
  const auto found = records.find(placed.view);
  if (found == records.end() || !found->second.root()) return Refusal("no schedule view record");
  const DecodedRecord& record = found->second;
  if (class_name(classes, *record.root()) != "DBViewSchedule")
    return Refusal("not a schedule view");
  const auto schema_at = first_of_class(record, classes, "ScheduleSchema");
  if (!schema_at) return Refusal("no schedule layout");
  const Object& schema = record.objects[*schema_at].object;
  if (is_bool(schema.field("m_bBuildScheduleTopDown"), false)) return Refusal("built bottom up");
  std::string title;
  if (const auto* name = record.root()->field("m_viewName"))
    if (const auto* s = std::get_if<av::Str>(name)) title = s->value;

  SheetSchedule out;
  out.placement = placed.placement;
  out.view = placed.view;
  out.origin = {(*placed.origin)[0], (*placed.origin)[1]};
  const auto too_many = [] {
    return Refusal("more than " + std::to_string(kMaxScheduleCells) + " cells");
  };
  // The running bottom of the sections laid out so far, in feet from the schedule's top edge.
  double top = 0;
  std::optional<Remembered> last;
  for (std::uint64_t at = 0; at < record.objects.size(); ++at) {
    const Object& section = record.objects[at].object;
    if (class_name(classes, section) != "ScheduleSectionData") continue;
    if (is_bool(section.field("m_hideSection"), true)) continue;
    const auto columns = edges(record, record.field_pointer_targets(at, "m_cols"), "m_dWidth", 0);
    if (!columns) return Refusal("a column without a width");
    const std::vector<std::uint64_t> row_parts = record.field_pointer_targets(at, "m_rows");
    // Counted before the rows are laid out: a schedule of 100,000 rows is
    // turned away without walking them.
    if (row_parts.size() > kMaxScheduleCells) return too_many();
    const auto rows = edges(record, row_parts, "m_dHeight", top);
    if (!rows) return Refusal("a row without a height");
    // Index 0 takes the header's grid setting; any other index, or none, takes the body's.
    const bool header = quelmar::int_of(section.field("m_index")) == 0;
    const bool grid =
        !is_bool(schema.field(header ? "m_showNonBodyGridLines" : "m_showGridLines"), false);
    for (const std::uint64_t table : record.field_pointer_targets(at, "m_tableCells"))
      for (const std::uint64_t cell_at : record.field_pointer_targets(table, "m_arrCells")) {
        const Object& cell = record.objects[cell_at].object;
        const auto column = quelmar::int_of(cell.field("m_column"));
        const auto row = quelmar::int_of(cell.field("m_row"));
        if (!column || !row || *column < 0 || *row < 0) return Refusal("a cell outside the table");
        // Skipped before the range checks below, since the neighbour's rectangle already takes
        // this cell's room.
        if (quelmar::int_of(cell.field("m_coverLeft")).value_or(0) < 0 ||
            quelmar::int_of(cell.field("m_coverTop")).value_or(0) < 0)
          continue;  // covered by a merged neighbour
        const std::int64_t right = quelmar::int_of(cell.field("m_coverRight")).value_or(0);
        const std::int64_t down = quelmar::int_of(cell.field("m_coverBottom")).value_or(0);
        if (right < 0 || down < 0) return Refusal("a cell merged backwards");
        // The index of the far edge: column 0 covering one more to its right ends at edge 0 + 1 +
        // 1 = 2. Both terms are non-negative by now, so the unsigned sum cannot wrap, and checking
        // the far edge bounds the near one too.
        const auto last_column = static_cast<std::uint64_t>(*column) + right + 1;
        const auto last_row = static_cast<std::uint64_t>(*row) + down + 1;
        if (last_column >= columns->size() || last_row >= rows->size())
          return Refusal("a cell outside the table");
        if (out.cells.size() >= kMaxScheduleCells) return too_many();
        ScheduleCell placed_cell;
        // Stored text wins; the view's name stands in only when there is none. A cell with neither
        // is kept with empty text, for its rectangle and grid lines.
        if (const auto* text = cell.field("m_text");
            text && std::get_if<av::Str>(text) && !std::get<av::Str>(*text).value.empty())
          placed_cell.text = std::get<av::Str>(*text).value;
        else if (quelmar::number_of(cell.field("m_paramId")) == kViewNameParameter)
          placed_cell.text = title;
        placed_cell.text_height = kDefaultTextHeight;
        if (const auto style = record.field_pointer_targets(cell_at, "m_oTableCellStyle");
            !style.empty()) {
          const Object& s = record.objects[style.front()].object;
          // Points to feet: 72 points to the inch times 12 inches is 864.
          if (const auto size = positive(s.field("m_textSize")))
            placed_cell.text_height = *size / 864;
          placed_cell.alignment = quelmar::int_of(s.field("m_horizontalAlignment")).value_or(0);
        }
        placed_cell.x0 = (*columns)[static_cast<std::size_t>(*column)];
        placed_cell.x1 = (*columns)[last_column];
        placed_cell.y0 = (*rows)[static_cast<std::size_t>(*row)];
        placed_cell.y1 = (*rows)[last_row];
        placed_cell.grid_lines = grid;
        out.cells.push_back(std::move(placed_cell));
      }
    // A section without rows has a single edge, so it neither moves `top` nor replaces the
    // pattern.
    if (rows->size() > 1) {
      top = rows->back();
      last = Remembered{*columns, (*rows)[rows->size() - 1] - (*rows)[rows->size() - 2], grid};
    }
  }
  // A schedule of a fixed height is filled to it with empty rows.
  if (is_bool(schema.field("m_bFixedHeight"), true) && last) {
    if (const auto segment_at = first_of_class(record, classes, "ScheduleSegmentRec")) {
      const auto height = quelmar::number_of(record.objects[*segment_at].object.field("m_height"));
      // With height 0.3, `top` 0.2 and rows of 0.05 the quotient is 2, so two rows are added. Past
      // the limit the schedule keeps its real cells and gets no filler; a height above `top` gives
      // a negative quotient and the loop does not run.
      if (height && std::isfinite(*height) &&
          (*height - top) / last->row_height <= kMaxFillerRows) {
        // The tolerance keeps rounding in the summed heights from adding a sliver of a row.
        while (*height - top > 1e-8) {
          const double bottom = std::min(top + last->row_height, *height);
          for (std::size_t c = 1; c < last->columns.size(); ++c) {
            if (out.cells.size() >= kMaxScheduleCells) return too_many();
            out.cells.push_back(
                {"", last->columns[c - 1], top, last->columns[c], bottom, 0, 0, last->grid_lines});
          }
          top = bottom;
        }
      }
    }
  }
  // Reached, for one, when every section is hidden; callers can rely on at least one cell.
  if (out.cells.empty()) return Refusal("no cells");
  return out;
}

}  // namespace dorvek::native_sheet
