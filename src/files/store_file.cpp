#include "src/files/store_file.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace dorvek {

namespace {

// rename(2) replaces its target; an earlier damaged copy must survive, so the
// move refuses an existing name. Older kernels and some file systems lack
// RENAME_NOREPLACE: a hard link then does the same without replacing.
int rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
#ifdef RENAME_NOREPLACE
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
#endif
  if (::link(from.c_str(), to.c_str()) != 0) return errno;
  if (::unlink(from.c_str()) != 0) {
    const int error = errno;
    ::unlink(to.c_str());
    return error;
  }
  return 0;
}

}  // namespace

std::string DamagedStoreFile::display() const {
  std::string text = path.filename().string() + " could not be read";
  if (!reason.empty()) text += " (" + reason + ")";
  if (!kept_as.empty()) {
    text += "; it was kept as " + kept_as.filename().string();
  } else {
    text += "; it could not be moved aside (" + move_error + ") and is left unchanged";
  }
  return text;
}

std::expected<std::filesystem::path, std::string> set_aside_damaged_file(
    const std::filesystem::path& path) {
  for (int n = 1; n <= kMaxDamagedCopies; ++n) {
    std::filesystem::path target = path;
    target += n == 1 ? std::string(".damaged") : ".damaged-" + std::to_string(n);
    const int error = rename_no_replace(path, target);
    if (error == 0) return target;
    if (error != EEXIST) return std::unexpected(std::string(std::strerror(error)));
  }
  return std::unexpected("too many damaged copies beside it");
}

namespace detail {

DamagedStoreFile set_aside(const std::filesystem::path& path, std::string reason) {
  DamagedStoreFile damaged{path, {}, std::move(reason), {}};
  auto moved = set_aside_damaged_file(path);
  if (moved) {
    damaged.kept_as = std::move(*moved);
  } else {
    damaged.move_error = std::move(moved.error());
  }
  return damaged;
}

bool store_file_exists(const std::filesystem::path& path) {
  std::error_code ec;
  // An error here (a folder without search rights) counts as present, so the
  // load reports it instead of starting an empty store over it.
  const auto status = std::filesystem::symlink_status(path, ec);
  if (ec) return ec != std::errc::no_such_file_or_directory;
  return std::filesystem::exists(status);
}

}  // namespace detail
}  // namespace dorvek
