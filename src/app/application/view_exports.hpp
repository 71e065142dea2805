#pragma once

// The exports that draw a view rather than the whole model, and the job
// that writes a file made before its save dialog. Free functions of the
// application object: its interface thread owns the views they read.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "src/app/application/export_job.hpp"
#include "src/export/vector/vector_drawing.hpp"

namespace dorvek {

struct App;

// `bytes` at `path` through the export's guarded output (never over a
// Revit document, a link or the open model; a failure keeps the old file).
ExportJobResult write_export_file(const Model& model, const std::filesystem::path& path,
                                  std::span<const std::uint8_t> bytes);

// The save dialog for `extension` suggesting `name`, then `bytes` to the
// chosen path, as an export job of `board`.
JobHandle start_file_write_job(JobBoard& board, std::shared_ptr<FileDialogs> dialogs,
                               std::shared_ptr<const Model> snapshot, std::string extension,
                               std::string name, std::vector<std::uint8_t> bytes,
                               std::function<void()> wake,
                               std::move_only_function<void(ExportJobResult)> collect);

// An export job's result: the status line says where it went, a notice
// why it was not written.
void report_export(App& app, ExportJobResult result);

// What the plan of a level draws, owned: its linework, detail lines,
// dimensions, text notes and grids, the temporarily hidden elements left
// out, as the plan's tab shows them.
struct PlanDrawing {
  std::vector<VectorSegment> segments;
  std::vector<DetailLine> detail_lines;
  std::vector<DimensionFigure> dimensions;
  std::vector<TextNote> text_notes;
  std::vector<GridLine> grids;
  VectorDrawing drawing() const {
    return {.segments = segments,
            .detail_lines = detail_lines,
            .dimensions = dimensions,
            .text_notes = text_notes,
            .grids = grids};
  }
};

// The floor plan (or, `ceiling`, the ceiling plan) of the level at `level`
// of the model's list; empty without a model or past the list.
PlanDrawing plan_drawing(const App& app, std::size_t level, bool ceiling);

// DXF or SVG of the active plan (its linework, grids, detail lines and
// notes); with no plan active the status line says what to open.
void start_view_export(App& app, ExportFormat format);

// CSV with a schedule tab active: that schedule, with the settings kept for
// its category, instead of the element list. False when no schedule tab is
// active (the caller exports the element list).
bool start_schedule_csv_export(App& app);

// The standalone 3D view of the 3D view (the active tab when it is one,
// else the model's own) into the carried page; a failure shows
// "Не удалось создать 3D-вид" with the reason.
void export_standalone_html(App& app);

}  // namespace dorvek
