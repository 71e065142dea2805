#pragma once

// A file picked for an import or a transfer: the open dialog, the reading of
// the whole file and the checks that need only the file run on the job's own
// thread, so the window keeps drawing (and MCP requests keep being answered)
// however large the file is. The interface thread takes the one result in
// the board's poll and applies it to the open model.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "quelmar/base/shared_bytes.hpp"
#include "src/app/jobs/job_board.hpp"
#include "src/files/file_dialogs.hpp"

namespace dorvek {

struct Model;

struct IfcImportResult;
struct DxfDrawing;

// What to do with the picked file (the order is the variant number).
enum class FileJobKind : std::uint8_t {
  NewProjectFromBase = 0,
  TransferEdits = 1,
  TransferFamilyEdits = 2,
  TransferInstance = 3,
  AdoptInstanceSample = 4,
  TransferSheetEdits = 5,
  TransferGridDimensions = 6,
  TransferWalls = 7,
  CoordinationCopy = 8,
  ImportRvtGeometry = 9,
  ImportIfc = 10,
  ImportMesh = 11,
  ImportDxf = 12,
};

// A kind with what it carries.
struct FileJobSpec {
  FileJobKind kind = FileJobKind::ImportIfc;
  std::string project_name;                 // NewProjectFromBase
  std::optional<std::uint32_t> revit_year;  // the requested or target Revit year
  std::int64_t family_type = 0;             // AdoptInstanceSample
  std::uint64_t level_index = 0;            // ImportDxf: the floor plan's level
};

// The open dialog's filter for a kind (texts translated on the calling thread).
FileDialogRequest file_job_request(FileJobKind kind);

// Files longer than this are refused before they are read (2 GiB).
inline constexpr std::uint64_t kMaxPickedFileBytes = 2'147'483'648;

// The job's one message.
struct FileJobResult {
  enum class Outcome : std::uint8_t { Picked, Cancelled, Failed };
  Outcome outcome = Outcome::Cancelled;
  quelmar::SharedBytes bytes;  // Picked: the whole file, read
  std::string name;            // Picked: the last path component as text
  // Picked: the folder the file lies in, where files it names (a glTF
  // document's buffers) are looked for.
  std::filesystem::path folder;
  std::string detail;  // Failed: why
  // ImportIfc, Picked: the file read as IFC on the job's thread (its bytes
  // are then dropped), or why it is no IFC file the import can read.
  // ImportMesh too: the mesh file's triangles as one element, and the
  // report to show once the model took them.
  std::shared_ptr<IfcImportResult> ifc;
  std::string not_readable;
  std::string import_report;
  // ImportDxf, Picked: the drawing's linework, read on the job's thread.
  std::shared_ptr<DxfDrawing> dxf;
  // AdoptInstanceSample, Picked: the file read as a model on the job's
  // thread (its bytes are kept: the sample holds them), or `not_readable`.
  // ImportRvtGeometry too, its bytes dropped: the model is the source of
  // the triangles the open model takes.
  std::shared_ptr<const Model> sample_model;
};

// The mesh reader a file name goes to, by its extension in lower case:
// "obj", "stl", "glb" or "gltf"; none for any other extension (the text of
// that extension comes back in `extension`).
std::optional<std::string> mesh_format_of(std::string_view name, std::string* extension = nullptr);

using FileJobCollect = std::move_only_function<void(FileJobResult)>;

// Shows the open dialog as a job of `board`, then reads the chosen file
// there; `collect` takes the one result in the board's poll. A work that
// ran out of memory gives Failed with the reason.
JobHandle start_file_job(JobBoard& board, std::shared_ptr<FileDialogs> dialogs, FileJobSpec spec,
                         std::function<void()> wake, FileJobCollect collect);
// Reads `path` as a job of `board` (a path chosen before, a drop or a script).
JobHandle start_file_read_job(JobBoard& board, std::filesystem::path path, FileJobSpec spec,
                              std::function<void()> wake, FileJobCollect collect);

// Reads a picked file whole: Picked with its bytes and name, or Failed
// with the system's text.
FileJobResult read_picked_file(const std::filesystem::path& path);
// What the job's thread does with a read file of `kind` before handing it
// over: an IFC file is parsed there, so that the window only applies it.
void prepare_picked_file(FileJobKind kind, FileJobResult& picked);

}  // namespace dorvek
