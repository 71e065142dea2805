#include "quelmar/container/reader.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include <fmt/format.h>
#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_arena.h>
#if __has_include(<sys/mman.h>)
#include <sys/mman.h>
#endif

#include "quelmar/base/file_bytes.hpp"
#include "quelmar/base/pool_threads.hpp"
#include "quelmar/base/recent_by_digest.hpp"
#include "quelmar/container/bch.hpp"
#include "quelmar/container/pooled_stream_read.hpp"
#include "quelmar/container/schema_stream_digest.hpp"
#include "quelmar/container/stream_with_room.hpp"

namespace quelmar {
namespace {

constexpr std::array<std::uint8_t, 8> cfb_signature = {0xd0, 0xcf, 0x11, 0xe0,
                                                       0xa1, 0xb1, 0x1a, 0xe1};
constexpr std::string_view partition_prefix = "Partitions/";

constexpr std::uint8_t crc_unknown = 2;
constexpr std::uint8_t crc_no = 0;
constexpr std::uint8_t crc_yes = 1;

// The framing decisions of the schema streams judged lately. The decision
// inflates the stream twice (as stored and with blocks removed), and one
// file is opened many times over: by a commit, by the check of its output,
// by the save that reads the written file back.
RecentByDigest<bool>& recent_framing_decisions() {
  static RecentByDigest<bool> cache(8);
  return cache;
}

// With `member` asked for, a judgment made here hands out the valid member
// it was judged by; one the process knew already hands out nothing.
bool judged_framed(std::span<const std::uint8_t> formats, const BytesDigest& key,
                   std::optional<RvtFile::JudgedSchemaMember>* member, std::uint64_t first_room,
                   std::uint64_t room_per_byte) {
  if (auto known = recent_framing_decisions().find(key)) return *known;
  bool decision = false;
  if (member == nullptr) {
    decision = detect_crc_framing(formats);
  } else {
    auto judgment = judge_crc_framing(formats, first_room, room_per_byte);
    decision = judgment.framed;
    if (judgment.member.inflated)
      member->emplace(
          RvtFile::JudgedSchemaMember{judgment.member.at, std::move(*judgment.member.inflated)});
  }
  recent_framing_decisions().remember(key, decision);
  return decision;
}

std::string entry_path(std::string_view name) {
  if (!name.empty() && name.front() == '/') return std::string(name);
  std::string path = "/";
  path += name;
  return path;
}

}  // namespace

struct RvtFile::Caches {
  // The checksum-block decision: unknown until first asked, then yes or no
  // for good (also when "Formats/Latest" could not be read).
  std::atomic<std::uint8_t> crc_blocks{crc_unknown};
  // Serialises filling the caches; readers of a filled cache do not take it.
  std::mutex fill;

