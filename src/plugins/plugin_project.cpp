#include "src/plugins/plugin_project.hpp"

#include <cerrno>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "src/plugins/plugin_template.hpp"

namespace dorvek {

namespace fs = std::filesystem;

namespace {

std::string failure(std::string_view what, const std::error_code& error) {
  return std::string(what) + ": " + error.message();
}

std::error_code last_error() { return {errno, std::system_category()}; }

}  // namespace

std::expected<void, std::string> write_new_file(const fs::path& path, std::string_view text) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return std::unexpected(last_error().message());
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t written = ::write(fd, text.data() + done, text.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      // A write that takes nothing would loop for ever; it is a failure.
      const std::error_code error =
          written < 0 ? last_error() : std::make_error_code(std::errc::io_error);
      ::close(fd);
      return std::unexpected(error.message());
    }
    done += static_cast<std::size_t>(written);
  }
  if (::close(fd) != 0) return std::unexpected(last_error().message());
  return {};
}

std::expected<void, std::string> create_plugin_project(std::string_view directory) {
  return create_plugin_project(directory, write_new_file);
}

std::expected<void, std::string> create_plugin_project(std::string_view directory,
                                                       const ProjectFileWriter& write_file) {
  if (directory.empty()) return std::unexpected("Укажите пустую папку для Rust-проекта.");
  const fs::path root{std::string(directory)};
  std::error_code error;
  fs::create_directories(root, error);
  if (error) return std::unexpected(failure(directory, error));
  fs::directory_iterator listing(root, error);
  if (error) return std::unexpected(failure(directory, error));
  // Any entry at all, a lone ".git" or ".gitignore" too: the template must
  // not mix with the user's files.
  if (listing != fs::directory_iterator())
    return std::unexpected("Для шаблона нужна пустая папка: " + std::string(directory));
  const fs::path sources = root / "src";
  if (!fs::create_directory(sources, error) || error)
    return std::unexpected(
        failure(directory, error ? error : std::make_error_code(std::errc::file_exists)));
  std::vector<fs::path> written;
  for (const PluginTemplateFile& file : plugin_template_files()) {
    const fs::path path = root / fs::path(file.name).make_preferred();
    if (auto done = write_file(path, file.text); !done) {
      // Half a template would build to nothing useful and block a second
      // attempt at the same folder: take back what was written.
      for (const fs::path& created : written) fs::remove(created, error);
      fs::remove(sources, error);
      return std::unexpected(path.string() + ": " + done.error());
    }
    written.push_back(path);
  }
  return {};
}

}  // namespace dorvek
