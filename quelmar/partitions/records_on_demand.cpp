#include "quelmar/partitions/records_on_demand.hpp"

#include <algorithm>
#include <iterator>
#include <map>
#include <optional>

#include <fmt/format.h>

#include "quelmar/partitions/frame_inflate.hpp"

namespace quelmar {
namespace {

RvtError not_held(const WalkedStream& stream, const RecordPlace& place) {
  return RvtError::malformed(fmt::format("{}: no record at offset {} of the run at {}", stream.name,
                                         place.in_run, place.run_origin));
}

// The frames of one stream inflated again, each once, each checked against
// the size the walk found.
class FramesAgain {
 public:
  FramesAgain(const WalkedStream& stream, CrcFileStreamReader& reader)
      : stream_(stream), source_(reader, stream.max_inflated_bytes) {}

  // The bytes of the walk's `at`th inflated frame.
  RvtResult<const UninitBytes*> frame(std::size_t at) {
    if (const auto kept = kept_.find(at); kept != kept_.end()) return &kept->second;
    const InflatedFrame& inflated = stream_.inflated[at];
    const StreamedFrameEntry& entry = stream_.frames[inflated.index];
    auto stored = source_.stored(entry, scratch_);
    if (!stored) return fail(std::move(stored.error()));
    // Into the room of a frame let go, not zeroed first: the inflater
    // writes every byte the frame is read for.
    UninitBytes bytes = std::move(spare_);
    spare_ = {};
    auto done = inflate_streamed_frame_into(
        {*stored, entry.member_offset, entry.records_len, entry.frame_kind},
        stream_.max_inflated_bytes, bytes);
    if (!done) return fail(std::move(done.error()));
    if (bytes.size() != inflated.bytes)
      return fail(RvtError::malformed(
          fmt::format("{}: the frame at {} inflates to {} bytes, not the {} it did", stream_.name,
                      entry.member_offset, bytes.size(), inflated.bytes)));
    return &kept_.emplace(at, std::move(bytes)).first->second;
  }

  // The frames before the walk's `at`th let go: the places are read in
  // stream order, and none after holds a byte of them. The last one's room
  // is kept for the next frame inflated.
  void forget_before(std::size_t at) {
    const auto end = kept_.lower_bound(at);
    if (end != kept_.begin()) spare_ = std::move(std::prev(end)->second);
    kept_.erase(kept_.begin(), end);
  }

