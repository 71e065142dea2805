#include "quelmar/partitions/record_framing.hpp"

#include <algorithm>
#include <limits>
#include <memory>
#include <type_traits>

#include <zlib.h>
#ifdef QUELMAR_HAVE_LIBDEFLATE
#include <libdeflate.h>
#endif

#include "quelmar/base/check.hpp"
#include "quelmar/base/endian.hpp"

namespace quelmar {

namespace {

std::uint64_t load_id(const std::uint8_t* p, unsigned id_width) {
  return id_width == 4 ? load_u32le(p) : load_u64le(p);
}

void check_width(unsigned id_width) {
  QUELMAR_CHECK(id_width == 4 || id_width == 8, "element id width must be 4 or 8");
}

bool adler_matches(std::span<const std::uint8_t> payload, std::uint64_t body_offset,
                   std::uint64_t len, std::uint32_t word) {
  return record_adler32(payload.subspan(body_offset, len)) == word;
}

// The spans a scan finds, gathered a stack's worth at a time: a frame's
// records grew their list by doubling, some six blocks per scan (a few
// thousand of a small project's open), where most scans now take one block
// of the exact size. The batch is left unset until written: set up front,
// it was a fifth of a short frame's scan.
class SpanGather {
  static_assert(std::is_trivially_copyable_v<RecordSpan> &&
                std::is_trivially_destructible_v<RecordSpan>);

 public:
  SpanGather() {}
  SpanGather(const SpanGather&) = delete;
  SpanGather& operator=(const SpanGather&) = delete;

  void push_back(const RecordSpan& span) {
    if (held_ == kBatch) move_chunk();
    std::construct_at(&chunk_[held_++], span);
  }

  std::vector<RecordSpan> take() && {
    move_chunk();
    return std::move(out_);
  }

 private:
  static constexpr std::size_t kBatch = 128;

  void move_chunk() {
    out_.insert(out_.end(), chunk_, chunk_ + held_);
    held_ = 0;
  }

