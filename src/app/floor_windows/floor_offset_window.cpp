/*
 * Reads, checks and shows a floor's offset from its level, in millimetres on screen and in feet in
 * the model. Each frame the body redraws the floor list and the field, parses the typed text anew
 * and passes the value to the button row, which turns clicks and Enter into at most one action.
 * Nothing here writes to the model: the action goes back to the caller. The state kept between
 * frames lives in FloorOffsetWindow, and clicking another floor replaces it whole.
 */
#include "src/app/floor_windows/floor_offset_window.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <imgui.h>

#include "quelmar/grep_mesh/model_geometry.hpp"
#include "src/app/commands/length_fields.hpp"
#include "src/app/dialogs/dialog_widgets.hpp"
#include "src/i18n/tr.hpp"
#include "src/ui/drawable_text.hpp"
#include "src/ui/item_labels.hpp"

namespace dorvek {
namespace {

constexpr ImU32 kErrorColour = IM_COL32(176, 32, 32, 255);
// Far beyond any storey, yet well inside what the file's coordinates hold:
// a value past it is a slip of the keyboard, not an offset.
constexpr double kOffsetLimitMm = 100'000;
// Absorbs the rounding of the conversion between feet and millimetres, so that retyping the shown
// offset does not count as a change.
constexpr double kSameOffsetMm = 1e-7;

void text(std::string_view shown) {
  const std::string drawable = drawable_text(shown);
  ImGui::TextUnformatted(drawable.c_str());
}

// The wrap position 0 wraps at the right edge of the window or child it is drawn in, so a long
// refusal stays readable. Both pushes must be popped before returning.
void error_text(std::string_view shown) {
  ImGui::PushStyleColor(ImGuiCol_Text, kErrorColour);
  ImGui::PushTextWrapPos(0);
  text(shown);
  ImGui::PopTextWrapPos();
  ImGui::PopStyleColor();
}

// Empty for a floor without a level, which makes the list leave that part of the line out. A level
// without a name is shown by its id, such as "#311".
std::string level_text(const Model& model, const Element& floor) {
  if (!floor.level) return {};
  if (std::optional<std::string> name = model.name_of(*floor.level)) return *name;
  return "#" + std::to_string(*floor.level);
}

// The list of floors: one selectable line each, the edited one marked.
// Returns the floor clicked this frame.
std::optional<ElementId> floor_list(const std::vector<FloorOffsetRow>& rows, ElementId edited) {
  std::optional<ElementId> clicked;
  // At most six and a half lines are shown: 3 floors take 3 lines, 10 floors take 6.5, and the
  // half line hints that the list scrolls.
  const float shown = std::min(static_cast<float>(rows.size()), 6.5f);
  const float height =
      shown * ImGui::GetTextLineHeightWithSpacing() + 2 * ImGui::GetStyle().WindowPadding.y;
  ImGui::BeginChild("floor_offset_floors", {0, height}, true);
  for (const FloorOffsetRow& row : rows) {
    std::string line = "#" + std::to_string(row.floor);
    if (!row.level.empty()) line += " · " + row.level;
    line += " · ";
    // A floor whose offset cannot be read stays in the list, with the reason in place of the
    // number.
    line += row.offset_mm ? tr_format("{0} мм", floor_offset_mm_text(*row.offset_mm)) : row.refusal;
    const std::string label = drawable_text(line) + "##floor" + std::to_string(row.floor);
    if (ImGui::Selectable(label.c_str(), row.floor == edited)) clicked = row.floor;
    describe_item(line);
  }
  ImGui::EndChild();
  return clicked;
}

}  // namespace

std::expected<double, std::string> read_floor_offset_mm(std::string_view typed) {
  return commands::read_length_entry(typed, LengthUnit::Mm, -kOffsetLimitMm, kOffsetLimitMm);
}

std::string floor_offset_mm_text(double millimetres) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.3f", millimetres);
  std::string shown = buffer;
  // Zeros are dropped only behind a decimal point, so that whole numbers keep theirs: 300 goes
  // from "300.000" to "300." to "300", and 12.5 from "12.500" to "12.5".
  if (shown.find('.') != std::string::npos) {
    while (shown.back() == '0') shown.pop_back();
    if (shown.back() == '.') shown.pop_back();
  }
  // A tiny negative value rounds to a signed zero: -0.0004 prints as "-0.000", is trimmed to "-0"
  // and shown as "0".
  if (shown == "-0") shown = "0";
  return shown;
}

bool is_new_floor_offset(std::optional<double> typed_mm, double current_mm) {
  return typed_mm && std::abs(*typed_mm - current_mm) > kSameOffsetMm;
}

std::optional<FloorOffsetAction> decide_floor_offset_action(std::optional<double> typed_mm,
                                                            double current_mm,
                                                            const FloorOffsetClicks& clicks) {
  const bool valid = is_new_floor_offset(typed_mm, current_mm);
  if (clicks.cancel) return CancelFloorOffset{};
  if (clicks.apply || clicks.enter) {
    // Apply or Enter without a new value ends the decision here, so a copy clicked in the same
    // frame is not made instead.
    if (valid) return ApplyToProject{*typed_mm};
    return std::nullopt;
  }
  if (clicks.save_copy && valid) return SaveNewCopy{*typed_mm};
  return std::nullopt;
}

