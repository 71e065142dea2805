// The file source behind `read_file_on_demand`: a small POSIX layer (open,
// fstat, pread), and a stub for other systems that reads the whole file at
// opening.

#include "quelmar/base/file_bytes.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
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
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace quelmar {
namespace {

RvtError size_refused(std::uint64_t size, std::uint64_t max_bytes) {
  return RvtError::cfb(fmt::format("file size {} exceeds limit {}", size, max_bytes));
}

RvtError io_error(std::errc code) { return RvtError::io(std::make_error_code(code)); }

}  // namespace

// Out of line, unlike the rest of the holder's small members: each copies a
// file whole, and inline they were compiled again in every unit that saves.
RvtResult<std::vector<std::uint8_t>> SharedBytes::copy(std::size_t spare) const {
  if (auto loaded = load(0, size_); !loaded) return fail(loaded.error());
  std::vector<std::uint8_t> out;
  out.reserve(size_ + spare);
  for (std::uint64_t at = 0; at < size_;) {
    const auto part = piece(at, size_ - at);
    out.insert(out.end(), part.begin(), part.end());
    at += part.size();
  }
  return out;
}

RvtResult<SharedBytes> held_whole(const SharedBytes& bytes) {
  if (!bytes.reads_on_demand()) return bytes;
  std::vector<std::uint8_t> out(bytes.size());
  const ByteExtent all{0, bytes.size()};
  if (auto read = bytes.read_into(std::span(&all, 1), out.data()); !read) return fail(read.error());
  return SharedBytes(std::move(out));
}

RvtResult<std::vector<std::uint8_t>> take_whole(SharedBytes bytes) {
  if (bytes.reads_on_demand()) {
    auto held = held_whole(bytes);
    if (!held) return fail(held.error());
    bytes = std::move(*held);  // lets go of the file, which other holders may keep
  }
  return bytes.take_or_copy();
}

bool same_holding(const SharedBytes& a, const SharedBytes& b) {
  if (a.size() != b.size() || a.reads_on_demand() != b.reads_on_demand()) return false;
  if (!a.reads_on_demand()) return a.data() == b.data();
  if (a.empty()) return true;
  // A file read on demand keeps each page where it first read it: the
  // first page lies at one address for every holder of one file, and at
  // another for any other file. (Opening a document reads that page; a
  // holder that cannot load it shares nothing that could be reused.)
  if (!a.load(0, 1) || !b.load(0, 1)) return false;
  return a.piece(0, 1).data() == b.piece(0, 1).data();
}

RvtResult<std::vector<std::uint8_t>> SharedBytes::take_or_copy(std::size_t spare) {
  if (auto taken = try_take()) return std::move(*taken);
  auto out = copy(spare);
  if (!out) return fail(out.error());
  if (is_unique()) *this = SharedBytes();
  return out;
}

#if defined(_WIN32)

namespace detail {
class FileSource {};
}  // namespace detail

RvtResult<SharedBytes> read_file_on_demand(std::string_view path, std::uint64_t max_bytes) {
  std::ifstream in(std::string(path), std::ios::binary | std::ios::ate);
  if (!in) return fail(io_error(std::errc::no_such_file_or_directory));
  const auto end = in.tellg();
  if (end < 0) return fail(io_error(std::errc::io_error));
  const auto size = static_cast<std::uint64_t>(end);
  if (size > max_bytes) return fail(size_refused(size, max_bytes));
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
  if (!in) return fail(io_error(std::errc::io_error));
  return SharedBytes(std::move(bytes));
}

RvtResult<void> SharedBytes::load_from_file(std::span<const ByteExtent>) const {
  QUELMAR_CHECK(false, "files are read whole on this system");
}

std::span<const std::uint8_t> SharedBytes::file_piece(std::uint64_t, std::uint64_t) const {
  QUELMAR_CHECK(false, "files are read whole on this system");
}

std::optional<RvtError> SharedBytes::file_read_failure() const {
  QUELMAR_CHECK(false, "files are read whole on this system");
}

RvtResult<void> SharedBytes::read_from_file(std::span<const ByteExtent>, std::uint8_t*) const {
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
  // (a directory entry and the next) then cost one read, and the map of
  // what has been read stays small (one pointer per page). Pages live in
  // blocks from the heap, one block per read, not in a reservation of the
  // file's length: unmapping that costs more than opening a small file.
  static constexpr std::uint64_t kPageBytes = 4096;
  // Pages read past the last one a load asks for, while they are unread.
  static constexpr std::uint64_t kReadAheadPages = 7;

  FileSource(int fd, FileStamp stamp)
      : fd_(fd), stamp_(stamp), pages_((stamp.size + kPageBytes - 1) / kPageBytes) {}
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;
  ~FileSource() { ::close(fd_); }

  RvtResult<void> load(std::span<const ByteExtent> extents) {
    if (all_read(extents)) return {};
    std::lock_guard lock(reading_);
    if (broken_) return fail(*broken_);
    const std::vector<PageRun> runs = unread_runs(extents);
    std::vector<std::unique_ptr<std::uint8_t[]>> blocks;
    blocks.reserve(runs.size());
    for (const PageRun& run : runs) {
      auto block = read_pages(run);
      if (!block) {
        broken_ = block.error();
        return fail(block.error());
      }
      blocks.push_back(std::move(*block));
    }
    // The pages just read are the opened file's only if it has not changed
    // since: checked after the reads, so that a change before or during
    // them is seen.
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || FileStamp::of(st) != stamp_) {
      broken_ = RvtError::io("the file changed since it was opened");
      return fail(*broken_);
    }
    for (std::size_t i = 0; i < runs.size(); ++i) {
      const std::uint8_t* block = blocks[i].get();
      for (std::uint64_t page = runs[i].first; page < runs[i].end; ++page)
        pages_[page].store(block + (page - runs[i].first) * kPageBytes, std::memory_order_release);
      blocks_.push_back(std::move(blocks[i]));
    }
    return {};
  }

  RvtResult<void> read_into(std::span<const ByteExtent> extents, std::uint8_t* out) {
    {
      std::lock_guard lock(reading_);
      if (broken_) return fail(*broken_);
    }
    for (const ByteExtent& e : extents) {
      if (auto read = read_exactly(e.offset, e.length, out); !read) return failed(read.error());
      out += e.length;
    }
    // As in `load`: the bytes are the opened file's only if it has not
    // changed by the time they are all read.
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || FileStamp::of(st) != stamp_)
      return failed(RvtError::io("the file changed since it was opened"));
    return {};
  }

  std::optional<RvtError> failure() {
    std::lock_guard lock(reading_);
    return broken_;
  }

  std::span<const std::uint8_t> piece(std::uint64_t offset, std::uint64_t length) const {
    if (offset >= stamp_.size) return {};
    const std::uint8_t* page = pages_[offset / kPageBytes].load(std::memory_order_acquire);
    QUELMAR_CHECK(page != nullptr, "bytes of a file read on demand are loaded before use");
    const std::uint64_t in_page = offset % kPageBytes;
    const std::uint64_t there = std::min(kPageBytes - in_page, stamp_.size - offset);
    return {page + in_page, static_cast<std::size_t>(std::min(length, there))};
  }

 private:
  struct PageRun {
    std::uint64_t first = 0;
    std::uint64_t end = 0;  // one past the last page
  };

  bool page_read(std::uint64_t page) const {
    return pages_[page].load(std::memory_order_acquire) != nullptr;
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
    for (PageRun run : wanted) {
      // Read ahead over unread pages: what a reader wants next mostly lies
      // just after (a document's tables follow its header; a stream's
      // sectors follow each other), and one longer read costs less than
      // another read and another check of the file.
      for (std::uint64_t ahead = 0;
           ahead < kReadAheadPages && run.end < pages_.size() && !page_read(run.end); ++ahead)
        ++run.end;
      if (!merged.empty() && run.first <= merged.back().end)
        merged.back().end = std::max(merged.back().end, run.end);
      else
        merged.push_back(run);
    }
    return merged;
  }

  // The pages of one run, read into a block of their own.
  RvtResult<std::unique_ptr<std::uint8_t[]>> read_pages(const PageRun& run) const {
    const std::uint64_t begin = run.first * kPageBytes;
    const std::uint64_t end = std::min(run.end * kPageBytes, stamp_.size);
    auto block =
        std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(end - begin));
    if (auto read = read_exactly(begin, end - begin, block.get()); !read) return fail(read.error());
    return block;
  }

  // File bytes [offset, offset + length) into `out`, however many reads it takes.
  RvtResult<void> read_exactly(std::uint64_t offset, std::uint64_t length,
                               std::uint8_t* out) const {
    if (length >= kBounceFrom && aliases_source(offset, out))
      return read_bounced(offset, length, out);
    return read_directly(offset, length, out);
  }

  // The kernel copies file bytes out of its page cache in one forward run.
  // When the destination lies less than a cache line past the source, counted
  // within a page, each store aliases the loads that follow it and the copy
  // runs at a fifth of its speed. That is the usual case, not a rare one: a
  // large buffer from malloc starts 16 bytes into a page, and the sectors of
  // a file with 4,096-byte sectors start on page boundaries.
  static constexpr std::uint64_t kAliasBytes = 64;
  static constexpr std::uint64_t kBounceFrom = 64 << 10;
  static constexpr std::uint64_t kBouncePiece = 256 << 10;

  static bool aliases_source(std::uint64_t offset, const std::uint8_t* out) {
    const std::uint64_t lead = (reinterpret_cast<std::uintptr_t>(out) - offset) % kPageBytes;
    return lead != 0 && lead < kAliasBytes;
  }

  // Such a read goes through a buffer placed half a page off the source, a
  // piece at a time, each piece then copied on while it is in the cache:
  // both copies are clear of the aliasing, and together cost far less than
  // the one copy that is not. The buffer is the read's own, no larger than
  // its bytes, and goes with it: kept for the thread's life, a whole piece
  // of it was held on every thread that had read, beside the open of a
  // small project as much as half its file.
  RvtResult<void> read_bounced(std::uint64_t offset, std::uint64_t length,
                               std::uint8_t* out) const {
    const std::uint64_t piece_bytes = std::min(kBouncePiece, length);
    const auto bounce = std::make_unique_for_overwrite<std::uint8_t[]>(
        static_cast<std::size_t>(piece_bytes + 2 * kPageBytes));
    const auto base = reinterpret_cast<std::uintptr_t>(bounce.get());
    const std::uintptr_t page = (base + kPageBytes - 1) / kPageBytes * kPageBytes;
    std::uint8_t* piece = bounce.get() + (page - base) + (offset + kPageBytes / 2) % kPageBytes;
    for (std::uint64_t done = 0; done < length;) {
      const std::uint64_t n = std::min(piece_bytes, length - done);
      if (auto read = read_directly(offset + done, n, piece); !read) return read;
      std::memcpy(out + done, piece, static_cast<std::size_t>(n));
      done += n;
    }
    return {};
  }

  RvtResult<void> read_directly(std::uint64_t offset, std::uint64_t length,
                                std::uint8_t* out) const {
    const std::uint64_t end = offset + length;
    for (std::uint64_t at = offset; at < end;) {
      const ssize_t got = ::pread(fd_, out + (at - offset), static_cast<std::size_t>(end - at),
                                  static_cast<off_t>(at));
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return fail(RvtError::io(std::error_code(errno, std::generic_category())));
      if (got == 0)
        return fail(RvtError::io(fmt::format(
            "the file was shortened since it was opened (it ends before byte {})", at)));
      at += static_cast<std::uint64_t>(got);
    }
    return {};
  }

  // Keeps the first failure for every later read, and returns it.
  RvtResult<void> failed(RvtError error) {
    std::lock_guard lock(reading_);
    if (!broken_) broken_ = std::move(error);
    return fail(*broken_);
  }

  const int fd_;
  const FileStamp stamp_;
  // Where each page's bytes are once read; null until then, set once.
  std::vector<std::atomic<const std::uint8_t*>> pages_;
  std::mutex reading_;  // guards the reads, `blocks_` and `broken_`
  std::vector<std::unique_ptr<std::uint8_t[]>> blocks_;
  // The first failure, returned by every later load.
  std::optional<RvtError> broken_;
};

}  // namespace detail

