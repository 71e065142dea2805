#pragma once

// The per-user cache of the last large model opened ("last-model.cache"):
// one entry, replaced whole by the next store. The file is a 72-byte header
// and a body:
//   0   32  key: SHA-256 of the label "DORVEK model snapshot 1", the program
//           file's size (u64 LE) and modification time (ns since 1970, u128
//           LE), the source's SHA-256 and the source's file name (UTF-8)
//   32   4  part-1 length P (u32 LE): the model-state section
//   36   4  body length B (u32 LE), at most 512 MiB; the file is 72 + B long
//   40  32  SHA-256 of the body
//   72   B  body: the model-state section, the engine state, optionally the
//           plan edges (which end the body with their own trailer)
// The key holds the file name, not the folder: a project moved elsewhere
// still finds its entry; a rebuilt editor misses every entry.
//
// Nothing here fails loudly: every fault of the cache is a miss or a store
// that did not happen, and the caller builds the model from its source.

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace dorvek::snapshot {

inline constexpr std::uint64_t kCachedSourceMinBytes = 33'554'432;  // 32 MiB
inline constexpr std::uint32_t kCacheMaxBodyBytes = 536'870'912;    // 512 MiB
inline constexpr std::size_t kCacheHeaderBytes = 72;
inline constexpr std::string_view kCacheKeyLabel = "DORVEK model snapshot 1";
inline constexpr std::string_view kCacheFileName = "last-model.cache";
// How the two parts a body must hold begin.
inline constexpr std::string_view kCacheModelStateMagic{"DORVEK model state 5\0", 21};
inline constexpr std::string_view kCacheEngineStateMagic = "RVTS";

using Sha256 = std::array<std::uint8_t, 32>;
using CacheKey = Sha256;

// SHA-256 of `bytes`, fed in slices so that a stop request ends it early
// (none then).
std::optional<Sha256> sha256_stoppable(std::span<const std::uint8_t> bytes,
                                       const std::stop_token& stop = {});

// What stands for the running editor build in the key.
struct ProgramStamp {
  std::uint64_t size = 0;
  unsigned __int128 modified_ns = 0;  // since 1970-01-01 UTC
};

// The stamp of /proc/self/exe; none when it cannot be read or is dated
// before 1970.
std::optional<ProgramStamp> running_program_stamp();

std::optional<CacheKey> cache_key(const ProgramStamp& program, std::span<const std::uint8_t> source,
                                  std::string_view file_name, const std::stop_token& stop = {});

// `last-model.cache` in the user's own data folder; none when that folder
// would be the shared temporary folder.
std::optional<std::filesystem::path> cache_file_path();

// A body that passed every check of its header and its checksum: the
// cache file mapped into memory, for as long as the body is kept.
struct CacheBody {
  std::shared_ptr<const void> mapping;
  std::span<const std::uint8_t> bytes;
  std::uint32_t part1 = 0;  // 0 < part1 < bytes.size()

  std::span<const std::uint8_t> model_state() const { return bytes.first(part1); }
  std::span<const std::uint8_t> rest() const { return bytes.subspan(part1); }
};

// The body stored under `key`, or none: no regular file at the path (a
// FIFO, device, folder or symbolic link is never opened for reading), a
// file of another user or one anybody may write, a short or damaged file,
// another key, lengths that do not fit, parts that do not begin with their
// magic, a mapping that cannot be had, a stop request.
std::optional<CacheBody> look_up_cache(const std::filesystem::path& path, const CacheKey& key,
                                       const std::stop_token& stop = {});

// Accepts some of the bytes given (possibly fewer), or fails.
using CacheSink =
    std::function<std::expected<std::size_t, std::string>(std::span<const std::uint8_t>)>;

// The optional last part of the body, streamed: `write` must hand exactly
// `size` bytes to the sink it is given.
struct StreamedPart {
  std::uint64_t size = 0;
  std::function<std::expected<void, std::string>(const CacheSink&)> write;
};

// A new entry written as its parts are made, straight into a temporary file
// beside the old one with the body's limit as a budget: nothing of it is
// held in memory, and a body that would pass the limit is given up at the
// append that would pass it, not once it is whole. The entry replaces the
// old one only at `commit`; a writer dropped before (or after a failed
// call) deletes its temporary file and leaves the old entry as it was.
// Every call after a failure fails with the first failure's text.
class CacheEntryWriter {
 public:
  // `limit` is the most the body may hold: the stored format's 512 MiB, or
  // less (a test's small limit); never more.
  static std::expected<CacheEntryWriter, std::string> open(
      const std::filesystem::path& path, const CacheKey& key,
      std::uint64_t limit = kCacheMaxBodyBytes);

  CacheEntryWriter(CacheEntryWriter&&) noexcept;
  CacheEntryWriter& operator=(CacheEntryWriter&&) noexcept;
  ~CacheEntryWriter();

  // Appends to the body; fails without writing when the body would pass
  // the limit.
  std::expected<void, std::string> append(std::span<const std::uint8_t> bytes);
  // The body so far is part 1, the model-state section; it may not be empty.
  std::expected<void, std::string> end_model_state();
  // The body's bytes so far, and how many more the limit allows.
  std::uint64_t written() const;
  std::uint64_t room() const;
  // `append` as a sink for a streamed part, taking all it is given.
  CacheSink sink();
  // Completes the header and renames the file into place.
  std::expected<void, std::string> commit();

 private:
  struct State;
  explicit CacheEntryWriter(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// Replaces the entry at `path` with a complete new file written beside it
// under a temporary name and renamed into place, so that a reader (or a
// killed writer) never sees half of one. On any failure the temporary file
// is gone and the old entry is kept. Fails when part 1 is empty or the body
// would pass 512 MiB.
[[nodiscard]] std::expected<void, std::string> store_cache(const std::filesystem::path& path,
                                                           const CacheKey& key,
                                                           std::span<const std::uint8_t> part1,
                                                           std::span<const std::uint8_t> part2,
                                                           const StreamedPart& part3 = {});

// The same store with part 1 given as pieces written (and hashed) in turn:
// the file is byte for byte the one `store_cache` writes for the pieces
// joined. A piece may be empty, part 1 as a whole may not.
[[nodiscard]] std::expected<void, std::string> store_cache_pieces(
    const std::filesystem::path& path, const CacheKey& key,
    std::span<const std::span<const std::uint8_t>> part1, std::span<const std::uint8_t> part2,
    const StreamedPart& part3 = {});

}  // namespace dorvek::snapshot
