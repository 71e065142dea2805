#pragma once

// The desktop's own open and save dialogs on Linux: the dialog program of
// the desktop (zenity, else kdialog) runs as a child process and prints the
// chosen path. Its arguments go to it directly, never through a shell, so
// no file name or filter text is ever read as a command. The call blocks
// until the dialog closes: the window runs it on a worker thread.

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/files/file_dialogs.hpp"

namespace dorvek {

enum class DialogProgram : std::uint8_t { Zenity, Kdialog };

// The program's arguments (after its name) for the request.
std::vector<std::string> dialog_arguments(DialogProgram program, const FileDialogRequest& request,
                                          bool save);

// What the program's output and exit status mean: the chosen path (its
// last line; exit status 0), or none for a cancel (any other status, or
// nothing printed).
std::optional<std::filesystem::path> dialog_answer(std::string_view printed, int exit_status);

class DesktopFileDialogs final : public FileDialogs {
 public:
  std::optional<std::filesystem::path> open_file(const FileDialogRequest& request) override;
  std::optional<std::filesystem::path> save_file(const FileDialogRequest& request) override;
  // Why the last dialog could not be shown (no dialog program, or it could
  // not be started); empty after a dialog that was shown.
  std::string last_error() const;

 private:
  std::optional<std::filesystem::path> run(const FileDialogRequest& request, bool save);
  mutable std::mutex mutex_;
  std::string error_;
};

}  // namespace dorvek
