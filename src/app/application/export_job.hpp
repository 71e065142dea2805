#pragma once

// The window's export commands: the desktop's save dialog, the format's
// writer and the guarded write run on the job's own thread, so the window
// keeps drawing (and MCP keeps answering) while the user picks a name and a
// large model is written. The job works on a snapshot of the model taken on
// the interface thread, so edits made meanwhile neither race the writer nor
// end up half in the file. The interface thread takes the one result in the
// board's poll and reports it.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "src/app/jobs/job_board.hpp"
#include "src/export/formats/export_format.hpp"
#include "src/files/file_dialogs.hpp"

namespace dorvek {

struct Model;

struct ExportJobResult {
  enum class Outcome : std::uint8_t { Written, Cancelled, Failed };
  Outcome outcome = Outcome::Cancelled;
  std::filesystem::path path;  // Written: where the file went
  std::uint64_t bytes = 0;     // Written: the file's length
  std::string detail;          // Failed: why, in the interface language
  std::string left_out;        // Written: what the file leaves out (empty: nothing)

  static ExportJobResult failed(std::string why) {
    return {Outcome::Failed, {}, 0, std::move(why), {}};
  }
};

// Writes `format`'s file of `model` at `path` through the guarded output (never
// over a Revit document, a link or the open model's file; a failure leaves
// the destination as it was). Failed with the reason for a format without a
// writer in this build.
ExportJobResult export_model_file(const Model& model, ExportFormat format,
                                  const std::filesystem::path& path);

// The model as the export job reads it: everything the writers read, without
// the undo and redo history (which no export reads and which can be large).
std::shared_ptr<const Model> export_snapshot(Model& model);

// Shows the save dialog for `format` (the model's name suggested) as a job
// of `board` and writes the file there; `collect` takes the one result in
// the board's poll.
JobHandle start_export_job(JobBoard& board, std::shared_ptr<FileDialogs> dialogs,
                           std::shared_ptr<const Model> snapshot, ExportFormat format,
                           std::function<void()> wake,
                           std::move_only_function<void(ExportJobResult)> collect);

}  // namespace dorvek
