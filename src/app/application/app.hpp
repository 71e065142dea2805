#pragma once

// The application object: the one `App` of an editor window and the small
// types around it (view tab keys, commands, the start screen, background
// jobs, notices). Created on the window's first frame, touched only on the
// interface thread; worker threads talk to it through the load job's channel
// and its shared progress byte.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

#include "src/app/application/browser_families.hpp"
#include "src/app/application/export_job.hpp"
#include "src/app/application/file_job.hpp"
#include "src/app/application/file_pick_job.hpp"
#include "src/app/application/native_construction_window.hpp"
#include "src/app/application/open_model.hpp"
#include "src/app/application/project_dialog_data.hpp"
#include "src/app/application/sample_instance_job.hpp"
#include "src/app/application/window_save_job.hpp"
#include "src/app/clash_window/clash_panel_action_kind.hpp"
#include "src/app/command_state/command_state.hpp"
#include "src/app/commands/command.hpp"
#include "src/app/commands/header_bars.hpp"
#include "src/app/commands/ribbon_layout.hpp"
#include "src/app/commands/tool_options.hpp"
#include "src/app/commands/typed_code.hpp"
#include "src/app/commands/viewport_menu.hpp"
#include "src/app/comments/comment_draft.hpp"
#include "src/app/dialogs/dialogs_state.hpp"
#include "src/app/document/document_state.hpp"
#include "src/app/links_window/links_window.hpp"
#include "src/app/place_component/component_placement.hpp"
#include "src/app/plan_tools/plan_tool_session.hpp"
#include "src/app/properties/palette_view.hpp"
#include "src/app/services/view_ref.hpp"
#include "src/app/wall_grid_constraints/wall_grid_lock_panel.hpp"
#include "src/files/recent_files.hpp"
#include "src/i18n/language.hpp"
#include "src/model/indirect_value.hpp"
#include "src/model/save/unwritable_edits.hpp"
#include "src/review_issues/review_store.hpp"
#include "src/ui/gui_memory.hpp"
#include "src/ui/window_commands.hpp"
#include "src/view3d/visual_style.hpp"

namespace quelmar {
struct ClashHit;
}

