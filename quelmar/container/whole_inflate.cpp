#include "quelmar/container/whole_inflate.hpp"

#include <algorithm>
#include <cstring>
#include <memory>

#if QUELMAR_HAVE_LIBDEFLATE
#include <libdeflate.h>
#endif

#include "quelmar/base/endian.hpp"

namespace quelmar {
namespace {

// The smallest gzip header and the trailer.
constexpr std::size_t kGzipOverhead = 18;
// The first room when nothing better is known (`kFirstRoomPerByte`):
// "Formats/Latest" inflates to about three times its size, partition
// frames to about seven, the "Global/" members to between one and fifteen
// times, and "Global/Latest" to fourteen or fifteen (a family's to
// twenty-one), which its reader names. A member that does not fit is
// inflated again into twice the room: fourfold growth held 32 times the
// input for "Global/Latest", the peak of a small project's open, and a
// larger first room for every stream raised the peak of the projects whose
// schema stream is large.
constexpr std::uint64_t kRoomGrowth = 2;
constexpr std::uint64_t kLeastFirstRoom = 65536;
// A first room the caller guessed is taken up to this much per compressed
// byte: a guess read from where a trailer may not be (a stream with bytes
// after its member) is often far off.
constexpr std::uint64_t kMostGuessPerByte = 16;
// Output stays in the room it was made in when that is at most a third
// more than it needs: a room a kind of stream names is what its members
// inflate to at most, most of them to over three quarters of it, and a
// copy out of a room that fits held both at once.
constexpr std::uint64_t kMostKeptSlackPart = 3;
// Beyond any size a 64-bit process could hold: keeps `cap + 1` from wrapping.
constexpr std::uint64_t kLargestRoom = std::uint64_t{1} << 40;

#if QUELMAR_HAVE_LIBDEFLATE
// One decompressor per thread, made on first use: it holds no state
// between calls, and making one costs more than inflating a small member.
libdeflate_decompressor* thread_decompressor() {
  thread_local std::unique_ptr<libdeflate_decompressor, void (*)(libdeflate_decompressor*)>
      decompressor(libdeflate_alloc_decompressor(), libdeflate_free_decompressor);
  return decompressor.get();
}
#endif

bool keeps_room(std::uint64_t room, std::uint64_t size) {
  return size <= room && room - size <= size / kMostKeptSlackPart;
}

}  // namespace

void keep_or_copy_out(std::vector<std::uint8_t>& room, std::size_t size) {
  if (keeps_room(room.size(), size)) {
    room.resize(size);
    return;
  }
  std::vector<std::uint8_t> exact(room.begin(), room.begin() + static_cast<std::ptrdiff_t>(size));
  room = std::move(exact);
}

InflatedRoom keep_or_copy_out(InflatedRoom inflated, std::uint64_t room) {
  if (keeps_room(room, inflated.size)) return inflated;
  InflatedRoom exact;
  exact.room =
      std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(inflated.size));
  std::memcpy(exact.room.get(), inflated.room.get(), static_cast<std::size_t>(inflated.size));
  exact.size = inflated.size;
  exact.consumed = inflated.consumed;
  return exact;
}

std::optional<std::uint64_t> believable_stated_size(std::span<const std::uint8_t> member,
                                                    std::uint64_t cap) {
  if (member.size() <= kGzipOverhead) return std::nullopt;
  const std::uint64_t stated = load_u32le(member.data() + member.size() - 4);
  if (stated == 0 || stated > cap || stated > member.size() * kDeflateMaxRatio) return std::nullopt;
  return stated;
}

#if QUELMAR_HAVE_LIBDEFLATE
namespace {

template <class Bytes>
bool inflate_gzip_whole_into(std::span<const std::uint8_t> member, std::uint64_t stated, Bytes& out,
                             std::size_t& consumed) {
  libdeflate_decompressor* decompressor = thread_decompressor();
  if (!decompressor || member.size() <= kGzipOverhead || stated > member.size() * kDeflateMaxRatio)
    return false;
  const std::size_t start = out.size();
  out.resize(start + static_cast<std::size_t>(stated));
  std::size_t used = 0;
  std::size_t produced = 0;
  const libdeflate_result result = libdeflate_gzip_decompress_ex(
      decompressor, member.data(), member.size(), out.data() + start, stated, &used, &produced);
  if (result != LIBDEFLATE_SUCCESS || produced != stated) {
    out.resize(start);
    return false;
  }
  consumed = used;
  return true;
}

}  // namespace

bool inflate_gzip_whole(std::span<const std::uint8_t> member, std::uint64_t stated,
                        std::vector<std::uint8_t>& out, std::size_t& consumed) {
  return inflate_gzip_whole_into(member, stated, out, consumed);
}

bool inflate_gzip_whole(std::span<const std::uint8_t> member, std::uint64_t stated,
                        UninitBytes& out, std::size_t& consumed) {
  return inflate_gzip_whole_into(member, stated, out, consumed);
}

namespace {

// The rooms a raw stream is inflated in: the first (the caller's guess when
// it is between one byte and 16 times the input, else `per_byte` times the
// input) and the most it grows to, one byte past the cap so that more tells
// the caller it is over.
struct InflateRooms {
  std::uint64_t first = 0;
  std::uint64_t most = 0;
};

InflateRooms inflate_rooms(std::size_t input_size, std::uint64_t cap, std::uint64_t first_room,
                           std::uint64_t per_byte) {
  const std::uint64_t most = std::min({cap, input_size * kDeflateMaxRatio, kLargestRoom}) + 1;
  const std::uint64_t guess = first_room > 0 && first_room <= input_size * kMostGuessPerByte
                                  ? first_room
                                  : std::max(kLeastFirstRoom, input_size * per_byte);
  return {std::min(most, guess), most};
}

}  // namespace

