#pragma once

// The temporary file of a whole-file write: ".tmp", six random letters or
// digits, "-dorvek-" and the writing process's id (".tmpQ3xT9a-dorvek-4711"),
// created new in the target's folder, deleted unless it is committed by a
// rename. The writer holds a lock on it while it lives, so that a file left
// by a killed writer is told from one still being written: see
// remove_stale_temp_files.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dorvek {

class TempFile {
 public:
  // Creates the file in `folder` (the current folder when empty), mode 0666
  // less the umask. Errors: the system's text, then " at path " and the
  // quoted temporary path; "too many temporary files exist" after repeated
  // name collisions.
  static std::expected<TempFile, std::string> create(const std::filesystem::path& folder);

  TempFile(TempFile&& other) noexcept;
  TempFile& operator=(TempFile&&) = delete;
  TempFile(const TempFile&) = delete;
  ~TempFile();

  int fd() const { return fd_; }
  const std::filesystem::path& path() const { return path_; }

  // Writes all bytes (again after an interrupted or partial write) and flushes
  // them to the disk.
  std::expected<void, std::string> write_all_and_sync(const void* data, std::size_t size);

  // The file now lives under another name: close it and do not delete it.
  void committed();

 private:
  TempFile(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}

  int fd_ = -1;
  std::filesystem::path path_;
  bool keep_ = false;
};

// Gives `file` one more name in `folder`, a temporary name of this naming
// (a hard link, so the content is shared, not copied). The caller renames
// it to where it belongs; a killed caller leaves only a name that the next
// writer removes, which the content outlives under its other names.
// Errors: the system's text (a file system without hard links says so).
std::expected<std::filesystem::path, std::string> link_under_temp_name(
    const std::filesystem::path& file, const std::filesystem::path& folder);

// Removes the temporary files of this naming in `folder` that a killed
// writer left: the process named in the file name is gone and nobody holds
// the file's lock (the lock also guards a folder shared with another
// computer, where the process id means nothing). Only regular files are
// removed, never through a link; a file that cannot be checked stays. Each
// removal is logged with the file's path; the paths are returned too.
std::vector<std::filesystem::path> remove_stale_temp_files(const std::filesystem::path& folder);

// Whether `name` (one file name) is of this naming, and the process id in it.
std::optional<long> temp_file_writer_pid(std::string_view name);

}  // namespace dorvek