RvtResult<SharedBytes> read_file_on_demand(std::string_view path, std::uint64_t max_bytes) {
  const std::string name(path);
  int fd = -1;
  do {
    // Not blocking, so that a named pipe is refused below instead of
    // waiting for a writer; reads of a regular file never block anyway.
    fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return fail(io_error(std::errc(errno)));
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int error = errno;
    ::close(fd);
    return fail(io_error(std::errc(error)));
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    // A folder, a device or a pipe: nothing with a length to read on demand.
    if (S_ISDIR(st.st_mode)) return fail(io_error(std::errc::is_a_directory));
    return fail(RvtError::io("not a regular file"));
  }
  const detail::FileStamp stamp = detail::FileStamp::of(st);
  if (stamp.size > max_bytes || stamp.size > SIZE_MAX) {
    ::close(fd);
    return fail(size_refused(stamp.size, max_bytes));
  }
  auto source = std::make_shared<detail::FileSource>(fd, stamp);
  return SharedBytes(std::move(source), static_cast<std::size_t>(stamp.size));
}

RvtResult<void> SharedBytes::load_from_file(std::span<const ByteExtent> extents) const {
  return file_->load(extents);
}

std::span<const std::uint8_t> SharedBytes::file_piece(std::uint64_t offset,
                                                      std::uint64_t length) const {
  return file_->piece(offset, length);
}

std::optional<RvtError> SharedBytes::file_read_failure() const { return file_->failure(); }

RvtResult<void> SharedBytes::read_from_file(std::span<const ByteExtent> extents,
                                            std::uint8_t* out) const {
  return file_->read_into(extents, out);
}

#endif

}  // namespace quelmar
