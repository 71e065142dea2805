// The start card: a white card centred in the view area while no model is
// open. It opens a model, opens the new-project window, or creates a blank
// Revit 2026 or 2023 project with one click. On phones and tablets it is
// the start screen; on the desktop it is seen while a first model loads.

#include <cfloat>
#include <optional>
#include <string>

#include <imgui.h>

#include "src/app/application/app_panels.hpp"
#include "src/app/application/home_layout.hpp"
#include "src/i18n/tr.hpp"
#include "src/log/log.hpp"
#include "src/ui/item_labels.hpp"
#include "src/ui/shell_colours.hpp"

namespace dorvek {
namespace {

using shell_colour::rgb;

constexpr ImU32 kTitle = rgb(36, 51, 63);
constexpr ImU32 kMuted = rgb(89, 105, 117);
constexpr ImU32 kOutline = rgb(197, 207, 214);

// The card's column: its left edge and width on the screen.
struct Column {
  float left, width;
};

// One line of text at `size` points, centred in the column; a line wider
// than the column wraps.
void centred_text(const Column& column, const std::string& text, float size, ImU32 colour) {
  ImFont* font = ImGui::GetFont();
  const ImVec2 extent = font->CalcTextSizeA(size, column.width, column.width, text.c_str());
  const ImVec2 at{column.left + std::max(0.0f, (column.width - extent.x) / 2),
                  ImGui::GetCursorScreenPos().y};
  ImGui::GetWindowDrawList()->AddText(font, size, at, colour, text.c_str(), nullptr, column.width);
  ImGui::SetCursorScreenPos({column.left, at.y});
  ImGui::Dummy({column.width, extent.y});
}

// A hovered button darkens a little, as the toolkit's own do.
ImU32 darker(ImU32 colour) {
  ImVec4 c = ImGui::ColorConvertU32ToFloat4(colour);
  c.x *= 0.9f;
  c.y *= 0.9f;
  c.z *= 0.9f;
  return ImGui::ColorConvertFloat4ToU32(c);
}

struct ButtonLook {
  ImU32 fill, text;
  float text_size;
  float rounding;
  bool outline;
};

// A button of a fixed size with its caption centred at the look's size.
bool card_button(const char* id, const std::string& caption, ImVec2 size, const ButtonLook& look) {
  const ImVec2 min = ImGui::GetCursorScreenPos();
  const bool clicked = ImGui::InvisibleButton(id, size);
  describe_item(caption);
  const bool hovered = ImGui::IsItemHovered();
  ImDrawList* draw = ImGui::GetWindowDrawList();
  const ImVec2 max{min.x + size.x, min.y + size.y};
  draw->AddRectFilled(min, max, hovered ? darker(look.fill) : look.fill, look.rounding);
  draw->AddRect(min, max, look.outline ? kOutline : ImGui::GetColorU32(ImGuiCol_Border),
                look.rounding);
  ImFont* font = ImGui::GetFont();
  const ImVec2 extent = font->CalcTextSizeA(look.text_size, FLT_MAX, 0, caption.c_str());
  draw->PushClipRect(min, max, true);
  draw->AddText(font, look.text_size,
                {min.x + (size.x - extent.x) / 2, min.y + (size.y - extent.y) / 2}, look.text,
                caption.c_str());
  draw->PopClipRect();
  return clicked;
}

void gap(float height) { ImGui::Dummy({0, height}); }

}  // namespace

std::optional<std::uint32_t> quick_create_row_ui(float card_width) {
  std::optional<std::uint32_t> chosen;
  const float width = quick_create_button_width(card_width);
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  const float right = ImGui::GetCursorScreenPos().x + card_width;
  const ButtonLook look{rgb(245, 248, 252), kTitle, 13, 7, true};
  for (std::size_t i = 0; i < kQuickCreateYears.size(); ++i) {
    const std::uint32_t year = kQuickCreateYears[i];
    // Side by side while both fit, else one a line.
    if (i > 0 && ImGui::GetItemRectMax().x + spacing + width <= right + 0.5f)
      ImGui::SameLine(0, spacing);
    ImGui::PushID(static_cast<int>(year));
    if (card_button("quick_create", tr_format("Чистый Revit {0}", year), {width, 38}, look))
      chosen = year;
    ImGui::PopID();
  }
  return chosen;
}

std::optional<std::uint32_t> home_page_ui(App& app, float card_width) {
  std::optional<std::uint32_t> year;
  gap(start_card_top_gap(ImGui::GetContentRegionAvail().y));
  const float inner = card_width;
  constexpr float kMargin = 22;
  const float outer = inner + 2 * kMargin;
  const float left = ImGui::GetCursorScreenPos().x +
                     std::max(0.0f, (ImGui::GetContentRegionAvail().x - outer) / 2);
  const ImVec2 card_min{left, ImGui::GetCursorScreenPos().y};
  // The card's frame goes under its content, whose height it takes.
  ImDrawList* draw = ImGui::GetWindowDrawList();
  draw->ChannelsSplit(2);
  draw->ChannelsSetCurrent(1);
  ImGui::SetCursorScreenPos({left + kMargin, card_min.y + kMargin});
  ImGui::BeginGroup();
  const Column column{left + kMargin, inner};
  centred_text(column, "DORVEK 2026", 24, kTitle);
  centred_text(column, std::string(tr("Автономный редактор проектов Revit 2015–2027")), 13, kMuted);
  gap(18);
  if (card_button("open_project",
                  std::string(tr("Открыть проект (.rvt / .ifc / .obj / .stl / .glb)")), {inner, 46},
                  {rgb(0, 115, 217), IM_COL32_WHITE, 14.5f, 8, false}))
    app.open_model_dialog();
  gap(10);
  if (card_button("create_project", std::string(tr("Создать новый проект (выбор года)…")),
                  {inner, 44}, {rgb(242, 246, 250), kTitle, 14, 8, true}))
    app.dialogs.new_project_dialog_open = true;
  gap(12);
  centred_text(column, std::string(tr("Быстрое создание чистого проекта:")), 11.5f, kMuted);
  gap(6);
  year = quick_create_row_ui(inner);
  gap(12);
  centred_text(column, std::string(tr("Или перетащите файл .rvt, .rfa или облако точек в окно.")),
               11.5f, kMuted);
  ImGui::EndGroup();
  const ImVec2 card_max{left + outer, ImGui::GetItemRectMax().y + kMargin};
  draw->ChannelsSetCurrent(0);
  draw->AddRectFilled(card_min, card_max, IM_COL32_WHITE, 14);
  draw->AddRect(card_min, card_max, kOutline, 14);
  draw->ChannelsMerge();
  ImGui::SetCursorScreenPos({card_min.x, card_max.y});
  ImGui::Dummy({outer, 0});
  return year;
}

void start_card_ui(App& app, const PanelRect& rect) {
  begin_panel("view_area", rect, rgb(171, 171, 171), {16, 0});
  // The card's own margins come off the room first: taken from the whole
  // width, a phone's card (360 wide, 404 with its margins) ran past the
  // window's edge.
  constexpr float kCardMargins = 2 * 22;
  const std::optional<std::uint32_t> year =
      home_page_ui(app, start_card_width(rect.width() - kCardMargins));
  end_panel();
  if (!year) return;
  const std::string name = tr_format("Новый проект {0}", *year);
  if (const std::optional<std::string> error = app.create_blank_project(name, *year, !app.model)) {
    app.dialogs.report_window = ReportWindow{std::string(tr("Не удалось создать проект")), *error};
    return;
  }
  app.status = tr_format("Создан чистый проект «{0}», Revit {1}.", name, *year);
  log_info("quick-created a blank Revit {} project", *year);
}

}  // namespace dorvek
