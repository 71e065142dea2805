/*
 * Finds the file that holds a document's review history, reads it into a ReviewStore and guards it
 * with a file lock. ReviewStore::open turns the document's path, or its token when it has no path,
 * into a key; the key names the history file and is also the model id given to the loader. reload
 * reads again under that same id. lock opens a separate lock file and hands its descriptor to a
 * ReviewSaveLock, whose lifetime is the lock's.
 */
#include "src/review_issues/review_store.hpp"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/file.h>
#include <unistd.h>

#include "src/i18n/app_data_dir.hpp"
#include "src/json/sink.hpp"

namespace dorvek {

namespace fs = std::filesystem;

std::expected<fs::path, std::string> review_data_dir() {
  if (const char* own = std::getenv("DORVEK_REVIEW_DIR"); own && *own) return fs::path(own);
  fs::path base = app_data_dir();
  if (base.empty()) return std::unexpected(std::string("Cannot locate the review data directory."));
  return base / "reviews";
}

std::string review_file_key(std::string_view normalised_path) {
  json::Sha256Sink sink;
  static constexpr char kPrefix[] = "DORVEK review path v1";
  (void)sink.write(std::string_view(kPrefix, sizeof kPrefix));  // the prefix and its zero byte
  (void)sink.write(normalised_path);
  std::string out;
  // Two digits per byte with a leading zero, so 0x0a gives `0a` and the key keeps its fixed
  // length.
  for (std::uint8_t byte : sink.finish()) out += fmt::format("{:02x}", byte);
  return out;
}

std::expected<std::string, std::string> normalize_review_path(const fs::path& path) {
  std::error_code ec;
  // weakly_canonical can leave a relative path relative when none of it exists, so the path is
  // made absolute first.
  const fs::path absolute = fs::absolute(path, ec);
  if (ec) return std::unexpected(ec.message());
  const fs::path normal = fs::weakly_canonical(absolute, ec);
  if (ec) return std::unexpected(ec.message());
  return normal.string();
}

std::string new_document_token() {
  static std::atomic<std::uint64_t> sequence{0};
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
  // The sequence tells apart two tokens made at the same clock reading. A clock set before 1970
  // counts as 0, which avoids a second minus sign in the token.
  return fmt::format("{}-{}-{}", ::getpid(), nanos < 0 ? 0 : nanos,
                     sequence.fetch_add(1, std::memory_order_relaxed));
}

std::expected<ReviewStore, std::string> ReviewStore::open(
    const std::optional<fs::path>& document_path, std::string document_token) {
  std::string key;
  if (document_path) {
    auto normal = normalize_review_path(*document_path);
    if (!normal) return std::unexpected(std::move(normal.error()));
    key = review_file_key(*normal);
  } else {
    // Has to be built before document_token is moved into the store below.
    key = "unsaved-" + document_token;
  }
  auto dir = review_data_dir();
  if (!dir) return std::unexpected(std::move(dir.error()));
  ReviewStore store;
  store.path = *dir / (key + ".json");
  store.document_token = std::move(document_token);
  auto database = load_review_history(store.path, key);
  if (!database) return std::unexpected(std::move(database.error()));
  store.database = std::move(*database);
  return store;
}

std::expected<void, std::string> ReviewStore::reload() {
  auto fresh = load_review_history(path, database.model_id);
  if (!fresh) return std::unexpected(std::move(fresh.error()));
  database = std::move(*fresh);
  return {};
}

ReviewSaveLock::ReviewSaveLock(ReviewSaveLock&& other) noexcept
    : path_(std::move(other.path_)), fd_(std::exchange(other.fd_, -1)) {}

ReviewSaveLock& ReviewSaveLock::operator=(ReviewSaveLock&& other) noexcept {
  if (this != &other) {
    // Closing the descriptor held so far drops its lock; overwriting fd_ alone would leak it and
    // leave that file locked.
    if (fd_ >= 0) ::close(fd_);
    path_ = std::move(other.path_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

ReviewSaveLock::~ReviewSaveLock() {
  if (fd_ >= 0) ::close(fd_);
}

std::expected<ReviewSaveLock, std::string> ReviewStore::lock() const {
  const fs::path folder = path.parent_path();
  if (folder.empty()) return std::unexpected(std::string("Missing review directory."));
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return std::unexpected(ec.message());
  fs::path lock_file = path;
  lock_file.replace_extension("lock");
  // O_CLOEXEC keeps a program started by exec from inheriting the descriptor, and with it the
  // lock.
  const int fd = ::open(lock_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return std::unexpected(std::system_category().message(errno));
  // Owns the descriptor before flock is tried, so the busy return closes it too.
  ReviewSaveLock held(path, fd);
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    return std::unexpected(std::string("Review history is busy: ") +
                           (errno == EWOULDBLOCK
                                ? "lock acquisition failed because the operation would block"
                                : "lock acquisition failed due to I/O error"));
  }
  return held;
}

}  // namespace dorvek
