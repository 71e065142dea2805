#pragma once

// Opening a file the user or an agent named for reading, the same way in
// the window, the headless server and every import: only a regular file is
// read. A FIFO would wait for a writer (a window that opens one freezes
// until something writes), a device such as /dev/zero never ends, and
// neither has a length to check before reading. The open itself never
// waits, should the path be swapped for a FIFO after a check; the file is
// read blocking once it is known to be regular.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace dorvek {

// An open regular file, closed with the object.
class RegularFile {
 public:
  RegularFile(RegularFile&& other) noexcept;
  RegularFile& operator=(RegularFile&&) = delete;
  RegularFile(const RegularFile&) = delete;
  ~RegularFile();

  int fd() const { return fd_; }
  // The length when it was opened.
  std::uint64_t size() const { return size_; }

 private:
  friend struct RegularFileOpener;
  RegularFile(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
  int fd_ = -1;
  std::uint64_t size_ = 0;
};

// Why a file could not be opened: the system's error number, and whether
// the path names no regular file (a FIFO, a device, a socket; a folder also
// carries EISDIR).
struct FileOpenFailure {
  int system_error = 0;
  bool not_regular = false;

  // The system's text ("No such file or directory", "Is a directory"), else
  // «shown» is no regular file.
  std::string text(std::string_view shown) const;
};

std::expected<RegularFile, FileOpenFailure> open_regular_file(const std::filesystem::path& path);

// The reason the headless server and the window give an agent for a path
// they will not open ("Не удалось прочитать …: …", "«…» не является обычным
// файлом."), with the path shown as `shown`; none when it opens. The file
// is closed again.
std::optional<std::string> unreadable_file_reason(const std::filesystem::path& path,
                                                  std::string_view shown);

}  // namespace dorvek
