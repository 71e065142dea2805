/*
 * Runs file picking as a background job: an optional open dialog, a whole-file read, then parsing
 * chosen by the job's kind. Both start functions hand their work to launch, which wraps it for the
 * job board. Inside the job, read_picked_file must come before prepare_picked_file, because the
 * second consumes the bytes, name and folder the first fills in. One FileJobResult carries the
 * data through these steps and reaches the caller through the collect callback.
 */
#include "src/app/application/file_job.hpp"

#include <algorithm>
#include <new>
#include <utility>

#include "quelmar/base/file_bytes.hpp"
#include "src/app/jobs/start_job.hpp"
#include "src/files/outside_path.hpp"
#include "src/files/regular_file.hpp"
#include "src/i18n/tr.hpp"
#include "src/model/dxf_import/dxf_reader.hpp"
#include "src/model/ifc_import/ifc_reader.hpp"
#include "src/model/import_file_limits.hpp"
#include "src/model/load_job.hpp"
#include "src/model/mesh_import/mesh_as_import.hpp"
#include "src/model/model.hpp"

namespace dorvek {

FileDialogRequest file_job_request(FileJobKind kind) {
  switch (kind) {
    case FileJobKind::ImportIfc:
      return {.filters = {{std::string(tr("BIM-модель IFC (IFC2x3 / IFC4)")), {"ifc"}}},
              .suggested_name = std::nullopt};
    case FileJobKind::ImportMesh:
      return {.filters = {{std::string(tr("3D-модель (OBJ, STL, GLB, glTF)")),
                           {"obj", "stl", "glb", "gltf"}}},
              .suggested_name = std::nullopt};
    case FileJobKind::ImportDxf:
      return {.filters = {{std::string(tr("Чертёж DXF")), {"dxf"}}},
              .suggested_name = std::nullopt};
    // The remaining kinds share the Revit filter. A new kind that opens another file type needs
    // its own case, or the dialog will offer .rvt for it.
    default:
      return {.filters = {{std::string(tr("Проект Revit")), {"rvt"}}},
              .suggested_name = std::nullopt};
  }
}

// Only the text after the last dot counts: "House.GLB" gives "glb", while "a.tar.gz" gives none
// with `extension` set to "gz". A name without a dot, or ending in one, yields an empty extension.
std::optional<std::string> mesh_format_of(std::string_view name, std::string* extension) {
  const std::size_t dot = name.rfind('.');
  std::string lower(dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1));
  // Plain ASCII folding, independent of the locale; bytes of non-Latin letters stay as they are.
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  // Written before the lookup, so the caller gets the extension for unknown formats too.
  if (extension) *extension = lower;
  for (std::string_view known : {"obj", "stl", "glb", "gltf"})
    if (lower == known) return lower;
  return std::nullopt;
}

FileJobResult read_picked_file(const std::filesystem::path& path) {
  // The default outcome is Cancelled, so each return below has to set Picked or Failed first.
  FileJobResult result;
  const auto failed = [&result](std::string detail) {
    result.outcome = FileJobResult::Outcome::Failed;
    result.detail = std::move(detail);
    return result;
  };
  // Tested on the path text before the file is opened or measured.
  if (auto refused = outside_path_refusal(path.native())) return failed(std::move(*refused));
  const std::string name = load_display_name(path);
  // Looked at before a byte is read: only a regular file (a FIFO would hold
  // the job), and no longer than its importer takes.
  {
    auto looked = open_regular_file(path);
    if (!looked) return failed(looked.error().text(name));
    if (auto refused = import_file_size_refusal(name, looked->size()))
      return failed(std::move(*refused));
  }
  // The same limit again for the reading, should the file have grown since.
  const ImportFileLimit* limit = import_file_limit(name);
  // The smaller cap wins: an importer limit of 4 GiB still stops at 2 GiB, one of 100 MiB stays
  // 100 MiB. A name with no limit of its own gets the general cap.
  const std::uint64_t max_bytes =
      limit ? std::min(limit->max_bytes, kMaxPickedFileBytes) : kMaxPickedFileBytes;
  // Whole and held in memory, here on the job's thread: the follow-up on the
  // interface thread never waits for the disk.
  const quelmar::RvtResult<quelmar::SharedBytes> file =
      quelmar::read_file_on_demand(path.string(), max_bytes);
  // Reading and copying can each fail; folding both into one result lets a single check below
  // handle either error.
  quelmar::RvtResult<std::vector<std::uint8_t>> whole =
      file ? file->copy()
           : quelmar::RvtResult<std::vector<std::uint8_t>>(std::unexpected(file.error()));
  if (!whole) {
    // The system's own text ("No such file or directory"), as the model load says it.
    result.outcome = FileJobResult::Outcome::Failed;
    result.detail = whole.error().text();
    return result;
  }
  result.outcome = FileJobResult::Outcome::Picked;
  result.bytes = quelmar::SharedBytes(std::move(*whole));
  result.name = name;
  std::error_code error;
  // Made absolute so that the folder doesn't depend on the working directory later. The error_code
  // overload doesn't throw for a filesystem error; the folder is then empty and the file still
  // counts as Picked.
  result.folder = std::filesystem::absolute(path, error).parent_path();
  return result;
}

