/*
 * Draws and reads number fields, most of them lengths held in millimetres and shown in a chosen
 * unit. The drag rows convert to displayed units, pass the value through one shared drag-or-type
 * field, and write back when it reports a change. That field keeps its typing state between frames
 * in a map keyed by ImGui id, so ids must be stable and distinct. Plain text fields leave their
 * buffer with the caller and parse it when editing ends. Refusals come back as translated
 * messages, and the caller's value stays as it was.
 */
#include "src/app/commands/length_fields.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>

#include <imgui.h>
#include <imgui_internal.h>

#include "src/i18n/tr.hpp"
#include "src/ui/drawable_text.hpp"

namespace dorvek::commands {
namespace {

// An absolute tolerance in the units being compared, which for drag fields are the displayed ones.
// It absorbs the tiny differences that unit conversion leaves.
constexpr double kUnchanged = 1e-9;
constexpr ImU32 kRefusalColour = IM_COL32(176, 32, 32, 255);

// A label drawn at `size` points in `colour`, taking its room in the layout.
void sized_label(std::string_view text, float size, ImU32 colour) {
  const std::string shown = drawable_text(text);
  ImFont* font = ImGui::GetFont();
  const ImVec2 extent = font->CalcTextSizeA(size, 1e9f, 0, shown.c_str());
  const ImVec2 at = ImGui::GetCursorScreenPos();
  // Centres the text on the frame height. The floor of zero keeps text taller than the row from
  // being moved up out of it.
  const float lift = std::max(0.0f, (ImGui::GetFrameHeight() - extent.y) * 0.5f);
  ImGui::GetWindowDrawList()->AddText(font, size, ImVec2(at.x, at.y + lift), colour, shown.c_str());
  ImGui::Dummy(ImVec2(extent.x, std::max(extent.y, ImGui::GetFrameHeight())));
}

// The number of decimals (at most six) that show `value` without trailing
// zeros.
int shown_decimals(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.6f", value);
  std::string_view s(text);
  const std::size_t point = s.find('.');
  // Infinity and NaN print without a point.
  if (point == std::string_view::npos) return 0;
  std::size_t last = s.size();
  while (last > point + 1 && s[last - 1] == '0') --last;
  return static_cast<int>(last - point - 1);
}

// The state of a drag field whose value is being typed: the text and,
// after a refusal, the reason (kept until the next edit).
struct TypedDrag {
  bool typing = false;
  // Set when typing opens and used up by the next frame, the first in which the text field is
  // drawn.
  bool focus_next = false;
  std::string text;
  std::optional<std::string> refusal;
};
// Entries last for the whole run, so a refusal or half-typed text survives from frame to frame.
// Adding entries to a std::map leaves references to the others valid.
std::map<ImGuiID, TypedDrag>& typed_drags() {
  static std::map<ImGuiID, TypedDrag> drags;
  return drags;
}

// A drag field on `shown` (displayed units) with the toolkit's typed input
// off; a double click or Ctrl+click types a value instead, read by `read`
// (displayed text to displayed units). Returns whether `shown` changed.
template <typename Read>
bool drag_with_typed_input(const char* id, double& shown, float speed, double min, double max,
                           const char* format, Read&& read, DragRowOutput& out, float width = 0) {
  // The id is hashed with the current ID stack, so equal names under different PushID scopes have
  // separate states.
  const ImGuiID key = ImGui::GetID(id);
  TypedDrag& typed = typed_drags()[key];
  // ImGui gives zero and negative widths special meanings, hence the minimum of 1.
  ImGui::SetNextItemWidth(width > 0 ? width : std::max(ImGui::GetContentRegionAvail().x, 1.0f));
  bool changed = false;
  if (typed.typing) {
    if (typed.focus_next) {
      // Gives the keyboard to the next widget, so it has to come before the text field.
      ImGui::SetKeyboardFocusHere();
      typed.focus_next = false;
    }
    // Tells the two ways of ending apart below: after Escape the typed text is dropped and `shown`
    // keeps its value.
    const bool escape = escape_pressed();
    // An id of its own: the drag field may still hold the pointer's.
    const std::string typed_id = std::string(id) + "_typed";
    const TextFieldState field = text_field(typed_id.c_str(), typed.text, {}, width);
    if (field.edited) typed.refusal.reset();
    if (field.deactivated) {
      // Typing ends whether the text is taken, refused or dropped, and the drag field is back in
      // the next frame.
      typed.typing = false;
      if (!escape) {
        const std::expected<double, std::string> value = read(typed.text);
        if (!value) {
          typed.refusal = value.error();
          // The caller hears of the refusal in this frame alone, while the stored copy keeps the
          // message on screen.
          out.refused = value.error();
        } else if (std::abs(*value - shown) > kUnchanged) {
          shown = *value;
          changed = true;
        }
      }
    }
  } else {
    const double lo = min, hi = max;
    // NoInput leaves double click and Ctrl+click to the code below. NoRoundToFormat keeps the drag
    // finer than the format: a value of 3 shown with "%.0f" could otherwise move only in whole
    // units.
    changed = ImGui::DragScalar(
        id, ImGuiDataType_Double, &shown, speed, &lo, &hi, format,
        ImGuiSliderFlags_NoInput | ImGuiSliderFlags_NoRoundToFormat | ImGuiSliderFlags_AlwaysClamp);
    if (changed) typed.refusal.reset();
    const bool open_typing =
        ImGui::IsItemHovered() &&
        (ImGui::IsMouseDoubleClicked(0) || (ImGui::GetIO().KeyCtrl && ImGui::IsMouseClicked(0)));
    if (open_typing) {
      char text[64];
      // Typing starts from the value itself with up to six decimals, not from the drag format: a
      // row showing 2.500 opens with "2.5".
      std::snprintf(text, sizeof text, "%.*f", shown_decimals(shown), shown);
      typed.text = text;
      typed.typing = true;
      typed.focus_next = true;
      typed.refusal.reset();
    }
  }
  if (typed.refusal) {
    ImGui::PushStyleColor(ImGuiCol_Text, kRefusalColour);
    ImGui::TextWrapped("%s", drawable_text(*typed.refusal).c_str());
    ImGui::PopStyleColor();
  }
  return changed;
}

// Takes limits in displayed units and trims them, so 500 to 3000 mm in a unit of 1000 mm reads as
// 0.5 to 3.
std::string range_refusal(double min, double max, std::string_view mark) {
  const auto text = [](double v) {
    char s[64];
    std::snprintf(s, sizeof s, "%.*f", shown_decimals(v), v);
    return std::string(s);
  };
  return tr_format("Введите значение от {0} до {1} {2}.", text(min), text(max), mark);
}

}  // namespace

// Has three outcomes: a refusal for text that is no number, a value for a real change, and neither
// when the number equals `current`. Callers must not take a missing value for a refusal.
NumericEntry read_numeric_entry(std::string_view text, double current) {
  NumericEntry entry;
  const std::optional<double> value = parse_decimal(text);
  if (!value) {
    entry.refused = std::string(tr("Введите число."));
    return entry;
  }
  if (std::abs(*value - current) > kUnchanged) entry.value = *value;
  return entry;
}

NumericFieldOutput numeric_text_field(const char* id, std::string& buffer,
                                      std::string_view current_text, double current) {
  NumericFieldOutput out;
  // Must be the id the text field below gives its widget, since it is compared with the active
  // one.
  const ImGuiID key = ImGui::GetID(id);
  const bool escape = escape_pressed();
  // Escape while typing: the current value's text comes back and the field
  // lets go of the keyboard. The application reads no keys while a text
  // field has them, so the same press reaches nothing else.
  if (escape && ImGui::GetActiveID() == key) {
    buffer = std::string(current_text);
    ImGui::ClearActiveID();
  }
  out.response = text_field(id, buffer);
  // The buffer is restored a second time because the field has run since and may have written to
  // it. Returning here keeps the cancelled text from being parsed.
  if (escape && out.response.deactivated) {
    buffer = std::string(current_text);
    return out;
  }
  // Untouched text is not parsed, so a value of 1.23456 shown as "1.23" is not cut down by merely
  // entering and leaving the field.
  if (out.response.deactivated && buffer != current_text) {
    const NumericEntry entry = read_numeric_entry(buffer, current);
    if (entry.value) {
      out.changed = true;
      out.value = *entry.value;
    }
    out.refused = entry.refused;
  }
  return out;
}

// Reads in `unit` but checks and returns millimetres. Both limits are allowed values, and only the
// message converts them back to the unit.
std::expected<double, std::string> read_length_entry(std::string_view text, LengthUnit unit,
                                                     double min_millimetres,
                                                     double max_millimetres) {
  const std::expected<double, std::string> millimetres = parse_length_millimetres(text, unit);
  if (!millimetres) return millimetres;
  if (*millimetres < min_millimetres || *millimetres > max_millimetres) {
    const double per_unit = millimetres_per_unit(unit);
    return std::unexpected(range_refusal(min_millimetres / per_unit, max_millimetres / per_unit,
                                         length_unit_mark(unit)));
  }
  return *millimetres;
}

DragRowOutput length_drag_row(std::string_view label, LengthUnit unit, double& millimetres,
                              double min_millimetres, double max_millimetres, float inline_width) {
  DragRowOutput out;
  const std::string_view mark = length_unit_mark(unit);
  const std::string caption = std::string(label) + " (" + std::string(mark) + ")";
  sized_label(caption, 11.5f, ImGui::GetColorU32(ImGuiCol_Text));
  if (inline_width > 0) ImGui::SameLine();
  const double per_unit = millimetres_per_unit(unit);
  double shown = millimetres / per_unit;
  char format[16];
  // Builds the format from the current value, for example "%.1f" for 2.5, so the decimals shown
  // follow the value from frame to frame.
  std::snprintf(format, sizeof format, "%%.%df", shown_decimals(shown));
  // The label is part of the id: two rows with the same label in one ID scope would share their
  // typing state.
  const std::string id = "##length_" + std::string(label);
  // Speed and limits are divided by the unit like the value itself, so one pixel of dragging is
  // worth 10 mm in every unit.
  const bool changed = drag_with_typed_input(
      id.c_str(), shown, static_cast<float>(10.0 / per_unit), min_millimetres / per_unit,
      max_millimetres / per_unit, format,
      [&](std::string_view text) -> std::expected<double, std::string> {
        const auto typed = read_length_entry(text, unit, min_millimetres, max_millimetres);
        if (!typed) return typed;
        // The shared field compares and stores displayed units, so the checked millimetres are
        // converted back.
        return *typed / per_unit;
      },
      out, inline_width);
  if (changed) {
    // Written only on a change; an untouched length would otherwise pick up rounding from the
    // division and multiplication in every frame.
    millimetres = shown * per_unit;
    out.changed = true;
  }
  return out;
}

DragRowOutput mm_drag_row(std::string_view label, double& millimetres, double min_millimetres,
                          double max_millimetres, float inline_width) {
  DragRowOutput out;
  if (inline_width > 0) ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(drawable_text(label).c_str());
  if (inline_width > 0) ImGui::SameLine();
  // The suffix goes through printf: a "%" in a translation would be read as
  // a conversion.
  const std::string suffix = " " + std::string(length_unit_mark(LengthUnit::Mm));
  std::string escaped;
  for (const char c : suffix) {
    escaped += c;
    // printf prints "%%" as a single "%", so a suffix "a%" goes into the format as "a%%".
    if (c == '%') escaped += '%';
  }
  const std::string format = "%.3f" + escaped;
  const std::string id = "##mm_" + std::string(label);
  double value = millimetres;
  // Millimetres are the displayed unit here, so nothing is converted and one pixel of dragging is
  // worth 1 mm.
  const bool changed = drag_with_typed_input(
      id.c_str(), value, 1.0f, min_millimetres, max_millimetres, format.c_str(),
      [&](std::string_view text) {
        return read_length_entry(text, LengthUnit::Mm, min_millimetres, max_millimetres);
      },
      out, inline_width);
  if (changed) {
    millimetres = value;
    out.changed = true;
  }
  return out;
}

TextFieldState unit_text_field(LengthUnit unit, std::string& buffer, const char* id) {
  const std::string mark = drawable_text(length_unit_mark(unit));
  constexpr float kMarkSize = 11.2f;
  const float mark_width = ImGui::GetFont()->CalcTextSizeA(kMarkSize, 1e9f, 0, mark.c_str()).x;
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  // Leaves room for the mark and the gap before it: with 300 free, a mark of 20 and a gap of 8,
  // the field gets 272. The mark is measured at the size it is drawn in.
  const TextFieldState state =
      text_field(id, buffer, {}, ImGui::GetContentRegionAvail().x - mark_width - spacing);
  ImGui::SameLine();
  sized_label(length_unit_mark(unit), kMarkSize, IM_COL32(89, 105, 117, 255));
  return state;
}

// Drops white space anywhere in the text, not just at its ends, so "12 500" is parsed as 12500.
std::optional<double> parse_number_text(std::string_view text) {
  std::string packed;
  packed.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == ' ' || (c >= '\t' && c <= '\r')) continue;
    // The no-break and narrow no-break spaces that copied numbers group
    // their thousands with.
    if (text.substr(i, 2) == "\xC2\xA0") {
      // Skips one byte less than the sequence has, as the loop's own step takes the last one.
      ++i;
      continue;
    }
    if (text.substr(i, 3) == "\xE2\x80\xAF") {
      i += 2;
      continue;
    }
    packed += static_cast<char>(c);
  }
  return parse_decimal(packed);
}

