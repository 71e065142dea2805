#include "src/model/snapshot/cache_file.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <system_error>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <tbb/parallel_invoke.h>
#include <unistd.h>

#include "quelmar/base/sha256.hpp"
#include "src/files/temp_file.hpp"
#include "src/i18n/app_data_dir.hpp"

namespace dorvek::snapshot {

namespace {

// Large enough that the digest runs at full speed, small enough that a stop
// request is seen within a few milliseconds.
constexpr std::size_t kHashSlice = 4 << 20;
constexpr std::size_t kStreamBuffer = 262'144;

}  // namespace

// Named, not anonymous: the streamed writer's state, declared in the header,
// holds one.
namespace cache_digest {

// A digest finished once: a second finish has nothing to give.
class Sha256State {
 public:
  void update(std::span<const std::uint8_t> bytes) {
    if (!finished_) hash_.update(bytes);
  }
  std::optional<Sha256> finish() {
    if (finished_) return std::nullopt;
    finished_ = true;
    return hash_.finish();
  }

 private:
  quelmar::Sha256Hash hash_;
  bool finished_ = false;
};

}  // namespace cache_digest

namespace {

using cache_digest::Sha256State;

bool update_stoppable(Sha256State& state, std::span<const std::uint8_t> bytes,
                      const std::stop_token& stop) {
  while (!bytes.empty()) {
    if (stop.stop_requested()) return false;
    const std::size_t n = std::min(bytes.size(), kHashSlice);
    state.update(bytes.first(n));
    bytes = bytes.subspan(n);
  }
  return true;
}

template <class T>
void append_le(std::vector<std::uint8_t>& out, T value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

std::uint32_t read_u32_le(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Reads up to `size` bytes; the count read, or none on an error.
std::optional<std::size_t> read_up_to(int fd, std::uint8_t* out, std::size_t size) {
  std::size_t total = 0;
  while (total < size) {
    const ssize_t n = ::read(fd, out + total, size - total);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (n == 0) break;
    total += static_cast<std::size_t>(n);
  }
  return total;
}

std::string system_text(int error) {
  return std::error_code(error, std::system_category()).message();
}

std::expected<void, std::string> write_all(int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(system_text(errno));
    }
    if (n == 0) return std::unexpected(std::string("the disk accepted no bytes"));
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  return {};
}

}  // namespace

std::optional<Sha256> sha256_stoppable(std::span<const std::uint8_t> bytes,
                                       const std::stop_token& stop) {
  Sha256State state;
  if (!update_stoppable(state, bytes, stop)) return std::nullopt;
  return state.finish();
}

std::optional<ProgramStamp> running_program_stamp() {
  struct stat st {};
  if (::stat("/proc/self/exe", &st) != 0 || st.st_mtim.tv_sec < 0) return std::nullopt;
  ProgramStamp stamp;
  stamp.size = static_cast<std::uint64_t>(st.st_size);
  stamp.modified_ns = static_cast<unsigned __int128>(st.st_mtim.tv_sec) * 1'000'000'000u +
                      static_cast<unsigned __int128>(st.st_mtim.tv_nsec);
  return stamp;
}

std::optional<CacheKey> cache_key(const ProgramStamp& program, std::span<const std::uint8_t> source,
                                  std::string_view file_name, const std::stop_token& stop) {
  const auto source_digest = sha256_stoppable(source, stop);
  if (!source_digest) return std::nullopt;
  std::vector<std::uint8_t> input(kCacheKeyLabel.begin(), kCacheKeyLabel.end());
  append_le(input, program.size, 8);
  append_le(input, program.modified_ns, 16);
  input.insert(input.end(), source_digest->begin(), source_digest->end());
  input.insert(input.end(), file_name.begin(), file_name.end());
  return sha256_stoppable(input);
}

std::optional<std::filesystem::path> cache_file_path() {
  auto folder = private_app_data_dir();
  if (!folder) return std::nullopt;
  return *folder / std::string(kCacheFileName);
}

std::optional<CacheBody> look_up_cache(const std::filesystem::path& path, const CacheKey& key,
                                       const std::stop_token& stop) {
  // Not following a link and not waiting: a FIFO planted at the path would
  // hold the open, and with it the load job, until something wrote to it.
  const Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW));
  if (file.get() < 0) return std::nullopt;
  struct stat st {};
  if (::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  // Another user's file, or one that anybody may change, is not ours to trust.
  if (st.st_uid != ::geteuid() || (st.st_mode & S_IWOTH) != 0) return std::nullopt;
  const int flags = ::fcntl(file.get(), F_GETFL);
  if (flags < 0 || ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return std::nullopt;

  std::uint8_t header[kCacheHeaderBytes];
  if (read_up_to(file.get(), header, sizeof header) != sizeof header) return std::nullopt;
  if (!std::equal(key.begin(), key.end(), header)) return std::nullopt;
  const std::uint32_t part1 = read_u32_le(header + 32);
  const std::uint32_t body_length = read_u32_le(header + 36);
  if (part1 == 0 || part1 >= body_length || body_length > kCacheMaxBodyBytes) return std::nullopt;
  // The size as the file is now, not as it was first seen: a file that grew
  // or shrank since is not the one its header describes.
  if (::fstat(file.get(), &st) != 0 ||
      static_cast<std::uint64_t>(st.st_size) != kCacheHeaderBytes + body_length)
    return std::nullopt;

  // Mapped, not read: the digest runs over the page cache itself, with no
  // copy into a buffer of our own (which cost as much again as the digest).
  // A mapped file fails its reader only when it is cut short under it; this
  // one is the user's own (checked above), and every store replaces it by a
  // rename, which leaves the mapped entry whole.
  const std::size_t mapped = kCacheHeaderBytes + body_length;
  void* map = ::mmap(nullptr, mapped, PROT_READ, MAP_PRIVATE | MAP_POPULATE, file.get(), 0);
  if (map == MAP_FAILED) return std::nullopt;
  CacheBody body;
  body.mapping = std::shared_ptr<const void>(
      map, [mapped](const void* p) { ::munmap(const_cast<void*>(p), mapped); });
  body.bytes = std::span(static_cast<const std::uint8_t*>(map) + kCacheHeaderBytes, body_length);
  const auto checksum = sha256_stoppable(body.bytes, stop);
  if (!checksum || !std::equal(checksum->begin(), checksum->end(), header + 40))
    return std::nullopt;
  // The checksum covers the body, not the header's split of it: a part-1
  // length that lost a bit must not pass either, so each part has to start
  // with its own magic where the header puts it.
  const auto starts_with = [&](std::size_t at, std::string_view magic) {
    return body_length - at >= magic.size() &&
           std::equal(magic.begin(), magic.end(),
                      body.bytes.begin() + static_cast<std::ptrdiff_t>(at));
  };
  if (!starts_with(0, kCacheModelStateMagic) || !starts_with(part1, kCacheEngineStateMagic))
    return std::nullopt;
  body.part1 = part1;
  return body;
}

std::expected<void, std::string> store_cache(const std::filesystem::path& path, const CacheKey& key,
                                             std::span<const std::uint8_t> part1,
                                             std::span<const std::uint8_t> part2,
                                             const StreamedPart& part3) {
  const std::span<const std::uint8_t> pieces[] = {part1};
  return store_cache_pieces(path, key, pieces, part2, part3);
}

struct CacheEntryWriter::State {
  State(const std::filesystem::path& target, std::uint64_t body_limit, TempFile file)
      : path(target), limit(body_limit), temp(std::move(file)) {
    buffer.reserve(kStreamBuffer);
  }

  // The first failure ends the entry: its temporary file goes at once, not
  // when the writer does.
  std::expected<void, std::string> fail(std::string text) {
    if (!failure) failure = std::move(text);
    temp.reset();
    return std::unexpected(*failure);
  }

  // The buffer's bytes to the file and the digest, in file order.
  std::expected<void, std::string> flush() {
    if (buffer.empty()) return {};
    digest.update(buffer);
    auto done = write_all(temp->fd(), buffer);
    buffer.clear();
    if (!done) return fail(std::move(done.error()));
    return {};
  }

  std::expected<void, std::string> append(std::span<const std::uint8_t> bytes) {
    if (failure) return std::unexpected(*failure);
    if (bytes.size() > limit - written) return fail("the snapshot passes the cache's size limit");
    written += bytes.size();
    if (bytes.size() <= kStreamBuffer - buffer.size()) {
      buffer.insert(buffer.end(), bytes.begin(), bytes.end());
      return {};
    }
    if (auto flushed = flush(); !flushed) return flushed;
    // A large piece is hashed on the pool while this thread writes it: each
    // is a pass over up to hundreds of megabytes.
    std::expected<void, std::string> done;
    tbb::parallel_invoke([&] { digest.update(bytes); },
                         [&] { done = write_all(temp->fd(), bytes); });
    if (!done) return fail(std::move(done.error()));
    return {};
  }

  std::filesystem::path path;
  std::uint64_t limit;
  std::optional<TempFile> temp;  // none once the entry failed
  Sha256State digest;
  std::vector<std::uint8_t> buffer;  // small appends, gathered for one write
  std::uint64_t written = 0;         // the body's bytes accepted
  std::optional<std::uint64_t> part1;
  std::optional<std::string> failure;
};

CacheEntryWriter::CacheEntryWriter(std::unique_ptr<State> state) : state_(std::move(state)) {}
CacheEntryWriter::CacheEntryWriter(CacheEntryWriter&&) noexcept = default;
CacheEntryWriter& CacheEntryWriter::operator=(CacheEntryWriter&&) noexcept = default;
CacheEntryWriter::~CacheEntryWriter() = default;

std::expected<CacheEntryWriter, std::string> CacheEntryWriter::open(
    const std::filesystem::path& path, const CacheKey& key, std::uint64_t limit) {
  const std::filesystem::path folder = path.parent_path();
  if (folder.empty()) return std::unexpected(std::string("the cache has no folder"));
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return std::unexpected(ec.message());
  // A store killed half-way left its temporary file here.
  remove_stale_temp_files(folder);
  auto temp = TempFile::create(folder);
  if (!temp) return std::unexpected(temp.error());
  // The lengths and the checksum are known at the end, and patched in then.
  std::vector<std::uint8_t> header(key.begin(), key.end());
  header.resize(kCacheHeaderBytes, 0);
  if (auto written = write_all(temp->fd(), header); !written)
    return std::unexpected(written.error());
  return CacheEntryWriter(std::make_unique<State>(
      path, std::min<std::uint64_t>(limit, kCacheMaxBodyBytes), std::move(*temp)));
}

std::expected<void, std::string> CacheEntryWriter::append(std::span<const std::uint8_t> bytes) {
  return state_->append(bytes);
}

std::expected<void, std::string> CacheEntryWriter::end_model_state() {
  State& s = *state_;
  if (s.failure) return std::unexpected(*s.failure);
  if (s.written == 0) return s.fail("the model state is empty");
  if (s.part1) return s.fail("the model state has ended already");
  s.part1 = s.written;
  return {};
}

std::uint64_t CacheEntryWriter::written() const { return state_->written; }
std::uint64_t CacheEntryWriter::room() const {
  return state_->failure ? 0 : state_->limit - state_->written;
}

CacheSink CacheEntryWriter::sink() {
  return [state = state_.get()](
             std::span<const std::uint8_t> bytes) -> std::expected<std::size_t, std::string> {
    if (auto appended = state->append(bytes); !appended)
      return std::unexpected(std::move(appended.error()));
    return bytes.size();
  };
}

std::expected<void, std::string> CacheEntryWriter::commit() {
  State& s = *state_;
  if (s.failure) return std::unexpected(*s.failure);
  if (!s.part1) return s.fail("the model state is empty");
  if (auto flushed = s.flush(); !flushed) return flushed;
  const auto checksum = s.digest.finish();
  if (!checksum) return s.fail("SHA-256 failed");
  std::vector<std::uint8_t> patch;
  append_le(patch, static_cast<std::uint32_t>(*s.part1), 4);
  append_le(patch, static_cast<std::uint32_t>(s.written), 4);
  patch.insert(patch.end(), checksum->begin(), checksum->end());
  if (::pwrite(s.temp->fd(), patch.data(), patch.size(), 32) != static_cast<ssize_t>(patch.size()))
    return s.fail(system_text(errno));
  if (::rename(s.temp->path().c_str(), s.path.c_str()) != 0) return s.fail(system_text(errno));
  s.temp->committed();
  s.temp.reset();
  s.failure = "the entry is committed";
  return {};
}

std::expected<void, std::string> store_cache_pieces(
    const std::filesystem::path& path, const CacheKey& key,
    std::span<const std::span<const std::uint8_t>> part1, std::span<const std::uint8_t> part2,
    const StreamedPart& part3) {
  std::uint64_t part1_length = 0;
  for (const auto piece : part1) part1_length += piece.size();
  const std::uint64_t body_length = part1_length + part2.size() + part3.size;
  if (part1_length == 0) return std::unexpected(std::string("the model state is empty"));
  if (body_length > kCacheMaxBodyBytes)
    return std::unexpected(std::string("the snapshot exceeds 512 MiB"));
  auto writer = CacheEntryWriter::open(path, key);
  if (!writer) return std::unexpected(writer.error());
  for (const auto piece : part1)
    if (auto appended = writer->append(piece); !appended) return appended;
  if (auto ended = writer->end_model_state(); !ended) return ended;
  if (auto appended = writer->append(part2); !appended) return appended;
  if (part3.size > 0) {
    const std::uint64_t before = writer->written();
    if (auto streamed = part3.write(writer->sink()); !streamed) return streamed;
    if (writer->written() - before != part3.size)
      return std::unexpected(std::string("the streamed part has another size than announced"));
  }
  return writer->commit();
}

}  // namespace dorvek::snapshot
