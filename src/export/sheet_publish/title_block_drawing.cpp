/*
 * Turns decoded symbol records into flat line segments and positioned texts. Small readers near
 * the top each take one object and give nothing when a needed field is missing or unusable, so
 * their callers decide whether to skip, count or refuse. A shared reader checks the placement,
 * maps the symbol's outline, line work and texts through it and turns the failure counts into
 * report entries; the sheet and view entry points differ in one flag that sets how strict the
 * placement check is. The remaining public functions reuse the small readers on single objects or
 * element records and apply no placement.
 */
#include "src/export/sheet_publish/title_block_drawing.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <fmt/format.h>

#include "quelmar/archive/archive_value.hpp"
#include "quelmar/archive/field_values.hpp"
#include "quelmar/grep_mesh/brep_surface.hpp"
#include "quelmar/native_notes/saved_rtf.hpp"
#include "quelmar/visitors/visit_steps.hpp"
#include "src/export/sheet_publish/undrawn_texts.hpp"
#include "src/export/vector/vector_drawing.hpp"
#include "src/model/document_notes.hpp"

namespace dorvek::native_sheet {
namespace {

// Gives the first match in the record's order, or null. The pointer leads into the record, so the
// record must outlive it.
const quelmar::Object* object_of_class(const quelmar::DecodedRecord& record,
                                       const quelmar::ClassTable& classes, std::string_view name) {
  for (const quelmar::ObjectEntry& entry : record.objects)
    if (quelmar::object_class_is(classes, entry.object, name)) return &entry.object;
  return nullptr;
}

// Null both when the field is absent and when it holds something other than an object, so callers
// need a single check.
const quelmar::Object* object_field(const quelmar::Object& object, std::string_view name) {
  const quelmar::ArchiveValue* value = object.field(name);
  return value ? value->get_if<quelmar::av::Obj>() : nullptr;
}

// The tolerance is absolute, so it suits values of about unit size; larger quantities are divided
// by their scale before they come here. A NaN is near nothing, as its comparison is false.
bool near(double a, double b) { return std::abs(a - b) <= 1e-9; }

// Returns a reference, so a tag without a definition needs a string that outlives the call: the
// static empty one. Callers compare it with class names, and an empty name matches none of them.
const std::string& class_name(const quelmar::ClassTable& classes, const quelmar::Object& object) {
  static const std::string none;
  const quelmar::ClassDef* def = classes.class_def(object.tag);
  return def ? def->name : none;
}

// A symbol's straight line: its origin, direction and the two parameters
// along it that end it.
std::optional<std::array<SheetXY, 2>> line_of(const quelmar::Object& line) {
  const quelmar::ArchiveValue* origin = line.field("m_origin");
  const quelmar::ArchiveValue* direction = line.field("m_dirVec");
  const quelmar::ArchiveValue* ends = line.field("m_endParams");
  const auto o = origin ? origin->finite_xyz() : std::nullopt;
  const auto d = direction ? direction->finite_xyz() : std::nullopt;
  const auto t = ends ? ends->finite_xy() : std::nullopt;
  if (!o || !d || !t) return std::nullopt;
  // The parameters multiply the direction as it is kept, without normalising it, and z is dropped.
  // Origin (0, 0), direction (1, 0) and parameters 0 and 2 give the segment (0, 0) to (2, 0).
  return std::array<SheetXY, 2>{SheetXY{(*o)[0] + (*t)[0] * (*d)[0], (*o)[1] + (*t)[0] * (*d)[1]},
                                SheetXY{(*o)[0] + (*t)[1] * (*d)[0], (*o)[1] + (*t)[1] * (*d)[1]}};
}

// Where a label stands about its anchor, as its flags keep it: left,
// centred or right along the text, and hanging from, centred on or
// standing on the anchor across it.
void read_alignment(std::int64_t flags, TitleBlockLabel& label) {
  // Centre is tested before End, so it wins when both bits are set, and no bit means Start. Flags
  // 0x480 centre the text both ways; 0x900 gives End both ways.
  label.horizontal = (flags & 0x80) != 0    ? LabelAlign::Centre
                     : (flags & 0x100) != 0 ? LabelAlign::End
                                            : LabelAlign::Start;
  label.vertical = (flags & 0x400) != 0   ? LabelAlign::Centre
                   : (flags & 0x800) != 0 ? LabelAlign::End
                                          : LabelAlign::Start;
}

// An arc or ellipse of the symbol as chords, one for each started 5
// degrees between its end parameters (at most a whole turn's worth); none
// when it does not read, is not finite or has no length.
std::optional<std::vector<std::array<SheetXY, 2>>> curve_chords(const quelmar::Object& object,
                                                                quelmar::NodeKind kind) {
  const auto curve = quelmar::read_curve_definition(kind, object);
  const quelmar::ArchiveValue* ends = object.field("m_endParams");
  const auto t = ends ? ends->finite_xy() : std::nullopt;
  if (!curve || !t || (*t)[0] == (*t)[1]) return std::nullopt;
  constexpr double kStep = 5 * std::numbers::pi / 180;
  // Signed: when the second parameter is the smaller one, the chords run backwards from the first,
  // so the curve's own direction is kept.
  const double sweep = (*t)[1] - (*t)[0];
  // Rounding up keeps each chord at 5 degrees or less: a quarter turn gives 90 / 5 = 18 chords, a
  // sweep of 12 degrees gives 3 of 4 degrees each.
  const double pieces = std::ceil(std::abs(sweep) / kStep);
  // Written as a negation so that a NaN count is refused too. The upper bound, 360 / 5 = 72, also
  // keeps a damped or huge parameter range from filling memory with chords.
  if (!(pieces >= 1) || pieces > 72) return std::nullopt;
  // Takes the chord's index, not an angle: 0 is the first end parameter and the piece count is the
  // second.
  const auto at = [&](double k) {
    const auto p = quelmar::eval_curve_point(*curve, (*t)[0] + sweep * k / pieces);
    return SheetXY{p[0], p[1]};
  };
  std::vector<std::array<SheetXY, 2>> out;
  SheetXY from = at(0);
  for (double k = 1; k <= pieces; ++k) {
    const SheetXY to = at(k);
    // One point that is not finite drops the whole curve, so a caller gets the complete chain or
    // counts the curve as unread, never a part of it.
    if (!std::isfinite(to[0]) || !std::isfinite(to[1]) || !std::isfinite(from[0]) ||
        !std::isfinite(from[1]))
      return std::nullopt;
    out.push_back({from, to});
    // The next chord starts at the very point this one ended on, so the chain has no gaps.
    from = to;
  }
  return out;
}

// Where a text of the symbol stands, in the symbol's own frame: its
// anchor, base line, height and alignment.
std::optional<TitleBlockLabel> text_layout_of(const quelmar::Object& note) {
  const quelmar::ArchiveValue* origin = note.field("m_orig");
  const quelmar::ArchiveValue* base = note.field("m_baseVec");
  const auto o = origin ? origin->finite_xyz() : std::nullopt;
  const auto b = base ? base->finite_xyz() : std::nullopt;
  const quelmar::ArchiveValue* height_value = note.field("m_height");
  // Not finite or absent reads as 0, which no text has.
  const double height = height_value ? quelmar::finite_number(*height_value).value_or(0.0) : 0.0;
  const auto flags = quelmar::int_of(note.field("m_flags"));
  // Flags must be present even though 0 is a valid value: absent flags refuse the text, while 0
  // means Start both ways.
  if (!o || !b || !(height > 0) || !flags) return std::nullopt;
  // Measured in the plane alone, so a base line pointing straight along z has no length here and
  // is refused before the division below.
  const double length = std::hypot((*b)[0], (*b)[1]);
  if (!(length > 1e-9) || !std::isfinite(length)) return std::nullopt;
  TitleBlockLabel label;
  label.anchor = {(*o)[0], (*o)[1]};
  // Normalised because placing a label divides the turned direction by the scale alone and relies
  // on its having had unit length.
  label.direction = {(*b)[0] / length, (*b)[1] / length};
  label.height = height;
  read_alignment(*flags, label);
  // The width the text wraps at, unless the symbol keeps it on its lines.
  const quelmar::ArchiveValue* no_wrapping = note.field("m_bNoWrapping");
  // An absent flag counts as wrapping allowed. The width must still read as a positive number;
  // otherwise wrap_width stays empty and the text is not wrapped.
  if (!no_wrapping || !no_wrapping->eq(quelmar::av::Bool{true})) {
    const quelmar::ArchiveValue* width = note.field("m_lineWidth");
    const double wrap = width ? quelmar::finite_number(*width).value_or(0.0) : 0.0;
    if (wrap > 0) label.wrap_width = wrap;
  }
  return label;
}

// One entry of a label's parameters; none unless it names a parameter.
// The rest never refuses it: a prefix or suffix that is no text is empty,
// the spaces are kept to 0 to 256 (1 when not a number).
std::optional<LabelPart> label_part_of(const quelmar::ArchiveValue& item) {
  const auto* entry = item.get_if<quelmar::av::Obj>();
  // An item that is not an object and an object without a usable parameter id take the same way
  // out, and the caller skips that entry.
  const auto parameter = entry ? quelmar::field_element_id(*entry, "m_paramId") : std::nullopt;
  if (!parameter) return std::nullopt;
  LabelPart part;
  part.parameter = *parameter;
  const auto text = [&](std::string_view name) {
    const quelmar::ArchiveValue* value = entry->field(name);
    const auto* str = value ? value->get_if<quelmar::av::Str>() : nullptr;
    return str ? str->value : std::string();
  };
  part.prefix = text("m_prefix");
  part.suffix = text("m_suffix");
  const quelmar::ArchiveValue* spaces = entry->field("m_leadingSpaces");
  const auto* count = spaces ? spaces->get_if<quelmar::av::Int>() : nullptr;
  // Clamped while still signed: a negative count cast to size_t first would become enormous. So -3
  // becomes 0 and 1000 becomes 256.
  part.leading_spaces =
      count ? static_cast<std::size_t>(std::clamp<std::int64_t>(count->value, 0, 256)) : 1;
  const quelmar::ArchiveValue* line_break = entry->field("m_bLeadingLineBreak");
  part.leading_line_break = line_break && line_break->eq(quelmar::av::Bool{true});
  return part;
}

// A label: the parameters it shows, those that read, in order; each line
// its share of the label's height.
std::optional<TitleBlockLabel> label_of(const quelmar::Object& note) {
  const quelmar::ArchiveValue* formats = note.field("m_paramDataFormattingArr");
  const auto* list = formats ? formats->get_if<quelmar::av::List>() : nullptr;
  if (!list) return std::nullopt;
  std::vector<LabelPart> parts;
  for (const quelmar::ArchiveValue& item : list->items)
    if (auto part = label_part_of(item)) parts.push_back(std::move(*part));
  // The emptiness test comes first because the count below starts at the second part, which needs
  // at least one part to exist.
  auto label = parts.empty() ? std::nullopt : text_layout_of(note);
  if (!label) return std::nullopt;
  // The first part's break is not counted, as no text stands before it. Three parts with breaks on
  // the second and third make three lines, so a height of 0.03 becomes 0.01 a line.
  const auto breaks = std::ranges::count_if(
      parts.begin() + 1, parts.end(), [](const LabelPart& p) { return p.leading_line_break; });
  label->height /= static_cast<double>(1 + breaks);
  label->parts = std::move(parts);
  return label;
}

// A fixed text: its RTF stream is the object its "m_oRtfData" owns (a
// text note element's, its "m_oSavedRtfData"). The height Revit keeps is
// the whole text's, so each line takes its share.
std::optional<TitleBlockLabel> fixed_text_of(const quelmar::DecodedRecord& symbol,
                                             std::size_t position,
                                             std::string_view rtf_field = "m_oRtfData") {
  // The position indexes the record's objects and must be in range; the same index finds the
  // pointer targets here and the text's own layout below. The first target is taken as the
  // stream's holder.
  const std::vector<std::uint64_t> targets = symbol.field_pointer_targets(position, rtf_field);
  const quelmar::Object* holder =
      targets.empty() ? nullptr : quelmar::object_at(symbol, targets.front());
  const quelmar::ArchiveValue* stream = holder ? holder->field("m_arrRtfStream") : nullptr;
  const auto* items = stream ? stream->get_if<quelmar::av::List>() : nullptr;
  // The size is checked before the list is converted, so an oversized stream costs no second
  // buffer.
  if (!items || items->items.size() > quelmar::kMaxSavedRtfBytes) return std::nullopt;
  const auto bytes = quelmar::archive_list_to_bytes(items->items);
  auto text = bytes ? rtf_stream_text(*bytes) : std::nullopt;
  // The layout comes from the text object itself, not from the holder of its stream.
  auto label = text ? text_layout_of(symbol.objects[position].object) : std::nullopt;
  if (!label) return std::nullopt;
  // At least one line is assumed, so a text that yields no lines does not divide by zero. A height
  // of 0.02 over two lines gives 0.01.
  label->height /= static_cast<double>(std::max<std::size_t>(text_lines(*text).size(), 1));
  label->text = std::move(*text);
  return label;
}

// Checks run before any drawing is built: both records, the outline, then the transform. A failure
// there refuses the whole symbol, whereas a line, curve or text that fails later is merely
// counted.
std::optional<TitleBlockDrawing> read_symbol(
    const std::map<std::int64_t, quelmar::DecodedRecord>& records,
    const quelmar::ClassTable& classes, std::int64_t instance, std::int64_t symbol, bool in_view) {
  const auto placed = records.find(instance);
  const auto drawn = records.find(symbol);
  if (placed == records.end() || drawn == records.end()) return std::nullopt;
  const quelmar::Object* symbol_root = quelmar::identified_root(drawn->second, symbol);
  if (!symbol_root || !quelmar::identified_root(placed->second, instance)) return std::nullopt;

  const quelmar::Object* outline = object_field(*symbol_root, "m_outline");
  const quelmar::ArchiveValue* minmax = outline ? outline->field("m_minmax") : nullptr;
  const auto* corners = minmax ? minmax->get_if<quelmar::av::List>() : nullptr;
  if (!corners || corners->items.size() != 2) return std::nullopt;
  const auto low = corners->items[0].finite_xyz(), high = corners->items[1].finite_xyz();
  // The negated comparisons refuse equal corners as well as swapped ones, so an outline of no
  // width or no height never passes.
  if (!low || !high || !((*low)[0] < (*high)[0]) || !((*low)[1] < (*high)[1])) return std::nullopt;

  const quelmar::Object* info = object_of_class(placed->second, classes, "InstanceInfo");
  const quelmar::Object* transform = info ? object_field(*info, "m_Trf") : nullptr;
  const quelmar::ArchiveValue* rows = transform ? transform->field("m_3x3") : nullptr;
  const quelmar::ArchiveValue* origin_value = transform ? transform->field("m_or") : nullptr;
  const auto axes = rows ? rows->numbers9() : std::nullopt;
  const auto origin = origin_value ? origin_value->finite_xyz() : std::nullopt;
  if (!axes || !origin) return std::nullopt;
  const std::array<double, 9>& m = *axes;
  for (const double v : m)
    if (!std::isfinite(v)) return std::nullopt;
  // The sheet's plane kept, turned by a whole number of quarter turns.
  const bool upright =
      near(m[2], 0) && near(m[5], 0) && near(m[6], 0) && near(m[7], 0) && near(m[8], 1);
  // The first form covers 0 and 180 degrees, the second 90 and 270. The sign of each product shuts
  // out mirroring: axes (1, 0) and (0, -1) multiply to -1 in the first form and fail.
  const bool quarter = (near(std::abs(m[0]), 1) && near(m[1], 0) && near(m[3], 0) &&
                        near(std::abs(m[4]), 1) && near(m[0] * m[4], 1)) ||
                       (near(m[0], 0) && near(std::abs(m[1]), 1) && near(std::abs(m[3]), 1) &&
                        near(m[4], 0) && near(m[1] * m[3], -1));
  // In a view: two level axes at right angles and of one length.
  const double scale = std::hypot(m[0], m[1]);
  // The scale is tested first so that the divisions never meet zero. Dividing makes the tolerance
  // relative: axes (100, 0) and (0, 50) give a ratio of 0.5, and (100, 0) with (50, 100) gives 0.5
  // for the angle test, so both fail. Handedness is not tested, which lets a mirrored symbol
  // through.
  const bool even = scale > 1e-9 && near(std::hypot(m[3], m[4]) / scale, 1) &&
                    near((m[0] * m[3] + m[1] * m[4]) / (scale * scale), 0);
  if (!upright || !(in_view ? even : quarter)) return std::nullopt;
  // On a sheet the axes already have unit length, so 1 leaves text sizes exactly as they were
  // read.
  const double size = in_view ? scale : 1;

  // Rows are the placed axes: a point maps to x·row0 + y·row1 + origin.
  const auto place = [&](SheetXY p) {
    // With rows (0, 1) and (-1, 0) and origin (10, 20), the point (2, 1) lands at (10 - 1, 20 + 2)
    // = (9, 22).
    return SheetXY{p[0] * m[0] + p[1] * m[3] + (*origin)[0],
                   p[0] * m[1] + p[1] * m[4] + (*origin)[1]};
  };
  TitleBlockDrawing drawing;
  drawing.instance = instance;
  drawing.origin = {(*origin)[0], (*origin)[1]};
  // Inverted infinities let the first corner set both bounds.
  drawing.min = {INFINITY, INFINITY};
  drawing.max = {-INFINITY, -INFINITY};
  for (const double x : {(*low)[0], (*high)[0]})
    for (const double y : {(*low)[1], (*high)[1]}) {
      // Two opposite corners would not do once the symbol is turned by an odd angle, so the four
      // are placed. The result is the upright box around the turned outline, which can be larger
      // than the outline itself.
      const SheetXY p = place({x, y});
      drawing.min = {std::min(drawing.min[0], p[0]), std::min(drawing.min[1], p[1])};
      drawing.max = {std::max(drawing.max[0], p[0]), std::max(drawing.max[1], p[1])};
    }

  // Line work and texts are the symbol's own objects; curves other than
  // straight lines, and fixed texts and labels that do not read, are
  // counted for the report.
  SymbolLinework linework = read_symbol_linework(drawn->second, classes);
  for (const auto& [a, b] : linework.lines) drawing.lines.push_back({place(a), place(b)});
  std::size_t unread_labels = 0, texts = 0;
  const auto placed_label = [&](TitleBlockLabel label) {
    label.anchor = place(label.anchor);
    const SheetXY d = label.direction;
    // A direction is turned but not moved, so the origin stays out of it; dividing by the size
    // brings it back to unit length.
    label.direction = {(d[0] * m[0] + d[1] * m[3]) / size, (d[0] * m[1] + d[1] * m[4]) / size};
    // Lengths follow the scale: a height of 0.01 at 100 times becomes 1.
    label.height *= size;
    if (label.wrap_width) *label.wrap_width *= size;
    drawing.labels.push_back(std::move(label));
  };
  // Goes by position rather than by entry because a fixed text needs its index to follow its
  // pointer.
  for (std::size_t position = 0; position < drawn->second.objects.size(); ++position) {
    const quelmar::ObjectEntry& entry = drawn->second.objects[position];
    const std::string& name = class_name(classes, entry.object);
    if (name == "TagNoteData") {
      if (auto label = label_of(entry.object))
        placed_label(std::move(*label));
      else
        ++unread_labels;
    } else if (name == "TextNoteData") {
      if (auto text = fixed_text_of(drawn->second, position))
        placed_label(std::move(*text));
      else
        ++texts;
    }
  }
  if (linework.unread > 0) drawing.unsupported.push_back(unreadable_lines(linework.unread));
  for (const auto& [name, n] : linework.curves)
    drawing.unsupported.push_back(unread_curves(name, n));
  if (texts > 0) drawing.unsupported.push_back(fixed_texts(texts));
  if (unread_labels > 0) drawing.unsupported.push_back(unreadable_labels(unread_labels));
  // The drawing's parameters map is left empty here; nothing in this reader fills it.
  return drawing;
}

}  // namespace

// Goes by class name and passes over classes it does not list. Results stay in the symbol's own
// frame and in object order, so a caller that places the symbol must map each point itself.
SymbolLinework read_symbol_linework(const quelmar::DecodedRecord& symbol,
                                    const quelmar::ClassTable& classes) {
  SymbolLinework out;
  for (const quelmar::ObjectEntry& entry : symbol.objects) {
    const std::string& name = class_name(classes, entry.object);
    if (name == "GLine") {
      if (auto line = line_of(entry.object))
        out.lines.push_back(*line);
      else
        ++out.unread;
    } else if (name == "GArc" || name == "GEllipse") {
      if (auto chords = curve_chords(
              entry.object, name == "GArc" ? quelmar::NodeKind::Arc : quelmar::NodeKind::Ellipse))
        out.lines.insert(out.lines.end(), chords->begin(), chords->end());
      else
        ++out.curves[name];
    } else if (name == "GNurbSpline" || name == "GHermiteSpline" || name == "GCylindricalHelix") {
      ++out.curves[name];
    }
  }
  return out;
}

// Shares the title block's label reader, so the height is already per line, but no placement is
// applied.
std::optional<TitleBlockLabel> read_annotation_label(const quelmar::Object& note) {
  return label_of(note);
}

// Follows two pointers, from the record's first object to its curve driver and from there to the
// curve. A broken link gives an empty result with an empty kind.
CurveElementLines read_curve_element_lines(const quelmar::DecodedRecord& record,
                                           const quelmar::ClassTable& classes) {
  CurveElementLines out;
  const auto driver = quelmar::single_target(record, 0, "m_pCurveDriver");
  const auto curve = driver ? quelmar::single_target(record, *driver, "m_pCrv") : std::nullopt;
  const quelmar::Object* object = curve ? quelmar::object_at(record, *curve) : nullptr;
  if (!object) return out;
  // Set before the curve is read, so a caller can tell a curve that gave no lines from an element
  // without a curve.
  out.kind = class_name(classes, *object);
  if (out.kind == "GLine") {
    if (auto line = line_of(*object)) out.lines.push_back(*line);
  } else if (out.kind == "GArc" || out.kind == "GEllipse") {
    if (auto chords = curve_chords(
            *object, out.kind == "GArc" ? quelmar::NodeKind::Arc : quelmar::NodeKind::Ellipse))
      out.lines = std::move(*chords);
  }
  return out;
}

std::optional<TitleBlockLabel> read_view_text_note(const quelmar::DecodedRecord& record) {
  // The root is checked first because the reader then indexes object 0 directly. The text is the
  // element itself here, hence position 0 and the other field name.
  return record.root() ? fixed_text_of(record, 0, "m_oSavedRtfData") : std::nullopt;
}

std::optional<TitleBlockDrawing> read_title_block(
    const std::map<std::int64_t, quelmar::DecodedRecord>& records,
    const quelmar::ClassTable& classes, std::int64_t instance, std::int64_t symbol) {
  // False asks for full size and quarter turns, so a symbol scaled 100 times is refused here
  // though the view reader takes it.
  return read_symbol(records, classes, instance, symbol, false);
}

std::optional<TitleBlockDrawing> read_view_symbol(
    const std::map<std::int64_t, quelmar::DecodedRecord>& records,
    const quelmar::ClassTable& classes, std::int64_t instance, std::int64_t symbol) {
  // True relaxes the placement check to an even scale at any angle and makes text sizes follow
  // that scale.
  return read_symbol(records, classes, instance, symbol, true);
}

}  // namespace dorvek::native_sheet