DragRowOutput crop_corner_fields(int corner, double& x, double& y) {
  DragRowOutput out;
  // The corner number keeps the X and Y fields of different corners apart, in ImGui and in the
  // stored typing state, although their names repeat.
  ImGui::PushID(corner);
  // The group makes both fields one item for the caller's layout.
  ImGui::BeginGroup();
  const auto field = [&](const char* letter, double& coordinate) {
    ImGui::TextUnformatted(drawable_text(tr_format("{0}, мм", letter)).c_str());
    ImGui::SameLine();
    // Two fields share the row: each takes half of what is left after its
    // label, the second the rest.
    const float width = std::max(&coordinate == &x ? ImGui::GetContentRegionAvail().x * 0.4f
                                                   : ImGui::GetContentRegionAvail().x,
                                 40.0f);
    const std::string id = std::string("##corner_") + letter;
    double value = coordinate;
    // The widest double limits leave the coordinate practically unbounded, and the null format
    // selects ImGui's default for doubles.
    const bool changed = drag_with_typed_input(
        id.c_str(), value, 10.0f, -std::numeric_limits<double>::max(),
        std::numeric_limits<double>::max(), nullptr,
        [](std::string_view text) -> std::expected<double, std::string> {
          // Coordinates accept grouped digits such as "12 500" and have no range check.
          if (const std::optional<double> number = parse_number_text(text)) return *number;
          return std::unexpected(std::string(tr("Введите число.")));
        },
        out, width);
    if (changed) {
      coordinate = value;
      out.changed = true;
    }
  };
  field("X", x);
  ImGui::SameLine();
  field("Y", y);
  ImGui::EndGroup();
  ImGui::PopID();
  return out;
}

}  // namespace dorvek::commands