namespace dorvek {

// The application object runs the command set's commands: one `Command` for
// every source (ribbon, menus, typed codes, keyboard, context menu).
using commands::Command;
using commands::CommandId;
using commands::ContextMenuState;
using commands::ParametricFamilyKind;
using commands::RibbonTab;
using commands::Tool;
using commands::ToolKind;
using commands::ToolOptions;
using commands::TypedCode;

// ---- Window parts --------------------------------------------------------

enum class DeviceClass : std::uint8_t { Phone = 0, Tablet = 1, Desktop = 2 };

// Phone below 640 points; with touch also below 500 high when narrower than
// 1000; tablet up to 1440 with touch, below 1000 without; else desktop.
DeviceClass classify_device(float width, float height, bool touch_seen);

// The one panel of the touch layouts that stands in for the desktop's side
// column: beside the view on a wide tablet, from the bottom otherwise.
enum class TouchSheet : std::uint8_t { Edits = 0, Properties = 1, Views = 2, SectionBox = 3 };

// How the window is laid out: the device class of its size, and the touch
// layout's own state.
struct TouchLayout {
  DeviceClass device_class = DeviceClass::Desktop;
  // "Свернуть ленту" hides the tablet's command groups.
  bool ribbon_collapsed = false;
  std::optional<TouchSheet> touch_sheet;
};

// Stores the class of a window of `width` x `height` points; a change of
// class closes the touch sheet (it belonged to the other layout).
void detect_device_class(TouchLayout& layout, float width, float height, bool touch_seen);

struct SheetDef {
  std::string number;
  std::string name;
  std::string title = "DORVEK 2026";
  std::uint64_t level_index = 0;
  std::uint32_t scale = 100;
  friend bool operator==(const SheetDef&, const SheetDef&) = default;
};

struct ScheduleViewCache;
class RecentFilesWriter;

// The schedule tabs' own state (schedule_views.cpp).
struct ScheduleTabsState {
  // Per tab (by category): its selected rows and the header bar's requests.
  std::map<std::string, commands::ScheduleBarState> bars;
  // The column chooser is shown (for every category, until its button is
  // pressed again).
  bool fields_picker_open = false;
  // The table the schedule tab showed last, with what it was built from: it
  // is built again only when one of those changes.
  std::shared_ptr<ScheduleViewCache> cache;
};

// What the application keeps of the window frame around it.
struct WindowFrameState {
  // Frames this application has drawn (`update`): the window may draw one
  // before the application exists (its warm-up draw), so the toolkit's own
  // frame count does not tell the application's first frame.
  std::uint64_t frames_updated = 0;
  // The title last given to the window system (set again only on a change).
  std::string title;
  // A title-bar drag has been handed to the window for this press.
  bool move_started = false;
  // The interface language the status line was last shown in.
  std::optional<Language> status_language;
};

struct HomeState {
  std::vector<RecentFile> recent_files;
  bool visible = true;
  std::uint8_t page = 0;  // 0 recent files, 1 MCP connection, 2 plug-ins
  std::string search;
  // The confirmation of the last client configuration the MCP page copied.
  std::optional<std::string> mcp_copy_message;
  // Writes `recent_files` into the data folder off the interface thread;
  // none without a data folder.
  std::shared_ptr<RecentFilesWriter> recent_files_writer;
};

// One call an agent made to the window's MCP server, as the MCP page lists it.
struct McpCallLogEntry {
  std::string tool;
  bool ok = false;
  std::uint64_t millis = 0;
  std::string result;  // the reply or the error, cut to one short line
};

namespace mcp {
class McpServerHandle;
}

// Ends the window's MCP server where its handle is whole (app_create.cpp):
// the server's header and all it reaches stay out of every unit of the
// window.
struct McpServerDeleter {
  void operator()(mcp::McpServerHandle* server) const;
};

// The window's MCP server and the agents' calls to it.
struct McpWindowState {
  // None while the server is stopped.
  std::unique_ptr<mcp::McpServerHandle, McpServerDeleter> server;
  // Oldest first, at most `App::kMcpCallLogSize`.
  std::vector<McpCallLogEntry> call_log;
};

// What a click on the MCP page asks for.
enum class McpPageAction : std::uint8_t {
  None,
  SwitchServer,   // start the stopped server, stop the running one
  CopyStdioToml,  // the standard-input/output client as a TOML table
  CopyStdioJson,  // the same as a JSON "mcpServers" entry
  CopyHttpUrl,    // the running server's HTTP address as a JSON entry
};

// What the start screen asked for in one frame, carried out after it drew.
struct HomeRequests {
  bool back_to_model = false;
  bool open_model = false;
  bool create_project = false;
  bool open_family = false;
  bool open_cloud = false;
  std::optional<std::filesystem::path> open_recent;
  std::optional<std::filesystem::path> remove_recent;
};

// What the project browser asked for in one frame.
// Each field is empty at the start of the frame; a later write in the frame
// replaces an earlier one. The host carries them out after the browser has
// drawn (carry_out_browser_requests); list indices are those of that frame.
struct BrowserRequests {
  std::optional<ViewRef> open_view;
  std::optional<std::vector<std::int64_t>> select_ids;
  std::optional<std::size_t> ungroup_selection_group;
  std::optional<std::int64_t> ungroup_instance;
  std::optional<std::int64_t> instance_from_selection;
  // What to rename, with the name it has now: the rename window opens.
  std::optional<std::pair<std::int64_t, std::string>> rename;
  // An A3 print sheet of a floor plan (level index, name).
  std::optional<std::pair<std::size_t, std::string>> create_layout;
  std::optional<std::size_t> cloud_show_in_3d;
  std::optional<std::size_t> cloud_delete;
  std::optional<std::size_t> cloud_align;
  bool open_analysis_panel = false;
  bool open_linked_files = false;
  bool open_model_legend = false;
};

// A finished load held back because the open model has unsaved changes,
// waiting for the save-before-opening answer.
struct ParkedModel {
  LoadedModelPtr loaded;
};

struct App;

// What the window hands the application object: how to make the interface
// thread run a frame soon from any thread (a load that progressed or ended),
// and the live MCP bridge's drain of the editor request channel, run first
// when a frame collects background work (the bridge lives above the
// application object, so the program wires it in).
struct AppContext {
  std::function<void()> request_frame;
  std::function<void(App&)> process_mcp_requests;
  // The same drain after the frame's layout and after its picture, for the
  // requests that arrived meanwhile: answered now instead of a frame later,
  // with no job results taken (those may drop what the picture still shows).
  // The live tools make no interface calls, so this may run between frames.
  std::function<void(App&)> answer_late_mcp_requests;
  // The MCP page's start/stop switch of the window's server, and the names
  // of the tools a window answers (both from the bridge; none in tests).
  std::function<void(App&)> switch_mcp_server;
  std::function<std::vector<std::string>()> live_tool_names;
};

class Canvas3d;
struct PlanViewState;
struct SavedViewVisibility;
struct View3DDef;
// The area states held behind a pointer: their headers (the 3D view's and
// the clouds' maths, the clash detector, the plug-in hosts, the server
// client) would cost every unit of the window, and only the area's own
// units read them. views_state.hpp, cloud_panel.hpp, clash_session.hpp,
// clash_state.hpp, extensions.hpp, revit_server_window.hpp and
// floor_windows_state.hpp define them.
struct ViewsState;
struct CloudPanelState;
struct ClashSession;
struct ClashReviewState;
struct ClashPanelAction;
struct ExtensionsState;
struct RevitServerWindow;
struct FloorWindows;
struct PanelRect;
class PlanViews;
struct McpLiveState;

// ---- The application object ----------------------------------------------

struct App {
  // Moved and destroyed out of line (app_create.cpp): made inline, with
  // every area's state inlined, they were compiled again in each unit that
  // makes or holds the application, most of them tests.
  App() = default;
  App(App&& other) noexcept;
  App& operator=(App&& other) noexcept;
  ~App();

