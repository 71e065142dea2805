#pragma once

// The window's save (Ctrl+S, Ctrl+Shift+S, the File menu) written on a
// thread of its own, as an agent's save is: the native save of a copy of
// the model, its read-back and the lock-guarded write run there, so the
// window keeps drawing however large the project is. The interface thread
// takes the one result in the board's poll and does what follows a write
// (the model marked saved, the review history, the links, the status line).
// A kill during the save leaves the original file intact: the write goes
// through the safe write's temporary file and rename.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "src/app/jobs/job_board.hpp"
#include "src/model/model_fwd.hpp"
#include "src/model/project_data/editor_state.hpp"
#include "src/model/save/unwritable_edits.hpp"
#include "src/review_issues/review_store.hpp"

namespace dorvek {

// What the worker needs, all taken on the interface thread when the save starts.
struct WindowSaveRequest {
  std::shared_ptr<const Model> model;  // the copy that is saved
  std::filesystem::path target;
  // The model's own file, written only while it is still the one the model
  // stands on (its length and CRC-32); otherwise another file, replaced
  // under its own lock (with `open_file` the model's own path, if any).
  bool own_file = false;
  SavedFile expected_on_disk;
  std::optional<std::filesystem::path> open_file;
  // The window's changes no save writes yet (changed sheets), refused with
  // the model's own.
  UnwritableEdits window_changes;
  // Held until the result is collected: no other editor changes the review
  // history between the write and its rebinding.
  std::optional<ReviewSaveLock> review_lock;
};

struct WindowSaveResult {
  // The notice's title and text when nothing was written; none on success.
  struct Refusal {
    std::string title;
    std::string detail;
  };
  std::optional<Refusal> refusal;
  std::filesystem::path target;
  SavedFile written;
  std::uint64_t revision = 0;  // the revision of the copy that was saved
  std::optional<std::string> join_hint;
  // Where the copy that was saved holds the walls the session placed (the
  // axis ends, feet).
  std::map<ElementId, std::array<std::array<double, 3>, 2>> saved_wall_axes;
  // SHA-256 of the bytes written, taken here where they are: the revision
  // the review history moves its issues to.
  std::string revision_digest;
  std::optional<ReviewSaveLock> review_lock;
};

// The changes a save would lose, as the one message the window shows; none
// when there are none.
[[nodiscard]] std::optional<std::string> unwritable_edits_report(const UnwritableEdits& all);

// The whole save of a request, on the calling thread.
WindowSaveResult run_window_save(WindowSaveRequest request);

using WindowSaveWork = std::function<WindowSaveResult(WindowSaveRequest)>;

// Runs `work` (another worker in place of `run_window_save` in tests) as a
// job of `board` named `display_name`; `collect` takes the result in the
// board's poll. Dropping the job waits for it: the window closed during a
// save waits for the file to be written and verified rather than stopping
// it half-way.
JobHandle start_window_save(JobBoard& board, WindowSaveRequest request, std::string display_name,
                            std::function<void()> wake, WindowSaveWork work,
                            std::move_only_function<void(WindowSaveResult)> collect);

}  // namespace dorvek
