#pragma once

// A file dialog shown on its own thread, so that the window keeps drawing
// (and the MCP server keeps answering) while the user looks for a file.
// The interface thread starts it and takes the answer in its job polling.

#include <functional>
#include <memory>

#include "src/app/jobs/job_board.hpp"
#include "src/app/services/app_services.hpp"
#include "src/files/file_dialogs.hpp"

namespace dorvek {

// Shows the open dialog for `request` as a job of `board` (a thread of its
// own: the dialog holds it until it closes); `collect` takes the answer in
// the board's poll. The job keeps the dialogs alive and ends on its own
// when the dialog closes, even after it was cancelled.
JobHandle start_file_pick(JobBoard& board, std::shared_ptr<FileDialogs> dialogs,
                          FileDialogRequest request, std::function<void()> wake,
                          FilePickAnswer collect);

}  // namespace dorvek
