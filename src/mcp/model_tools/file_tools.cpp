/*
 * Writes the open model to disk, either as an export or as a native save that the model then
 * follows. Both check their arguments first, let a function handed in by the caller produce the
 * whole file in memory, and pass the bytes to write_guarded_output, whose last argument is true
 * only for the native save. Only the save changes the model, and only after the write has
 * succeeded, so a failure leaves the model's path and saved state as they were.
 */
#include "src/mcp/model_tools/file_tools.hpp"

#include <algorithm>
#include <filesystem>

#include "quelmar/container/crc32.hpp"
#include "src/files/outside_path.hpp"
#include "src/files/safe_write.hpp"
#include "src/i18n/tr.hpp"
#include "src/mcp/model_tools/guarded_output.hpp"
#include "src/mcp/model_tools/model_summary.hpp"
#include "src/mcp/model_tools/path_checks.hpp"
#include "src/model/saved_wall_axes.hpp"

namespace dorvek::mcp {

namespace fs = std::filesystem;
using json::JsonObject;
using json::JsonValue;

namespace {

// Changes only A to Z, so the result does not depend on the locale and the bytes of other UTF-8
// letters pass through as they are.
std::string ascii_lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// Gives null both for a missing key and for a value that is not a string, so callers treat the two
// alike.
const std::string* string_argument(const JsonValue& arguments, std::string_view key) {
  const JsonValue* value = arguments.find(key);
  return value ? value->as_string() : nullptr;
}

}  // namespace

ToolOutcome mcp_tool_export(const Model& model, const JsonValue& arguments,
                            const ExportWriters& writers) {
  const std::string* format_text = string_argument(arguments, "format");
  if (!format_text)
    return tool_failure(
        std::string(tr("Укажите format (glb, gltf, ifc, obj, stl, csv, json, dxf, svg).")));
  const std::string format = ascii_lower(*format_text);
  const std::string* output_path = string_argument(arguments, "output_path");
  if (!output_path) return tool_failure(std::string(tr("Укажите output_path.")));
  if (auto refused = outside_path_refusal(*output_path)) return tool_failure(std::move(*refused));
  // Tells an unknown format from a known one without a writer, so that each gets its own message:
  // step fails here, while csv without a writer fails at the lookup below.
  static constexpr std::string_view kFormats[] = {"glb", "gltf", "ifc", "obj", "stl",
                                                  "csv", "json", "dxf", "svg"};
  if (std::find(std::begin(kFormats), std::end(kFormats), format) == std::end(kFormats)) {
    return tool_failure(tr_format("Неподдерживаемый формат экспорта: {0}", format));
  }
  const auto writer = writers.find(format);
  // An entry holding an empty function counts as missing too, because calling an empty
  // std::function throws.
  if (writer == writers.end() || !writer->second) {
    return tool_failure(tr_format(
        "Экспорт в {0} пока недоступен: в этой сборке DORVEK ещё нет модуля записи этого формата.",
        format));
  }
  auto exported = writer->second(model);
  if (!exported) return tool_failure(std::move(exported.error()));
  const std::vector<std::uint8_t>& bytes = exported->bytes;
  if (auto written = write_guarded_output(model, *output_path, bytes, false); !written) {
    return tool_failure(std::move(written.error()));
  }
  JsonObject out;
  out.insert("ok", JsonValue(true));
  out.insert("format", JsonValue(format));
  out.insert("path", JsonValue(path_display_text(fs::path(*output_path))));
  out.insert("bytes", JsonValue(static_cast<std::uint64_t>(bytes.size())));
  if (!exported->left_out_notice.empty())
    out.insert("left_out", JsonValue(exported->left_out_notice));
  return JsonValue(std::move(out));
}

std::optional<std::string> model_document_extension(const Model& model) {
  if (model.path) {
    if (auto extension = path_extension(*model.path)) return ascii_lower(*extension);
  }
  if (model.document_kind) return ascii_lower(*model.document_kind);
  return std::nullopt;
}

// An output_path that is refused ends the call and does not fall back to the model's own file.
std::expected<fs::path, std::string> save_destination(const Model& model,
                                                      const JsonValue& arguments) {
  std::string destination;
  if (const std::string* given = string_argument(arguments, "output_path")) {
    if (auto refused = outside_path_refusal(*given)) return std::unexpected(std::move(*refused));
    destination = *given;
  } else if (model.path) {
    destination = *model.path;
  } else {
    return std::unexpected(
        std::string(tr("Укажите output_path (модель ещё не сохранена на диск).")));
  }
  // A copy keeps its document's kind: Revit opens a project saved as .rfa
  // (or an export name) as nothing at all.
  if (const std::optional<std::string> kind = model_document_extension(model)) {
    const std::optional<std::string> extension = path_extension(fs::path(destination));
    // For a document of kind rvt, copy.RVT passes, while copy.rfa and a bare copy are refused.
    // When the kind is unknown, this check is skipped.
    if (!extension || !equals_ascii_nocase(*extension, *kind)) {
      return std::unexpected(tr_format("Сохраните модель в файл с расширением .{0}.", *kind));
    }
  }
  return fs::path(destination);
}

ToolOutcome mcp_tool_save_model(Model& model, const JsonValue& arguments, const NativeSaver& save) {
  auto target = save_destination(model, arguments);
  if (!target) return tool_failure(std::move(target.error()));
  const std::string destination = target->native();
  if (!save)
    return tool_failure(
        std::string(tr("Нативное сохранение RVT пока недоступно в этой сборке DORVEK.")));
  // A destination no save may take (the open file's backup, a folder, a
  // read-only file, a disk without room even for the old file's backup) is
  // refused before the save is made, which on a large project takes seconds;
  // the write checks it again with the saved file's size.
  if (auto refused = save_target_refusal(*target, 0, model.path))
    return tool_failure(std::move(*refused));
  auto saved = save(model);
  if (!saved) return tool_failure(std::move(saved.error()));
  // A single unwritten edit rejects the whole save. Otherwise the revision would count as saved
  // although the file lacks that edit.
  if (!saved->unwritten.empty()) {
    std::string list;
    for (const auto& [subject, reason] : saved->unwritten) {
      if (!list.empty()) list += "; ";
      list += subject + ": " + reason;
    }
    return tool_failure(tr_format("Часть правок не записана в RVT: {0}", list));
  }
  if (auto written = write_guarded_output(model, destination, saved->bytes, true); !written) {
    return tool_failure(std::move(written.error()));
  }
  // The saved state moves together and only after the write. saved_file describes the bytes just
  // written, which the next save in place expects to find on disk. Left at its old value, it would
  // make the model's own save look like someone else's change.
  model.path = fs::path(destination);
  model.saved_file = SavedFile{saved->bytes.size(), quelmar::crc32(saved->bytes)};
  model.saved_revision = model.revision;
  model.saved_wall_axes = wall_axes_to_save(model);
  JsonObject out;
  out.insert("ok", JsonValue(true));
  out.insert("path", JsonValue(path_display_text(fs::path(destination))));
  out.insert("bytes", JsonValue(static_cast<std::uint64_t>(saved->bytes.size())));
  if (saved->wall_join_notice) out.insert("wall_join_notice", JsonValue(*saved->wall_join_notice));
  return JsonValue(std::move(out));
}

}  // namespace dorvek::mcp
