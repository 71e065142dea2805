// The tablet and phone layouts: no top bar, ribbon or side column, but a
// top panel of finger-sized project controls (on a tablet with the ribbon's
// command groups under it), on a phone a strip of five action buttons at
// the bottom, and one touch sheet (edits, properties, views or the section
// box) beside the view on a tablet of at least 940 points, else from the
// bottom. Every chosen command goes through `App::execute_command`.

#include <algorithm>
#include <cmath>

#include <imgui.h>

#include "src/app/application/app_panels.hpp"
#include "src/app/application/close_document.hpp"
#include "src/app/application/window_services.hpp"
#include "src/app/clashes/clash_state.hpp"
#include "src/app/cloud_panel/cloud_panel.hpp"
#include "src/app/commands/command_availability.hpp"
#include "src/app/commands/extra_ribbon_panels.hpp"
#include "src/app/commands/file_menu.hpp"
#include "src/app/commands/plan_cursor_coordinates.hpp"
#include "src/app/commands/ribbon_layout.hpp"
#include "src/app/commands/touch_sections.hpp"
#include "src/app/extensions/extensions.hpp"
#include "src/app/plan_tools/plan_tool_frame.hpp"
#include "src/app/views/views_state.hpp"
#include "src/i18n/tr.hpp"
#include "src/ui/item_labels.hpp"
#include "src/ui/shell_colours.hpp"
#include "src/ui/touch_button.hpp"
#include "src/view3d/section_box_ops.hpp"

