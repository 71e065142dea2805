#include "quelmar/container/compression.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include <fmt/format.h>
#include <zlib.h>

#include "quelmar/base/check.hpp"
#include "quelmar/base/endian.hpp"
#include "quelmar/container/whole_inflate.hpp"

namespace quelmar {
namespace {

constexpr std::uint8_t flag_hcrc = 0x02;
constexpr std::uint8_t flag_extra = 0x04;
constexpr std::uint8_t flag_name = 0x08;
constexpr std::uint8_t flag_comment = 0x10;

// Raw deflate has no header of its own; gzip wrapping makes zlib check the
// header and the CRC-32 / length trailer.
constexpr int raw_deflate_window_bits = -15;
constexpr int gzip_only_window_bits = 15 + 16;

constexpr std::size_t tolerant_initial_capacity = 65536;
constexpr std::size_t frame_lenient_initial_capacity = 1048576;

// One zlib inflater fed from a span in pieces of `gzip_input_buffer_bytes`.
class Inflater {
 public:
  explicit Inflater(int window_bits) {
    ok_ = inflateInit2(&strm_, window_bits) == Z_OK;
    // Only an allocation failure makes inflateInit2 refuse valid arguments.
    QUELMAR_CHECK(ok_, "zlib inflater could not be set up");
  }
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;
  ~Inflater() { inflateEnd(&strm_); }

  // Starts a new member over `input`; `consumed()` counts from here.
  void reset(std::span<const std::uint8_t> input) {
    inflateReset(&strm_);
    input_ = input;
    fed_ = 0;
    strm_.next_in = nullptr;
    strm_.avail_in = 0;
  }

  enum class Step { Progress, End, Stalled, Error };

  // Inflates into `dest` until it is full, the stream ends, the input runs
  // out or the data is bad; `produced` is what landed in `dest`.
  Step run(std::span<std::uint8_t> dest, std::size_t& produced) {
    strm_.next_out = dest.data();
    strm_.avail_out = static_cast<uInt>(dest.size());
    Step step = Step::Progress;
    while (strm_.avail_out > 0) {
      if (strm_.avail_in == 0 && fed_ < input_.size()) {
        const std::size_t piece = std::min(gzip_input_buffer_bytes, input_.size() - fed_);
        // zlib's interface is not const-correct; it never writes the input.
        strm_.next_in = const_cast<Bytef*>(input_.data() + fed_);
        strm_.avail_in = static_cast<uInt>(piece);
        fed_ += piece;
      }
      const int ret = inflate(&strm_, Z_NO_FLUSH);
      if (ret == Z_STREAM_END) {
        step = Step::End;
        break;
      }
      if (ret == Z_BUF_ERROR) {
        // No progress possible: the input is used up before the stream ended.
        step = Step::Stalled;
        break;
      }
      if (ret != Z_OK) {
        step = Step::Error;
        break;
      }
    }
    produced = dest.size() - strm_.avail_out;
    return step;
  }

  std::uint64_t consumed() const { return strm_.total_in; }
  std::string error_text() const {
    return strm_.msg != nullptr ? std::string(strm_.msg) : std::string("invalid deflate data");
  }