 private:
  const WalkedStream& stream_;
  ReaderFrameSource source_;
  UninitBytes scratch_;
  UninitBytes spare_;
  std::map<std::size_t, UninitBytes> kept_;
};

// Whether the walk's inflated frames `at` - 1 and `at` were one run: next
// to each other in the stream (a frame of another kind, or one that did
// not inflate, ends a run).
bool same_run(const WalkedStream& stream, std::size_t at) {
  return at > 0 && stream.inflated[at].index == stream.inflated[at - 1].index + 1;
}

RvtResult<RecordBody> read_one(const WalkedStream& stream, FramesAgain& frames,
                               const RecordPlace& place) {
  const auto& inflated = stream.inflated;
  // The run's first frame, by its member offset (the frames are in stream order).
  const auto first = std::ranges::lower_bound(
      inflated, place.run_origin, {},
      [&](const InflatedFrame& f) { return stream.frames[f.index].member_offset; });
  if (first == inflated.end() || stream.frames[first->index].member_offset != place.run_origin ||
      (first != inflated.begin() &&
       same_run(stream, static_cast<std::size_t>(first - inflated.begin()))))
    return fail(not_held(stream, place));
  // The frame the body starts in.
  std::size_t at = static_cast<std::size_t>(first - inflated.begin());
  std::uint64_t run_offset = 0;
  while (run_offset + inflated[at].bytes <= place.in_run) {
    run_offset += inflated[at].bytes;
    if (++at == inflated.size() || !same_run(stream, at)) return fail(not_held(stream, place));
  }
  RecordBody body;
  body.reserve(static_cast<std::size_t>(std::min(place.len, stream.max_inflated_bytes)));
  frames.forget_before(at);
  std::uint64_t from = place.in_run - run_offset;
  while (body.size() < place.len) {
    auto bytes = frames.frame(at);
    if (!bytes) return fail(std::move(bytes.error()));
    const UninitBytes& frame = **bytes;
    const std::uint64_t take =
        std::min<std::uint64_t>(place.len - body.size(), frame.size() - from);
    body.insert(body.end(), frame.begin() + static_cast<std::ptrdiff_t>(from),
                frame.begin() + static_cast<std::ptrdiff_t>(from + take));
    from = 0;
    if (body.size() == place.len) break;
    if (++at == inflated.size() || !same_run(stream, at))
      return fail(RvtError::malformed(
          fmt::format("{}: the record at offset {} of the run at {} is cut short", stream.name,
                      place.in_run, place.run_origin)));
  }
  return body;
}

}  // namespace

std::vector<RvtResult<RecordBody>> read_records_again(const RvtFile& file,
                                                      const WalkedStream& stream,
                                                      std::span<const RecordPlace> places) {
  std::vector<RvtResult<RecordBody>> out;
  out.reserve(places.size());
  if (places.empty()) return out;
  auto reader = read_partition_stream(file, stream.name);
  if (!reader) {
    for (std::size_t k = 0; k < places.size(); ++k) out.emplace_back(fail(reader.error()));
    return out;
  }
  // In stream order, so that a frame is inflated once and let go when no
  // later place needs it.
  std::vector<std::size_t> order(places.size());
  for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
  std::ranges::sort(order, [&](std::size_t a, std::size_t b) {
    return std::pair(places[a].run_origin, places[a].in_run) <
           std::pair(places[b].run_origin, places[b].in_run);
  });
  std::vector<std::optional<RvtResult<RecordBody>>> read(places.size());
  FramesAgain frames(stream, *reader);
  for (const std::size_t k : order) read[k].emplace(read_one(stream, frames, places[k]));
  for (auto& body : read) out.push_back(std::move(*body));
  return out;
}

RecordsOnDemand::RecordsOnDemand(const RvtFile& file) : file_(file) {}

RecordsOnDemand::~RecordsOnDemand() = default;

std::size_t RecordsOnDemand::note(const StreamRecordPlace& place) {
  notes_.push_back(place);
  return notes_.size() - 1;
}

std::vector<const RvtResult<RecordBody>*> RecordsOnDemand::bodies(
    std::span<const std::size_t> numbers) const {
  const std::lock_guard lock(mutex_);
  read_.resize(notes_.size());
  // The numbers not read yet, by stream: each stream's frames are read together.
  std::map<const WalkedStream*, std::vector<std::size_t>> unread;
  for (const std::size_t n : numbers)
    if (!read_[n]) unread[notes_[n].stream.get()].push_back(n);
  for (auto& [stream, asked] : unread) {
    std::ranges::sort(asked);
    const auto repeated = std::ranges::unique(asked);
    asked.erase(repeated.begin(), repeated.end());
    std::vector<RecordPlace> places;
    places.reserve(asked.size());
    for (const std::size_t n : asked) places.push_back(notes_[n].place);
    auto read = read_records_again(file_, *stream, places);
    ++reads_;
    for (std::size_t k = 0; k < asked.size(); ++k)
      read_[asked[k]] = std::make_unique<const RvtResult<RecordBody>>(std::move(read[k]));
  }
  std::vector<const RvtResult<RecordBody>*> out;
  out.reserve(numbers.size());
  for (const std::size_t n : numbers) out.push_back(read_[n].get());
  return out;
}

const RvtResult<RecordBody>& RecordsOnDemand::body(std::size_t number) const {
  return *bodies(std::span(&number, 1)).front();
}

std::size_t RecordsOnDemand::reads() const {
  const std::lock_guard lock(mutex_);
  return reads_;
}

}  // namespace quelmar
