#pragma once

// The temporary file of a whole-file write: ".tmp" and six random letters or
// digits, created new in the target's folder, deleted unless it is committed
// by a rename.

#include <expected>
#include <filesystem>
#include <string>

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

}  // namespace dorvek