// A parse failure leaves the outcome at Picked and fills `not_readable`, so a collector has to
// check both. Cancelled and Failed results pass through untouched.
void prepare_picked_file(FileJobKind kind, FileJobResult& picked) {
  if (picked.outcome != FileJobResult::Outcome::Picked) return;
  if (kind == FileJobKind::ImportMesh) {
    std::string extension;
    const std::optional<std::string> format = mesh_format_of(picked.name, &extension);
    // For an unknown extension the reader gets that extension itself instead of a format name.
    auto read = read_mesh_file(picked.bytes.span(), format.value_or(extension), picked.folder);
    if (!read) {
      picked.not_readable = std::move(read.error());
    } else {
      // The summary has to be taken first, since the next line moves the mesh out of `read`.
      picked.import_report = mesh_import_summary_text(*read, picked.name);
      picked.ifc = std::make_shared<IfcImportResult>(mesh_as_import(std::move(*read), picked.name));
      picked.bytes = {};
    }
    return;
  }
  if (kind == FileJobKind::ImportDxf) {
    auto read = read_dxf(picked.bytes.span());
    if (!read) {
      picked.not_readable = std::move(read.error());
    } else {
      picked.dxf = std::make_shared<DxfDrawing>(std::move(*read));
      picked.bytes = {};
    }
    return;
  }
  if (kind == FileJobKind::ImportRvtGeometry) {
    // The other file is read whole into a model of its own here, so that
    // the window only copies its triangles; its bytes go with the model.
    auto read = Model::from_rvt_source(picked.bytes, picked.name, /*allow_blank_template=*/true);
    if (!read)
      picked.not_readable = std::move(read.error());
    else
      picked.sample_model = std::make_shared<const Model>(std::move(read->first));
    // Dropped whether or not the model could be read, unlike the mesh, DXF and IFC branches, which
    // keep the bytes on failure.
    picked.bytes = {};
    return;
  }
  if (kind == FileJobKind::AdoptInstanceSample) {
    auto read = Model::from_rvt_source(picked.bytes, picked.name, /*allow_blank_template=*/true);
    if (!read)
      picked.not_readable = std::move(read.error());
    else
      picked.sample_model = std::make_shared<const Model>(std::move(read->first));
    return;
  }
  // The other kinds go to the collector with their raw bytes, unparsed.
  if (kind != FileJobKind::ImportIfc) return;
  auto read = read_ifc_step(picked.bytes.span());
  if (!read) {
    picked.not_readable = std::move(read.error());
  } else {
    picked.ifc = std::make_shared<IfcImportResult>(std::move(*read));
    picked.bytes = {};
  }
}

namespace {

JobHandle launch(JobBoard& board, std::function<void()> wake,
                 std::move_only_function<FileJobResult()> work, FileJobCollect collect) {
  return start_job(
      board, JobOptions("file reading", std::move(wake)).thread_named("dorvek-file"),
      [work = std::move(work)](JobControl&) mutable {
        // Only running out of memory is turned into a result here; other exceptions leave this
        // function.
        try {
          return work();
        } catch (const std::bad_alloc&) {
          // A file too large for memory must not take the editor with it.
          FileJobResult result;
          result.outcome = FileJobResult::Outcome::Failed;
          result.detail = std::string(tr("Для исходного RVT не хватает памяти."));
          return result;
        }
      },
      std::move(collect),
      [](std::string text) {
        // Gives an error text from the job machinery the same Failed form as a file error, so
        // collectors handle one result type.
        FileJobResult result;
        result.outcome = FileJobResult::Outcome::Failed;
        result.detail = std::move(text);
        return result;
      });
}

}  // namespace

JobHandle start_file_job(JobBoard& board, std::shared_ptr<FileDialogs> dialogs, FileJobSpec spec,
                         std::function<void()> wake, FileJobCollect collect) {
  // The request is built here: its texts are translated on this thread.
  FileDialogRequest request = file_job_request(spec.kind);
  // Only the kind travels into the job. The other fields of `spec` are not passed to `collect`, so
  // a caller that needs them there must capture them itself.
  const FileJobKind kind = spec.kind;
  return launch(
      board, std::move(wake),
      [dialogs = std::move(dialogs), request = std::move(request), kind] {
        // A cancel is the default result: Cancelled.
        const std::optional<std::filesystem::path> chosen = dialogs->open_file(request);
        if (!chosen) return FileJobResult{};
        FileJobResult picked = read_picked_file(*chosen);
        prepare_picked_file(kind, picked);
        return picked;
      },
      std::move(collect));
}

// With no dialog there is nothing to cancel: the work itself ends in Picked or Failed. No
// extension filter applies either, so a file of the wrong type gets as far as the reader for
// `kind`.
JobHandle start_file_read_job(JobBoard& board, std::filesystem::path path, FileJobSpec spec,
                              std::function<void()> wake, FileJobCollect collect) {
  const FileJobKind kind = spec.kind;
  return launch(
      board, std::move(wake),
      [path = std::move(path), kind] {
        FileJobResult picked = read_picked_file(path);
        prepare_picked_file(kind, picked);
        return picked;
      },
      std::move(collect));
}

}  // namespace dorvek
