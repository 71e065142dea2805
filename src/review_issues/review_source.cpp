/*
 * Gives each open document a token and a SHA-256 digest of its content, the pair a review issue is
 * checked against. Both are kept in one registry behind a mutex, with an entry per document
 * identity and a cached digest per path inside it. build_review_source finds or makes the entry,
 * then uses the digest it was handed, the cached one, or a new one from source_digest, in that
 * order. After a save the new digest must be handed in, since a cached one is never checked
 * against the disk again.
 */
#include "src/review_issues/review_source.hpp"

#include <array>
#include <cerrno>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include "quelmar/container/crc32.hpp"
#include "src/json/sink.hpp"
#include "src/model/model.hpp"
#include "src/review_issues/imported_source.hpp"
#include "src/review_issues/review_store.hpp"

namespace dorvek {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kReadBuffer = 128 * 1024;

// Two digits per byte keep leading zeros: 10 becomes "0a", so the 32 bytes always give 64
// characters.
std::string hex(const std::array<std::uint8_t, 32>& digest) {
  std::string out;
  out.reserve(64);
  for (std::uint8_t byte : digest) out += fmt::format("{:02x}", byte);
  return out;
}

// The identity is held weakly, so being listed here doesn't keep a closed document's identity
// alive.
struct ScopeEntry {
  std::string document_token;
  std::weak_ptr<const void> identity;
  // Keyed by path, compared component by component; none for untitled.
  std::map<std::optional<fs::path>, std::string> sources;
};

struct ScopeRegistry {
  std::mutex mutex;
  std::vector<ScopeEntry> entries;
};

ScopeRegistry& registry() {
  static ScopeRegistry instance;
  return instance;
}

// Compares ownership, not addresses, so it also works once an identity has expired, and a new
// document can't be taken for an old one whose memory it reuses.
bool same_identity(const std::weak_ptr<const void>& a, const std::weak_ptr<const void>& b) {
  return !a.owner_before(b) && !b.owner_before(a);
}

// Called with the registry locked.
ScopeEntry& entry_of(ScopeRegistry& reg, const Model& model) {
  const std::weak_ptr<const void> identity = model.document_identity.weak();
  for (ScopeEntry& entry : reg.entries)
    if (same_identity(entry.identity, identity)) return entry;
  // Adding an entry can move the others in memory, so a returned reference is good only while the
  // caller keeps the registry locked.
  reg.entries.push_back(ScopeEntry{new_document_token(), identity, {}});
  return reg.entries.back();
}

// The saved file's digest while it is still what the model last wrote;
// none when it is gone or differs (the caller falls back), an error text
// when reading it fails part-way.
std::expected<std::optional<std::string>, std::string> saved_file_digest(const fs::path& path,
                                                                         const SavedFile& saved) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::optional<std::string>();
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat info {};
  // A different length settles the matter without reading the file.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
      static_cast<std::uint64_t>(info.st_size) != saved.length)
    return std::optional<std::string>();
  json::Sha256Sink sha;
  std::uint32_t crc = 0;
  std::uint64_t total = 0;
  std::vector<std::uint8_t> buffer(kReadBuffer);
  for (;;) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(std::system_category().message(errno));
    }
    if (n == 0) break;
    const std::span<const std::uint8_t> piece(buffer.data(), static_cast<std::size_t>(n));
    (void)sha.write(std::string_view(reinterpret_cast<const char*>(piece.data()), piece.size()));
    crc = quelmar::crc32_update(crc, piece);
    total += static_cast<std::uint64_t>(n);
  }
  // The length is counted again because the file can change between fstat and the last read. The
  // CRC-32 catches a change of equal length, such as "saved" turned into "SAVED".
  if (total != saved.length || crc != saved.crc32) return std::optional<std::string>();
  return std::optional<std::string>(hex(sha.finish()));
}

// SHA-256 of the bytes the model was read from, fed through the same
// buffer size so a file read on demand is never held whole.
std::expected<std::string, std::string> baseline_digest(const Model& model) {
  const quelmar::SharedBytes& bytes = model.baseline_bytes();
  json::Sha256Sink sha;
  std::vector<std::uint8_t> buffer(std::min<std::size_t>(kReadBuffer, bytes.size()));
  for (std::uint64_t at = 0; at < bytes.size();) {
    // The last piece is whatever remains: 300 KiB is read as 128, 128 and 44. With no bytes the
    // loop is skipped and the digest is that of empty input.
    const std::uint64_t length = std::min<std::uint64_t>(kReadBuffer, bytes.size() - at);
    const quelmar::ByteExtent extent{at, length};
    if (auto read = bytes.read_into(std::span(&extent, 1), buffer.data()); !read)
      return std::unexpected(read.error().display());
    (void)sha.write(std::string_view(reinterpret_cast<const char*>(buffer.data()),
                                     static_cast<std::size_t>(length)));
    at += length;
  }
  return hex(sha.finish());
}

std::expected<std::string, std::string> source_digest(const Model& model,
                                                      const std::optional<std::string>& path) {
  if (path && model.saved_file) {
    auto saved = saved_file_digest(*path, *model.saved_file);
    if (!saved) return std::unexpected(std::move(saved.error()));
    // An empty result means the file is gone or changed, and the next source is tried. A read
    // error was returned above, so it isn't hidden by a digest of other content.
    if (*saved) return std::move(**saved);
  }
  // A model imported from a mesh or IFC file has no Revit bytes of its own.
  if (path && imported_model_path(*path)) return imported_model_digest(model);
  return baseline_digest(model);
}

}  // namespace

std::string revision_digest(std::span<const std::uint8_t> bytes) {
  json::Sha256Sink sha;
  (void)sha.write(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  return hex(sha.finish());
}

std::string review_document_token(const Model& model) {
  ScopeRegistry& reg = registry();
  const std::lock_guard held(reg.mutex);
  return entry_of(reg, model).document_token;
}

std::expected<ReviewScope, std::string> build_review_source(
    const Model& model, const std::optional<std::string>& normalised_path,
    const std::optional<std::string>& known_source_id) {
  ScopeRegistry& reg = registry();
  // Held while the file is read: a second caller waits for this digest and
  // then finds it cached.
  const std::lock_guard held(reg.mutex);
  ScopeEntry& entry = entry_of(reg, model);
  std::optional<fs::path> key;
  // Normalising is purely textual: "a/./b.rvt" and "a/b.rvt" share one digest, while links are not
  // resolved.
  if (normalised_path) key = fs::path(*normalised_path).lexically_normal();
  if (known_source_id) {
    entry.sources[key] = *known_source_id;
  } else if (!entry.sources.contains(key)) {
    // The digest is computed before `sources[key]` is touched, because that access would insert an
    // empty string, and after a failed read later calls would take it for a cached digest.
    auto digest = source_digest(model, normalised_path);
    if (!digest) return std::unexpected(std::move(digest.error()));
    entry.sources[key] = std::move(*digest);
  }
  return ReviewScope{entry.document_token, entry.sources[key]};
}

std::string stamp_review_source_id(const Model& model) {
  const auto [length, crc] = model.saved_file
                                 ? std::pair{model.saved_file->length, model.saved_file->crc32}
                                 : model.baseline_file_stamp();
  json::Sha256Sink sink;
  // An array, so that sizeof below counts the closing zero byte. It is part of the hashed text;
  // without it no stored id of this form would match.
  static constexpr char kPrefix[] = "DORVEK review source v1";
  (void)sink.write(std::string_view(kPrefix, sizeof kPrefix));
  (void)sink.write(fmt::format("{}:{}", length, crc));
  return hex(sink.finish());
}

}  // namespace dorvek