 private:
  z_stream strm_{};
  bool ok_ = false;
  std::span<const std::uint8_t> input_;
  std::size_t fed_ = 0;
};

std::size_t saturating_times4(std::size_t n) {
  return n > std::numeric_limits<std::size_t>::max() / 4 ? std::numeric_limits<std::size_t>::max()
                                                         : n * 4;
}

// The most output a deflate stream of `input_len` bytes can produce, and so
// the most worth reserving on the strength of a size hint from the file.
std::uint64_t reservation_for(std::uint64_t hint, std::uint64_t input_len, std::uint64_t cap) {
  const std::uint64_t possible = input_len * kDeflateMaxRatio + frame_output_step_bytes;
  return std::min({hint, cap, possible});
}

RvtError would_exceed(std::size_t offset, std::uint64_t cap) {
  return RvtError::decompression_limit(
      fmt::format("DEFLATE at offset {} would exceed {} bytes", offset, cap));
}

bool has_gzip_signature(std::span<const std::uint8_t> bytes, std::size_t at) {
  return at + 3 <= bytes.size() && bytes[at] == 0x1f && bytes[at + 1] == 0x8b &&
         bytes[at + 2] == 0x08;
}

// Strict attempt of a frame: a whole gzip member with its trailer checked.
// Nothing on failure, except a refusal when the output passes the bound.
//
// zlib inflates straight into the output: going through a bounce buffer made
// it keep its own 32 KiB window copy after every step and resolve distances
// through that window, which cost a fifth of the throughput.
std::optional<RvtResult<std::vector<std::uint8_t>>> inflate_strict_member(
    std::span<const std::uint8_t> member, std::uint64_t size_hint) {
  if (const auto stated = believable_stated_size(member, frame_output_bound_bytes)) {
    std::vector<std::uint8_t> whole;
    std::size_t consumed = 0;
    if (inflate_gzip_whole(member, *stated, whole, consumed))
      return RvtResult<std::vector<std::uint8_t>>(std::move(whole));
  }
  Inflater inflater(gzip_only_window_bits);
  inflater.reset(member);
  // One byte past the hint (or the bound) shows whether the data goes on
  // without a second round of growth.
  const std::size_t limit = static_cast<std::size_t>(frame_output_bound_bytes) + 1;
  std::size_t capacity =
      static_cast<std::size_t>(reservation_for(size_hint, member.size(), frame_output_bound_bytes));
  capacity = std::min(std::max(capacity + 1, frame_output_step_bytes), limit);
  std::vector<std::uint8_t> out(capacity);
  std::size_t filled = 0;
  for (;;) {
    std::size_t k = 0;
    const auto state = inflater.run(std::span<std::uint8_t>(out).subspan(filled), k);
    filled += k;
    if (state == Inflater::Step::Error || state == Inflater::Step::Stalled) return std::nullopt;
    if (filled > frame_output_bound_bytes) {
      return RvtResult<std::vector<std::uint8_t>>(fail(would_exceed(0, frame_output_bound_bytes)));
    }
    if (state == Inflater::Step::End) break;
    // The output is full and the member goes on: grow it.
    out.resize(std::min(std::max(out.size() * 2, frame_output_step_bytes), limit));
  }
  if (filled == 0) return std::nullopt;
  out.resize(filled);
  return RvtResult<std::vector<std::uint8_t>>(std::move(out));
}

}  // namespace

std::uint64_t member_room_per_byte(std::string_view stream_name) {
  // "Global/Latest" inflates to 14 or 15 times its stored bytes in a
  // project (21 in a family, which takes a second inflate): room for 16
  // makes it one inflate, where the usual room made it two, and a room
  // that fits it closely is what its bytes are kept in. Room for 22 held
  // a third more at the peak of a small project's open. The element table and the
  // document increment table inflate to up to nine or ten times (seven and
  // three for most): with the usual room a third of the element tables
  // were inflated twice.
  if (stream_name == "Global/Latest") return 16;
  if (stream_name == "Global/ElemTable" || stream_name == "Global/DocumentIncrementTable")
    return 10;
  return kFirstRoomPerByte;
}

std::optional<std::size_t> parse_gzip_header(std::span<const std::uint8_t> bytes,
                                             std::size_t offset) {
  const std::size_t n = bytes.size();
  if (offset > n || n - offset < 4 || !has_gzip_signature(bytes, offset)) return std::nullopt;
  const std::uint8_t flags = bytes[offset + 3];
  std::size_t p = offset + 10;
  if (flags & flag_extra) {
    if (n - offset < 12) return std::nullopt;
    p = offset + 12 + load_u16le(bytes.data() + offset + 10);
  }
  for (const std::uint8_t text_flag : {flag_name, flag_comment}) {
    if (!(flags & text_flag)) continue;
    if (p >= n) return std::nullopt;
    const auto* zero = static_cast<const std::uint8_t*>(std::memchr(bytes.data() + p, 0, n - p));
    if (zero == nullptr) return std::nullopt;
    p = static_cast<std::size_t>(zero - bytes.data()) + 1;
  }
  if (flags & flag_hcrc) p += 2;
  if (p > n) return std::nullopt;
  return p - offset;
}

RvtResult<std::vector<std::uint8_t>> inflate_after_gzip_header(std::span<const std::uint8_t> bytes,
                                                               std::size_t offset,
                                                               std::uint64_t cap,
                                                               std::uint64_t room_per_byte,
                                                               std::uint64_t first_room) {
  const auto header = parse_gzip_header(bytes, offset);
  if (!header) return fail(RvtError::decompression_failed("no gzip header"));
  const std::size_t data_start = offset + *header;
  const auto deflate = bytes.subspan(data_start);
  // A member that ends the bytes states its size in its trailer: room for
  // exactly that is the one call's best first guess.
  const std::uint64_t stated =
      first_room != 0 ? first_room : believable_stated_size(bytes.subspan(offset), cap).value_or(0);
  if (auto whole = inflate_raw_whole(deflate, cap, stated, room_per_byte)) {
    if (whole->bytes.size() > cap) return fail(would_exceed(offset, cap));
    return std::move(whole->bytes);
  }

  // Inflated straight into the output (see `inflate_strict_member`), which
  // starts at four times the input and doubles; one byte past `cap` shows
  // that the data goes on.
  const std::uint64_t limit = cap == std::numeric_limits<std::uint64_t>::max() ? cap : cap + 1;
  std::vector<std::uint8_t> out(static_cast<std::size_t>(std::min<std::uint64_t>(
      std::max<std::uint64_t>(saturating_times4(deflate.size()), tolerant_initial_capacity),
      limit)));
  Inflater inflater(raw_deflate_window_bits);
  inflater.reset(deflate);
  std::size_t filled = 0;
  for (;;) {
    std::size_t k = 0;
    const auto state = inflater.run(std::span<std::uint8_t>(out).subspan(filled), k);
    filled += k;
    if (state == Inflater::Step::Error) {
      return fail(RvtError::decompression_failed(
          fmt::format("DEFLATE at offset {}: {}", offset, inflater.error_text())));
    }
    if (filled > cap) return fail(would_exceed(offset, cap));
    if (state != Inflater::Step::Progress) break;
    if (out.size() >= limit) return fail(would_exceed(offset, cap));
    out.resize(static_cast<std::size_t>(
        std::min<std::uint64_t>(std::max<std::size_t>(out.size(), 1) * 2, limit)));
  }
  out.resize(filled);
  // No shrink_to_fit: it would copy the whole output once more.
  return out;
}

RvtResult<std::vector<std::uint8_t>> inflate_gzip_frame(std::span<const std::uint8_t> member,
                                                        std::uint64_t size_hint) {
  const std::size_t n = member.size();
  const bool gzip = n >= 11 && member[0] == 0x1f && member[1] == 0x8b;
  if (gzip && member[2] == 0x08) {
    if (auto strict = inflate_strict_member(member, size_hint)) return std::move(*strict);
  }

  // Lenient path: Revit writes members whose trailers do not match, and
  // several members back to back; take what decodes.
  std::vector<std::uint8_t> out;
  out.reserve(reservation_for(size_hint, n, frame_lenient_initial_capacity));
  std::vector<std::uint8_t> step(frame_output_step_bytes);
  Inflater inflater(raw_deflate_window_bits);
  std::size_t start = gzip ? 10 : 0;
  bool first_member = true;
  while (start < n) {
    const std::size_t member_offset = gzip ? start - 10 : start;
    const std::size_t member_out_start = out.size();
    inflater.reset(member.subspan(start));
    bool failed = false;
    for (;;) {
      std::size_t k = 0;
      const auto state = inflater.run(step, k);
      if (k > frame_output_bound_bytes - out.size()) {
        return fail(would_exceed(member_offset, frame_output_bound_bytes));
      }
      out.insert(out.end(), step.begin(), step.begin() + static_cast<std::ptrdiff_t>(k));
      if (state == Inflater::Step::Error) {
        failed = true;
        break;
      }
      if (k == 0 || state != Inflater::Step::Progress) break;
    }
    if (failed) {
      if (!first_member) out.resize(member_out_start);
      break;
    }
    const std::uint64_t consumed = inflater.consumed();
    if (consumed == 0 || out.size() == member_out_start) break;
    const std::size_t end = start + static_cast<std::size_t>(consumed);
    if (gzip) {
      // A following member is expected behind the 8-byte trailer, with a
      // plain 10-byte header.
      if (end > n || n - end < 18 || !has_gzip_signature(member, end + 8)) break;
      start = end + 18;
    } else {
      start = end;
    }
    first_member = false;
  }
  if (out.empty()) return fail(RvtError::decompression_failed("Failed to inflate frame"));
  return out;
}

std::size_t first_gzip_member_offset(std::span<const std::uint8_t> bytes) {
  if (bytes.size() > 2) {
    for (std::size_t s = 0; s + 3 <= bytes.size(); ++s)
      if (has_gzip_signature(bytes, s)) return s;
  }
  return 8;
}

RvtResult<InflatedMember> inflate_first_gzip_member(std::span<const std::uint8_t> bytes,
                                                    std::uint64_t room_per_byte) {
  const std::size_t offset = first_gzip_member_offset(bytes);
  auto inflated = inflate_after_gzip_header(bytes, offset, default_member_cap_bytes, room_per_byte);
  if (!inflated) return fail(std::move(inflated.error()));
  return InflatedMember{offset, std::move(*inflated)};
}

std::optional<InflatedRoom> inflate_first_gzip_member_within(std::span<const std::uint8_t> bytes,
                                                             std::uint64_t room_per_byte,
                                                             std::uint64_t budget) {
  const std::size_t offset = first_gzip_member_offset(bytes);
  const auto header = parse_gzip_header(bytes, offset);
  if (!header) return std::nullopt;
  const auto deflate = bytes.subspan(offset + *header);
  // One room, of what the caller's kind of stream inflates to at most, and
  // one call: a member that needs more is the caller's to stream, not to
  // inflate again into a greater room beside the first. No first room is
  // guessed from the stream's last four bytes: bytes follow the member's
  // trailer in every stream this serves.
  const std::uint64_t room =
      deflate.size() * std::clamp<std::uint64_t>(room_per_byte, 1, kDeflateMaxRatio);
  if (deflate.empty() || room > std::min(budget, default_member_cap_bytes)) return std::nullopt;
  // The room is not zeroed first (zeroing it cost as much as a third of
  // the inflate). Output that fills it may go on past it.
  auto whole = inflate_raw_in_exact_room(deflate, room);
  if (!whole || whole->size >= room) return std::nullopt;
  // In the older files the member inflates to a fifth of its room: copied
  // out, the room goes at once.
  return keep_or_copy_out(std::move(*whole), room);
}

}  // namespace quelmar
