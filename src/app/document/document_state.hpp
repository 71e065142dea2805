#pragma once

// The jobs that read, write or replace the open document (its load, the
// open dialogs, imports, exports, the window's save, a sample's read) and
// what the window last saw of the document, so that a frame finds out
// cheaply whether anything it derives from the model is out of date. Plain
// data owned by the application object and touched only on the interface
// thread; the jobs themselves are on the window's one job board.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "src/app/jobs/job_board.hpp"
#include "src/app/native_sheet/publish/sheet_package.hpp"

namespace dorvek {

struct Model;

struct DocumentState {
  // The model named on the command line; the first frame starts loading it.
  std::optional<std::filesystem::path> pending_open;
  // The running model load (at most one; a new one stops the one before).
  JobHandle model_load;
  // The open dialog for models while it is shown (at most one), and that of
  // a new project's template.
  JobHandle model_file_pick;
  JobHandle template_file_pick;
  // A file picked for an import or a transfer, being read (at most one).
  JobHandle file_job;
  // An export from the File menu or the ribbon: its save dialog, then its
  // writing (at most one).
  JobHandle export_job;
  // A set of native sheets being drawn into one PDF off the interface
  // thread (at most one), with the sheets it has done and their number.
  JobHandle sheet_set_job;
  std::shared_ptr<const std::atomic<std::size_t>> sheet_set_done;
  std::size_t sheet_set_count = 0;
  // "Комплект листов в PDF" while it is open: the sheets chosen and their
  // order, and the PDF once prepared.
  std::optional<native_sheet::SheetPackageWindow> sheet_package_window;
  // The window's save being written (at most one, and none while an
  // agent's open or save runs: the two flags the live bridge keeps).
  JobHandle window_save;
  // What would have changed the open model while the window's save ran,
  // applied in order once the save is collected (held_changes.cpp).
  struct HeldChange {
    const Model* model = nullptr;  // the document it was asked of
    std::move_only_function<void()> apply;
  };
  std::vector<HeldChange> held_changes;
  bool agent_save_running = false;
  bool agent_open_running = false;
  // A placement from a sample file being carried into the project.
  JobHandle sample_instance_job;

  std::uint64_t model_revision_seen = 0;
  // The model's base-document generation last seen (it changes when the
  // model re-reads its document after a native addition).
  std::uint64_t base_generation_seen = 0;
  // The plan edges of every mesh of the open model (one list of vertex
  // pairs per mesh, in mesh order), shared with the plan tabs: taken from
  // the model on adoption (the load job derives them on its thread) and
  // extended by `sync_with_model_revision` for meshes made in the editor.
  std::shared_ptr<const std::vector<std::vector<std::pair<std::uint32_t, std::uint32_t>>>>
      plan_mesh_edges;
  std::optional<std::chrono::steady_clock::time_point> model_loaded_at;
};

}  // namespace dorvek
