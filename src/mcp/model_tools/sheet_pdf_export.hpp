#pragma once

// "dorvek_export_sheets_pdf" as both servers run it: the call's arguments
// checked before any sheet is drawn (the destination's included), then the
// sheets published from a model the caller no longer changes, every page
// drawn before the file is written and the file replaced in one rename.
// The window checks its document scope first and runs the publishing on a
// worker; the headless session runs it in turn with its other calls.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "src/export/sheet_publish/sheet_set_pdf.hpp"
#include "src/json/value.hpp"
#include "src/mcp/model_tools/tool_outcome.hpp"
#include "src/model/model.hpp"

namespace dorvek::mcp {

// True when the path's extension is "pdf" in any letter case, and no longer.
bool extension_is_pdf(const std::filesystem::path& path);

struct SheetPdfArguments {
  std::vector<ElementId> sheet_ids;  // print order
  std::string output_path;
  bool allow_partial = false;
};

// The refusals in order: the sheet list, each id, the destination (outside
// paths, the extension, a Revit file, a link, a folder).
std::expected<SheetPdfArguments, std::string> read_sheet_pdf_arguments(
    const Model& model, const json::JsonValue& arguments);

// When the answer stops being wanted: the asker's cancel and its deadline.
struct SheetPdfLimits {
  const std::atomic<bool>* cancel = nullptr;
  std::optional<std::chrono::steady_clock::time_point> deadline;
};

// Publishes and writes; the answer holds bytes, model_revision,
// output_path, pages, sheet_ids and warnings. A failure writes nothing and
// leaves an older file as it was.
ToolOutcome run_sheet_pdf_export(const Model& model, const SheetPdfArguments& arguments,
                                 std::uint64_t revision, const SheetPdfLimits& limits,
                                 const native_sheet::PlanLinework& plan_linework);

}  // namespace dorvek::mcp
