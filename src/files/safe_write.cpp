#include "src/files/safe_write.hpp"

#include <system_error>
#include <utility>
#include <vector>

#include <errno.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "quelmar/container/crc32.hpp"
#include "src/files/outside_path.hpp"
#include "src/files/temp_file.hpp"
#include "src/i18n/tr.hpp"
#include "src/i18n/unicode_text.hpp"

namespace dorvek {
namespace {

namespace fs = std::filesystem;

std::string system_text(int error) { return std::system_category().message(error); }

fs::path folder_of(const fs::path& target) { return target.parent_path(); }

// Makes the rename itself durable. The new content is already in place when
// this runs, so a failure here is not reported as a failed save.
void sync_folder(const fs::path& folder) {
  int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// A replaced file keeps its permissions: a user's private 0600 model must not
// come back world-readable after a save.
void copy_mode_from(const fs::path& target, int temp_fd) {
  struct stat st;
  if (::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    ::fchmod(temp_fd, st.st_mode & 07777);
  }
}

std::expected<TempFile, std::string> write_temp(const fs::path& target,
                                                std::span<const std::uint8_t> bytes) {
  auto temp = TempFile::create(folder_of(target));
  if (!temp) return std::unexpected(temp.error());
  copy_mode_from(target, temp->fd());
  if (auto written = temp->write_all_and_sync(bytes.data(), bytes.size()); !written) {
    return std::unexpected(written.error());
  }
  return temp;
}

// Rename without replacing. renameat2 refuses at once when the target exists;
// on a file system without it, link + unlink gives the same guarantee.
int rename_no_replace(const fs::path& from, const fs::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  if (::link(from.c_str(), to.c_str()) != 0) return errno;
  ::unlink(from.c_str());
  return 0;
}

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

// An exclusive lock on the whole file that fails at once when held. Open file
// description locks conflict between two opens in one process too (a second
// window of the editor), unlike classic POSIX record locks.
bool try_lock_exclusive(int fd) {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;  // to the end and beyond: the whole byte range
  if (::fcntl(fd, F_OFD_SETLK, &lock) == 0) return true;
  if (errno != EINVAL) return false;
  return ::flock(fd, LOCK_EX | LOCK_NB) == 0;
}

struct FileFingerprint {
  std::uint64_t size = 0;
  std::uint32_t crc32 = 0;
};

// Size and CRC-32 of the file as it is on disk, read in chunks so that a
// large model is never held twice in memory.
std::expected<FileFingerprint, std::string> fingerprint_of(const fs::path& path) {
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return std::unexpected(system_text(errno));
  FileFingerprint fp;
  std::vector<std::uint8_t> chunk(1 << 20);
  for (;;) {
    ssize_t n = ::read(fd.get(), chunk.data(), chunk.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(system_text(errno));
    if (n == 0) return fp;
    fp.size += static_cast<std::uint64_t>(n);
    fp.crc32 = quelmar::crc32_update(fp.crc32, {chunk.data(), static_cast<std::size_t>(n)});
  }
}

// The backup is written as any other replaced file is: a temporary copy of
// the target, flushed, then renamed over the backup name. Copying straight
// onto that name would follow a link planted there (and write the old model
// into whatever it points at), or stop at a device or a pipe; a copy that
// failed halfway would leave a torn backup where the last good one was.
std::expected<void, std::string> copy_to_backup(const fs::path& target, const fs::path& backup) {
  FileDescriptor source(::open(target.c_str(), O_RDONLY | O_CLOEXEC));
  if (source.get() < 0) return std::unexpected(system_text(errno));
  auto temp = TempFile::create(folder_of(backup));
  if (!temp) return std::unexpected(temp.error());
  copy_mode_from(target, temp->fd());
  std::vector<char> chunk(1 << 20);
  for (;;) {
    const ssize_t n = ::read(source.get(), chunk.data(), chunk.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(system_text(errno));
    if (n == 0) break;
    for (ssize_t done = 0; done < n;) {
      const ssize_t put = ::write(temp->fd(), chunk.data() + done, static_cast<size_t>(n - done));
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) return std::unexpected(system_text(put < 0 ? errno : EIO));
      done += put;
    }
  }
  if (auto synced = temp->write_all_and_sync(nullptr, 0); !synced) {
    return std::unexpected(synced.error());
  }
  if (::rename(temp->path().c_str(), backup.c_str()) != 0) {
    return std::unexpected(system_text(errno));
  }
  temp->committed();
  return {};
}

// The old content is about to lose its name to the new file, so it needs
// no copy: a second name for it, renamed over the backup name, keeps it
// (already on the disk, the rename made durable with the target's). Only a
// file with no other name is kept that way; one shared with another name
// (which may be written to later) and a file system without hard links get
// a copy.
std::expected<void, std::string> write_backup(const fs::path& target, const fs::path& backup) {
  struct stat st {};
  if (::lstat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1) {
    if (auto linked = link_under_temp_name(target, folder_of(backup)); linked) {
      if (::rename(linked->c_str(), backup.c_str()) == 0) return {};
      const int error = errno;
      ::unlink(linked->c_str());
      return std::unexpected(system_text(error));
    }
  }
  return copy_to_backup(target, backup);
}

}  // namespace

fs::path backup_path_for(const fs::path& target) {
  std::string ext = target.extension().string();
  if (!ext.empty()) ext.erase(0, 1);  // the dot
  if (ext.empty() || !is_valid_utf8(ext)) ext = "rvt";
  fs::path backup = target;
  backup.replace_extension("backup." + ext);
  return backup;
}

fs::path lock_path_for(const fs::path& target) {
  fs::path lock = target;
  lock += ".lock";
  return lock;
}

std::expected<std::string, std::string> write_file_atomic(const std::optional<fs::path>& target,
                                                          std::span<const std::uint8_t> bytes,
                                                          bool keep_backup) {
  if (!target) return std::unexpected(std::string(tr("не выбран файл")));
  if (auto refused = outside_path_refusal(target->native()))
    return std::unexpected(std::move(*refused));
  auto temp = write_temp(*target, bytes);
  if (!temp) return std::unexpected(temp.error());

  if (keep_backup) {
    std::error_code ec;
    // A target whose metadata cannot be read counts as no target: no backup.
    if (fs::status(*target, ec).type() == fs::file_type::regular && !ec) {
      if (auto backed_up = write_backup(*target, backup_path_for(*target)); !backed_up) {
        return std::unexpected(std::move(backed_up.error()));
      }
    }
  }

  if (::rename(temp->path().c_str(), target->c_str()) != 0) {
    return std::unexpected(system_text(errno));
  }
  temp->committed();
  sync_folder(folder_of(*target));
  return to_valid_utf8_lossy(target->string());
}

std::expected<void, std::string> write_file_atomic_new(const fs::path& target,
                                                       std::span<const std::uint8_t> bytes) {
  if (auto refused = outside_path_refusal(target.native()))
    return std::unexpected(std::move(*refused));
  auto temp = write_temp(target, bytes);
  if (!temp) return std::unexpected(temp.error());
  if (int error = rename_no_replace(temp->path(), target); error != 0) {
    return std::unexpected(system_text(error));
  }
  temp->committed();
  sync_folder(folder_of(target));
  return {};
}

namespace {

// The save lock of `target`, held while the descriptor lives (closing it on
// every path releases the lock; the lock file stays).
std::expected<FileDescriptor, std::string> take_save_lock(const fs::path& target) {
  FileDescriptor lock(::open(lock_path_for(target).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666));
  if (lock.get() < 0) return std::unexpected(system_text(errno));
  if (!try_lock_exclusive(lock.get())) {
    return std::unexpected(
        std::string(tr("Другой редактор записывает этот файл. Повторите сохранение.")));
  }
  return lock;
}

// What a killed save left beside the target goes before the next save
// writes a new one.
void remove_left_temp_files(const fs::path& target) { remove_stale_temp_files(folder_of(target)); }

std::string mebibytes_text(std::uint64_t bytes) {
  return fmt::format("{:.1f}", static_cast<double>(bytes) / (1024.0 * 1024.0));
}

bool same_path(const fs::path& a, const fs::path& b) {
  std::error_code error;
  const fs::path one = fs::weakly_canonical(a, error);
  if (error) return a.lexically_normal() == b.lexically_normal();
  const fs::path other = fs::weakly_canonical(b, error);
  if (error) return a.lexically_normal() == b.lexically_normal();
  return one == other;
}

}  // namespace

std::optional<std::string> save_target_refusal(const fs::path& target, std::uint64_t size,
                                               const std::optional<fs::path>& open_file) {
  if (auto refused = outside_path_refusal(target.native())) return refused;
  const std::string shown = to_valid_utf8_lossy(target.native());
  if (open_file && same_path(target, backup_path_for(*open_file))) {
    return tr_format(
        "«{0}» — резервная копия открытой модели: сохранение на её место уничтожило бы последнюю "
        "копию. Выберите другое имя.",
        shown);
  }
  struct stat st {};
  std::uint64_t backup_bytes = 0;
  if (::lstat(target.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode))
      return tr_format("«{0}» — папка, а не файл. Выберите имя файла.", shown);
    if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode))
      return tr_format("«{0}» не является обычным файлом.", shown);
    // Renaming over a read-only file would succeed (the folder decides), but
    // the user marked it so that nothing replaces it.
    const bool marked_read_only = S_ISREG(st.st_mode) && (st.st_mode & 0222) == 0;
    if (marked_read_only || (::access(target.c_str(), W_OK) != 0 && errno == EACCES))
      return tr_format("Файл «{0}» доступен только для чтения. Выберите другое имя.", shown);
    if (S_ISREG(st.st_mode)) backup_bytes = static_cast<std::uint64_t>(st.st_size);
  }
  struct statvfs disk {};
  const fs::path folder = folder_of(target);
  if (::statvfs(folder.empty() ? "." : folder.c_str(), &disk) == 0) {
    const std::uint64_t free_bytes =
        static_cast<std::uint64_t>(disk.f_bavail) * static_cast<std::uint64_t>(disk.f_frsize);
    // The new file and the backup of the old one are both written before
    // the old one goes.
    const std::uint64_t needed = size + backup_bytes;
    if (needed < size || free_bytes < needed) {
      return tr_format(
          "На диске недостаточно места для сохранения «{0}»: нужно {1} МиБ, свободно {2} МиБ.",
          shown, mebibytes_text(needed < size ? size : needed), mebibytes_text(free_bytes));
    }
  }
  return std::nullopt;
}

