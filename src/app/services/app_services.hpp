#pragma once

// What an area of the editor window (the links window, the cloud panel, the
// plug-ins, the server window...) may ask of the window around it. An area
// keeps its own state and gets these services for the frame; it never sees
// the application object, so that a new area adds a folder instead of
// growing the one object every area shares. The window implements them on
// the interface thread; nothing here may be called from a worker except the
// function `frame_request` hands out.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>

#include "src/app/jobs/job_board.hpp"
#include "src/app/services/view_ref.hpp"
#include "src/files/file_dialogs.hpp"

namespace dorvek {

struct Model;
struct SceneModel;
struct View3d;
struct View3dState;

// What a file dialog's user chose: a path, or none for a cancel.
using FilePickAnswer = std::move_only_function<void(std::optional<std::filesystem::path>)>;

// Where a program reaches the window's MCP server.
struct McpEndpoint {
  std::string url;
  std::string instance;
};

class AppServices {
 public:
  virtual ~AppServices() = default;

  // The status line under the view: what the last action did.
  virtual const std::string& status() const = 0;
  virtual void set_status(std::string text) = 0;
  // Makes the interface thread run a frame soon; the function may be kept
  // and called from any thread (a job that progressed or ended).
  virtual std::function<void()> frame_request() const = 0;
  // The window's background jobs: an area starts its work on this board, so
  // that the frame's one poll collects it with every other job.
  virtual JobBoard& jobs() = 0;
  // These services for a job's collector, which runs in a later frame: valid
  // as long as the window, whose board is the only one to run collectors.
  virtual std::shared_ptr<AppServices> kept() const = 0;

  // Shows the open dialog for `request` off the interface thread, so that the
  // window keeps drawing while the user looks for a file: a job of the
  // window's board, whose poll hands `answer` what was chosen. An inactive
  // handle when this window can show no dialog at all.
  virtual JobHandle pick_file(FileDialogRequest request, FilePickAnswer answer) = 0;
  // Why the last dialog could not be shown; empty when it was (a cancel is
  // no error).
  virtual std::string file_dialog_error() const = 0;
  // The per-user data folder; empty where the window has none.
  virtual const std::filesystem::path& data_dir() const = 0;

  // The window's MCP server, started when it is not running; none when it
  // could not be (the status line then says why) or the window has none.
  virtual std::optional<McpEndpoint> running_mcp_server() = 0;
  // The server's address while it runs, without starting it.
  virtual std::optional<std::string> mcp_server_url() const = 0;

  // The open document; none before one is open.
  virtual const Model* model() const = 0;
  // What the 3D views draw of the open document; none before it is built.
  virtual const SceneModel* scene() const = 0;
  // The file the open document was read from or saved to; none for a new
  // project that was never saved.
  virtual std::optional<std::filesystem::path> model_path() const = 0;
  // Starts reading `path` as the open document (a running load stops).
  virtual void open_model_file(const std::filesystem::path& path) = 0;

  // The view of the active tab, and a view brought to the front (a tab of
  // its own opened for it when it has none).
  virtual std::optional<ViewRef> active_view() const = 0;
  virtual void open_view(const ViewRef& view) = 0;
  // The camera of the 3D view on screen and what the 3D views share (the
  // scene placement, the outlined box).
  virtual View3d& camera_3d() = 0;
  virtual View3dState& view3d_state() = 0;
  // The elements the active view hides, worked out for its current state.
  virtual const std::unordered_set<std::int64_t>& hidden_elements() = 0;

  // The host's selection: its revision counts every change.
  virtual bool selection_empty() const = 0;
  virtual std::uint64_t selection_revision() const = 0;
  virtual void clear_selection() = 0;
  // Makes `element` the whole selection, with the select tool active.
  virtual void select_only(std::int64_t element) = 0;

  // Hides exactly these category labels ("Стены", ...) in `view` and works
  // out its hidden elements again.
  virtual void set_hidden_categories(const ViewRef& view, std::set<std::string> labels) = 0;
  // Opens the visibility and graphics dialog of the active view.
  virtual void open_visibility_dialog() = 0;
  // The plan tool that takes a cloud's two point pairs: started, whether it
  // is still the active tool, and ended (back to selecting).
  virtual void start_cloud_alignment_tool() = 0;
  virtual bool cloud_alignment_tool_active() const = 0;
  virtual void end_cloud_alignment_tool() = 0;

  // Opens the comments panel with a new issue's draft anchored to an
  // element of a link; the refusal when it cannot be anchored.
  virtual std::optional<std::string> comment_on_linked_element(const std::string& link_id,
                                                               std::int64_t element_id) = 0;
};

}  // namespace dorvek
