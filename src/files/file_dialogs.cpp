/*
 * Builds the requests for the editor's open and save dialogs, and replays scripted answers where
 * there is no window. The pick functions pass a request to whichever FileDialogs they are given
 * and hand back its path; only a save path may be altered on the way. Labels are translated at
 * each call, so a request follows the language set at that moment.
 */
#include "src/files/file_dialogs.hpp"

#include "src/files/file_name.hpp"
#include "src/i18n/tr.hpp"

namespace dorvek {

// A scripted none is taken off the queue like a path, so a script can cancel one dialog and answer
// the next.
std::optional<std::filesystem::path> HeadlessFileDialogs::next() {
  if (answers_.empty()) return std::nullopt;
  auto answer = std::move(answers_.front());
  answers_.pop_front();
  return answer;
}

std::optional<std::filesystem::path> HeadlessFileDialogs::open_file(
    const FileDialogRequest& request) {
  // Recorded before the answer is looked up, so a cancelled dialog is listed too.
  shown_.push_back({false, request});
  return next();
}

std::optional<std::filesystem::path> HeadlessFileDialogs::save_file(
    const FileDialogRequest& request) {
  shown_.push_back({true, request});
  return next();
}

// The first filter holds every extension of the other three. A format added to one of them belongs
// there as well, or the filter selected at opening would not list it.
FileDialogRequest model_file_request() {
  return {.filters = {{std::string(tr("BIM и 3D модели (RVT, IFC, OBJ, STL, GLB, glTF)")),
                       {"rvt", "rfa", "rte", "rft", "ifc", "obj", "stl", "glb", "gltf"}},
                      {std::string(tr("Модели Revit")), {"rvt", "rfa", "rte", "rft"}},
                      {"IFC (BIM STEP)", {"ifc"}},
                      {std::string(tr("3D-модели (OBJ, STL, GLB, glTF)")),
                       {"obj", "stl", "glb", "gltf"}}},
          .suggested_name = std::nullopt};
}

FileDialogRequest point_cloud_file_request() {
  return {.filters = {{std::string(tr("Облака точек / привязка")),
                       {"rcs", "laz", "las", "bin", "npy", "ply", "xyz", "pts", "txt", "json"}}},
          .suggested_name = std::nullopt};
}

std::optional<std::filesystem::path> pick_model_file(FileDialogs& dialogs) {
  return dialogs.open_file(model_file_request());
}

std::optional<std::filesystem::path> pick_point_cloud_file(FileDialogs& dialogs) {
  return dialogs.open_file(point_cloud_file_request());
}

std::optional<std::filesystem::path> pick_save_file(FileDialogs& dialogs,
                                                    std::string_view extension,
                                                    std::string_view suggested_name) {
  std::string label(extension);
  // Only a to z are changed, whatever the locale: "csv" becomes "CSV".
  for (char& c : label) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  FileDialogRequest request{.filters = {{label, {std::string(extension)}}},
                            .suggested_name = sanitize_file_name(suggested_name, extension)};
  auto chosen = dialogs.save_file(request);
  // No extension: no dot in the name, or only a leading one (".plan").
  if (chosen && chosen->extension().empty()) *chosen += "." + std::string(extension);
  return chosen;
}

}  // namespace dorvek