  AppContext context;

  // The view tabs, cameras and what the views hide.
  IndirectValue<ViewsState> views;
  // Groups made from the selection in this run, listed under "Группы".
  std::vector<SelectionGroup> selection_groups;

  // Document.
  ModelPtr model;
  // What the 3D view and the browser read of `model` (set with it).
  std::shared_ptr<const SceneModel> scene;
  WindowFrameState window_frame;
  // The window's background jobs, collected by `poll_jobs` once per frame.
  JobBoard jobs;
  // The jobs on the open document and what the window last saw of it.
  DocumentState document;
  std::optional<ParkedModel> parked_model;
  // What the project dialogs edit: the view settings and the project data,
  // taken from the open model when it is adopted (defaults before), and
  // stored back by `store_project_data_in_model`.
  ProjectDialogData project_dialogs;

  // Sheets, selection and the properties palette.
  std::vector<SheetDef> sheets;
  std::vector<SheetDef> sheets_at_open;
  std::set<std::int64_t> selection;
  std::uint64_t selection_revision = 0;
  // What the plan tools typed and keep between their clicks.
  PlanToolSession plan_tool_session;
  // The properties palette's filters and the texts being typed in it.
  PaletteState properties;

  // Commands and status: the active tool and placement, the ribbon tab, the
  // context menu, the typed code, the last command and the clipboard.
  CommandState command_state;
  // The native element window the tool options bar opens.
  NativeConstructionWindow native_construction;
  // The floor offset window and the list of floors and roofs.
  IndirectValue<FloorWindows> floor_windows;
  // The placement learned from sample revisions, kept until the program ends.
  std::optional<OpeningWitness> opening_witness;
  std::string status;
  // The dialogs and notices while they are open.
  DialogsState dialogs;
  ScheduleTabsState schedule_tabs;
  TouchLayout layout;
  // The interface settings kept between sessions (among them whether plans
  // show the model coordinates under the pointer), in `data_dir`.
  GuiMemory gui_memory;
  // The plug-ins and the Revit add-ins, their jobs and windows.
  IndirectValue<ExtensionsState> extensions;

  // Services.
  // The open and save dialogs (the desktop's own in the window); none
  // where no dialog can be shown.
  std::shared_ptr<FileDialogs> file_dialogs;
  // Point clouds shown beside the model, their load and their panel.
  IndirectValue<CloudPanelState> cloud_panel;
  // What the window's save job runs (empty: `run_window_save`); tests hold
  // it to act while a save is running.
  WindowSaveWork window_saver;
  McpWindowState mcp;
  // The live MCP bridge's own state (its document identity and running
  // file jobs), defined by the bridge (src/app/mcp_live).
  std::shared_ptr<McpLiveState> mcp_live;
  static constexpr std::size_t kMcpCallLogSize = 200;
  HomeState home;
  std::filesystem::path data_dir;
  // The review history of the open model, once a save, the comments or an
  // agent needed it: the one store of the document, dropped with it.
  std::optional<ReviewStore> review_store;
  // The comment being written, with its anchor and the panel's state.
  CommentDraft comment_draft;
  // The links of the open saved project and their window "Связанные файлы
  // Revit".
  LinksWindowState links;
  // The Revit Server window with the saved server profiles, read at
  // creation.
  IndirectValue<RevitServerWindow> revit_server;
  // The clash window's state, made by its first opening and dropped with
  // the model.
  std::shared_ptr<ClashReviewState> clashes;
  // What the clash window keeps beside it (clash_session.hpp).
  IndirectValue<ClashSession> clash_session;
  // "Связь грани стены с осью в DORVEK" while it is open, for one wall.
  std::optional<WallGridLockWindow> wall_grid_lock;

