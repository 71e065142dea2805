#pragma once

// A file dialog shown on its own thread, so that the window keeps drawing
// (and the MCP server keeps answering) while the user looks for a file.
// The interface thread starts it and takes the answer in its job polling.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "src/app/jobs/job_board.hpp"
#include "src/files/file_dialogs.hpp"

namespace dorvek {

// The path the user chose, or none for a cancel.
using FilePickCollect = std::move_only_function<void(std::optional<std::filesystem::path>)>;

// Shows the open dialog for `request` as a job of `board` (a thread of its
// own: the dialog holds it until it closes); `collect` takes the answer in
// the board's poll. The job keeps the dialogs alive and ends on its own
// when the dialog closes, even after it was cancelled.
JobHandle start_file_pick(JobBoard& board, std::shared_ptr<FileDialogs> dialogs,
                          FileDialogRequest request, std::function<void()> wake,
                          FilePickCollect collect);

class FilePickJob {
 public:
  // Shows the open dialog for `request` on a new thread; `done` runs on that
  // thread once the dialog closed (the window's wake-up). The thread keeps
  // the dialogs alive and ends on its own when the dialog closes, even after
  // the job was dropped.
  static std::unique_ptr<FilePickJob> open(std::shared_ptr<FileDialogs> dialogs,
                                           FileDialogRequest request, std::function<void()> done);
  // The answer once the dialog closed: a path, or none for a cancel. Empty
  // (no optional at all) while the dialog is still open.
  std::optional<std::optional<std::filesystem::path>> poll();

 private:
  struct State;
  explicit FilePickJob(std::shared_ptr<State> state) : state_(std::move(state)) {}
  std::shared_ptr<State> state_;
};

}  // namespace dorvek
