// The file source behind `read_file_on_demand`: a small POSIX layer (open,
// fstat, pread, an anonymous mapping as the reserved bytes), and a stub for
// other systems that reads the whole file at opening.

#include "quelmar/base/file_bytes.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#if defined(_WIN32)
#include <fstream>
#else
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace quelmar {
namespace {

RvtError size_refused(std::uint64_t size, std::uint64_t max_bytes) {
  return RvtError::cfb(fmt::format("file size {} exceeds limit {}", size, max_bytes));
}

RvtError path_error(std::string_view path, std::errc code) {
  return RvtError::io(fmt::format("{}: {}", path, std::make_error_code(code).message()));
}

}  // namespace

#if defined(_WIN32)

namespace detail {
class FileSource {};
}  // namespace detail

RvtResult<SharedBytes> read_file_on_demand(std::string_view path, std::uint64_t max_bytes) {
  std::ifstream in(std::string(path), std::ios::binary | std::ios::ate);
  if (!in) return fail(path_error(path, std::errc::no_such_file_or_directory));
  const auto end = in.tellg();
  if (end < 0) return fail(path_error(path, std::errc::io_error));
  const auto size = static_cast<std::uint64_t>(end);
  if (size > max_bytes) return fail(size_refused(size, max_bytes));
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
  if (!in) return fail(path_error(path, std::errc::io_error));
  return SharedBytes(std::move(bytes));
}

RvtResult<void> SharedBytes::load_from_file(std::span<const ByteExtent>) const {
  QUELMAR_CHECK(false, "files are read whole on this system");
}

#else

namespace detail {

// What tells a changed file from the one opened.
struct FileStamp {
  std::uint64_t size = 0;
  std::int64_t mtime_seconds = 0;
  std::int64_t mtime_nanoseconds = 0;

  static FileStamp of(const struct stat& st) {
#if defined(__APPLE__)
    const auto& mtime = st.st_mtimespec;
#else
    const auto& mtime = st.st_mtim;
#endif
    return {static_cast<std::uint64_t>(st.st_size), static_cast<std::int64_t>(mtime.tv_sec),
            static_cast<std::int64_t>(mtime.tv_nsec)};
  }
  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

class FileSource {
 public:
  // Bytes are read a page at a time at least: reads of neighbouring sectors
  // (a directory entry and the next) then cost one read, and the map of what
  // has been read stays small (one bit per page).
  static constexpr std::uint64_t kPageBytes = 4096;

  FileSource(std::string path, int fd, FileStamp stamp, std::uint8_t* bytes)
      : path_(std::move(path)),
        fd_(fd),
        stamp_(stamp),
        bytes_(bytes),
        read_pages_((stamp.size + kPageBytes * 64 - 1) / (kPageBytes * 64)) {}
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;
  ~FileSource() {
    if (bytes_) ::munmap(bytes_, stamp_.size);
    ::close(fd_);
  }

  const std::uint8_t* bytes() const { return bytes_; }

  RvtResult<void> load(std::span<const ByteExtent> extents) {
    if (all_read(extents)) return {};
    std::lock_guard lock(reading_);
    if (broken_) return fail(*broken_);
    const std::vector<PageRun> runs = unread_runs(extents);
    for (const PageRun& run : runs) {
      if (auto r = read_pages(run); !r) {
        broken_ = r.error();
        return fail(r.error());
      }
    }
    // The pages just read are the opened file's only if it has not changed
    // since: checked after the reads, so that a change before or during
    // them is seen.
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || FileStamp::of(st) != stamp_) {
      broken_ = RvtError::io(fmt::format("{}: the file changed since it was opened", path_));
      return fail(*broken_);
    }
    for (const PageRun& run : runs)
      for (std::uint64_t page = run.first; page < run.end; ++page)
        read_pages_[page / 64].fetch_or(std::uint64_t{1} << (page % 64), std::memory_order_release);
    return {};
  }

 private:
  struct PageRun {
    std::uint64_t first = 0;
    std::uint64_t end = 0;  // one past the last page
  };

  bool page_read(std::uint64_t page) const {
    return (read_pages_[page / 64].load(std::memory_order_acquire) >> (page % 64)) & 1;
  }

  // The pages an extent touches, cut to the file; empty for an empty extent.
  PageRun pages_of(const ByteExtent& e) const {
    const std::uint64_t begin = std::min(e.offset, stamp_.size);
    const std::uint64_t end = begin + std::min(e.length, stamp_.size - begin);
    if (begin == end) return {};
    return {begin / kPageBytes, (end - 1) / kPageBytes + 1};
  }

  bool all_read(std::span<const ByteExtent> extents) const {
    for (const ByteExtent& e : extents) {
      const PageRun run = pages_of(e);
      for (std::uint64_t page = run.first; page < run.end; ++page)
        if (!page_read(page)) return false;
    }
    return true;
  }

  // The unread pages of every extent as sorted, merged runs of pages, so
  // that neighbouring extents cost one read.
  std::vector<PageRun> unread_runs(std::span<const ByteExtent> extents) const {
    std::vector<PageRun> wanted;
    for (const ByteExtent& e : extents) {
      const PageRun run = pages_of(e);
      for (std::uint64_t page = run.first; page < run.end; ++page) {
        if (page_read(page)) continue;
        if (!wanted.empty() && wanted.back().end == page)
          ++wanted.back().end;
        else
          wanted.push_back({page, page + 1});
      }
    }
    std::sort(wanted.begin(), wanted.end(),
              [](const PageRun& a, const PageRun& b) { return a.first < b.first; });
    std::vector<PageRun> merged;
    for (const PageRun& run : wanted) {
      if (!merged.empty() && run.first <= merged.back().end)
        merged.back().end = std::max(merged.back().end, run.end);
      else
        merged.push_back(run);
    }
    return merged;
  }

  RvtResult<void> read_pages(const PageRun& run) {
    std::uint64_t at = run.first * kPageBytes;
    const std::uint64_t end = std::min(run.end * kPageBytes, stamp_.size);
    while (at < end) {
      const ssize_t got =
          ::pread(fd_, bytes_ + at, static_cast<std::size_t>(end - at), static_cast<off_t>(at));
      if (got < 0 && errno == EINTR) continue;
      if (got < 0)
        return fail(RvtError::io(fmt::format(
            "{}: {}", path_, std::error_code(errno, std::generic_category()).message())));
      if (got == 0)
        return fail(RvtError::io(fmt::format(
            "{}: the file was shortened since it was opened (it ends before byte {})", path_, at)));
      at += static_cast<std::uint64_t>(got);
    }
    return {};
  }

  const std::string path_;
  const int fd_;
  const FileStamp stamp_;
  std::uint8_t* const bytes_;  // the file's length, reserved; written only under `reading_`
  // One bit per page, set once the page holds the file's bytes.
  std::vector<std::atomic<std::uint64_t> > read_pages_;
  std::mutex reading_;
  // The first failure, returned by every later load.
  std::optional<RvtError> broken_;
};

}  // namespace detail

RvtResult<SharedBytes> read_file_on_demand(std::string_view path, std::uint64_t max_bytes) {
  const std::string name(path);
  int fd = -1;
  do {
    fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return fail(path_error(path, std::errc(errno)));
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int error = errno;
    ::close(fd);
    return fail(path_error(path, std::errc(error)));
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return fail(path_error(
        path, S_ISDIR(st.st_mode) ? std::errc::is_a_directory : std::errc::invalid_argument));
  }
  const detail::FileStamp stamp = detail::FileStamp::of(st);
  if (stamp.size > max_bytes || stamp.size > SIZE_MAX) {
    ::close(fd);
    return fail(size_refused(stamp.size, max_bytes));
  }
  std::uint8_t* bytes = nullptr;
  if (stamp.size > 0) {
    // Reserved, not committed: untouched pages cost no memory.
    void* reserved = ::mmap(nullptr, static_cast<std::size_t>(stamp.size), PROT_READ | PROT_WRITE,
                            MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (reserved == MAP_FAILED) {
      ::close(fd);
      return fail(path_error(path, std::errc::not_enough_memory));
    }
    bytes = static_cast<std::uint8_t*>(reserved);
  }
  auto source = std::make_shared<detail::FileSource>(name, fd, stamp, bytes);
  const std::uint8_t* data = source->bytes();
  return SharedBytes(std::move(source), data, static_cast<std::size_t>(stamp.size));
}

RvtResult<void> SharedBytes::load_from_file(std::span<const ByteExtent> extents) const {
  return file_->load(extents);
}

#endif

}  // namespace quelmar