  // Builds the application object: recent files from `data_dir`, the
  // start-up path kept for the first frame, the desktop MCP server on
  // 127.0.0.1:26780 when `start_mcp` (a failure leaves none, unreported).
  static App create(AppContext context, std::optional<std::filesystem::path> startup_path,
                    bool start_mcp, std::filesystem::path data_dir);
  // What the window calls when it opens: with the MCP server and the
  // per-user data folder.
  static App new_window_app(AppContext context, std::optional<std::filesystem::path> path);

  // One frame: jobs, keyboard, layout of the whole window.
  void update(WindowCommands& window);
  // Releases the GPU objects while the window's context is still current.
  void release_gpu();
  // Makes the 3D canvas's renderer and picture for a view of `width` x
  // `height` points before the first model arrives (the window's OpenGL 4.5
  // context current), one piece a frame: asks for the next frame while a
  // piece is left. True once it is made at that size (then a no-op).
  bool prepare_view_canvas(float width, float height, float pixels_per_point);
  // The central view area in `rect`, once the panels around it are laid out:
  // the view tabs, the active view and the control bar under it.
  void show_view_area(WindowCommands& window, const PanelRect& rect);
  // Takes finished background results without waiting.
  void poll_jobs();
  // Answers the agents' requests that came in since the frame's drain: run
  // once every panel is laid out (before the picture is drawn) and again
  // once the picture is shown, never while panels are being laid out.
  void answer_late_requests();
  // Shows the open dialog for models (Ctrl+O, "Открыть"); the chosen file
  // is loaded once the dialog closes, a cancel does nothing. While one is
  // open another request is ignored.
  void open_model_dialog();
  // Shows the open dialog for an import or transfer of `spec`'s kind; the
  // chosen file is read on the job's thread and applied once read. Drops a
  // job still pending.
  void import_file(FileJobSpec spec);
  // Shows the save dialog for an export to `format` and writes the open
  // model's snapshot there on the job's thread; the status line tells where
  // the file went, a notice why it was not written. While one export runs
  // another request is refused in the status line.
  void start_export(ExportFormat format);
  // Applies a file read for `spec`: the follow-up of its kind; a refusal
  // shows the notice "Операция с файлом прервана" with the reason.
  void apply_picked_file(const FileJobSpec& spec, FileJobResult picked);
  // Starts reading `path` on a worker, superseding (and stopping) a running
  // load.
  void start_model_load(std::filesystem::path path);
  // Takes a load's message: adopts the model, parks it behind the unsaved
  // changes' question, or says why it did not open (`name`: the file's).
  void collect_model_load(const std::string& name, ModelLoadMessage message);
  // Makes `loaded` the open document (the caller has settled unsaved changes).
  void adopt_loaded_model(LoadedModelPtr loaded);
  // A blank project of Revit `year` from the templates the program carries
  // (2023 and 2026), installed as the open document, or parked behind the
  // unsaved changes' question unless `replace_unsaved`; the reason when it
  // cannot be made. What the new-project window's "create blank" and an
  // agent's dorvek_new_project both run.
  [[nodiscard]] std::optional<std::string> create_blank_project(std::string_view name,
                                                                std::uint32_t year,
                                                                bool replace_unsaved = false);
  // Asks for a template .rvt and reads it as the new project `name` (of
  // `year` when set): the model's own file stays untouched, the first save
  // asks for a name.
  void new_project_from_template(std::string name, std::optional<std::uint32_t> year);
  // Keeps what the window derives from the model in step with it: cheap
  // when nothing changed (two counters and one length compared). A new
  // base document drops the plan edges and the selected ids that are gone;
  // an edit cuts the edges back to the document's own meshes; meshes
  // without edges get theirs, derived in parallel and appended.
  void sync_with_model_revision();
  // Works out what the active view hides: its temporary hides and hidden
  // categories, what a saved 3D view hides, the view filters that hide (and
  // the colours of those that override), and the phase settings. Returns at
  // once when the view, the model revision and the selection revision are
  // those of the last call. A selected element that the saved view hides
  // leaves the selection.
  void refresh_hidden_elements();
  // Whether a saved view's visibility record shows element `id` of `model`:
  // false without a record and for an element the model does not have.
  static bool element_visible_in_view(const Model& model, const SavedViewVisibility* visibility,
                                      ElementId id);
  // Whether replacing the open document would lose nothing.
  bool open_document_is_saved() const;
  // Puts the project dialogs' working copies into the open model (before a
  // save, and when a project dialog applies); nothing without a model.
  void store_project_data_in_model();
  // Draws the open project dialogs and applies what they asked for; once a
  // frame, above the panels.
  void show_dialogs();

