#pragma once

// For tests of commands that ask where to write a file: a dialog that gives
// one answer to every save question (none: the user cancelled) and keeps
// the last request, and a file's whole contents to compare before and after.

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "src/files/file_dialogs.hpp"

namespace dorvek::test {

class OneSaveAnswer : public FileDialogs {
 public:
  explicit OneSaveAnswer(std::optional<std::filesystem::path> answer)
      : answer_(std::move(answer)) {}
  int asked = 0;
  std::optional<FileDialogRequest> request;
  std::optional<std::filesystem::path> open_file(const FileDialogRequest&) override {
    return std::nullopt;
  }
  std::optional<std::filesystem::path> save_file(const FileDialogRequest& r) override {
    ++asked;
    request = r;
    return answer_;
  }

 private:
  std::optional<std::filesystem::path> answer_;
};

inline std::string file_contents(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace dorvek::test
