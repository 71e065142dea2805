#pragma once

// The panels of the main window, each drawn into the rectangle the frame
// layout gives it. Internal to the application object.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "src/app/application/app.hpp"
#include "src/app/commands/file_menu.hpp"
#include "src/app/commands/ribbon_view.hpp"

namespace dorvek {

inline constexpr float kTopBarHeight = 32;
inline constexpr float kStatusBarHeight = 24;
inline constexpr float kSidePanelWidth = 300;
inline constexpr float kHomeSidebarWidth = 220;
// The view area's tab strip, control bar and margins around the view.
inline constexpr float kTabStripHeight = 26;
inline constexpr float kControlBarHeight = 24;
inline constexpr float kViewChromeHeight = kTabStripHeight + kControlBarHeight + 2;

struct PanelRect {
  ImVec2 min;
  ImVec2 max;
  float width() const { return max.x - min.x; }
  float height() const { return max.y - min.y; }
};

// Opens a borderless, fixed window exactly on `rect` filled with `fill`;
// close it with end_panel.
void begin_panel(const char* id, const PanelRect& rect, ImU32 fill, ImVec2 padding);
void end_panel();

void top_bar_ui(App& app, WindowCommands& window, const PanelRect& rect);
void ribbon_strip_ui(App& app, const PanelRect& rect);
// What the add-in panel of the ribbon asked for in one frame: at most one
// host job starts, the command when both were clicked.
void start_addin_panel_request(App& app, std::optional<commands::AddinRunRequest> run,
                               std::optional<std::size_t> probe);
void status_bar_ui(App& app, WindowCommands& window, const PanelRect& rect);
void project_browser_ui(App& app, const PanelRect& rect);
// What the browser asked for in this frame, carried out after it has drawn:
// the browser itself never changes the model. A selection-group or cloud
// index no longer in its list is ignored.
void carry_out_browser_requests(App& app, const BrowserRequests& requests);
void properties_panel_ui(App& app, const PanelRect& rect);
// The active view tab as the properties palette describes it with nothing
// selected.
PaletteView palette_view(const App& app);
// The type properties window while the palette's "Изменить тип" keeps a type.
void type_properties_window_ui(App& app);
// The new-project window, and what follows its choices: the adopted
// template made the new project.
void new_project_window_ui(App& app);
// The schedule and legend tabs of the central view area.
void schedule_view_ui(App& app, const ViewRef& view);
void legend_view_ui(App& app);
// A native sheet's tab: its paper with the title blocks, fitted into the
// tab; a sheet without paper says why.
void native_sheet_view_ui(App& app, ElementId sheet);
void finish_new_project(App& app);
void home_sidebar_ui(App& app, HomeRequests& requests, const PanelRect& rect);
void home_content_ui(App& app, HomeRequests& requests, const PanelRect& rect);
// The open dialog for families and family templates; the chosen file loads
// as a model does.
void open_family_dialog(App& app);
// Opens the viewport context menu at the pointer (a secondary click in a
// view); draws the open menu and acts on what was picked in it.
void open_viewport_context_menu(App& app, bool in_3d,
                                std::optional<std::array<double, 2>> plan_point);
void viewport_context_menu_ui(App& app);
void notices_ui(App& app);
// The native element window while it is open.
void native_construction_window_ui(App& app);
// The floor offset window and the list of floors and roofs while they are
// open; opening them over the open model (a floor whose offset cannot be read
// says why in the error window).
void floor_offset_window_ui(App& app);
void floors_roofs_window_ui(App& app);
void open_floor_offset_window_for(App& app, ElementId floor);
void open_floors_roofs_window(App& app);
// Checks a door or window request of the native element window against the
// open project and reports its refusal in the error window.
void run_native_revision_request(App& app, const NativeElementRequest& request);
// The MCP connection page (start screen page 1, and the window the top
// bar's MCP pill opens over the editor), drawn into the current window.
void mcp_page_ui(App& app);
// Its parts: the status dot, text, address and start or stop button; the
// buttons that copy a client configuration (the address form only while
// the server runs); the tool name chips; the chips and the agents' call
// log. The first two answer what was clicked; the page carries it out.
McpPageAction mcp_server_status_row(const App& app);
McpPageAction mcp_client_config_buttons(const App& app);
void mcp_tool_chips(std::span<const std::string> names);
void mcp_panel_body(std::span<const std::string> tool_names,
                    const std::vector<McpCallLogEntry>& log);
// The window "MCP-сервер для ИИ-агента" while `mcp_window_open`.
void mcp_window_ui(App& app);
// The rename window while `dialogs.rename_dialog` is set.
void rename_window_ui(App& app);
// Renames `id` to `typed` with its white space trimmed, as one edit: after
// a save under way when one is. A name the level or type cannot take
// (empty, past 1,024 bytes, with control characters, another level's or
// another type's of the family) is refused with why (false: the window
// stays open); the same name again changes nothing.
bool apply_rename(App& app, std::int64_t id, std::string_view typed);
// The tablet and phone layouts over the whole window (they have no top
// bar, ribbon or side column).
void touch_layout_ui(App& app, WindowCommands& window, const PanelRect& whole);
// The height of the touch bottom sheet when `remaining_height` points are
// left above the panels under it: 0.46 of that, at most 360.
float touch_bottom_sheet_height(float remaining_height);
// The start card in the view area while no model is open (start_card.cpp):
// open a model, the new-project window, or a blank project of one of the
// quick-create years, which the card creates and opens.
void start_card_ui(App& app, const PanelRect& rect);
// The card's body, `card_width` wide, in a column the caller opened; the
// quick-create year clicked in this frame.
std::optional<std::uint32_t> home_page_ui(App& app, float card_width);
std::optional<std::uint32_t> quick_create_row_ui(float card_width);
// What the File menus need of the open model.
commands::FileMenuModel file_menu_model(const App& app);
// Carries out what a File menu entry chose.
void run_file_menu_choice(App& app, const commands::FileMenuChoice& chosen);
// "Соединить стены в Revit 2023 (Dynamo)…": asks where to write the graph of
// the selected walls (the model's name and " - Wall Joins.dyn" offered),
// writes it and says in a notice where it went, what to do with it in Revit
// and how many wall pairs it joins, or why it could not be written.
void export_wall_join_graph(App& app);
// A coordination copy of the open model into the built-in Revit 2026
// project (no template) or a template of `year`: asks where to write it
// ("{name}_координация_{year}.rvt" offered), refuses the open project's own
// file, a read-only file and a link, and says on the status line where it
// went. A cancelled dialog writes and says nothing. The error is a text for
// the user; the target is left as it was.
std::expected<void, std::string> coordination_copy_command(
    App& app, std::optional<std::vector<std::uint8_t>> template_bytes, std::uint32_t year);
// The same into `template_bytes`, a template the user picked, of the
// release it was saved by (a file that is no Revit file is refused with the
// reading's reason).
std::expected<void, std::string> coordination_copy_into_template(
    App& app, const quelmar::SharedBytes& template_bytes);
// The session's edits written into `copy`, a copy of the open project that
// another Revit release saved (its release read from the copy): refused
// with the reason before anything is asked (transfer_edits_to_copy), then
// the save dialog offers "{name}_{year}.rvt", refuses the open project's
// own file, a read-only file and a link, keeps a backup of a file it
// replaces, and the status line says where the result went. A cancelled
// dialog writes and says nothing. The error is a text for the user.
std::expected<void, std::string> transfer_edits_command(App& app, const quelmar::SharedBytes& copy);
// The open project's plain walls rebuilt in `template_bytes`, a project of
// another Revit release (its release read from the file), or in the
// built-in Revit 2026 project when none is given (transfer_walls_to_template):
// refused with the reason before anything is asked, then the save dialog
// offers "{name}_стены_{year}.rvt", refuses the open project's own file, a
// read-only file and a link, keeps a backup of a file it replaces, and the
// status line names the walls written, the template's wall type, the year
// and the file. A cancelled dialog writes and says nothing.
std::expected<void, std::string> transfer_walls_command(
    App& app, std::optional<quelmar::SharedBytes> template_bytes);
// "Создать лист" of the new-sheet window: the open project with its edits
// (refused when some cannot be written), the plan and sheet the dialog asks
// for written by the sheet and plan writers, then the save dialog offers
// "{name}_лист_{number}.rvt", refuses the open project's own file and any
// file that exists, and the status line names the sheet and the file. The
// error is a text for the user; a cancelled dialog writes and says nothing.
std::expected<void, std::string> create_sheet_command(App& app, const SheetDialog& dialog);
// "Комплект листов в PDF…": opens the sheet set window over the document's
// native sheets, `shown` alone included when given, all of them otherwise
// (a set open before is dropped with its PDF and its job).
void open_sheet_package(App& app, std::optional<ElementId> shown);
// The window's "Подготовить PDF": its included sheets in its order drawn
// on a worker from a copy of the model into one PDF, a page each, which
// the window then offers to save with the parts the pages leave out. A
// model edited while the pages are drawn gets no PDF.
void prepare_sheet_package(App& app);
// The window's save: the prepared PDF to the file the save dialog names,
// the parts left out told with the success.
void save_sheet_package(App& app);
// Stops the set being drawn: no PDF, no dialog, no file.
void cancel_sheet_set_pdf(App& app);
// The sheet set window while it is open, and what its buttons ask.
void sheet_package_window_ui(App& app);
// The new-sheet window while `sheet_dialog` is set.
void sheet_window_ui(App& app);
// The thin border and the resize zones of a window without a system frame.
void window_border_ui(App& app, WindowCommands& window);

// The stage text of the load progress `percent` (Russian source text).
std::string_view load_stage_text(std::uint8_t percent);

// The edge or corner of the window rectangle the pointer is in: within 5
// points of an edge, a corner when also within 10 points of the adjacent
// edge; the left side is tested before the right.
std::optional<ResizeEdge> resize_zone(ImVec2 window_min, ImVec2 window_max, ImVec2 pointer);

}  // namespace dorvek