  // Saving (save_model.cpp). Ctrl+S saves into the model's own file (a
  // name is asked for when it has none), Ctrl+Shift+S asks for a name
  // first. The save itself runs as a background job (`window_save`);
  // collecting it (`collect_window_save`, in the board's poll) sends
  // failures to `error_notice` and success to `status`. While a save runs
  // another one only says so.
  void save_to_rvt(bool save_as);
  // While the window's save runs, keeps `change` (a change of the open
  // model) for after it and says so on the status line: true. Otherwise
  // false, and the caller makes the change now.
  [[nodiscard]] bool hold_while_saving(std::move_only_function<void()> change);
  // Makes the held changes, oldest first; those asked of another document
  // than the open one are dropped.
  void apply_held_changes();
  void collect_window_save(WindowSaveResult done, const Model* source,
                           const std::filesystem::path& target);
  // A save of the window's or of an agent is running.
  bool save_running() const;
  // The changes the window holds beside the model that no native save
  // writes yet (changed sheets): every save path refuses while there are
  // any.
  UnwritableEdits unsaved_window_changes() const;
  // The changes a save would lose (`unwritable` and the window's own), as
  // one message; none when it would lose nothing.
  [[nodiscard]] std::optional<std::string> report_unwritable_edits(
      const UnwritableEdits& unwritable) const;
  // After the model file was written (its bytes' digest `revision_digest`):
  // the review history follows the file to its path and its issues follow
  // the new content. A message when it could not (the save stays done).
  [[nodiscard]] std::optional<std::string> update_review_store_after_save(
      const std::optional<std::filesystem::path>& old_path, std::optional<ReviewSaveLock> lock,
      const std::string& revision_digest);

  // The MCP page's buttons: the switch goes through the context (the status
  // line says when this window has none); a copy puts the configuration on
  // the clipboard and says so in `home.mcp_copy_message`.
  void run_mcp_page_action(McpPageAction action);
  // Notes an agent's call for the MCP page's log; the oldest beyond the
  // log's size go.
  void record_mcp_call(std::string_view tool, bool ok, std::uint64_t millis,
                       std::string_view result);

  // "Создать лист Revit…": fills `sheet_dialog` from the model (replacing a
  // dialog already open); nothing without a model.
  void prepare_sheet_dialog();