  // The typed caches, by type key. An entry is made on first use and never
  // removed. Each entry has its own lock, so fills of different types do
  // not wait on each other and a fill may ask for another type's value.
  struct Entry {
    std::mutex fill;
    std::shared_ptr<const void> value;
  };
  std::mutex entries_lock;
  std::unordered_map<const void*, std::unique_ptr<Entry>> entries;
};

RvtFile::RvtFile(cfb::CompoundFile compound, ReadLimits limits)
    : compound_(std::move(compound)), limits_(limits), caches_(std::make_unique<Caches>()) {}
RvtResult<std::shared_ptr<const void>> RvtFile::fill_cache(const void* key, MakeErased make,
                                                           void* context) const {
  Caches::Entry* entry = nullptr;
  {
    std::lock_guard lock(caches_->entries_lock);
    auto& slot = caches_->entries[key];
    if (!slot) slot = std::make_unique<Caches::Entry>();
    entry = slot.get();
  }
  std::lock_guard lock(entry->fill);
  if (!entry->value) {
    auto made = make(context);
    if (!made) return fail(std::move(made.error()));
    entry->value = std::move(*made);
  }
  return entry->value;
}

std::shared_ptr<const void> RvtFile::filled_cache(const void* key) const {
  Caches::Entry* entry = nullptr;
  {
    std::lock_guard lock(caches_->entries_lock);
    const auto found = caches_->entries.find(key);
    if (found != caches_->entries.end()) entry = found->second.get();
  }
  if (entry == nullptr) return nullptr;
  std::lock_guard lock(entry->fill);
  return entry->value;
}

RvtFile::Reopener RvtFile::reopener() const {
  Reopener reopener;
  reopener.bytes_ = bytes();
  reopener.limits_ = limits_;
  reopener.crc_blocks_ = caches_->crc_blocks.load(std::memory_order_acquire);
  reopener.schema_digest_ = filled_cache(cache_key<SchemaStreamDigest>());
  return reopener;
}

RvtResult<RvtFile> RvtFile::Reopener::operator()() const {
  auto again = open_shared(bytes_, limits_);
  if (!again) return again;
  // The same bytes judge the same: what was judged of them is taken as it
  // was (nothing judged stays to be judged by the new file itself).
  again->caches_->crc_blocks.store(crc_blocks_, std::memory_order_release);
  if (schema_digest_) {
    auto& slot = again->caches_->entries[cache_key<SchemaStreamDigest>()];
    slot = std::make_unique<Caches::Entry>();
    slot->value = schema_digest_;
  }
  return again;
}

RvtFile::RvtFile(RvtFile&&) noexcept = default;
RvtFile& RvtFile::operator=(RvtFile&&) noexcept = default;
RvtFile::~RvtFile() = default;

RvtResult<RvtFile> RvtFile::open(SharedBytes bytes) {
  return open_shared(std::move(bytes), ReadLimits{});
}

RvtResult<RvtFile> RvtFile::open_bytes(std::vector<std::uint8_t> bytes) {
  return open(SharedBytes(std::move(bytes)));
}

RvtResult<RvtFile> RvtFile::open_path(std::string_view path, ReadLimits limits) {
  auto bytes = read_file_on_demand(path, limits.max_buffer_bytes);
  if (!bytes) return fail(std::move(bytes.error()));
  return open_shared(std::move(*bytes), limits);
}

RvtResult<RvtFile> RvtFile::open_shared(SharedBytes bytes, ReadLimits limits) {
  if (bytes.size() > limits.max_buffer_bytes) {
    return fail(RvtError::cfb(fmt::format("in-memory buffer size {} exceeds limit {}", bytes.size(),
                                          limits.max_buffer_bytes)));
  }
  if (auto loaded = bytes.load(0, cfb_signature.size()); !loaded) return fail(loaded.error());
  const auto head = bytes.piece(0, cfb_signature.size());
  if (head.size() < cfb_signature.size() ||
      !std::equal(cfb_signature.begin(), cfb_signature.end(), head.begin())) {
    return fail(RvtError::not_revit_file());
  }
  // Revit files deviate in ways only a strict validator minds.
  auto compound = cfb::CompoundFile::open(std::move(bytes), cfb::Validation::Tolerant);
  if (!compound) {
    if (compound.error().unreadable) return fail(RvtError::io(std::move(compound.error().message)));
    return fail(RvtError::cfb(std::move(compound.error().message)));
  }
  // A stream with a broken chain would read as an error, or as fewer bytes,
  // only when somebody reads it; readers that go on without a stream (an
  // optional section, a partition) would then show a damaged document as a
  // smaller whole one. The document is refused now, with the chain's fault.
  if (auto broken = compound->first_broken_stream()) {
    if (broken->unreadable) return fail(RvtError::io(std::move(broken->message)));
    return fail(RvtError::cfb(std::move(broken->message)));
  }
  return RvtFile(std::move(*compound), limits);
}

RvtResult<RvtFile> RvtFile::open_compound(cfb::CompoundFile compound, ReadLimits limits) {
  if (compound.bytes().size() > limits.max_buffer_bytes) {
    return fail(RvtError::cfb(fmt::format("in-memory buffer size {} exceeds limit {}",
                                          compound.bytes().size(), limits.max_buffer_bytes)));
  }
  return RvtFile(std::move(compound), limits);
}

std::optional<std::uint64_t> RvtFile::stream_size(std::string_view name) const {
  const auto entry = compound_.entry(entry_path(name));
  if (!entry) return std::nullopt;
  return entry->kind == cfb::EntryKind::Stream ? entry->length : 0;
}

std::vector<std::string> RvtFile::list_streams() const {
  std::vector<std::string> names;
  for (const auto& entry : compound_.walk()) {
    if (entry.kind != cfb::EntryKind::Stream) continue;
    std::string name;
    for (const auto& part : entry.path) {
      if (!name.empty()) name += '/';
      name += part;
    }
    // Entry names may themselves hold "\" or "/"; the listing shows one
    // separator and never a leading one.
    std::replace(name.begin(), name.end(), '\\', '/');
    name.erase(0, name.find_first_not_of('/'));
    names.push_back(std::move(name));
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::optional<std::string> RvtFile::first_partition_stream() const {
  for (auto& name : list_streams()) {
    if (name.size() > partition_prefix.size() && name.starts_with(partition_prefix)) return name;
  }
  return std::nullopt;
}

RvtResult<std::vector<std::uint8_t>> RvtFile::read_stream(std::string_view name,
                                                          std::uint64_t limit) const {
  return read_stream_with_room(*this, name, limit, 0);
}

namespace {

// A buffer of 32 MiB or more is always fresh memory from malloc's own
// mapping of it, and filling it took a page fault every 4 KiB: for a large
// partition the faults cost several times the read itself. Asked before the
// first byte is touched, the kernel backs it with 2 MiB pages where it can,
// a fault each. Smaller buffers may lie in the shared heap, whose later
// tenants should not inherit the advice.
void back_with_large_pages(std::uint8_t* data, std::size_t bytes) {
#if defined(MADV_HUGEPAGE)
  constexpr std::size_t from = std::size_t{32} << 20;
  constexpr std::uintptr_t page = 4096;
  if (bytes < from) return;
  const auto begin = (reinterpret_cast<std::uintptr_t>(data) + page - 1) / page * page;
  const auto end = (reinterpret_cast<std::uintptr_t>(data) + bytes) / page * page;
  // Only advice: where the kernel declines, the buffer is as it was.
  (void)::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)data;
  (void)bytes;
#endif
}

}  // namespace

RvtResult<std::vector<std::uint8_t>> read_stream_with_room(const RvtFile& file,
                                                           std::string_view name,
                                                           std::uint64_t limit, std::size_t room) {
  auto reader = file.compound().open_stream(entry_path(name));
  if (!reader) return fail(RvtError::stream_not_found(std::string(name)));
  const std::uint64_t length = reader->length();
  if (length > limit) {
    return fail(
        RvtError::cfb(fmt::format("stream '{}' size {} exceeds limit {}", name, length, limit)));
  }
  // A stream cannot hold more than the file does; a damaged length is found
  // out by the read, not paid for up front. One read for the whole stream,
  // so that a file read on demand fetches its sectors together.
  const auto held = static_cast<std::size_t>(std::min<std::uint64_t>(length, file.bytes().size()));
  std::vector<std::uint8_t> out;
  out.reserve(held + room);
  back_with_large_pages(out.data(), out.capacity());
  out.resize(held);
  std::size_t filled = 0;
  for (;;) {
    if (filled == out.size()) {
      if (filled == length) break;
      // Recorded longer than the file: the reader says why it stops.
      std::array<std::uint8_t, 1> probe{};
      const auto got = reader->read(probe);
      if (!got) return fail(RvtError::io(std::move(got.error().message)));
      if (*got == 0) break;
      return fail(
          RvtError::cfb(fmt::format("stream '{}' exceeded limit {} mid-read", name, limit)));
    }
    const auto got = reader->read(std::span(out).subspan(filled));
    if (!got) return fail(RvtError::io(std::move(got.error().message)));
    if (*got == 0) break;
    filled += *got;
  }
  out.resize(filled);
  return out;
}

RvtResult<std::vector<std::uint8_t>> RvtFile::read_stream_payload(std::string_view name,
                                                                  std::uint64_t limit) const {
  auto raw = read_stream(name, limit);
  if (!raw) return raw;
  if (raw->size() < checksum_block_bytes) return raw;
  const auto framed = checksum_blocks();
  if (!framed) return fail(framed.error());
  if (!*framed) return raw;
  return strip_crc_blocks_in_place(std::move(*raw));
}

RvtResult<std::vector<std::uint8_t>> read_stream_payload_on_pool(const RvtFile& file,
                                                                 std::string_view name,
                                                                 std::uint64_t limit) {
  // Below this a read is too short to be worth the threads' start.
  constexpr std::uint64_t pooled_from = std::uint64_t{1} << 20;
  // A thread's share: four checksum blocks, or as many bytes unframed.
  constexpr std::size_t pieces_per_share = 4;
  const auto one_read = [&] { return file.read_stream_payload(name, limit); };
  if (pool_threads() <= 1) return one_read();
  const std::string path = entry_path(name);
  auto reader = file.compound().open_stream(path);
  if (!reader) return one_read();
  const std::uint64_t length = reader->length();
  if (length < pooled_from || length > limit || length > file.bytes().size()) return one_read();
  const auto framed = file.checksum_blocks();
  if (!framed) return one_read();
  // Where each piece of the stream goes in the payload: every whole block
  // without its checksum words, the last part block as it is (as
  // `strip_crc_blocks_in_place` leaves them).
  struct Piece {
    std::uint64_t from = 0;
    std::uint64_t length = 0;
    std::uint64_t to = 0;
  };
  std::vector<Piece> pieces;
  if (*framed && length >= checksum_block_bytes) {
    const std::uint64_t full = length / checksum_block_bytes;
    for (std::uint64_t b = 0; b < full; ++b)
      pieces.push_back({b * checksum_block_bytes, checksum_block_payload_bytes,
                        b * checksum_block_payload_bytes});
    const std::uint64_t tail_at = full * checksum_block_bytes;
    if (length > tail_at)
      pieces.push_back({tail_at, length - tail_at, full * checksum_block_payload_bytes});
  } else {
    for (std::uint64_t from = 0; from < length; from += checksum_block_payload_bytes)
      pieces.push_back({from, std::min(checksum_block_payload_bytes, length - from), from});
  }
  std::vector<std::uint8_t> out(pieces.back().to + pieces.back().length);
  std::atomic<bool> unread{false};
  const auto read_share = [&](const tbb::blocked_range<std::size_t>& range) {
    auto own = file.compound().open_stream(path);
    if (!own) {
      unread.store(true);
      return;
    }
    for (std::size_t i = range.begin(); i != range.end(); ++i) {
      const Piece& piece = pieces[i];
      const auto into = std::span(out).subspan(piece.to, piece.length);
      if (!own->seek_to(piece.from)) {
        unread.store(true);
        return;
      }
      for (std::size_t filled = 0; filled < into.size();) {
        const auto got = own->read(into.subspan(filled));
        if (!got || *got == 0) {
          unread.store(true);
          return;
        }
        filled += *got;
      }
    }
  };
  // Isolated: a thread waiting here for the others' shares takes up no
  // other task (a frame's records, say) that would hold the stream back.
  tbb::this_task_arena::isolate([&] {
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, pieces.size(), pieces_per_share),
                      read_share);
  });
  // A broken chain or a file read on demand that fails: the one read says
  // what it meets.
  if (unread.load()) return one_read();
  return out;
}

