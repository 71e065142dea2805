#pragma once

// The editor's open and save dialogs behind one interface, so the commands
// that ask for a path run the same in the window, in tests and without a
// display. The window supplies a native implementation; HeadlessFileDialogs
// answers from a script.

#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dorvek {

struct FileFilter {
  std::string label;
  std::vector<std::string> extensions;  // without the dot

  friend bool operator==(const FileFilter&, const FileFilter&) = default;
};

// Built fresh for every call. No starting folder or owner: the platform's
// defaults apply.
struct FileDialogRequest {
  std::vector<FileFilter> filters;  // the first is selected when the dialog opens
  std::optional<std::string> suggested_name;
  bool folder = false;               // an open dialog that picks a folder; no filters
  std::optional<std::string> title = std::nullopt;  // the platform's own when none

  friend bool operator==(const FileDialogRequest&, const FileDialogRequest&) = default;
};

class FileDialogs {
 public:
  virtual ~FileDialogs() = default;
  // Modal; returns when the dialog is closed. None when the user cancels.
  virtual std::optional<std::filesystem::path> open_file(const FileDialogRequest& request) = 0;
  virtual std::optional<std::filesystem::path> save_file(const FileDialogRequest& request) = 0;
};

// Answers each dialog with the next scripted path (none when the script is
// used up, like a cancel) and keeps every request it was shown.
class HeadlessFileDialogs final : public FileDialogs {
 public:
  void answer_next(std::optional<std::filesystem::path> path) {
    answers_.push_back(std::move(path));
  }
  std::optional<std::filesystem::path> open_file(const FileDialogRequest& request) override;
  std::optional<std::filesystem::path> save_file(const FileDialogRequest& request) override;

  struct Shown {
    bool save = false;
    FileDialogRequest request;
  };
  const std::vector<Shown>& shown() const { return shown_; }

 private:
  std::optional<std::filesystem::path> next();
  std::deque<std::optional<std::filesystem::path>> answers_;
  std::vector<Shown> shown_;
};

// Models: Revit files, IFC and meshes (Ctrl+O, the start screen, the File menu).
std::optional<std::filesystem::path> pick_model_file(FileDialogs& dialogs);
// Point clouds and their placement files.
std::optional<std::filesystem::path> pick_point_cloud_file(FileDialogs& dialogs);
// "Save as" and exports: one filter for `extension` (label in upper case) and
// the sanitised suggested name. A confirmed name without an extension gets
// `extension`; one with any extension comes back unchanged.
std::optional<std::filesystem::path> pick_save_file(FileDialogs& dialogs,
                                                    std::string_view extension,
                                                    std::string_view suggested_name);

FileDialogRequest model_file_request();
FileDialogRequest point_cloud_file_request();

}  // namespace dorvek
