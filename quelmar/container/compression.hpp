#pragma once

// The gzip layer of the reading side. Almost every stream of a Revit file
// holds gzip members: "Formats/Latest" starts with one, the "Global/" streams
// hold one after an 8-byte prefix, and every partition frame is one. Revit's
// trailers are not always right, so the tolerant paths ignore them; output is
// always bounded, because the sizes come from the file.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "quelmar/base/error.hpp"
#include "quelmar/base/limits.hpp"
#include "quelmar/container/whole_inflate.hpp"

namespace quelmar {

// Every decoder reads its input straight from the caller's bytes, at most
// this much per call into the decompressor.
inline constexpr std::size_t gzip_input_buffer_bytes = 32768;
// Output step of `inflate_gzip_frame`'s lenient path, and the least output
// its strict path starts with.
inline constexpr std::size_t frame_output_step_bytes = 65536;
// Largest output `inflate_gzip_frame` hands back, on either of its paths.
inline constexpr std::uint64_t frame_output_bound_bytes = max_inflated_bytes;
// Output cap of `inflate_first_gzip_member`.
inline constexpr std::uint64_t default_member_cap_bytes = max_inflated_bytes;

// The first room for the member of the stream `stream_name`, per stored
// byte of the stream: what that stream's member inflates to at most in real
// files, where it is more than the usual first room. The size of a
// member its stream goes on past is not known before it is inflated, and a
// member that does not fit its room is inflated again.
std::uint64_t member_room_per_byte(std::string_view stream_name);

// Length of the gzip member header (RFC 1952, optional fields included) at
// `offset`, or nothing when no complete header starts there.
std::optional<std::size_t> parse_gzip_header(std::span<const std::uint8_t> bytes,
                                             std::size_t offset);

// Inflates the deflate data behind the gzip header at `offset`, at most `cap`
// bytes. Whatever follows the deflate data (trailer, further members) is not
// read, and deflate data that simply runs out ends the output. The member's
// size is not known before it is inflated (a stream goes on past its
// member's trailer): `room_per_byte` is what the caller's kind of stream
// inflates to per stored byte, the first room made for it. The first room
// is the size the bytes' last four state where that is believable, or
// `first_room` when that is not 0: a caller whose streams go on past their
// member knows those four bytes state nothing.
RvtResult<std::vector<std::uint8_t>> inflate_after_gzip_header(
    std::span<const std::uint8_t> bytes, std::size_t offset, std::uint64_t cap,
    std::uint64_t room_per_byte = kFirstRoomPerByte, std::uint64_t first_room = 0);

// Inflates one partition frame member. A member that decodes with a good
// trailer is taken as it is; otherwise the deflate data is read leniently,
// members back to back, keeping what decoded before a member went bad.
// `size_hint` only sizes the first allocation. Output beyond
// `frame_output_bound_bytes` is refused with a `DecompressionLimit` error.
RvtResult<std::vector<std::uint8_t>> inflate_gzip_frame(std::span<const std::uint8_t> member,
                                                        std::uint64_t size_hint);

struct InflatedMember {
  std::size_t offset = 0;  // where the gzip header was taken to start
  std::vector<std::uint8_t> bytes;
};

// Where the first gzip member of a stream whose prefix length varies is
// taken to start: the first 1F 8B 08 signature, or offset 8 when there is
// none.
std::size_t first_gzip_member_offset(std::span<const std::uint8_t> bytes);

// Inflates the first gzip member of a stream whose prefix length varies, at
// `first_gzip_member_offset`. `room_per_byte` as for
// `inflate_after_gzip_header`.
RvtResult<InflatedMember> inflate_first_gzip_member(
    std::span<const std::uint8_t> bytes, std::uint64_t room_per_byte = kFirstRoomPerByte);

// The same member inflated in one call into one room of exactly
// `room_per_byte` (1 to `kDeflateMaxRatio`, clamped) times the stream's
// bytes behind its header (its deflate data, and what follows it), for a
// caller that streams it otherwise: nothing, before any allocation, when
// that room is over `budget` (or the member cap), and nothing, without a
// second call in a greater room, when the output fills it, libdeflate does
// not take the data (bad, or running out) or no header parses, so that the
// caller's streaming read keeps its answers. The room is never zeroed, and
// is handed back with the bytes as `keep_or_copy_out` keeps a room.
std::optional<InflatedRoom> inflate_first_gzip_member_within(std::span<const std::uint8_t> bytes,
                                                             std::uint64_t room_per_byte,
                                                             std::uint64_t budget);

}  // namespace quelmar