std::optional<FloorOffsetAction> floor_offset_actions_row(std::optional<double> typed_mm,
                                                          double current_mm,
                                                          std::string_view second_text,
                                                          bool enter) {
  // The same test greys the buttons here and is repeated in the decision, because Enter in the
  // field does not pass through a button's disabled state.
  const bool valid = is_new_floor_offset(typed_mm, current_mm);
  FloorOffsetClicks clicks;
  clicks.enter = enter;
  clicks.apply = dialog_button(tr("Применить к проекту"), valid);
  ImGui::SameLine();
  clicks.save_copy = dialog_button(second_text, valid);
  ImGui::SameLine();
  clicks.cancel = dialog_button(tr("Отмена"));
  return decide_floor_offset_action(typed_mm, current_mm, clicks);
}

void floor_offset_error_label(std::string_view message) { error_text(message); }

std::vector<FloorOffsetRow> floor_offset_rows(const Model& model) {
  std::vector<FloorOffsetRow> rows;
  if (!model.catalog.geometry) return rows;
  for (const auto& [id, cls] : model.catalog.geometry->classes) {
    // The geometry catalogue lists elements of other classes too. Ids below 1 and ids the model
    // has no element for are skipped, so each row names a floor that can be looked up.
    if (cls != "Floor" || id < 1) continue;
    const Element* floor = model.element(id);
    if (floor == nullptr) continue;
    FloorOffsetRow row{id, level_text(model, *floor), std::nullopt, {}};
    // The model gives the offset in feet, and one foot is 304.8 mm: 1.5 becomes 457.2.
    if (auto offset = model.floor_level_offset(id))
      row.offset_mm = *offset * 304.8;
    else
      row.refusal = std::move(offset.error());
    rows.push_back(std::move(row));
  }
  return rows;
}

// The fresh state has an empty field, no message and a pending focus request. The document
// identity is kept so that a later change of document can be noticed.
std::expected<FloorOffsetWindow, std::string> open_floor_offset_window(const Model& model,
                                                                       ElementId floor) {
  const auto offset = model.floor_level_offset(floor);
  if (!offset) return std::unexpected(offset.error());
  FloorOffsetWindow window;
  window.floor_id = floor;
  window.current_offset_mm = *offset * 304.8;
  window.document = model.document_identity;
  return window;
}

std::optional<FloorOffsetAction> floor_offset_window_body(FloorOffsetWindow& window,
                                                          const Model& model,
                                                          const std::vector<FloorOffsetRow>& rows) {
  // The room left minus 40, held between 80 and 400: 300 gives 260, 1000 gives 400. The same width
  // serves the field, the explanations and the message box.
  const float width = std::clamp(ImGui::GetContentRegionAvail().x - 40, 80.0f, 400.0f);
  ImGui::PushItemWidth(width);
  if (rows.size() > 1)
    if (const std::optional<ElementId> other = floor_list(rows, window.floor_id);
        other && *other != window.floor_id) {
      // Success replaces the whole state, so the text typed for the previous floor is dropped with
      // its message. On a refusal the previous floor stays open and the reason is shown under its
      // field.
      if (auto reopened = open_floor_offset_window(model, *other))
        window = std::move(*reopened);
      else
        window.message = std::move(reopened.error());
    }
  text(tr_format("Смещение перекрытия {0}", window.floor_id));
  text(tr_format("Текущее смещение от уровня: {0} мм",
                 floor_offset_mm_text(window.current_offset_mm)));
  text(tr("Новое смещение от уровня, мм"));
  if (window.focus_pending) {
    ImGui::SetKeyboardFocusHere();
    window.focus_pending = false;
  }
  // InputText edits a fixed buffer. At most 127 bytes are copied in, and the zero fill supplies
  // the terminator that copy does not write.
  char buffer[128] = {};
  window.input_text.copy(buffer, sizeof buffer - 1);
  // Enter both returns and lets go of the field: the frame it lost focus by
  // Enter.
  const bool enter = ImGui::InputText("##floor_offset_mm", buffer, sizeof buffer,
                                      ImGuiInputTextFlags_EnterReturnsTrue);
  describe_item("floor_offset_mm");
  // The last failure stays on screen until the text is edited, since it belongs to the value that
  // was tried.
  if (window.input_text != buffer) {
    window.input_text = buffer;
    window.message.reset();
  }
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width);
  text(
      tr("Для изолированных плоских перекрытий с прямыми контурами. Отверстия во внутренних "
         "контурах эскиза сохраняются."));
  text(tr("Внешние зависимости, отдельные вырезы и редактирование формы блокируют запись."));
  ImGui::PopTextWrapPos();
  std::optional<double> typed;
  // Parsed anew each frame, so the buttons follow the typing. An empty field or one of blanks
  // leaves typed unset without an error; "abc" leaves it unset and shows the refusal.
  if (const std::string& entered = window.input_text; !entered.empty()) {
    auto read = read_floor_offset_mm(entered);
    if (read)
      typed = *read;
    else if (entered.find_first_not_of(" \t") != std::string::npos)
      error_text(read.error());
  }
  if (window.message) {
    // As high as the message, at most 120 points; a longer one scrolls.
    const ImVec2 padding = ImGui::GetStyle().WindowPadding;
    const std::string shown = drawable_text(*window.message);
    // Measured at the width left inside the child's padding, so that the wrapped lines counted
    // here match the ones drawn.
    const float needed =
        ImGui::CalcTextSize(shown.c_str(), nullptr, false, width - 2 * padding.x).y + 2 * padding.y;
    ImGui::BeginChild("floor_offset_message", {width, std::min(needed, 120.0f)}, true);
    floor_offset_error_label(*window.message);
    ImGui::EndChild();
  }
  ImGui::PopItemWidth();
  return floor_offset_actions_row(typed, window.current_offset_mm, tr("Сохранить новую копию RVT…"),
                                  enter);
}

}  // namespace dorvek