std::optional<WholeInflate> inflate_raw_whole(std::span<const std::uint8_t> input,
                                              std::uint64_t cap, std::uint64_t first_room,
                                              std::uint64_t room_per_byte) {
  libdeflate_decompressor* decompressor = thread_decompressor();
  if (!decompressor || input.empty()) return std::nullopt;
  const std::uint64_t per_byte = std::clamp<std::uint64_t>(room_per_byte, 1, kDeflateMaxRatio);
  const auto [first, most] = inflate_rooms(input.size(), cap, first_room, per_byte);
  std::uint64_t room = first;
  // The first room a kind of stream names is made in the result itself and
  // kept there with up to a third more than the output: copied out of a
  // room of its own, both were held at once, the peak of a small project's
  // open, where "Global/Latest" inflates to twice the file. Any other room
  // (guessed, or grown) is unzeroed, so that the pages the output does not
  // reach are never touched, and the output is copied out at its exact
  // length: the result never holds more slack than a third of itself.
  bool named = room_per_byte != kFirstRoomPerByte;
  for (;;) {
    std::size_t used = 0;
    std::size_t produced = 0;
    WholeInflate result;
    libdeflate_result r;
    if (named) {
      result.bytes.resize(static_cast<std::size_t>(room));
      r = libdeflate_deflate_decompress_ex(decompressor, input.data(), input.size(),
                                           result.bytes.data(), static_cast<std::size_t>(room),
                                           &used, &produced);
      if (r == LIBDEFLATE_SUCCESS) keep_or_copy_out(result.bytes, produced);
    } else {
      const auto buffer =
          std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(room));
      r = libdeflate_deflate_decompress_ex(decompressor, input.data(), input.size(), buffer.get(),
                                           static_cast<std::size_t>(room), &used, &produced);
      if (r == LIBDEFLATE_SUCCESS) result.bytes.assign(buffer.get(), buffer.get() + produced);
    }
    if (r == LIBDEFLATE_SUCCESS) {
      result.consumed = used;
      return result;
    }
    if (r != LIBDEFLATE_INSUFFICIENT_SPACE || room == most) return std::nullopt;
    room = std::min(most, room * kRoomGrowth);
    named = false;
  }
}

namespace {

// `input` inflated in one call into `room` unzeroed bytes, `result` holding
// the output when that succeeds.
libdeflate_result inflate_raw_once(libdeflate_decompressor* decompressor,
                                   std::span<const std::uint8_t> input, std::uint64_t room,
                                   InflatedRoom& result) {
  result.room = std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(room));
  std::size_t used = 0;
  std::size_t produced = 0;
  const libdeflate_result r =
      libdeflate_deflate_decompress_ex(decompressor, input.data(), input.size(), result.room.get(),
                                       static_cast<std::size_t>(room), &used, &produced);
  if (r == LIBDEFLATE_SUCCESS) {
    result.size = produced;
    result.consumed = used;
  }
  return r;
}

}  // namespace

std::optional<InflatedRoom> inflate_raw_in_room(std::span<const std::uint8_t> input,
                                                std::uint64_t cap, std::uint64_t first_room) {
  libdeflate_decompressor* decompressor = thread_decompressor();
  if (!decompressor || input.empty()) return std::nullopt;
  const auto [first, most] = inflate_rooms(input.size(), cap, first_room, kFirstRoomPerByte);
  std::uint64_t room = first;
  for (;;) {
    InflatedRoom result;
    const libdeflate_result r = inflate_raw_once(decompressor, input, room, result);
    if (r == LIBDEFLATE_SUCCESS) return result;
    if (r != LIBDEFLATE_INSUFFICIENT_SPACE || room == most) return std::nullopt;
    room = std::min(most, room * kRoomGrowth);
  }
}

std::optional<InflatedRoom> inflate_raw_in_exact_room(std::span<const std::uint8_t> input,
                                                      std::uint64_t room) {
  libdeflate_decompressor* decompressor = thread_decompressor();
  if (!decompressor || input.empty() || room == 0 ||
      room > std::min(input.size() * kDeflateMaxRatio, kLargestRoom) + 1)
    return std::nullopt;
  InflatedRoom result;
  if (inflate_raw_once(decompressor, input, room, result) != LIBDEFLATE_SUCCESS)
    return std::nullopt;
  return result;
}
#else
bool inflate_gzip_whole(std::span<const std::uint8_t>, std::uint64_t, std::vector<std::uint8_t>&,
                        std::size_t&) {
  return false;
}

bool inflate_gzip_whole(std::span<const std::uint8_t>, std::uint64_t, UninitBytes&, std::size_t&) {
  return false;
}

std::optional<WholeInflate> inflate_raw_whole(std::span<const std::uint8_t>, std::uint64_t,
                                              std::uint64_t, std::uint64_t) {
  return std::nullopt;
}

std::optional<InflatedRoom> inflate_raw_in_room(std::span<const std::uint8_t>, std::uint64_t,
                                                std::uint64_t) {
  return std::nullopt;
}

std::optional<InflatedRoom> inflate_raw_in_exact_room(std::span<const std::uint8_t>,
                                                      std::uint64_t) {
  return std::nullopt;
}
#endif

}  // namespace quelmar
