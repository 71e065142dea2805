#pragma once

// A title block as its family symbol draws it, placed on its sheet by the
// instance's transform, in sheet feet (y up): the outline Revit keeps of
// the symbol's drawing, which is the paper the sheet is printed on, the
// symbol's straight lines, its labels (the texts a parameter fills) and its
// fixed texts.
// What the symbol holds and this does not reproduce is counted, so that it
// is reported rather than drawn wrong.

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "quelmar/archive/decoded_record.hpp"

namespace quelmar {
struct ClassTable;
}

namespace dorvek::native_sheet {

using SheetXY = std::array<double, 2>;  // sheet feet

enum class LabelAlign : std::uint8_t { Start, Centre, End };

// One parameter a label shows, with what stands around its value and
// between it and the text before it.
struct LabelPart {
  std::int64_t parameter = 0;
  std::string prefix, suffix;
  std::size_t leading_spaces = 1;   // when text precedes it, 0 to 256
  bool leading_line_break = false;  // instead of the spaces
  friend bool operator==(const LabelPart&, const LabelPart&) = default;
};

// A text of the symbol: a label, showing parameters' values, or a fixed
// text the symbol writes itself; where that text is anchored and how it
// stands about the anchor.
struct TitleBlockLabel {
  std::vector<LabelPart> parts;     // a label's, in order
  std::optional<std::string> text;  // a fixed text
  SheetXY anchor{};
  SheetXY direction{1, 0};           // the text's base line, unit length
  double height = 0;                 // feet, of a line
  std::optional<double> wrap_width;  // feet; none: the text is not wrapped
  LabelAlign horizontal = LabelAlign::Start;
  LabelAlign vertical = LabelAlign::Start;  // Start: the text hangs below the anchor
};

struct TitleBlockDrawing {
  std::int64_t instance = 0;
  SheetXY origin{};  // where the instance places the symbol's origin
  SheetXY min{}, max{};
  std::vector<std::array<SheetXY, 2>> lines;
  std::vector<TitleBlockLabel> labels;
  // The texts the instance and its type keep by parameter (the instance's
  // over its type's), for labels the sheet gives no value.
  std::map<std::int64_t, std::string> parameters;
  // Parts of the symbol left out, one text each in the current language
  // ("кривые GArc: 3").
  std::vector<std::string> unsupported;
};

// A symbol's own line work in its coordinates (feet): its straight lines,
// and its arcs and ellipses as chords; the lines that do not read and the
// curves of other kinds, by class, counted.
struct SymbolLinework {
  std::vector<std::array<SheetXY, 2>> lines;
  std::size_t unread = 0;
  std::map<std::string, std::size_t> curves;
};
SymbolLinework read_symbol_linework(const quelmar::DecodedRecord& symbol,
                                    const quelmar::ClassTable& classes);

// A label of an annotation symbol (a "TagNoteData" object): the parameters
// it shows and where it stands in the symbol; none unless it names one.
std::optional<TitleBlockLabel> read_annotation_label(const quelmar::Object& note);

// The curve a view's own curve element (a detail line or arc) draws, in
// model feet: a line, or an arc's or ellipse's chords; none (and the
// curve's class, when there is one) for a curve that does not read or is
// of another kind.
struct CurveElementLines {
  std::vector<std::array<SheetXY, 2>> lines;
  std::string kind;  // the curve's class
};
CurveElementLines read_curve_element_lines(const quelmar::DecodedRecord& record,
                                           const quelmar::ClassTable& classes);

// A text note element ("TextNote") as it stands in its view: its text, its
// anchor in model feet, and its height and wrap width on paper; none when
// its rich text or its placing does not read.
std::optional<TitleBlockLabel> read_view_text_note(const quelmar::DecodedRecord& record);

// None when either record is missing, the instance's placement or the
// symbol's outline does not read as finite numbers, the placement turns the
// symbol out of the sheet's plane or by other than quarter turns, or the
// outline is empty. A line or label that does not read is left out and
// counted among the unsupported parts.
std::optional<TitleBlockDrawing> read_title_block(
    const std::map<std::int64_t, quelmar::DecodedRecord>& records,
    const quelmar::ClassTable& classes, std::int64_t instance, std::int64_t symbol);

// The same for an annotation symbol placed in a view: its instance may turn
// it by any angle, mirror it and scale it evenly (a view's symbols are
// drawn at the view's scale), and the result is in the view's model feet;
// text heights and wrap widths scale with it. None also when the placement
// does not keep the symbol's shape.
std::optional<TitleBlockDrawing> read_view_symbol(
    const std::map<std::int64_t, quelmar::DecodedRecord>& records,
    const quelmar::ClassTable& classes, std::int64_t instance, std::int64_t symbol);

}  // namespace dorvek::native_sheet
