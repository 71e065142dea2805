#pragma once

// Inflating a deflate stream or a gzip member in one call, into room for
// its whole output: about twice as fast as zlib streaming it, and what
// every member of a Revit file goes through first (partition frames,
// "Formats/Latest", the "Global/" streams, the element table). Each call
// either succeeds with exactly what zlib would have produced for the same
// bytes, or reports that it did not take them: the caller then reads them
// with zlib as before, whose answers (errors, partial output of data that
// runs out, lenient reads of bad trailers) stay the reference.
//
// The room is never more than the caller's cap plus one byte, nor more
// than deflate could expand the input to, so a size stated by a damaged
// file never becomes an allocation of that size on its own word.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "quelmar/base/uninit_bytes.hpp"

namespace quelmar {

// Deflate cannot expand one input byte to more than 1032 output bytes.
inline constexpr std::uint64_t kDeflateMaxRatio = 1032;

// The inflated size a gzip member's trailer states (its last four bytes),
// when the member is long enough to hold a header and a trailer and the
// size is one its bytes could inflate to and `cap` allows; else nothing.
std::optional<std::uint64_t> believable_stated_size(std::span<const std::uint8_t> member,
                                                    std::uint64_t cap);

// The whole gzip member at the start of `member`, its CRC-32 and length
// checked, appended to `out` in one call into exactly `stated` bytes of
// room. `consumed` is set to the member's length (header to trailer). False
// and `out` unchanged when libdeflate does not take it or the build has no
// libdeflate. The room is written whole before it is kept, so a buffer that
// grows without zeroing (the partition frames') is never zeroed first.
bool inflate_gzip_whole(std::span<const std::uint8_t> member, std::uint64_t stated,
                        std::vector<std::uint8_t>& out, std::size_t& consumed);
bool inflate_gzip_whole(std::span<const std::uint8_t> member, std::uint64_t stated,
                        UninitBytes& out, std::size_t& consumed);

struct WholeInflate {
  std::vector<std::uint8_t> bytes;
  std::uint64_t consumed = 0;  // compressed bytes up to the end of the deflate stream
};

// What a deflate stream is first given room for per compressed byte when
// nothing better is known.
inline constexpr std::uint64_t kFirstRoomPerByte = 8;

// The raw deflate stream at the start of `input`, ended within it, of at
// most `cap` + 1 bytes (more tells the caller it is over its cap). The
// room starts at `first_room` when that is at most 16 times the input
// (else, as with 0, at `room_per_byte` times the input) and grows twofold
// when the output does not fit, inflating again: a caller that knows what
// its kind of stream inflates to names it in `room_per_byte`, so that its
// streams inflate once. The result holds at most a third more room than
// its bytes when `room_per_byte` is named (not the usual first room) and
// the first room fits, and none otherwise. Nothing when libdeflate does
// not take the data.
std::optional<WholeInflate> inflate_raw_whole(std::span<const std::uint8_t> input,
                                              std::uint64_t cap, std::uint64_t first_room,
                                              std::uint64_t room_per_byte = kFirstRoomPerByte);

// The raw deflate stream at the start of `input` inflated in one call, for
// a caller that only reads the output (a trailer's check) and keeps none
// of it: the room the output was made in is the result, never copied out
// of. The room starts at `first_room` when that is between one byte and 16
// times the input, else at `kFirstRoomPerByte` times the input, and grows
// twofold while the output does not fit, to at most `cap` + 1 bytes (more
// tells the caller it is over its cap). Nothing when libdeflate does not
// take the data.
struct InflatedRoom {
  std::unique_ptr<std::uint8_t[]> room;
  std::uint64_t size = 0;      // of the output, at the room's start
  std::uint64_t consumed = 0;  // compressed bytes up to the end of the deflate stream

  std::span<const std::uint8_t> bytes() const {
    return {room.get(), static_cast<std::size_t>(size)};
  }
};
std::optional<InflatedRoom> inflate_raw_in_room(std::span<const std::uint8_t> input,
                                                std::uint64_t cap, std::uint64_t first_room);

// The raw deflate stream at the start of `input` inflated in one call into
// exactly `room` bytes, never zeroed, for a caller that reads a stream
// otherwise when it does not fit: nothing, and no second call, when the
// output needs more room or libdeflate does not take the data; nothing
// before any allocation when `room` is 0 or more than one byte past what
// deflate could expand the input to. The caller bounds `room`.
std::optional<InflatedRoom> inflate_raw_in_exact_room(std::span<const std::uint8_t> input,
                                                      std::uint64_t room);

// Output of `size` bytes at the start of its room, kept in that room when
// the room is at most a third more than it (a room a kind of stream names
// fits most of its members that closely), else copied out into a room of
// exactly its length: a result never holds more slack than a third of
// itself, and a room that fits is never held beside a copy of its bytes.
// The room of a vector is its size.
void keep_or_copy_out(std::vector<std::uint8_t>& room, std::size_t size);
InflatedRoom keep_or_copy_out(InflatedRoom inflated, std::uint64_t room);

}  // namespace quelmar
