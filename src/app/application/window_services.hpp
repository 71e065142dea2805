#pragma once

// The services the window gives its areas, over the application object:
// made for the call of an area's function on the interface thread and
// dropped after it.

#include "src/app/services/app_services.hpp"

namespace dorvek {

struct App;

// The file the open model was read from or saved to; none without a model
// and for a new project never saved.
std::optional<std::filesystem::path> saved_model_path(const App& app);

class WindowServices final : public AppServices {
 public:
  explicit WindowServices(App& app) : app_(app) {}

  const std::string& status() const override;
  void set_status(std::string text) override;
  std::function<void()> frame_request() const override;
  JobBoard& jobs() override;
  std::shared_ptr<AppServices> kept() const override;
  JobHandle pick_file(FileDialogRequest request, FilePickAnswer answer) override;
  std::string file_dialog_error() const override;
  const std::filesystem::path& data_dir() const override;
  std::optional<McpEndpoint> running_mcp_server() override;
  std::optional<std::string> mcp_server_url() const override;
  const Model* model() const override;
  const SceneModel* scene() const override;
  std::optional<std::filesystem::path> model_path() const override;
  void open_model_file(const std::filesystem::path& path) override;
  std::optional<ViewRef> active_view() const override;
  void open_view(const ViewRef& view) override;
  View3d& camera_3d() override;
  View3dState& view3d_state() override;
  const std::unordered_set<std::int64_t>& hidden_elements() override;
  bool selection_empty() const override;
  std::uint64_t selection_revision() const override;
  void clear_selection() override;
  void select_only(std::int64_t element) override;
  void set_hidden_categories(const ViewRef& view, std::set<std::string> labels) override;
  void open_visibility_dialog() override;
  void start_cloud_alignment_tool() override;
  bool cloud_alignment_tool_active() const override;
  void end_cloud_alignment_tool() override;
  std::optional<std::string> comment_on_linked_element(const std::string& link_id,
                                                       std::int64_t element_id) override;

 private:
  App& app_;
};

}  // namespace dorvek