RvtResult<std::vector<std::uint8_t>> RvtFile::read_payload(std::string_view name) const {
  return read_stream_payload(name, limits_.max_stream_bytes);
}

bool RvtFile::uses_crc_blocks() const { return checksum_blocks().value_or(false); }

RvtResult<bool> RvtFile::checksum_blocks() const { return judge_checksum_blocks({}); }

RvtResult<bool> RvtFile::checksum_blocks_keeping_member(std::optional<JudgedSchemaMember>& member,
                                                        std::uint64_t first_room,
                                                        std::uint64_t room_per_byte) const {
  return judge_checksum_blocks({&member, first_room, room_per_byte});
}

RvtResult<bool> RvtFile::judge_checksum_blocks(const MemberRequest& request) const {
  const std::uint8_t known = caches_->crc_blocks.load(std::memory_order_acquire);
  if (known != crc_unknown) return known == crc_yes;
  std::lock_guard lock(caches_->fill);
  std::uint8_t state = caches_->crc_blocks.load(std::memory_order_relaxed);
  if (state == crc_unknown) {
    // The digest the file's schemas were found by finds the decision the
    // process made of the same stream: the stream is then not read again
    // (every open of a file the process knows read it twice).
    if (const auto digested = filled_cache(cache_key<SchemaStreamDigest>()))
      if (const auto decided = recent_framing_decisions().find(
              static_cast<const SchemaStreamDigest*>(digested.get())->digest)) {
        state = *decided ? crc_yes : crc_no;
        caches_->crc_blocks.store(state, std::memory_order_release);
      }
  }
  if (state == crc_unknown) {
    const auto formats = read_stream("Formats/Latest", limits_.max_stream_bytes);
    // A file that could not be read (read on demand, then changed or
    // shortened) is not judged: "no" would be cached for good and every
    // later payload handed out with its framing left in. A damaged stream
    // of a readable file still counts as no.
    if (!formats) {
      if (auto failure = bytes().read_failure()) return fail(std::move(*failure));
    }
    bool framed = false;
    if (formats) {
      // The digest is kept for the file: the schemas parsed from the stream
      // are found by it too.
      const auto digest = cached<SchemaStreamDigest>([&]() -> RvtResult<SchemaStreamDigest> {
        return SchemaStreamDigest{digest_of_bytes(*formats)};
      });
      framed = digest && judged_framed(*formats, (*digest)->digest, request.member,
                                       request.first_room, request.room_per_byte);
    }
    state = framed ? crc_yes : crc_no;
    caches_->crc_blocks.store(state, std::memory_order_release);
  }
  return state == crc_yes;
}

RvtResult<BytesDigest> schema_stream_digest(const RvtFile& file) {
  auto digest = file.cached<SchemaStreamDigest>([&file]() -> RvtResult<SchemaStreamDigest> {
    auto raw = file.read_stream("Formats/Latest", file.limits().max_stream_bytes);
    if (!raw) return fail(std::move(raw.error()));
    return SchemaStreamDigest{digest_of_bytes(*raw)};
  });
  if (!digest) return fail(std::move(digest.error()));
  return (*digest)->digest;
}

}  // namespace quelmar
