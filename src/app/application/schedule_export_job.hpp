#pragma once

// A schedule tab's CSV and XLSX files. The save dialog, the file's bytes and
// the export's guarded write (never over a Revit document, a link, a folder
// or the open model's file; a refused or failed write leaves what was there)
// run on the job's own thread, on the table as the tab showed it when the
// button was pressed: a large workbook takes a second to make, which the
// window must not wait for.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "src/app/application/export_job.hpp"
#include "src/app/jobs/job_board.hpp"
#include "src/export/schedules/schedule_table.hpp"
#include "src/files/file_dialogs.hpp"

namespace dorvek {

enum class ScheduleFileKind : std::uint8_t { Csv, Xlsx };

// Writes the table's file at `path`; `model` is the open model, whose own
// file the write refuses to replace.
ExportJobResult export_schedule_file(const Model& model, const ScheduleTable& table,
                                     ScheduleFileKind kind, const std::filesystem::path& path);

// The model's name, an underscore and the category: what the dialog suggests.
std::string schedule_file_name(const Model& model, const std::string& category);

JobHandle start_schedule_export_job(JobBoard& board, std::shared_ptr<FileDialogs> dialogs,
                                    std::shared_ptr<const Model> snapshot, ScheduleTable table,
                                    ScheduleFileKind kind, std::function<void()> wake,
                                    std::move_only_function<void(ExportJobResult)> collect);

}  // namespace dorvek
