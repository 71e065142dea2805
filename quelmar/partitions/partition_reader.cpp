#include "quelmar/partitions/partition_reader.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include <fmt/format.h>
#include <oneapi/tbb/parallel_for.h>

#include "quelmar/base/pool_threads.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/partitions/frame_layout.hpp"
#include "quelmar/partitions/partition_scan.hpp"

namespace quelmar {
namespace {

constexpr std::uint64_t head_bytes = kFrameHeaderBytes + 3;
constexpr std::size_t search_window_bytes = 65536;

std::string entry_path(std::string_view name) {
  std::string path = "/";
  path += name.starts_with('/') ? name.substr(1) : name;
  return path;
}

bool streamed_header_ok(const FrameHeader& header, std::uint64_t p, std::uint64_t len,
                        std::span<const std::uint8_t> head) {
  const std::uint64_t stored = header.stored_len;
  // p + stored + 24 cannot overflow: p < len and stored < 2^32.
  if (p + stored + kFrameHeaderBytes + kFrameTailBytes > len) return false;
  if (stored < 3) return false;
  // records_len 0 is a real frame (it holds only the end record).
  return has_gzip_signature(head, kFrameHeaderBytes);
}

// From a refused header at p: the next head to try, or nothing at the end.
RvtResult<std::optional<std::uint64_t>> resynchronise(CrcFileStreamReader& reader, std::uint64_t p,
                                                      std::vector<std::uint8_t>& window) {
  const std::uint64_t len = reader.payload_len();
  p += 1;
  std::uint64_t h = p;
  window.resize(search_window_bytes);
  while (h < len && len - h >= 3) {
    const auto w = static_cast<std::size_t>(std::min<std::uint64_t>(len - h, search_window_bytes));
    if (auto sought = reader.seek(h); !sought) return fail(std::move(sought.error()));
    if (auto got = read_exact(reader, std::span(window).first(w)); !got) {
      return fail(std::move(got.error()));
    }
    if (auto s = find_gzip_signature(std::span<const std::uint8_t>(window).first(w), 0)) {
      const std::uint64_t q = h + *s;
      return std::optional<std::uint64_t>(
          std::max(p, q >= kFrameHeaderBytes ? q - kFrameHeaderBytes : 0));
    }
    if (w < 3) break;
    h += w - 2;  // the last two bytes again, for a signature across windows
  }
  return std::optional<std::uint64_t>();
}

constexpr std::uint64_t kNoEnd = std::numeric_limits<std::uint64_t>::max();
// Below this a partition's heads are walked in one go: a few milliseconds.
constexpr std::uint64_t kLeastStretchedBytes = std::uint64_t{16} << 20;

struct WalkRequest {
  std::uint64_t from = 0;
  // The walk stops at the first head at or past this.
  std::uint64_t until = kNoEnd;
  // One more frame than this ends the walk (`over_limit`).
  std::uint64_t most_frames = 0;
  // When not 0, every head stepped from is kept, and one more than this
  // many ends the walk (`over_limit`).
  std::uint64_t most_heads = 0;
};

// The heads walked from one place: the frames found, the headers that did not
// read though a member followed them, and where the walk stopped.
struct HeadWalk {
  // A head stepped from, with what the walk had found before it.
  struct Head {
    std::uint64_t at = 0;
    std::uint64_t frames_before = 0;
    std::uint64_t unreadable_before = 0;
  };
  std::vector<Head> heads;  // where asked for
  std::vector<StreamedFrameEntry> frames;
  std::uint64_t unreadable_headers = 0;
  // The first head at or past `until`; none where the stream's heads end
  // before it.
  std::optional<std::uint64_t> next;
  bool over_limit = false;
};

// The walk from a head is the same wherever it started: where two walks
// step from one head, they go on alike.
RvtResult<HeadWalk> walk_heads(CrcFileStreamReader& reader, const WalkRequest& request) {
  HeadWalk walk;
  std::vector<std::uint8_t> window;
  std::array<std::uint8_t, head_bytes> head{};
  const std::uint64_t len = reader.payload_len();
  std::uint64_t p = request.from;
  while (p < len && len - p >= head_bytes) {
    if (p >= request.until) {
      walk.next = p;
      return walk;
    }
    if (request.most_heads != 0) {
      if (walk.heads.size() == request.most_heads) {
        walk.over_limit = true;
        return walk;
      }
      walk.heads.push_back({p, walk.frames.size(), walk.unreadable_headers});
    }
    // From a file held in memory the head is looked at where it lies: read,
    // the walk filled the reader's buffer with every byte of the stream.
    if (const auto held = reader.in_place(p, head_bytes)) {
      std::ranges::copy(*held, head.begin());
    } else {
      if (auto sought = reader.seek(p); !sought) return fail(std::move(sought.error()));
      if (auto got = read_exact(reader, head); !got) return fail(std::move(got.error()));
    }
    const FrameHeader header = parse_frame_header(head.data());
    if (streamed_header_ok(header, p, len, head)) {
      if (walk.frames.size() == request.most_frames) {
        walk.over_limit = true;
        return walk;
      }
      walk.frames.push_back(
          {p + kFrameHeaderBytes, header.stored_len, header.records_len, header.frame_kind});
      p += header.stored_len + kFrameHeaderBytes + kFrameTailBytes;
      continue;
    }
    // A member where the header's own would begin: its frame is there,
    // its header damaged (a frame without one never starts so).
    if (has_gzip_signature(head, kFrameHeaderBytes)) ++walk.unreadable_headers;
    auto next = resynchronise(reader, p, window);
    if (!next) return fail(std::move(next.error()));
    if (!*next) return walk;
    p = **next;
  }
  return walk;
}

// The walk of `from` on, from the head at `at` of it (which it stepped from).
void append_walk_from(HeadWalk& out, const HeadWalk& from, std::size_t at) {
  const HeadWalk::Head& head = from.heads[at];
  out.frames.insert(out.frames.end(),
                    from.frames.begin() + static_cast<std::ptrdiff_t>(head.frames_before),
                    from.frames.end());
  out.unreadable_headers += from.unreadable_headers - head.unreadable_before;
  out.next = from.next;
}

// The one walk from the partition's first head, made of the stretches' walks
// (stretch j walked from starts[j] to starts[j + 1]): each goes on from the
// head the walk before it stopped at, where it stepped from that head too;
// where it did not (it started on bytes that only looked like a head and
// never met the walk), that stretch is walked again from there by `reader`.
// None where a stretch failed or stopped at its limit: the one walk decides.
std::optional<HeadWalk> join_stretches(std::span<std::optional<RvtResult<HeadWalk>>> walks,
                                       std::span<const std::uint64_t> starts,
                                       CrcFileStreamReader& reader) {
  HeadWalk out;
  out.next = starts[0];
  for (std::size_t j = 0; j < walks.size() && out.next; ++j) {
    const std::uint64_t p = *out.next;
    if (p >= starts[j + 1]) continue;
    const RvtResult<HeadWalk>& walk = *walks[j];
    if (!walk || walk->over_limit) return std::nullopt;
    const auto met = std::ranges::lower_bound(walk->heads, p, {}, &HeadWalk::Head::at);
    if (met != walk->heads.end() && met->at == p) {
      append_walk_from(out, *walk, static_cast<std::size_t>(met - walk->heads.begin()));
    } else {
      auto again = walk_heads(reader, {p, starts[j + 1], kMaxPartitionFrames, 0});
      if (!again || again->over_limit) return std::nullopt;
      out.frames.insert(out.frames.end(), again->frames.begin(), again->frames.end());
      out.unreadable_headers += again->unreadable_headers;
      out.next = again->next;
    }
    if (out.frames.size() > kMaxPartitionFrames) return std::nullopt;
  }
  return out;
}

RvtResult<StreamedPartition> indexed(HeadWalk walk, CrcFileStreamReader reader,
                                     std::string_view name, std::uint64_t max_inflated_bytes) {
  if (walk.over_limit) {
    return fail(RvtError::limit_exceeded(
        fmt::format("partition '{}' exceeds the frame count limit", name)));
  }
  if (walk.frames.empty()) {
    return fail(
        RvtError::malformed(fmt::format("partition '{}' has no readable frame headers", name)));
  }
  return StreamedPartition{std::move(walk.frames), std::move(reader), max_inflated_bytes,
                           std::string(name), walk.unreadable_headers};
}

// The indexes made ahead of a walk, each taken once by its read.
struct IndexesAhead {
  mutable std::mutex mutex;
  mutable std::map<std::string, StreamedPartition, std::less<>> ready;
};

std::shared_ptr<const IndexesAhead> indexes_ahead(const RvtFile& file) {
  auto ahead =
      file.cached_shared<IndexesAhead>([]() -> RvtResult<std::shared_ptr<const IndexesAhead>> {
        return std::make_shared<const IndexesAhead>();
      });
  return ahead ? *ahead : nullptr;
}

std::optional<StreamedPartition> take_index_ahead(const RvtFile& file, std::string_view name) {
  const auto ahead = indexes_ahead(file);
  if (!ahead) return std::nullopt;
  const std::lock_guard lock(ahead->mutex);
  const auto found = ahead->ready.find(name);
  if (found == ahead->ready.end()) return std::nullopt;
  std::optional<StreamedPartition> taken(std::move(found->second));
  ahead->ready.erase(found);
  return taken;
}

}  // namespace

RvtResult<void> read_exact(CrcFileStreamReader& reader, std::span<std::uint8_t> dest) {
  std::size_t done = 0;
  while (done < dest.size()) {
    auto got = reader.read(dest.subspan(done));
    if (!got) return fail(std::move(got.error()));
    if (*got == 0) return fail(RvtError::io("failed to fill whole buffer"));
    done += *got;
  }
  return {};
}

RvtResult<CrcFileStreamReader> read_partition_stream(const RvtFile& file, std::string_view name) {
  const auto framed = file.checksum_blocks();
  if (!framed) return fail(framed.error());
  const bool crc_blocks = *framed;
  const auto path = entry_path(name);
  const auto entry = file.compound().entry(path);
  if (!entry || entry->kind != cfb::EntryKind::Stream) {
    return fail(RvtError::stream_not_found(std::string(name)));
  }
  auto stream = file.compound().open_stream(path);
  if (!stream) return fail(RvtError::io(std::move(stream.error().message)));
  const std::uint64_t size = stream->length();
  const std::uint64_t limit = file.limits().max_buffer_bytes;
  if (size > limit) {
    return fail(RvtError::cfb(
        fmt::format("partition '{}' size {} exceeds file limit {}", name, size, limit)));
  }
  return CrcFileStreamReader(std::move(*stream), crc_blocks);
}

bool stream_exceeds_limit(const RvtFile& file, std::string_view name) {
  const auto size = file.stream_size(name);
  return size && *size > file.limits().max_stream_bytes;
}

RvtResult<StreamedPartition> index_partition(CrcFileStreamReader reader, std::string_view name,
                                             std::uint64_t max_inflated_bytes) {
  auto walk = walk_heads(reader, {kPartitionHeaderBytes, kNoEnd, kMaxPartitionFrames, 0});
  if (!walk) return fail(std::move(walk.error()));
  return indexed(std::move(*walk), std::move(reader), name, max_inflated_bytes);
}

RvtResult<StreamedPartition> index_partition_in_stretches(CrcFileStreamReader reader,
                                                          const ReaderOpener& open_another,
                                                          std::string_view name,
                                                          std::uint64_t max_inflated_bytes,
                                                          std::size_t stretches) {
  const std::uint64_t len = reader.payload_len();
  const std::uint64_t body = len > kPartitionHeaderBytes ? len - kPartitionHeaderBytes : 0;
  stretches = static_cast<std::size_t>(std::clamp<std::uint64_t>(body / head_bytes, 1, stretches));
  if (stretches == 1) return index_partition(std::move(reader), name, max_inflated_bytes);
  std::vector<std::uint64_t> starts(stretches + 1);
  for (std::size_t j = 0; j < stretches; ++j)
    starts[j] = kPartitionHeaderBytes + body / stretches * j;
  starts[stretches] = kNoEnd;
  // A stretch holds no more than its share of the frames the stream may
  // have, twice over: a stream of more (or of many damaged heads, which a
  // stretch keeps too) is indexed in one walk, which stops at the limit.
  const std::uint64_t most_heads = 2 * kMaxPartitionFrames / stretches + 1024;
  std::vector<std::optional<RvtResult<HeadWalk>>> walks(stretches);
  tbb::parallel_for(std::size_t{0}, stretches, [&](std::size_t j) {
    auto own = open_another();
    if (!own) {
      walks[j].emplace(fail(std::move(own.error())));
      return;
    }
    walks[j].emplace(walk_heads(*own, {starts[j], starts[j + 1], most_heads, most_heads}));
  });
  auto joined = join_stretches(walks, starts, reader);
  // Anything a stretch could not settle is left to the one walk, which
  // fails (or not) as it always did.
  if (!joined) return index_partition(std::move(reader), name, max_inflated_bytes);
  return indexed(std::move(*joined), std::move(reader), name, max_inflated_bytes);
}

RvtResult<StreamedPartition> read_partition(const RvtFile& file, std::string_view name) {
  if (auto ahead = take_index_ahead(file, name)) return std::move(*ahead);
  auto reader = read_partition_stream(file, name);
  if (!reader) return fail(std::move(reader.error()));
  const std::uint64_t max_inflated_bytes = file.limits().max_inflated_bytes;
  // The walk over a large partition's heads reads the whole stream through
  // its reader (frames are a few kilobytes, the reader's buffer tens), a
  // twentieth of a second for 300 MB on one thread while the pool waited
  // for the first frames: on the pool it is read in stretches, each by a
  // reader of its own.
  const std::size_t threads = pool_threads();
  if (threads == 1 || reader->payload_len() < kLeastStretchedBytes)
    return index_partition(std::move(*reader), name, max_inflated_bytes);
  const std::size_t stretches = static_cast<std::size_t>(
      std::min<std::uint64_t>(2 * threads, reader->payload_len() / (kLeastStretchedBytes / 4)));
  return index_partition_in_stretches(
      std::move(*reader), [&] { return read_partition_stream(file, name); }, name,
      max_inflated_bytes, stretches);
}

void index_partitions_ahead(const RvtFile& file) {
  index_partitions_ahead(file, kLeastStretchedBytes);
}

void index_partitions_ahead(const RvtFile& file, std::uint64_t least_bytes) {
  if (pool_threads() == 1) return;
  std::vector<std::string> large;
  for (std::string& name : partition_stream_names(file))
    if (file.stream_size(name).value_or(0) >= least_bytes) large.push_back(std::move(name));
  if (large.empty()) return;
  const auto ahead = indexes_ahead(file);
  if (!ahead) return;
  for (const std::string& name : large) {
    auto indexed = read_partition(file, name);
    if (!indexed) continue;
    const std::lock_guard lock(ahead->mutex);
    ahead->ready.insert_or_assign(name, std::move(*indexed));
  }
}

}  // namespace quelmar
