#include <algorithm>
#include <chrono>
#include <cmath>

#include <imgui.h>

#include "src/app/application/app_panels.hpp"
#include "src/app/commands/view_bars.hpp"
#include "src/app/plan_tools/plan_tool_frame.hpp"
#include "src/i18n/tr.hpp"
#include "src/log/log.hpp"
#include "src/model/param_text/param_input.hpp"
#include "src/ui/shell_colours.hpp"

namespace dorvek {

// This file draws or runs the command set's bars and menus.
using namespace commands;
namespace {

constexpr ImU32 kStatusFill = shell_colour::rgb(240, 243, 245);
constexpr ImU32 kStatusLine = shell_colour::rgb(197, 207, 214);
constexpr ImU32 kProgressFill = shell_colour::rgb(6, 150, 57);
constexpr ImU32 kCodeBadge = shell_colour::rgb(0, 115, 217);
// The bar stays at 100 % this long after a load, so that a fast one is seen.
constexpr auto kJustOpened = std::chrono::milliseconds(800);

// The load job wakes the window whenever its percentage moves, so the bar
// needs no timer of its own.
void progress_row(const App& app, std::uint8_t percent, std::string_view name) {
  const float width = std::clamp(ImGui::GetContentRegionAvail().x * 0.38f, 70.0f, 210.0f);
  const ImVec2 min = ImGui::GetCursorScreenPos();
  const ImVec2 max{min.x + width, min.y + 15};
  ImDrawList* draw = ImGui::GetWindowDrawList();
  draw->AddRectFilled(min, max, shell_colour::rgb(222, 228, 233), 3);
  draw->AddRectFilled(min, {min.x + width * static_cast<float>(percent) / 100.0f, max.y},
                      kProgressFill, 3);
  ImGui::Dummy({width, 15});
  ImGui::SameLine(0, 8);
  ImGui::TextUnformatted(std::string(tr(load_stage_text(percent))).c_str());
  if (ImGui::IsItemHovered()) {
    const std::string hint = name.empty() ? app.status : std::string(name);
    if (!hint.empty()) ImGui::SetTooltip("%s", hint.c_str());
  }
}

// A save has no percentage: a block runs along the bar while it writes, and
// the bar asks for the next frame itself, so the window visibly goes on.
constexpr double kSaveFrameSeconds = 0.05;
void save_progress_row(const App& app, WindowCommands& window) {
  const float width = std::clamp(ImGui::GetContentRegionAvail().x * 0.38f, 70.0f, 210.0f);
  const ImVec2 min = ImGui::GetCursorScreenPos();
  const ImVec2 max{min.x + width, min.y + 15};
  ImDrawList* draw = ImGui::GetWindowDrawList();
  draw->AddRectFilled(min, max, shell_colour::rgb(222, 228, 233), 3);
  const float block = width * 0.25f;
  const double phase = std::fmod(ImGui::GetTime() / 1.2, 1.0);
  const float left = min.x + static_cast<float>(phase) * (width + block) - block;
  draw->AddRectFilled({std::max(left, min.x), min.y}, {std::min(left + block, max.x), max.y},
                      kProgressFill, 3);
  ImGui::Dummy({width, 15});
  ImGui::SameLine(0, 8);
  ImGui::TextUnformatted(tr_format("Сохранение «{0}»…", app.document.window_save.name()).c_str());
  window.request_redraw_within(kSaveFrameSeconds);
}

// The sheet set's job wakes the window before each sheet; the row says
// which sheet it draws and offers to stop it.
void sheet_set_row(App& app) {
  const std::size_t count = app.document.sheet_set_count;
  const std::size_t done = std::min(app.document.sheet_set_done->load(), count);
  const float width = std::clamp(ImGui::GetContentRegionAvail().x * 0.3f, 70.0f, 180.0f);
  const ImVec2 min = ImGui::GetCursorScreenPos();
  ImDrawList* draw = ImGui::GetWindowDrawList();
  draw->AddRectFilled(min, {min.x + width, min.y + 15}, shell_colour::rgb(222, 228, 233), 3);
  if (count > 0)
    draw->AddRectFilled(
        min, {min.x + width * static_cast<float>(done) / static_cast<float>(count), min.y + 15},
        kProgressFill, 3);
  ImGui::Dummy({width, 15});
  ImGui::SameLine(0, 8);
  ImGui::TextUnformatted(tr_format("Подготовка листа {0} из {1}", done + 1, count).c_str());
  ImGui::SameLine(0, 8);
  if (ImGui::SmallButton(std::string(tr("Отмена")).c_str())) cancel_sheet_set_pdf(app);
}

}  // namespace

std::string_view load_stage_text(std::uint8_t percent) {
  if (percent < 12) return "Чтение RVT";
  if (percent <= 83) return "Геометрия и свойства";
  if (percent <= 95) return "Виды и аннотации";
  if (percent <= 99) return "Подготовка модели";
  return "Модель открыта";
}

namespace {

// What the line shows, once per change: the window checks read it here.
void log_status_line(const std::string& text) {
  if (!log_enabled(LogLevel::Debug)) return;
  static std::string last;
  if (text == last) return;
  log_debug("status line: {}", text);
  last = text;
}

// The bar's one row: the load progress, or the typed code and the status.
void status_bar_row(App& app, WindowCommands& window, const PanelRect& rect) {
  const auto since_open = app.document.model_loaded_at
                              ? std::chrono::steady_clock::now() - *app.document.model_loaded_at
                              : std::chrono::steady_clock::duration::max();
  if (app.document.model_load.active()) {
    progress_row(app, app.document.model_load.progress(), app.document.model_load.name());
  } else if (app.document.sheet_set_job.active() && app.document.sheet_set_done) {
    sheet_set_row(app);
  } else if (app.document.window_save) {
    save_progress_row(app, window);
  } else if (since_open < kJustOpened) {
    progress_row(app, 100, {});
    // One more frame when the hold ends, to show the opening report.
    window.request_redraw_within(std::chrono::duration<double>(kJustOpened - since_open).count() +
                                 0.01);
  } else {
    if (!app.command_state.typed_code.letters.empty()) {
      const std::string badge = "⌨ " + app.command_state.typed_code.letters + "…";
      const ImVec2 size = ImGui::CalcTextSize(badge.c_str());
      const ImVec2 min = ImGui::GetCursorScreenPos();
      ImGui::GetWindowDrawList()->AddRectFilled(min, {min.x + size.x + 10, min.y + size.y + 2},
                                                kCodeBadge, 3);
      ImGui::SetCursorScreenPos({min.x + 5, min.y + 1});
      ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32_WHITE);
      ImGui::TextUnformatted(badge.c_str());
      ImGui::PopStyleColor();
      ImGui::SameLine(0, 10);
    }
    std::string text = plan_status_line(app.command_state.tool, app.status);
    if (text.empty()) text = tr("Щелчок - выбор, CTRL - добавление, SHIFT - снятие выбора.");
    log_status_line(text);
    ImGui::TextUnformatted(text.c_str());
  }
  // The indicators at the right end: selection count, unit, pinned count
  // and unsaved changes.
  StatusIndicatorsContext indicators;
  indicators.model_open = app.model != nullptr;
  indicators.selected = app.selection.size();
  if (app.model) {
    indicators.unit_mark = length_unit_mark(app.model->unit);
    indicators.pinned = app.model->pinned.size();
    indicators.revision = app.model->revision;
    indicators.saved_revision = app.model->saved_revision;
  }
  ImGui::SetCursorScreenPos({rect.min.x, rect.min.y + 3});
  show_status_indicators(indicators, rect.max.x - 8);
  if (indicators.open_selection_filter)
    app.execute_command(Command::of(CommandId::SelectionFilter));
  if (indicators.open_units) app.execute_command(Command::of(CommandId::ProjectUnits));
}

}  // namespace

void status_bar_ui(App& app, WindowCommands& window, const PanelRect& rect) {
  begin_panel("status", rect, kStatusFill, {4, 3});
  ImGui::GetWindowDrawList()->AddLine({rect.min.x, rect.min.y + 0.5f},
                                      {rect.max.x, rect.min.y + 0.5f}, kStatusLine);
  status_bar_row(app, window, rect);
  end_panel();
}

}  // namespace dorvek
