/*
 * Asks for a path on a job thread, then writes an export there through the guarded output. The
 * interface thread takes the model's snapshot first, and the job reads only that. Both ways of
 * starting a job share one template that shows the dialog and calls a write step: one builds the
 * format's bytes after the path is chosen, the other carries bytes already made. Refusals travel
 * back as Failed results, so the collector has one type to handle.
 */
#include "src/app/application/export_job.hpp"

#include <new>
#include <utility>
#include <vector>

#include "src/app/application/desktop_file_dialogs.hpp"
#include "src/app/application/view_exports.hpp"
#include "src/app/commands/command.hpp"
#include "src/app/jobs/start_job.hpp"
#include "src/export/model_files/model_files.hpp"
#include "src/i18n/tr.hpp"
#include "src/mcp/model_tools/guarded_output.hpp"
#include "src/model/edits/model_history.hpp"
#include "src/model/model.hpp"

namespace dorvek {
ExportJobResult export_model_file(const Model& model, ExportFormat format,
                                  const std::filesystem::path& path) {
  // Declared outside the try because it is read after it; the catch covers building the bytes, not
  // the write further down.
  std::expected<ModelFile, ModelFileRefusal> bytes;
  try {
    bytes = write_model_file_checked(model, format);
  } catch (const std::bad_alloc&) {
    // A model too large for memory must not take the editor with it.
    return ExportJobResult::failed(std::string(tr("Для экспорта не хватает памяти.")));
  }
  if (!bytes) {
    // A file past its format's 32-bit lengths says so; nothing is written.
    if (bytes.error().reason == ModelFileRefusal::Reason::TooLarge)
      return ExportJobResult::failed(std::move(bytes.error().message));
    // Reasons other than TooLarge all get this text, so a new reason needs its own branch above.
    return ExportJobResult::failed(tr_format(
        "Экспорт в {0} пока недоступен: в этой сборке DORVEK ещё нет модуля записи этого формата.",
        commands::export_format_extension(format)));
  }
  ExportJobResult result = write_export_file(model, path, bytes->bytes);
  // The notice describes a file that exists, so a failed write keeps only its own reason.
  if (result.outcome == ExportJobResult::Outcome::Written)
    result.left_out = std::move(bytes->left_out_notice);
  return result;
}

ExportJobResult write_export_file(const Model& model, const std::filesystem::path& path,
                                  std::span<const std::uint8_t> bytes) {
  if (auto written = mcp::write_guarded_output(model, path.string(), bytes, false); !written)
    return ExportJobResult::failed(std::move(written.error()));
  return {ExportJobResult::Outcome::Written, path, bytes.size(), {}, {}};
}

std::shared_ptr<const Model> export_snapshot(Model& model) {
  // The history is moved aside for the copy and back at once: the copy
  // costs the elements, not every step ever made.
  std::vector<UndoStep> undo = std::exchange(model.history->undo, {});
  std::vector<UndoStep> redo = std::exchange(model.history->redo, {});
  // The copy has a history of its own, empty at this point, so putting the steps back into the
  // model below does not bring them into the snapshot.
  auto snapshot = std::make_shared<const Model>(model);
  model.history->undo = std::move(undo);
  model.history->redo = std::move(redo);
  return snapshot;
}

namespace {

// The save dialog for `extension` on the job's thread, then `write` to the
// chosen path; a cancel gives Cancelled.
template <class Write>
JobHandle start_save_job(JobBoard& board, std::shared_ptr<FileDialogs> dialogs,
                         std::string extension, std::string name, std::function<void()> wake,
                         Write write, std::move_only_function<void(ExportJobResult)> collect) {
  return start_job(
      board, JobOptions("export", std::move(wake)).thread_named("dorvek-export"),
      [dialogs = std::move(dialogs), extension = std::move(extension), name = std::move(name),
       write = std::move(write)](JobControl&) mutable {
        // Starts as Cancelled, the default outcome, and stays so when no path is chosen and the
        // dialog reports no error. Dialogs of another class fail the cast below and count as
        // cancelled too.
        ExportJobResult result;
        const std::optional<std::filesystem::path> chosen =
            pick_save_file(*dialogs, extension, name);
        if (chosen) {
          result = write(*chosen);
        } else if (const auto* desktop = dynamic_cast<const DesktopFileDialogs*>(dialogs.get());
                   desktop && !desktop->last_error().empty()) {
          // A cancel says nothing; a dialog that could not be shown says why.
          result = ExportJobResult::failed(
              tr_format("Окно сохранения файла не открылось ({0}).", desktop->last_error()));
        }
        return result;
      },
      std::move(collect), &ExportJobResult::failed);
}

}  // namespace

JobHandle start_export_job(JobBoard& board, std::shared_ptr<FileDialogs> dialogs,
                           std::shared_ptr<const Model> snapshot, ExportFormat format,
                           std::function<void()> wake,
                           std::move_only_function<void(ExportJobResult)> collect) {
  // Copied out before the call: the order in which arguments are evaluated is unspecified, so
  // reading the name there could meet a snapshot already moved into the lambda.
  std::string name = snapshot->name;
  return start_save_job(
      board, std::move(dialogs), std::string(commands::export_format_extension(format)),
      std::move(name), std::move(wake),
      [snapshot = std::move(snapshot), format](const std::filesystem::path& path) {
        // Runs once a path is known, so a cancelled dialog costs no serialising of the model.
        return export_model_file(*snapshot, format, path);
      },
      std::move(collect));
}

// The bytes are ready before the dialog opens; the snapshot is kept because the guarded output
// takes the model along with the path.
JobHandle start_file_write_job(JobBoard& board, std::shared_ptr<FileDialogs> dialogs,
                               std::shared_ptr<const Model> snapshot, std::string extension,
                               std::string name, std::vector<std::uint8_t> bytes,
                               std::function<void()> wake,
                               std::move_only_function<void(ExportJobResult)> collect) {
  return start_save_job(
      board, std::move(dialogs), std::move(extension), std::move(name), std::move(wake),
      [snapshot = std::move(snapshot), bytes = std::move(bytes)](
          const std::filesystem::path& path) { return write_export_file(*snapshot, path, bytes); },
      std::move(collect));
}

}  // namespace dorvek