namespace dorvek {

// This file draws or runs the command set's bars and menus.
using namespace commands;
namespace {

using shell_colour::rgb;

constexpr ImU32 kTouchFill = rgb(240, 243, 245);
constexpr ImU32 kTouchStroke = rgb(197, 207, 214);
constexpr float kMarginX = 5;
constexpr float kMarginY = 2;
constexpr float kFinger = 44;
// Comes to 49: a 44-point button, a 2-point margin above and below, and 1 for the edge stroke.
constexpr float kRowHeight = kFinger + 2 * kMarginY + 1;
// A command group: its buttons, then its caption; the row's scroll bar
// under them.
constexpr float kGroupsHeight = kFinger + 38;
constexpr float kInspectorWidth = 270;
// At this width the inspector's 270 points leave 670 for the view.
constexpr float kInspectorMinWindowWidth = 940;
constexpr float kBottomSheetMax = 360;
// The share rules until `kBottomSheetMax` takes over, at about 783 points of remaining height.
constexpr float kBottomSheetShare = 0.46f;

// A touch panel: the shared fill, margins and a 1-point stroke along its
// inner edge.
void begin_touch_panel(const char* id, const PanelRect& rect, ImVec2 stroke_from,
                       ImVec2 stroke_to) {
  // Opens the panel and leaves it open: each caller must finish with `end_panel`.
  begin_panel(id, rect, kTouchFill, {kMarginX, kMarginY});
  ImGui::GetWindowDrawList()->AddLine(stroke_from, stroke_to, kTouchStroke);
}

// False when no view is active, so callers need no separate check for that.
bool is_3d_tab(const App& app) {
  const std::optional<ViewRef> view = app.active_view();
  return view && (view->kind == ViewRef::Kind::Default3d || view->kind == ViewRef::Kind::SavedView);
}

// A touch button greyed with `why` in its tooltip when it cannot act.
bool touch_action(std::string_view label, bool selected, bool enabled, std::string_view why = {}) {
  ImGui::BeginDisabled(!enabled);
  const bool pressed = touch_button(label, selected);
  ImGui::EndDisabled();
  // ImGui reports no hover on disabled items by default, so the flag is what lets a greyed button
  // explain itself.
  if (!why.empty() && !enabled && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
    ImGui::SetTooltip("%s", std::string(why).c_str());
  // The caller can act on the result without testing `enabled` again.
  return enabled && pressed;
}

// A command as a touch button: greyed (saying why) while this build cannot
// run it or it needs a model that is not open.
bool touch_command(const App& app, std::string_view label, const Command& command,
                   bool selected = false) {
  // Two separate obstacles are checked, a command this build lacks and a model that is not open.
  // When both hold, the second assignment to `why` wins and the tooltip asks for a model.
  const std::optional<std::string_view> missing = command_unavailable_reason(command);
  const bool needs_model = !app.model && !command_runs_without_model(command);
  const bool enabled = !missing && !needs_model;
  std::string why;
  if (missing) why = tr(*missing);
  if (needs_model) why = tr("Откройте модель.");
  const bool pressed = touch_action(label, selected, enabled, why);
  // The button drawn inside `touch_action` is still ImGui's last item, so this hover test refers
  // to it. The command itself is not run here; the caller gets the press and decides when to run
  // it.
  if (enabled && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", command.tooltip().c_str());
  return pressed;
}

// One optional holds the open sheet, so choosing a second sheet replaces the first and choosing
// the open one again closes it.
void toggle_sheet(App& app, TouchSheet sheet) {
  if (app.layout.touch_sheet == sheet)
    app.layout.touch_sheet.reset();
  else
    app.layout.touch_sheet = sheet;
}

// "Коллизии": closes the clash window when it is open, else puts the
// bottom sheet away and opens the window as its command does.
void toggle_clash_window(App& app) {
  // `app.clashes` may be null before the window was opened, which counts as closed.
  if (app.clashes && app.clashes->open) {
    app.clashes->open = false;
    return;
  }
  app.layout.touch_sheet.reset();
  app.open_clash_window();
}

// The project controls: "Файл" with its menu, the sheets, the clash window, and on a tablet
// the ribbon's collapse switch; the status text at the end of the row.
void touch_top_controls(App& app, bool phone) {
  const bool model_open = app.model != nullptr;
  if (touch_button(tr("Файл"), false)) ImGui::OpenPopup("tablet_file_menu");
  // The menu drops from under the button, leaving the row free.
  ImGui::SetNextWindowPos({ImGui::GetItemRectMin().x, ImGui::GetItemRectMax().y + 2},
                          ImGuiCond_Appearing);
  if (ImGui::BeginPopup("tablet_file_menu")) {
    // Stays empty on frames without a pick. `run_file_menu_choice` is still called then, and does
    // nothing for an empty choice.
    FileMenuChoice chosen;
    show_tablet_file_menu(file_menu_model(app), chosen);
    ImGui::EndPopup();
    // Runs after `EndPopup`, so whatever the choice opens is not nested in the menu's popup.
    run_file_menu_choice(app, chosen);
  }
  // Returning without `SameLine` is what wraps: the next item then starts a new line. The tablet
  // row skips this check and stays on one line.
  const auto next = [phone] {
    // A phone wraps its row when the next button would not fit.
    if (phone && ImGui::GetContentRegionAvail().x < 150) return;
    ImGui::SameLine();
  };
  next();
  if (touch_action(tr("Виды"), app.layout.touch_sheet == TouchSheet::Views, model_open,
                   tr("Откройте модель.")))
    toggle_sheet(app, TouchSheet::Views);
  // Shared because the clash button comes third on a phone but after the sheet buttons on a
  // tablet; the lambda keeps label and rule the same in both places.
  const auto clash_toggle = [&app, model_open] {
    if (touch_action(tr("Коллизии"), app.clashes && app.clashes->open, model_open,
                     tr("Откройте модель.")))
      toggle_clash_window(app);
  };
  if (phone) {
    next();
    clash_toggle();
  }
  if (!phone) {
    ImGui::SameLine();
    if (touch_action(tr("Свойства"), app.layout.touch_sheet == TouchSheet::Properties, model_open,
                     tr("Откройте модель.")))
      toggle_sheet(app, TouchSheet::Properties);
    ImGui::SameLine();
    if (touch_action(tr("Правка"), app.layout.touch_sheet == TouchSheet::Edits, model_open,
                     tr("Откройте модель.")))
      toggle_sheet(app, TouchSheet::Edits);
    ImGui::SameLine();
    // Needs a 3D view as well as a model; `touch_layout_ui` closes this sheet again when the
    // active view stops being a 3D one.
    if (touch_action(tr("Срез"), app.layout.touch_sheet == TouchSheet::SectionBox,
                     model_open && is_3d_tab(app), tr("Откройте 3D-вид.")))
      toggle_sheet(app, TouchSheet::SectionBox);
    ImGui::SameLine();
    clash_toggle();
    if (model_open) {
      ImGui::SameLine();
      if (touch_button(app.layout.ribbon_collapsed ? tr("Показать ленту") : tr("Свернуть ленту"),
                       false))
        app.layout.ribbon_collapsed = !app.layout.ribbon_collapsed;
    }
  }
  // The status line has no bar of its own here: it ends the row.
  std::string text = plan_status_line(app.command_state.tool, app.status);
  // With nothing to report, the row's end shows the window title. A phone draws neither here:
  // `phone_actions_ui` shows its status under the buttons.
  if (text.empty()) text = app.window_frame.title;
  if (!phone && !text.empty()) {
    ImGui::SameLine(0, 12);
    const float y = ImGui::GetCursorPosY();
    // Centres the text against the 44-point buttons: a line height of 16 moves it down by 14.
    ImGui::SetCursorPosY(y + (kFinger - ImGui::GetTextLineHeight()) / 2);
    ImGui::TextUnformatted(text.c_str());
  }
}

// The active tab's ribbon panels as groups of touch buttons in one
// horizontally scrolling row, a tab chooser first; on "Плагины" a group per
// installed plug-in.
void touch_command_groups(App& app, std::optional<Command>& chosen,
                          std::optional<PluginCommandChoice>& plugin_choice) {
  // The chooser button carries the name of the current tab, looked up in the same table that fills
  // the popup.
  std::string_view tab_name;
  for (const RibbonTabName& entry : ribbon_tab_names())
    if (entry.tab == app.command_state.ribbon_tab) tab_name = entry.name;
  ImGui::BeginGroup();
  if (touch_button(std::string(tr(tab_name)) + " \u25be", false))
    ImGui::OpenPopup("tablet_tab_choice");
  ImGui::TextDisabled("%s", std::string(tr("Вкладка")).c_str());
  ImGui::EndGroup();
  // Remembers a tab change until the popup has ended, because the scroll reset must act on the
  // row's own window and not on the popup.
  bool other_tab = false;
  if (ImGui::BeginPopup("tablet_tab_choice")) {
    for (const RibbonTabName& entry : ribbon_tab_names()) {
      const std::string name(tr(entry.name));
      const bool chosen_tab =
          ImGui::Selectable(name.c_str(), entry.tab == app.command_state.ribbon_tab, 0, {0, 32});
      describe_item(name, true, entry.tab == app.command_state.ribbon_tab);
      // Picking the tab that is already shown leaves the scroll position alone.
      if (chosen_tab && entry.tab != app.command_state.ribbon_tab) {
        // Takes effect within this frame: the groups below are built from `ribbon_tab` after this
        // point.
        app.command_state.ribbon_tab = entry.tab;
        other_tab = true;
      }
    }
    ImGui::EndPopup();
  }
  // Another tab shows from its first panel: the row scrolled for the last
  // tab may be wider than this tab's whole row, or start in its middle.
  if (other_tab) ImGui::SetScrollX(0);
  // On "Изменить" the plan's cursor-coordinates switch comes first, as on
  // the desktop ribbon.
  if (app.command_state.ribbon_tab == RibbonTab::Modify) {
    ImGui::SameLine(0, 14);
    ImGui::BeginGroup();
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + (kFinger - ImGui::GetFrameHeight()) / 2);
    plan_cursor_coordinates_setting(app.gui_memory);
    ImGui::EndGroup();
  }
  // Numbers ribbon and plug-in groups in one sequence. ImGui derives a button's identity from its
  // label, so two groups holding the same label would clash without the pushed number.
  int group = 0;
  // Draws one group: `body` lays out the buttons, then the caption goes beneath. The leading
  // `SameLine` relies on something already standing in the row, which the tab chooser provides.
  const auto group_of = [&](const std::string& caption, const auto& body) {
    ImGui::SameLine(0, 14);
    ImGui::PushID(group++);
    ImGui::BeginGroup();
    body();
    ImGui::TextDisabled("%s", caption.c_str());
    ImGui::EndGroup();
    ImGui::PopID();
  };
  for (const RibbonPanel& panel : build_ribbon(app.command_state.ribbon_tab)) {
    group_of(panel.title, [&] {
      for (std::size_t i = 0; i < panel.buttons.size(); ++i) {
        const RibbonButton& button = panel.buttons[i];
        std::string label = button.text;
        // Ribbon labels may be broken over two lines; a touch button shows them on one.
        std::ranges::replace(label, '\n', ' ');
        if (i > 0) ImGui::SameLine();
        // A tool button is marked while its tool is active. The id is tested first so that a
        // command of another id is not marked through its `tool.kind` field.
        if (touch_command(app, label, button.command,
                          button.command.id == CommandId::Tool &&
                              button.command.tool.kind == app.command_state.tool.kind))
          chosen = button.command;
      }
    });
  }
  if (app.command_state.ribbon_tab != RibbonTab::Plugins) return;
  // Doubles as the tooltip of the greyed buttons: while one plug-in job runs, the plug-in buttons
  // are disabled and name that job as the reason.
  const std::string busy =
      app.extensions->plugin_job ? app.extensions->plugin_job.name() : std::string();
  for (const PluginManifest& plugin : app.extensions->installed_plugins) {
    group_of(plugin.name, [&] {
      // A plug-in without commands still takes up a button's height, which keeps its caption level
      // with the others.
      if (plugin.commands.empty()) ImGui::Dummy({kFinger, kFinger});
      for (std::size_t i = 0; i < plugin.commands.size(); ++i) {
        const PluginCommand& command = plugin.commands[i];
        if (i > 0) ImGui::SameLine();
        if (touch_action(command.title, false, !app.extensions->plugin_job, busy))
          plugin_choice = PluginCommandChoice{plugin.id, command.id, command.title};
      }
    });
  }
}

// Draws the top panel and collects what was picked in `chosen` and `plugin_choice`, running it
// after the panel is closed. A command may change the model, tool or tab that the drawing code is
// still reading. The rows drawn here must match the sum in `touch_project_controls_height`, which
// sizes `rect`.
void touch_project_controls_ui(App& app, const PanelRect& rect, bool phone) {
  begin_touch_panel("touch project controls", rect, {rect.min.x, rect.max.y - 0.5f},
                    {rect.max.x, rect.max.y - 0.5f});
  touch_top_controls(app, phone);
  std::optional<Command> chosen;
  std::optional<PluginCommandChoice> plugin_choice;
  if (!phone && app.model) {
    if (!app.layout.ribbon_collapsed) {
      ImGui::Separator();
      // The fixed height leaves room for buttons, caption and scroll bar; the child window is what
      // scrolls sideways, so the controls row above stays put.
      ImGui::BeginChild("tablet command groups", {0, kGroupsHeight}, false,
                        ImGuiWindowFlags_HorizontalScrollbar);
      touch_command_groups(app, chosen, plugin_choice);
      ImGui::EndChild();
    }
    // Independent of the ribbon switch: with the ribbon collapsed, this row still shows which tool
    // is active and how to leave it.
    if (app.command_state.tool.kind != ToolKind::Select) {
      ImGui::BeginChild("tablet tool options", {0, kFinger}, false, ImGuiWindowFlags_NoScrollbar);
      const std::string tool = Command::of_tool(app.command_state.tool.kind).tooltip();
      ImGui::SetCursorPosY((kFinger - ImGui::GetTextLineHeight()) / 2);
      // Shows the first line of the tooltip. Without a line break `find` gives `npos`, and
      // `substr` then keeps the whole text.
      ImGui::TextUnformatted(tool.substr(0, tool.find('\n')).c_str());
      ImGui::SameLine(0, 12);
      // Undoes the centring of the text, so the full-height button starts at the row's top.
      ImGui::SetCursorPosY(0);
      if (touch_button(tr("Выйти из команды"), false)) app.activate_tool(Tool{});
      ImGui::EndChild();
    }
  }
  end_panel();
  if (chosen) app.execute_command(*chosen);
  if (plugin_choice) {
    WindowServices services(app);
    spawn_plugin_command(*app.extensions, services, plugin_choice->plugin_id,
                         plugin_choice->command_id, plugin_choice->title);
  }
}

// Must add up the same rows that `touch_project_controls_ui` draws. On a tablet the base is 49, an
// open ribbon adds 82 + 10 and an active tool 44 + 4, so both together give 189. Without a model
// it stays 49. A phone narrower than 258 points gets 98, otherwise 49.
float touch_project_controls_height(const App& app, bool phone, float width) {
  if (phone) {
    // Two rows when "Файл" and "Виды" do not fit side by side.
    return width < 2 * kFinger + 170 ? 2 * kRowHeight : kRowHeight;
  }
  float height = kRowHeight;
  if (app.model && !app.layout.ribbon_collapsed) height += kGroupsHeight + 10;
  if (app.model && app.command_state.tool.kind != ToolKind::Select) height += kFinger + 4;
  return height;
}

// "Выбор", "Замер", "Правка", "Свойства", "Срез", each a fifth of the row;
// below 360 points the labels shrink to fit.
void phone_actions_ui(App& app, const PanelRect& rect) {
  // The stroke runs along the top edge, since this panel lies at the bottom of the window.
  begin_touch_panel("phone actions", rect, {rect.min.x, rect.min.y + 0.5f},
                    {rect.max.x, rect.min.y + 0.5f});
  const float w = ImGui::GetContentRegionAvail().x;
  const bool narrow = w < 360;
  const float spacing = narrow ? 2.0f : ImGui::GetStyle().ItemSpacing.x;
  // Rounded down so that five buttons and four gaps never exceed the row. At a width of 400 with
  // gaps of 8 it gives (400 - 32) / 5 = 73.6, so 73; at 340 the gaps shrink to 2 and each button
  // gets 66.
  const float side = std::floor((w - 4 * spacing) / 5);
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {spacing, ImGui::GetStyle().ItemSpacing.y});
  if (narrow) ImGui::SetWindowFontScale(0.85f);
  const bool three_d = is_3d_tab(app);
  // The position of an entry in `actions` is its meaning: the `switch` below dispatches on the
  // index, so the two must be reordered together.
  struct Action {
    std::string_view label;
    bool selected;
    bool enabled;
  };
  const Action actions[] = {
      {"Выбор", app.command_state.tool.kind == ToolKind::Select, true},
      {"Замер", app.command_state.tool.kind == ToolKind::Measure,
       !command_unavailable_reason(Command::of_tool(ToolKind::Measure))},
      {"Правка", app.layout.touch_sheet == TouchSheet::Edits, true},
      {"Свойства", app.layout.touch_sheet == TouchSheet::Properties, true},
      {"Срез", app.layout.touch_sheet == TouchSheet::SectionBox, three_d},
  };
  for (std::size_t i = 0; i < std::size(actions); ++i) {
    if (i > 0) ImGui::SameLine();
    const Action& a = actions[i];
    ImGui::BeginDisabled(!a.enabled);
    // `a.selected` was settled before the loop, so the push here and the pop below agree even if a
    // press changes the tool or sheet.
    if (a.selected)
      ImGui::PushStyleColor(ImGuiCol_Button, ImGui::GetColorU32(ImGuiCol_ButtonActive));
    const std::string label(tr(a.label));
    const bool pressed = ImGui::Button(label.c_str(), {side, kFinger});
    describe_item(label, a.enabled, a.selected);
    if (a.selected) ImGui::PopStyleColor();
    ImGui::EndDisabled();
    // Acts only after the colour and disabled states are popped, so an action starts with ImGui's
    // stacks balanced.
    if (!pressed) continue;
    switch (i) {
      // A default `Tool` puts the current tool away, as the tablet's "Выйти из команды" does.
      case 0: app.activate_tool(Tool{}); break;
      case 1: app.execute_command(Command::of_tool(ToolKind::Measure)); break;
      case 2: toggle_sheet(app, TouchSheet::Edits); break;
      case 3: toggle_sheet(app, TouchSheet::Properties); break;
      default: toggle_sheet(app, TouchSheet::SectionBox); break;
    }
  }
  // The font scale belongs to the window, so it is put back before the status text is drawn at
  // normal size.
  if (narrow) ImGui::SetWindowFontScale(1.0f);
  ImGui::PopStyleVar();
  // May wrap; `touch_layout_ui` adds two text lines to this panel's height while a status is set.
  if (!app.status.empty()) ImGui::TextWrapped("%s", app.status.c_str());
  end_panel();
}

// Returns the untranslated key, which the caller passes through `tr`. `Edits` leaves the switch
// and shares the final return, which also gives the function a result for a value outside the
// enum.
std::string_view touch_sheet_caption(TouchSheet sheet) {
  switch (sheet) {
    case TouchSheet::Properties: return "Свойства";
    case TouchSheet::Views: return "Виды";
    case TouchSheet::SectionBox: return "Границы 3D вида";
    case TouchSheet::Edits: break;
  }
  return "Правка";
}

// The caption and, at the right end, "Готово", which closes the sheet.
void touch_sheet_header(App& app, TouchSheet sheet) {
  // Remembered because centring the caption moves the cursor down, while the button has to start
  // at the row's original top.
  const ImVec2 start = ImGui::GetCursorPos();
  ImGui::SetCursorPosY(start.y + (kFinger - ImGui::GetTextLineHeight()) / 2);
  ImGui::TextUnformatted(std::string(tr(touch_sheet_caption(sheet))).c_str());
  const std::string done(tr("Готово"));
  // Estimates the button's width from its text to align it right, with a finger's width as the
  // least.
  const float done_width =
      std::max(kFinger, ImGui::CalcTextSize(done.c_str()).x + 2 * ImGui::GetStyle().FramePadding.x);
  // The offset counts from the window's left edge. If the panel is too narrow it becomes 0, which
  // ImGui takes as simply following the caption.
  ImGui::SameLine(std::max(0.0f, ImGui::GetWindowContentRegionMax().x - done_width));
  ImGui::SetCursorPosY(start.y);
  // The caller holds the sheet by value, so the rest of this frame still draws it and it is gone
  // on the next.
  if (touch_button(done, false)) app.layout.touch_sheet.reset();
}

// The edit commands as touch buttons; at most one is chosen.
std::optional<Command> phone_edits_body(const App& app) {
  static constexpr CommandId kEdits[] = {
      CommandId::Delete,
      CommandId::Pin,
      CommandId::Unpin,
      CommandId::CopyToClipboard,
      CommandId::PasteFromClipboard,
      CommandId::HideInView,
      CommandId::IsolateInView,
      CommandId::RevealHidden,
      CommandId::SelectAllVisible,
      CommandId::ZoomToFit,
      CommandId::TypeProperties,
  };
  // Only reported, not run: `touch_sheet_ui` executes it once the panel has been closed.
  std::optional<Command> chosen;
  for (const CommandId id : kEdits) {
    const Command command = Command::of(id);
    const std::string tooltip = command.tooltip();
    // The button's label is the first line of the command's tooltip; the full tooltip appears on
    // hover.
    if (touch_command(app, tooltip.substr(0, tooltip.find('\n')), command)) chosen = command;
  }
  return chosen;
}

// The 3D view, each level's floor plan, the legend and the native sheets;
// the view picked, if any.
std::optional<ViewRef> touch_views_body(const App& app) {
  std::optional<ViewRef> chosen;
  const std::optional<ViewRef> active = app.active_view();
  // Draws one view's button, marked when it is the active view, and records a press for the
  // caller.
  const auto entry = [&](const ViewRef& view) {
    if (touch_button(app.view_tab_title(view), active == view)) chosen = view;
  };
  entry(ViewRef::default_3d());
  // A level's index in the scene is what identifies its floor plan, so the loop passes `i` and not
  // the name.
  if (app.scene)
    for (std::size_t i = 0; i < app.scene->levels.size(); ++i) entry(ViewRef::floor_plan(i));
  entry({ViewRef::Kind::ModelLegend, 0, {}});
  if (app.model && !app.model->native_sheets.empty() &&
      ImGui::CollapsingHeader(std::string(tr("Листы Revit")).c_str())) {
    std::optional<ElementId> active_sheet;
    // `value` is read as a sheet's element id only for this kind of view.
    if (active && active->kind == ViewRef::Kind::NativeSheet) active_sheet = active->value;
    std::optional<ElementId> open;
    show_touch_sheet_list(*app.model, active_sheet, open);
    if (open) chosen = ViewRef{ViewRef::Kind::NativeSheet, *open, {}};
  }
  return chosen;
}

// "Быстрый срез:" (the box on or off, around the selection, the presets),
// "По этажам:" and "Поворот и наклон".
void touch_section_body(App& app) {
  // Read once before drawing, so the label and the marked state of the toggle agree.
  const bool on = app.views->view3d.section_box.has_value();
  ImGui::TextUnformatted(std::string(tr("Быстрый срез:")).c_str());
  std::optional<Command> chosen;
  if (touch_command(app, on ? tr("Убрать границы") : tr("Границы 3D вида"),
                    Command::of(CommandId::ToggleSectionBox), on))
    chosen = Command::of(CommandId::ToggleSectionBox);
  ImGui::SameLine();
  // Greyed while nothing is selected, since there would be no elements to fit the box around.
  if (touch_action(tr("По выделению"), false, !app.selection.empty(), tr("Выделите элементы.")))
    chosen = Command::of(CommandId::SectionBoxToSelection);
  struct Preset {
    std::string_view label;
    SectionPreset preset;
  };
  static constexpr Preset kPresets[] = {{"Весь", SectionPreset::Whole},
                                        {"Срез Z", SectionPreset::CutZ},
                                        {"Половина X", SectionPreset::HalfX},
                                        {"Половина Y", SectionPreset::HalfY}};
  // Presses on presets and levels are noted here and applied at the end of the function, after the
  // whole sheet is drawn.
  std::optional<SectionPreset> preset;
  for (std::size_t i = 0; i < std::size(kPresets); ++i) {
    // Lays the presets out in pairs: indices 1 and 3 join the button before them.
    if (i % 2 == 1) ImGui::SameLine();
    if (touch_button(tr(kPresets[i].label), false)) preset = kPresets[i].preset;
  }
  std::optional<std::size_t> level;
  if (app.scene && !app.scene->levels.empty()) {
    ImGui::TextUnformatted(std::string(tr("По этажам:")).c_str());
    for (std::size_t i = 0; i < app.scene->levels.size(); ++i) {
      // Level names may repeat; the index keeps their buttons apart for ImGui.
      ImGui::PushID(static_cast<int>(i));
      if (touch_button(app.scene->levels[i].name, false)) level = i;
      ImGui::PopID();
    }
  }
  if (app.views->view3d.section_box &&
      ImGui::CollapsingHeader(std::string(tr("Поворот и наклон")).c_str())) {
    // The rows edit copies, and the box is written only when something changed. This must come
    // before the command below, which may switch the box off and leave the optional empty.
    float rotation = app.views->view3d.section_box->rotation.x;
    float tilt = app.views->view3d.section_box->rotation.y;
    bool changed = false;
    show_section_box_angle_rows(rotation, tilt, changed);
    if (changed) {
      app.views->view3d.section_box->rotation.x = rotation;
      app.views->view3d.section_box->rotation.y = tilt;
    }
  }
  // The toggle before the fit, as a frame with both asks.
  if (chosen) app.execute_command(*chosen);
  // The scene is dereferenced, so a preset pressed without one is dropped; the level case keeps
  // the same rule.
  if (preset && app.scene)
    apply_section_preset(app.views->view3d_state, app.views->view3d, *app.scene, *preset);
  if (level && app.scene)
    section_box_for_level(app.views->view3d_state, app.views->view3d, *app.scene, *level);
}

void touch_sheet_ui(App& app, TouchSheet sheet, const PanelRect& rect, bool side) {
  // The two ends of the stroke on the edge facing the view: the right edge for a side sheet, the
  // top edge for a bottom one.
  const ImVec2 a =
      side ? ImVec2{rect.max.x - 0.5f, rect.min.y} : ImVec2{rect.min.x, rect.min.y + 0.5f};
  const ImVec2 b =
      side ? ImVec2{rect.max.x - 0.5f, rect.max.y} : ImVec2{rect.max.x, rect.min.y + 0.5f};
  if (sheet == TouchSheet::Properties) {
    // The palette draws into a panel of its own under the header.
    const PanelRect header{rect.min, {rect.max.x, rect.min.y + kRowHeight}};
    // The id depends on the placement, so ImGui keeps separate window state for the side and
    // bottom forms.
    begin_touch_panel(side ? "tablet inspector" : "touch bottom sheet", header, a, b);
    touch_sheet_header(app, sheet);
    end_panel();
    // A side sheet gives up its last point of width, so the palette does not cover the stroke
    // there.
    properties_panel_ui(app,
                        {{rect.min.x, header.max.y}, {rect.max.x - (side ? 1 : 0), rect.max.y}});
    return;
  }
  begin_touch_panel(side ? "tablet inspector" : "touch bottom sheet", rect, a, b);
  touch_sheet_header(app, sheet);
  switch (sheet) {
    case TouchSheet::Edits: {
      ImGui::BeginChild("phone edits");
      const std::optional<Command> chosen = phone_edits_body(app);
      ImGui::EndChild();
      end_panel();
      // Runs after `EndChild` and `end_panel`, so the command does not act in the middle of an
      // open ImGui window. The sheet is then put away to show the result in the view.
      if (chosen) {
        app.execute_command(*chosen);
        app.layout.touch_sheet.reset();
      }
      return;
    }
    case TouchSheet::Views: {
      ImGui::BeginChild("touch views");
      const std::optional<ViewRef> chosen = touch_views_body(app);
      ImGui::EndChild();
      end_panel();
      // As with the edits, the view opens after the panel has ended and the sheet closes behind
      // it.
      if (chosen) {
        app.open_view(*chosen);
        app.layout.touch_sheet.reset();
      }
      return;
    }
    // The section box sheet stays open after a press, so several adjustments can follow one
    // another.
    default:
      ImGui::BeginChild("touch section box");
      touch_section_body(app);
      ImGui::EndChild();
      end_panel();
      return;
  }
}

}  // namespace

// Takes the height left between the other panels: 500 gives 230, while 800 would give 368 and is
// held to 360.
float touch_bottom_sheet_height(float remaining_height) {
  return std::min(kBottomSheetShare * remaining_height, kBottomSheetMax);
}

// A resize within one class returns early and keeps the open sheet. A change of class closes it,
// since the new layout may place it elsewhere or not have it at all.
void detect_device_class(TouchLayout& layout, float width, float height, bool touch_seen) {
  const DeviceClass now = classify_device(width, height, touch_seen);
  if (now == layout.device_class) return;
  layout.device_class = now;
  layout.touch_sheet.reset();
}

// Called on each frame the file menu is open, so an empty choice must do nothing: `None` falls out
// of the switch and no command is set. The action and the command are separate fields, and a
// choice holding both runs the action first.
void run_file_menu_choice(App& app, const FileMenuChoice& chosen) {
  switch (chosen.action) {
    case FileMenuAction::None: break;
    case FileMenuAction::SaveAs: app.save_to_rvt(/*save_as=*/true); break;
    case FileMenuAction::Undo: app.undo_or_redo(false); break;
    case FileMenuAction::Redo: app.undo_or_redo(true); break;
    case FileMenuAction::NewProject: app.dialogs.new_project_dialog_open = true; break;
    case FileMenuAction::CloudAnalysis:
      // Closing the sheet in the same step leaves the space to the analysis panel.
      app.layout.touch_sheet.reset();
      app.cloud_panel->open = true;
      break;
    case FileMenuAction::NewSheet: app.prepare_sheet_dialog(); break;
    case FileMenuAction::WallJoinGraph: export_wall_join_graph(app); break;
    case FileMenuAction::SheetSetPdf: open_sheet_package(app, std::nullopt); break;
    case FileMenuAction::CoordinationCopy:
      // Here only a failure is handled: its message is moved to the status line.
      if (auto written = coordination_copy_command(app, std::nullopt, 2026); !written)
        app.status = std::move(written.error());
      break;
    case FileMenuAction::TransferEdits:
    case FileMenuAction::TransferWalls:
    case FileMenuAction::CoordinationCopyIntoTemplate: {
      FileJobSpec spec;
      // Three menu entries share one kind of job and differ only in this field; the last arm
      // stands for `CoordinationCopyIntoTemplate`.
      spec.kind = chosen.action == FileMenuAction::TransferEdits   ? FileJobKind::TransferEdits
                  : chosen.action == FileMenuAction::TransferWalls ? FileJobKind::TransferWalls
                                                                   : FileJobKind::CoordinationCopy;
      app.import_file(std::move(spec));
      break;
    }
    case FileMenuAction::CloseDocument: request_close_document(app); break;
    case FileMenuAction::FloorsRoofs: open_floors_roofs_window(app); break;
    case FileMenuAction::NativeElements:
      // An empty result means the mode was accepted; a value is the reason for refusing and goes,
      // translated, to the status line.
      if (const std::optional<std::string_view> refusal =
              choose_native_construction_mode(app.native_construction, app.selection, 0))
        app.status = std::string(tr(*refusal));
      break;
  }
  if (chosen.command) app.execute_command(*chosen.command);
}

// Cuts the window up from the outside in: controls from the top, a phone's actions from the
// bottom, then the sheet from the left or the bottom. `top`, `bottom` and `left` shrink after each
// panel, and what remains goes to the view. The order matters, as each panel's rectangle is
// computed from the edges the earlier ones left.
void touch_layout_ui(App& app, WindowCommands& window, const PanelRect& whole) {
  const bool phone = app.layout.device_class == DeviceClass::Phone;
  const bool model_open = app.model != nullptr;
  // The section box belongs to a 3D view.
  if (!is_3d_tab(app) && app.layout.touch_sheet == TouchSheet::SectionBox)
    app.layout.touch_sheet.reset();
  // Done before drawing, so a sheet is not shown for a model that is gone.
  if (!model_open) app.layout.touch_sheet.reset();

  float top = whole.min.y;
  float bottom = whole.max.y;
  // Measured before the panel is drawn, so a ribbon or tool change made by a press in it alters
  // the height on the next frame.
  const float controls = touch_project_controls_height(app, phone, whole.width());
  touch_project_controls_ui(app, {whole.min, {whole.max.x, top + controls}}, phone);
  top += controls;
  if (model_open && phone) {
    const float actions =
        kRowHeight + (app.status.empty() ? 0 : ImGui::GetTextLineHeightWithSpacing() * 2);
    phone_actions_ui(app, {{whole.min.x, bottom - actions}, whole.max});
    bottom -= actions;
  }
  float left = whole.min.x;
  // A copy, because the sheet may reset `touch_sheet` while it is being drawn. It is taken after
  // the control panels, so a sheet toggled there appears in the same frame.
  if (const std::optional<TouchSheet> sheet = app.layout.touch_sheet) {
    const bool side =
        app.layout.device_class == DeviceClass::Tablet && whole.width() >= kInspectorMinWindowWidth;
    if (side) {
      // On a 1000 by 800 tablet with the ribbon open and no tool active, the controls take 141:
      // the inspector spans 0 to 270 across and 141 to 800 down, and the view gets the rest of the
      // width.
      touch_sheet_ui(app, *sheet, {{left, top}, {left + kInspectorWidth, bottom}}, true);
      left += kInspectorWidth;
    } else {
      // Based on what the panels above and below have left, not on the whole window.
      const float height = touch_bottom_sheet_height(bottom - top);
      touch_sheet_ui(app, *sheet, {{left, bottom - height}, {whole.max.x, bottom}}, false);
      bottom -= height;
    }
  }
  app.show_view_area(window, {{left, top}, {whole.max.x, bottom}});
  viewport_context_menu_ui(app);
}

}  // namespace dorvek