  union {
    RecordSpan chunk_[kBatch];
  };
  std::size_t held_ = 0;
  std::vector<RecordSpan> out_;
};

void append_le(std::vector<std::uint8_t>& out, std::uint64_t v, unsigned bytes) {
  for (unsigned i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

}  // namespace

std::uint64_t RecordSpan::clamped_end(std::uint64_t payload_len) const {
  if (offset >= payload_len) return payload_len;
  return offset + std::min(len, payload_len - offset);
}

std::uint32_t record_adler32(std::span<const std::uint8_t> body) {
#ifdef QUELMAR_HAVE_LIBDEFLATE
  // The same sum, several times faster: every record a scan takes is summed,
  // so this is most of a scan's time outside inflating.
  return libdeflate_adler32(1, body.data(), body.size());
#else
  uLong sum = adler32_z(0, nullptr, 0);
  if (!body.empty()) sum = adler32_z(sum, body.data(), body.size());
  return static_cast<std::uint32_t>(sum);
#endif
}

bool record_checksum_matches(std::span<const std::uint8_t> payload, const RecordSpan& span) {
  if (span.offset > payload.size() || span.len > payload.size() - span.offset) return false;
  return adler_matches(payload, span.offset, span.len, span.checksum);
}

namespace {

// The sliding scan of tagged records. On a buffer that may still grow it
// stops at the first offset whose decision needs bytes past the end (a
// header whose record would end there, or too few bytes for a header and
// trailing length) and leaves it in `resume`: every decision before it was
// taken on bytes it had, so scanning on from there once more bytes came
// gives what one scan of the grown buffer gives.
// The scans with the id width (and the skip with the framing) known at
// compile time: they step once per record, and asked at every step the
// width took a tenth to a fifth of their time.
template <unsigned W>
std::vector<RecordSpan> tagged_scan(std::span<const std::uint8_t> payload, std::uint64_t* resume) {
  SpanGather spans;
  const std::uint64_t size = payload.size();
  constexpr std::uint64_t header = W + 8;
  constexpr std::uint64_t end_id = W == 4 ? std::numeric_limits<std::uint32_t>::max()
                                          : std::numeric_limits<std::uint64_t>::max();
  std::uint64_t i = 0;
  while (i <= size && size - i >= header + 4) {
    const std::uint8_t* p = payload.data() + i;
    const std::uint64_t id = load_id(p, W);
    const std::uint32_t word = load_u32le(p + W);
    const std::uint64_t len = load_u32le(p + W + 4);
    const std::uint64_t room = size - i - header;  // bytes after the header
    const bool plausible = id <= kMaxRecordElementId && len >= kMinRecordBodyBytes;
    if (resume && plausible && (len > room || room - len < 4)) break;
    if (plausible && len <= room && room - len >= 4 && load_u32le(p + header + len) == len &&
        (id != 0 || adler_matches(payload, i + header, len, word))) {
      spans.push_back({id, i + header, len, word});
      i += header + len + 4;
    } else if (id == end_id && is_end_record(payload, i, W, false)) {
      i += end_record_bytes(W, false);
    } else {
      ++i;
    }
  }
  if (resume) *resume = std::min(i, size);
  return std::move(spans).take();
}

std::vector<RecordSpan> tagged_scan(std::span<const std::uint8_t> payload, unsigned id_width,
                                    std::uint64_t* resume) {
  check_width(id_width);
  return id_width == 4 ? tagged_scan<4>(payload, resume) : tagged_scan<8>(payload, resume);
}

template <unsigned W>
std::vector<RecordSpan> plain_scan(std::span<const std::uint8_t> payload) {
  SpanGather spans;
  const std::uint64_t size = payload.size();
  constexpr std::uint64_t header = W + 4;
  std::uint64_t d = 0;
  while (size - d >= header + 4) {
    const std::uint8_t* p = payload.data() + d;
    const std::uint64_t id = load_id(p, W);
    const std::uint64_t len = load_u32le(p + W);
    const std::uint64_t room = size - d - header;
    if (id > kMaxRecordElementId || len < kMinRecordBodyBytes || len > room || room - len < 4 ||
        load_u32le(p + header + len) != len)
      break;
    spans.push_back({id, d + header, len, 0});
    d += header + len + 4;
  }
  return std::move(spans).take();
}

template <unsigned W, bool Plain>
std::uint64_t skip_complete(std::span<const std::uint8_t> buffer, std::uint64_t start,
                            std::uint64_t max_body_len) {
  const std::uint64_t size = buffer.size();
  constexpr std::uint64_t header = W + (Plain ? 4 : 8);
  constexpr std::uint64_t end_id = W == 4 ? std::numeric_limits<std::uint32_t>::max()
                                          : std::numeric_limits<std::uint64_t>::max();
  std::uint64_t a = start;
  while (a <= size && size - a >= header) {
    const std::uint8_t* p = buffer.data() + a;
    const std::uint64_t id = load_id(p, W);
    // Only the end record's id is all ones, which no record's can be: the
    // rest of its header is looked at there alone. It is stepped over whole:
    // one byte on, it can look like the start of a long record that is not
    // complete yet.
    if (id == end_id) {
      a += is_end_record(buffer, a, W, Plain) ? end_record_bytes(W, Plain) : 1;
      continue;
    }
    const std::uint64_t len = load_u32le(p + header - 4);
    const bool acceptable =
        id <= kMaxRecordElementId && len >= kMinRecordBodyBytes && len <= max_body_len;
    if (acceptable) {
      const std::uint64_t room = size - a - header;
      if (len > room || room - len < 4) return a;  // not complete yet
      bool whole = load_u32le(p + header + len) == len;
      // Id 0 is a real tagged record only with a matching check word.
      if (whole && !Plain && id == 0)
        whole = adler_matches(buffer, a + header, len, load_u32le(p + W));
      if (whole) {
        a += header + len + 4;
        continue;
      }
    }
    ++a;
  }
  return std::min(a, size);
}

}  // namespace

std::vector<RecordSpan> scan_tagged_records(std::span<const std::uint8_t> payload,
                                            unsigned id_width) {
  return tagged_scan(payload, id_width, nullptr);
}

std::vector<RecordSpan> scan_tagged_records_growing(std::span<const std::uint8_t> payload,
                                                    unsigned id_width, std::uint64_t& resume) {
  return tagged_scan(payload, id_width, &resume);
}

std::vector<RecordSpan> scan_plain_records(std::span<const std::uint8_t> payload,
                                           unsigned id_width) {
  check_width(id_width);
  return id_width == 4 ? plain_scan<4>(payload) : plain_scan<8>(payload);
}

std::vector<RecordSpan> scan_plain_records_any_width(std::span<const std::uint8_t> payload) {
  auto wide = scan_plain_records(payload, 8);
  auto narrow = scan_plain_records(payload, 4);
  return narrow.size() > wide.size() ? narrow : wide;
}

std::uint64_t skip_complete_records(std::span<const std::uint8_t> buffer, std::uint64_t start,
                                    unsigned id_width, bool plain, std::uint64_t max_body_len) {
  check_width(id_width);
  if (id_width == 4)
    return plain ? skip_complete<4, true>(buffer, start, max_body_len)
                 : skip_complete<4, false>(buffer, start, max_body_len);
  return plain ? skip_complete<8, true>(buffer, start, max_body_len)
               : skip_complete<8, false>(buffer, start, max_body_len);
}

std::optional<std::uint64_t> incomplete_record_end(std::span<const std::uint8_t> buffer,
                                                   std::uint64_t start, unsigned id_width,
                                                   bool plain, std::uint64_t max_body_len) {
  check_width(id_width);
  const std::uint64_t header = record_header_bytes(id_width, plain);
  if (start > buffer.size() || buffer.size() - start < header) return std::nullopt;
  if (is_end_record(buffer, start, id_width, plain)) return std::nullopt;
  const std::uint8_t* p = buffer.data() + start;
  const std::uint64_t id = load_id(p, id_width);
  const std::uint64_t len = load_u32le(p + header - 4);
  if (id > kMaxRecordElementId || len < kMinRecordBodyBytes || len > max_body_len)
    return std::nullopt;
  const std::uint64_t room = buffer.size() - start - header;
  if (len <= room && room - len >= 4) return std::nullopt;  // whole already
  return start + header + len + 4;
}

bool is_end_record(std::span<const std::uint8_t> payload, std::uint64_t offset, unsigned id_width,
                   bool plain) {
  check_width(id_width);
  const std::uint64_t header = record_header_bytes(id_width, plain);
  if (offset > payload.size() || payload.size() - offset < header + 4) return false;
  const std::uint8_t* p = payload.data() + offset;
  const std::uint64_t all_ones = id_width == 4 ? std::numeric_limits<std::uint32_t>::max()
                                               : std::numeric_limits<std::uint64_t>::max();
  if (load_id(p, id_width) != all_ones) return false;
  if (!plain && load_u32le(p + id_width) != kEmptyAdler32) return false;
  return load_u32le(p + header - 4) == 0 && load_u32le(p + header) == 0;
}

void append_record(std::vector<std::uint8_t>& out, std::uint64_t id,
                   std::span<const std::uint8_t> body, unsigned id_width, bool plain) {
  check_width(id_width);
  QUELMAR_CHECK(body.size() <= std::numeric_limits<std::uint32_t>::max(),
                "record body longer than its u32 length word");
  append_le(out, id, id_width);
  if (!plain) append_le(out, record_adler32(body), 4);
  append_le(out, body.size(), 4);
  out.insert(out.end(), body.begin(), body.end());
  append_le(out, body.size(), 4);
}

void append_end_record(std::vector<std::uint8_t>& out, unsigned id_width, bool plain) {
  append_le(out, id_width == 4 ? 0xFFFF'FFFFull : ~0ull, id_width);
  if (!plain) append_le(out, kEmptyAdler32, 4);
  append_le(out, 0, 4);
  append_le(out, 0, 4);
}

}  // namespace quelmar
