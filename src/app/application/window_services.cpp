/*
 * Answers the AppServices calls from one App held by reference, with no state of its own, so each
 * answer shows the App as it is at the call. Changes to the selection made here go together with a
 * step of selection_revision, by which the hidden set knows that it is out of date. Some calls
 * that read like plain queries also act: asking for the running server may start it, and asking
 * for the hidden elements refreshes them first.
 */
#include "src/app/application/window_services.hpp"

#include "src/app/application/app.hpp"
#include "src/app/application/comment_capture.hpp"
#include "src/app/application/desktop_file_dialogs.hpp"
#include "src/app/application/file_pick_job.hpp"
#include "src/app/links_window/linked_element_target.hpp"
#include "src/app/views/views_state.hpp"
#include "src/mcp/http/desktop_server.hpp"
#include "src/model/model.hpp"

namespace dorvek {

const std::string& WindowServices::status() const { return app_.status; }

void WindowServices::set_status(std::string text) { app_.status = std::move(text); }

std::function<void()> WindowServices::frame_request() const { return app_.context.request_frame; }

JobBoard& WindowServices::jobs() { return app_.jobs; }

// The new object refers to the same App rather than to a copy of its state, so the App must
// outlive whoever holds the pointer.
std::shared_ptr<AppServices> WindowServices::kept() const {
  return std::make_shared<WindowServices>(app_);
}

// Without file dialogs the handle is empty and `answer` is dropped without being called.
JobHandle WindowServices::pick_file(FileDialogRequest request, FilePickAnswer answer) {
  if (!app_.file_dialogs) return {};
  return start_file_pick(app_.jobs, app_.file_dialogs, std::move(request),
                         app_.context.request_frame, std::move(answer));
}

// Only the desktop dialogs keep an error text; other dialogs, or none at all, give an empty
// string, as the cast then yields null.
std::string WindowServices::file_dialog_error() const {
  const auto* desktop = dynamic_cast<const DesktopFileDialogs*>(app_.file_dialogs.get());
  return desktop ? desktop->last_error() : std::string();
}

const std::filesystem::path& WindowServices::data_dir() const { return app_.data_dir; }

// Asks the App's switch to start the server when none runs, then looks again, since the switch may
// be unset or leave no server. mcp_server_url below only reports and starts nothing.
std::optional<McpEndpoint> WindowServices::running_mcp_server() {
  if (!app_.mcp.server && app_.context.switch_mcp_server) app_.context.switch_mcp_server(app_);
  if (!app_.mcp.server) return std::nullopt;
  return McpEndpoint{app_.mcp.server->url(), app_.mcp.server->instance()};
}

std::optional<std::string> WindowServices::mcp_server_url() const {
  if (!app_.mcp.server) return std::nullopt;
  return app_.mcp.server->url();
}

// Null while no model is open; the App keeps the ownership.
const Model* WindowServices::model() const { return app_.model.get(); }

std::optional<std::filesystem::path> saved_model_path(const App& app) {
  if (!app.model || !app.model->path || app.model->path->empty()) return std::nullopt;
  return app.model->path;
}

std::optional<std::filesystem::path> WindowServices::model_path() const {
  return saved_model_path(app_);
}

void WindowServices::open_model_file(const std::filesystem::path& path) {
  app_.start_model_load(path);
}

std::optional<ViewRef> WindowServices::active_view() const { return app_.active_view(); }

void WindowServices::open_view(const ViewRef& view) { app_.open_view(view); }

View3d& WindowServices::camera_3d() { return app_.views->view3d; }

View3dState& WindowServices::view3d_state() { return app_.views->view3d_state; }

// The result refers to the App's own set, so a later refresh can change it while a caller still
// holds the reference.
const std::unordered_set<std::int64_t>& WindowServices::hidden_elements() {
  app_.refresh_hidden_elements();
  return app_.views->hidden_elements;
}

bool WindowServices::selection_empty() const { return app_.selection.empty(); }

std::uint64_t WindowServices::selection_revision() const { return app_.selection_revision; }

void WindowServices::clear_selection() {
  // Clearing an empty selection leaves the revision alone, so nothing keyed by it is worked out
  // again.
  if (app_.selection.empty()) return;
  app_.selection.clear();
  ++app_.selection_revision;
}

const SceneModel* WindowServices::scene() const { return app_.scene.get(); }

// Steps the revision even if `element` was already the sole selection, and does not check that the
// model has such an element.
void WindowServices::select_only(std::int64_t element) {
  app_.selection = {element};
  ++app_.selection_revision;
  app_.activate_tool(Tool::initial(ToolKind::Select));
}

void WindowServices::set_hidden_categories(const ViewRef& view, std::set<std::string> labels) {
  // Replaces the view's whole set of labels rather than adding to it; a view without display
  // settings gets an entry here.
  app_.views->per_view_display[view].hidden_categories = std::move(labels);
  // The hidden set is keyed by the selection's revision: a new one makes
  // the next refresh read the categories again.
  ++app_.selection_revision;
  app_.refresh_hidden_elements();
}

void WindowServices::open_visibility_dialog() {
  app_.execute_command(Command::of(CommandId::VisibilityGraphics));
}

void WindowServices::start_cloud_alignment_tool() {
  app_.activate_tool(Tool::initial(ToolKind::CloudAlignment));
}

bool WindowServices::cloud_alignment_tool_active() const {
  return app_.command_state.tool.kind == ToolKind::CloudAlignment;
}

void WindowServices::end_cloud_alignment_tool() {
  // If another tool has been chosen meanwhile, it stays active.
  if (cloud_alignment_tool_active()) app_.activate_tool(Tool::initial(ToolKind::Select));
}

// Returns the error text, or nothing on success. The tab, the panel and the draft are changed only
// after the model, the target and the view context have all been obtained, so a failure returns
// before those steps.
std::optional<std::string> WindowServices::comment_on_linked_element(const std::string& link_id,
                                                                     std::int64_t element_id) {
  if (!app_.model) return std::string("Unknown link_id.");
  auto anchor = linked_element_target(app_.links, saved_model_path(app_), link_id, element_id);
  if (!anchor) return std::move(anchor.error());
  // The view the draft is taken in is the one the element was just shown on.
  const ViewRef view = app_.active_view().value_or(ViewRef::default_3d());
  PointM centre{};
  // The middle of the element's box, axis by axis: bounds of 2 and 6 give 4.
  for (int axis = 0; axis < 3; ++axis)
    centre[axis] = (anchor->min_m[axis] + anchor->max_m[axis]) / 2;
  auto context = capture_app_view_context(app_, view, std::nullopt, centre);
  if (!context) return std::move(context.error());
  app_.command_state.ribbon_tab = RibbonTab::Comments;
  run_comment_command(app_, CommentCommand::OpenPanel);
  // The anchor is moved into the draft here, so its bounds had to be read for the centre before
  // this.
  apply_captured_anchor(
      app_.comment_draft,
      std::pair<Anchor, ViewContext>{Anchor(std::move(*anchor)), std::move(*context)},
      app_.model->revision, app_.selection);
  app_.comment_draft.focus_request = true;
  return std::nullopt;
}

}  // namespace dorvek