  // Runs one command from any source (ribbon, menus, typed codes, keys). A
  // command this build cannot run yet reports why in the status line.
  void execute_command(const Command& command);
  // Ctrl+Z / Ctrl+Y: one step of the model's history back or forward.
  void undo_or_redo(bool redo);
  // Makes `tool` the active plan tool, in its initial state.
  void activate_tool(const Tool& tool);
  // The wall tool's height, for a wall drawn on a floor plan: up to the
  // level above (at least 500 mm); kept on the top level or another view.
  void preset_wall_height_to_storey();
  // The tool options bar of the active plan tool under `anchor` (the view
  // tabs), then what it asked for; nothing with the selection tool or
  // without a model.
  void show_tool_options_popup(const PanelRect& anchor);
  // The placement command of a family kind: activates the placement tool,
  // decides what it places on the active plan's level and says what to do.
  void start_place_component(ParametricFamilyKind kind);
  // Space while the placement tool is active: the components it puts down
  // next turn a further quarter (modulo a whole turn).
  void turn_next_placement();
  // CS: the placement, drawing tool or sample copy that makes another
  // element like the smallest selected one.
  void create_similar();
  // A click on the plan of that level, at that point (plan millimetres),
  // while the placement tool is active.
  void place_component_click(std::size_t level_index, std::array<double, 2> point_mm);
  // The file picked for a sample of the chosen native type (`type_id`, as
  // it was when the pick started), read as a model on the job's thread, or
  // why it did not read: kept as `placement.instance_sample` when it holds a
  // free-standing instance of that type on the active plan's level. The
  // refusal's text otherwise, with the placement as it was.
  [[nodiscard]] std::optional<std::string> adopt_instance_sample(
      quelmar::SharedBytes bytes, std::string name, std::int64_t type_id,
      const std::expected<std::shared_ptr<const Model>, std::string>& read);
  // A project file made by a placement from a sample (`bytes`, with the new
  // instance `placed_id`), written where the user chooses: never over the
  // open model's own file. The status line says where it went; a cancelled
  // dialog writes nothing and says nothing.
  void write_transferred_instance(std::vector<std::uint8_t> bytes, std::int64_t placed_id);
  // The start screen's toggle: shows it, or hides it while a model is open.
  void toggle_home();
  void open_view(const ViewRef& view);
  // Leaving the current 3D view for another: keeps the camera of the one and
  // brings back (or, for a saved view opened the first time, makes) the
  // camera of the other.
  void swap_3d_camera(const ViewRef& view);
  // The active tab, or none when `active_tab` is past the end.
  std::optional<ViewRef> active_view() const;
  std::string view_tab_title(const ViewRef& view) const;
  std::string view_kind_label(const ViewRef& view) const;
  // The 3D views the project browser lists: the editor's own {3D}, then the
  // document's saved views in their order, less the document's own "{3D}",
  // which the editor's stands for, then the cameras made in the session.
  std::vector<ViewRef> browser_3d_views() const;
  // The saved 3D view of the id: the document's, or a camera of the
  // session; null for neither.
  const View3DDef* saved_3d_view(std::int64_t id) const;
  // The title the window system shows for the window.
  std::string title_text() const;

  // Revit-style navigation commands.
  void push_zoom_history();
  void zoom_out();
  void zoom_all_views();
  // ZF: the active plan or 3D view fitted to what it shows.
  void zoom_to_fit();
  // The clash window (clash_window.cpp): opened by its command, drawn each
  // frame, and its requests on the 3D view. Each reports in `status`.
  void open_clash_window();
  void clash_window_ui();
  void run_clash_action(const ClashPanelAction& action);
  // Starts the check with the window's settings as a job (one at a time);
  // its collector keeps the run and says on the status line what it found.
  void start_clash_check();
  // The report menu: exports through the save dialog, imports through the
  // open dialog (clash_reports.cpp).
  void clash_report_action(ClashPanelActionKind kind);
  bool focus_clash(const quelmar::ClashHit& hit, bool in_box);
  void select_clash_pair(const quelmar::ClashHit& hit);
  void isolate_clash_pair(const quelmar::ClashHit& hit);
  void restore_clash_view();
  void highlight_clash_pair(std::int64_t a, std::int64_t b);
  void save_view_for_clash();
  void replace_selection_with(std::span<const std::int64_t> ids);
  void zoom_previous();
  void set_visual_style(VisualStyle style);
  // Ctrl+C: the selection into the element clipboard.
  void copy_selection();
  // Deletes the selected elements (the pinned ones stay) as one undo step
  // and empties the selection; the status line counts what went and what
  // stayed.
  void delete_selection();
  // Ctrl+A: every element the active view shows (on a floor plan, those of
  // its level).
  void select_all_visible();
  // SA: every element of the selected elements' types (untyped ones by
  // category and name), in the whole project or, `in_view`, in the view.
  void select_all_instances(bool in_view);
  // Feeds the text typed in one frame to the two-letter code reader at
  // `time` seconds and runs the command of a completed code. The pause
  // before these letters counts up to `typed_after` (the frame's start by
  // default): letters the window could read only once a slow frame ended were
  // typed while it ran, so the frame's own length never lapses a code.
  void type_code_text(std::u32string_view typed, double time,
                      std::optional<double> typed_after = std::nullopt);
  // Drops a code begun longer ago than the typing pause allows; answers the
  // seconds until the code typed so far lapses, none without one.
  std::optional<double> lapse_typed_code(double time);
};

// The stored state of a floor or ceiling plan tab, once the plan was drawn;
// none for every other view.
PlanViewState* find_view_state(App& app, const ViewRef& view);

}  // namespace dorvek