std::expected<void, std::string> replace_file_with_lock(const fs::path& target,
                                                        std::span<const std::uint8_t> bytes,
                                                        const std::optional<fs::path>& open_file) {
  // Refused before the lock file is made: a refused target gets nothing
  // beside it.
  if (auto refused = save_target_refusal(target, bytes.size(), open_file))
    return std::unexpected(std::move(*refused));
  auto lock = take_save_lock(target);
  if (!lock) return std::unexpected(lock.error());
  remove_left_temp_files(target);
  auto written = write_file_atomic(target, bytes, /*keep_backup=*/true);
  if (!written) return std::unexpected(written.error());
  return {};
}

std::expected<void, std::string> save_file_with_lock(const fs::path& target,
                                                     std::span<const std::uint8_t> bytes,
                                                     std::uint64_t expected_size,
                                                     std::uint32_t expected_crc32) {
  if (auto refused = save_target_refusal(target, bytes.size(), std::nullopt))
    return std::unexpected(std::move(*refused));
  auto lock = take_save_lock(target);
  if (!lock) return std::unexpected(lock.error());
  remove_left_temp_files(target);
  auto on_disk = fingerprint_of(target);
  if (!on_disk) return std::unexpected(on_disk.error());
  if (on_disk->size != expected_size || on_disk->crc32 != expected_crc32) {
    return std::unexpected(std::string(
        tr("Файл на диске был изменён. Используйте «Сохранить как…» для отдельной копии.")));
  }
  auto written = write_file_atomic(target, bytes, /*keep_backup=*/true);
  if (!written) return std::unexpected(written.error());
  return {};
}

}  // namespace dorvek
