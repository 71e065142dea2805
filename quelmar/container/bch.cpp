#include "quelmar/container/bch.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

#include <zlib.h>

#include "quelmar/base/check.hpp"
#include "quelmar/base/endian.hpp"
#include "quelmar/container/bch_parity.hpp"
#include "quelmar/container/crc32.hpp"
#include "quelmar/container/whole_inflate.hpp"

namespace quelmar {
namespace {

struct BlockCode {
  unsigned width;
  unsigned tap;
  unsigned padding_bits;
  std::uint64_t max_read_len;   // longest block read with this code
  std::uint64_t max_write_len;  // longest block the writer makes with it
};

// The codes of Revit's blocks, by block length. Short blocks use narrow codes
// (and the three narrowest share a 4-bit padding count); the reader's length
// ranges are those of the files, their cut-offs placed inside the gaps
// between the lengths Revit writes.
constexpr std::array<BlockCode, 6> block_codes = {{
    {4, 3, 4, 150, 145},                                                          // x^4 + x + 1
    {5, 3, 4, 308, 307},                                                          // x^5 + x^2 + 1
    {6, 5, 4, 612, 607},                                                          // x^6 + x + 1
    {7, 6, 5, 1341, 1318},                                                        // x^7 + x + 1
    {9, 5, 7, 5175, 5174},                                                        // x^9 + x^4 + 1
    {11, 9, 9, std::numeric_limits<std::uint64_t>::max(), checksum_block_bytes},  // x^11 + x^2 + 1
}};

const BlockCode& code_for_length(std::uint64_t block_len) {
  for (const BlockCode& code : block_codes)
    if (block_len <= code.max_read_len) return code;
  return block_codes.back();
}

// Bit k of the block, bit 0 the least significant of byte 0.
unsigned block_bit(std::span<const std::uint8_t> block, std::uint64_t k) {
  return (block[k >> 3] >> (k & 7)) & 1u;
}

}  // namespace

ChecksumBlockGeometry checksum_block_geometry(std::uint64_t block_len) {
  const BlockCode& code = code_for_length(block_len);
  ChecksumBlockGeometry g;
  g.block_len = block_len;
  g.width = code.width;
  g.tap = code.tap;
  g.padding_bits = code.padding_bits;
  // No real block comes near this; it only keeps 8 × L from overflowing for
  // a length no span can have.
  const std::uint64_t bits = std::min<std::uint64_t>(block_len, std::uint64_t{1} << 60) * 8;
  const std::uint64_t natural_len = (std::uint64_t{1} << code.width) - 1;
  const std::uint64_t q = bits / natural_len;
  if (q > 64) {
    g.rows = (q % 2 == 1) ? q : q - 1;
    g.cols = natural_len;
  } else {
    // Too few bits for 65 full codewords: 65 shortened ones instead.
    g.rows = 65;
    g.cols = bits / 65;
  }
  // A block too short for its own parity columns carries nothing; computed
  // naively the counts below would go negative (and wrap).
  if (g.cols > g.width) g.data_bits = g.rows * (g.cols - g.width);
  if (g.data_bits >= g.padding_bits) g.capacity = (g.data_bits - g.padding_bits) / 8;
  g.encodable = block_len >= 1 && block_len <= checksum_block_bytes && g.cols > g.width &&
                g.data_bits >= g.padding_bits;
  return g;
}

ChecksumBlockInfo checksum_block_payload_len(std::span<const std::uint8_t> block) {
  const ChecksumBlockGeometry g = checksum_block_geometry(block.size());
  ChecksumBlockInfo info;
  info.block_len = block.size();
  if (g.data_bits >= g.padding_bits && g.data_bits > 0) {
    const std::uint64_t first = g.padding_count_bit();
    for (unsigned i = 0; i < g.padding_bits; ++i)
      info.padding |= std::uint64_t{block_bit(block, first + i)} << i;
  }
  info.payload_len = info.padding <= g.capacity ? g.capacity - info.padding : 0;
  return info;
}

namespace {

// Every block length whose geometry fills it exactly, with its capacity, per
// code: the lengths the writer chooses from. Capacities rise with the length
// within a code, so the shortest block for a payload is a binary search.
struct WriterLength {
  std::uint64_t block_len;
  std::uint64_t capacity;
};

const std::array<std::vector<WriterLength>, block_codes.size()>& writer_lengths() {
  static const auto table = [] {
    std::array<std::vector<WriterLength>, block_codes.size()> t;
    for (std::uint64_t len = 1; len <= checksum_block_bytes; ++len) {
      const ChecksumBlockGeometry g = checksum_block_geometry(len);
      if (!g.encodable || (g.code_bits() + 7) / 8 != len) continue;
      for (std::size_t c = 0; c < block_codes.size(); ++c) {
        if (block_codes[c].width != g.width || len > block_codes[c].max_write_len) continue;
        QUELMAR_CHECK(t[c].empty() || t[c].back().capacity < g.capacity,
                      "block capacities rise with the length within one code");
        t[c].push_back({len, g.capacity});
      }
    }
    return t;
  }();
  return table;
}

}  // namespace

std::optional<ChecksumBlockInfo> final_checksum_block_layout(std::uint64_t payload_len) {
  const auto& lengths = writer_lengths();
  for (std::size_t c = 0; c < block_codes.size(); ++c) {
    const auto& options = lengths[c];
    if (options.empty() || options.back().capacity < payload_len) continue;
    const auto it =
        std::partition_point(options.begin(), options.end(),
                             [&](const WriterLength& w) { return w.capacity < payload_len; });
    const std::uint64_t padding = it->capacity - payload_len;
    // Consecutive capacities of one code are never further apart than its
    // padding count can say, and each code starts below where the one before
    // it ends; the test over every payload size holds this.
    QUELMAR_CHECK(padding < (std::uint64_t{1} << block_codes[c].padding_bits),
                  "the padding count of a chosen block fits its field");
    return ChecksumBlockInfo{payload_len, padding, it->block_len};
  }
  return std::nullopt;
}

ChecksumBlockSplit split_checksum_blocks(std::span<const std::uint8_t> bytes) {
  ChecksumBlockSplit split;
  split.blocks.reserve(bytes.size() / checksum_block_bytes + 1);
  // Payloads are at most the blocks, so the input size bounds the output.
  split.payload.reserve(bytes.size());
  for (std::size_t at = 0; at < bytes.size(); at += checksum_block_bytes)
    append_checksum_block(
        bytes.subspan(at, std::min<std::size_t>(checksum_block_bytes, bytes.size() - at)), split);
  return split;
}

void append_checksum_block(std::span<const std::uint8_t> block, ChecksumBlockSplit& split) {
  const ChecksumBlockInfo info = checksum_block_payload_len(block);
  split.payload.insert(split.payload.end(), block.begin(),
                       block.begin() + static_cast<std::ptrdiff_t>(info.payload_len));
  split.blocks.push_back(info);
}

ChecksumBlockSplit split_checksum_blocks_in_place(std::vector<std::uint8_t> bytes) {
  ChecksumBlockSplit split;
  split.blocks.reserve(bytes.size() / checksum_block_bytes + 1);
  std::size_t out = 0;
  for (std::size_t at = 0; at < bytes.size(); at += checksum_block_bytes) {
    const std::size_t len = std::min<std::size_t>(checksum_block_bytes, bytes.size() - at);
    const ChecksumBlockInfo info =
        checksum_block_payload_len(std::span<const std::uint8_t>(bytes.data() + at, len));
    // out <= at: the payload only ever moves down, possibly onto itself.
    if (out != at) std::memmove(bytes.data() + out, bytes.data() + at, info.payload_len);
    out += info.payload_len;
    split.blocks.push_back(info);
  }
  bytes.resize(out);
  split.payload = std::move(bytes);
  return split;
}

bool checksum_blocks_carry(std::span<const std::uint8_t> bytes,
                           std::span<const std::uint8_t> payload) {
  std::size_t carried = 0;
  for (std::size_t at = 0; at < bytes.size(); at += checksum_block_bytes) {
    const auto block =
        bytes.subspan(at, std::min<std::size_t>(checksum_block_bytes, bytes.size() - at));
    const std::uint64_t len = checksum_block_payload_len(block).payload_len;
    if (len > payload.size() - carried ||
        std::memcmp(block.data(), payload.data() + carried, len) != 0)
      return false;
    carried += len;
  }
  return carried == payload.size();
}

std::vector<std::uint8_t> strip_crc_blocks(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < checksum_block_bytes) return {bytes.begin(), bytes.end()};
  const std::size_t full = bytes.size() / checksum_block_bytes;
  const std::size_t tail = bytes.size() % checksum_block_bytes;
  std::vector<std::uint8_t> out;
  out.reserve(full * checksum_block_payload_bytes + tail);
  for (std::size_t b = 0; b < full; ++b) {
    const auto* block = bytes.data() + b * checksum_block_bytes;
    out.insert(out.end(), block, block + checksum_block_payload_bytes);
  }
  out.insert(out.end(), bytes.begin() + full * checksum_block_bytes, bytes.end());
  return out;
}

std::vector<std::uint8_t> strip_crc_blocks_in_place(std::vector<std::uint8_t> bytes) {
  if (bytes.size() < checksum_block_bytes) return bytes;
  const std::size_t full = bytes.size() / checksum_block_bytes;
  std::size_t out = checksum_block_payload_bytes;  // the first block's payload stays where it is
  for (std::size_t b = 1; b < full; ++b) {
    std::memmove(bytes.data() + out, bytes.data() + b * checksum_block_bytes,
                 checksum_block_payload_bytes);
    out += checksum_block_payload_bytes;
  }
  const std::size_t tail_at = full * checksum_block_bytes;
  const std::size_t tail = bytes.size() - tail_at;
  std::memmove(bytes.data() + out, bytes.data() + tail_at, tail);
  bytes.resize(out + tail);
  return bytes;
}

namespace {

// Room per compressed byte the one-call check may take (real schema
// streams inflate to under ten times their size).
constexpr std::uint64_t kWholeCheckRoomPerByte = 32;
// The check's first room per compressed byte.
constexpr std::uint64_t kCheckFirstRoomPerByte = 4;

}  // namespace

namespace {

// `check_gzip_member`, its output kept in `kept` when `keep` names the rooms
// to make it in and the member is valid.
struct KeptRooms {
  std::uint64_t first_room = 0;
  std::uint64_t room_per_byte = 0;
};

// `end`, where given, is set one past a valid member's trailer.
GzipMemberCheck check_member(std::span<const std::uint8_t> bytes, std::uint64_t max_inflated_bytes,
                             const KeptRooms* keep, CheckedGzipMember* kept,
                             std::size_t* end = nullptr) {
  static constexpr std::uint8_t signature[] = {0x1F, 0x8B, 0x08};
  const auto hit =
      std::search(bytes.begin(), bytes.end(), std::begin(signature), std::end(signature));
  if (hit == bytes.end()) return GzipMemberCheck::NoMember;
  const std::size_t start = static_cast<std::size_t>(hit - bytes.begin());
  if (bytes.size() - start < 10) return GzipMemberCheck::NoMember;
  // The header is taken to be the plain 10 bytes Revit writes; its flags are
  // not looked at.
  const std::size_t deflate_at = start + 10;

  // libdeflate's one call first: on the real schema streams it is about
  // twice zlib's streaming, and the check runs on every open. Its room is
  // held to a few dozen times the input, so that a stream of stated sizes
  // cannot make it allocate much on its word; a member it refuses, or one
  // that inflates past that room, goes through zlib below, whose 32 KiB
  // steps keep nothing.
  //
  // The output is checked in the room it was made in (a copy of it beside
  // the room was the peak of a small project's open). The room starts at
  // four times the input, more than any schema stream inflates to (2.7 to
  // 3.4 times): the stream goes on past its member, so its last four bytes
  // state no size, and a framed stream read as it is inflates to wrong
  // bytes until it fails, for which the usual first room of eight times
  // the input was as large as the file.
  const auto deflate = bytes.subspan(deflate_at);
  const std::uint64_t whole_cap =
      std::min<std::uint64_t>(max_inflated_bytes, deflate.size() * kWholeCheckRoomPerByte);
  const std::uint64_t first_room = deflate.size() * kCheckFirstRoomPerByte;
  if (kept != nullptr) kept->at = start;
  // The verdict on a whole output the one call made: by the trailer after
  // the deflate data it consumed.
  const auto judged = [&](std::span<const std::uint8_t> output, std::uint64_t consumed) {
    const std::uint64_t trailer_at = deflate_at + consumed;
    if (trailer_at + 8 > bytes.size()) return GzipMemberCheck::NoMember;
    const bool matches =
        load_u32le(bytes.data() + trailer_at) == crc32(output) &&
        load_u32le(bytes.data() + trailer_at + 4) == static_cast<std::uint32_t>(output.size());
    if (matches && end != nullptr) *end = trailer_at + 8;
    return matches ? GzipMemberCheck::Valid : GzipMemberCheck::Invalid;
  };
  if (keep != nullptr) {
    // Made as the schema stream's reader makes it, and kept: the same
    // output it would inflate once more.
    if (auto whole = inflate_raw_whole(deflate, whole_cap, keep->first_room, keep->room_per_byte)) {
      if (whole->bytes.size() <= whole_cap) {
        const GzipMemberCheck verdict = judged(whole->bytes, whole->consumed);
        if (verdict == GzipMemberCheck::Valid) kept->inflated = std::move(whole->bytes);
        return verdict;
      }
      if (whole_cap == max_inflated_bytes) return GzipMemberCheck::Invalid;
    }
  } else if (auto whole = inflate_raw_in_room(deflate, whole_cap, first_room)) {
    if (whole->size <= whole_cap) return judged(whole->bytes(), whole->consumed);
    if (whole_cap == max_inflated_bytes) return GzipMemberCheck::Invalid;
  }

  z_stream zs{};
  if (inflateInit2(&zs, -MAX_WBITS) != Z_OK) return GzipMemberCheck::Invalid;
  constexpr std::size_t input_step = 32768;
  std::array<std::uint8_t, 32768> out;
  std::size_t fed = deflate_at;
  std::uint64_t total = 0;
  std::uint32_t checksum = 0;
  GzipMemberCheck result = GzipMemberCheck::Invalid;
  bool ended = false;
  while (true) {
    if (zs.avail_in == 0 && fed < bytes.size()) {
      const std::size_t n = std::min(input_step, bytes.size() - fed);
      zs.next_in = const_cast<Bytef*>(bytes.data() + fed);
      zs.avail_in = static_cast<uInt>(n);
      fed += n;
    }
    zs.next_out = out.data();
    zs.avail_out = static_cast<uInt>(out.size());
    const int rc = inflate(&zs, Z_NO_FLUSH);
    const std::size_t produced = out.size() - zs.avail_out;
    total += produced;
    if (total > max_inflated_bytes) break;  // Invalid: more than the file may inflate to
    checksum = crc32_update(checksum, std::span<const std::uint8_t>(out.data(), produced));
    if (rc == Z_STREAM_END) {
      ended = true;
      break;
    }
    // Input is topped up before every call, so anything but progress is a
    // data error or deflate data that runs out before its end: both an
    // invalid member. Progress is finite: input is, and output is bounded.
    if (rc != Z_OK) break;
  }
  if (ended) {
    const std::uint64_t consumed = zs.total_in;
    const std::uint64_t trailer_at = deflate_at + consumed;
    if (trailer_at + 8 > bytes.size()) {
      result = GzipMemberCheck::NoMember;
    } else {
      const std::uint32_t want_crc = load_u32le(bytes.data() + trailer_at);
      const std::uint32_t want_size = load_u32le(bytes.data() + trailer_at + 4);
      result = (want_crc == checksum && want_size == static_cast<std::uint32_t>(total))
                   ? GzipMemberCheck::Valid
                   : GzipMemberCheck::Invalid;
      if (result == GzipMemberCheck::Valid && end != nullptr) *end = trailer_at + 8;
    }
  }
  inflateEnd(&zs);
  return result;
}

}  // namespace

GzipMemberCheck check_gzip_member(std::span<const std::uint8_t> bytes,
                                  std::uint64_t max_inflated_bytes) {
  return check_member(bytes, max_inflated_bytes, nullptr, nullptr);
}

CheckedGzipMember check_gzip_member_keeping(std::span<const std::uint8_t> bytes,
                                            std::uint64_t first_room, std::uint64_t room_per_byte,
                                            std::uint64_t max_inflated_bytes) {
  CheckedGzipMember kept;
  const KeptRooms rooms{first_room, room_per_byte};
  kept.check = check_member(bytes, max_inflated_bytes, &rooms, &kept);
  return kept;
}

namespace {

// Whether a stream of at least one block is framed, judged by reading it
// without its framing first, where its first block carries the parity its
// own bytes give. Taken as stored, a framed stream inflates through the
// first block to wrong bytes before it fails: a second inflation of most of
// a block on every first open. Framed when the member so read is valid and
// reaches past the first block's payload; one that ends within it is the
// same bytes either way, and the stream as stored takes it, as it did
// before streams were read this way. `keep` and `kept` as `check_member`
// takes them; `kept` holds the check, and is the judgment's when framed.
bool framed_by_its_parity(std::span<const std::uint8_t> raw, const KeptRooms* keep,
                          CheckedGzipMember* kept) {
  if (!verify_checksum_block(raw.first(checksum_block_bytes))) return false;
  std::size_t end = 0;
  const GzipMemberCheck check =
      check_member(strip_crc_blocks(raw), gzip_check_output_bound_bytes, keep, kept, &end);
  if (kept != nullptr) kept->check = check;
  return check == GzipMemberCheck::Valid && end > checksum_block_payload_bytes;
}

}  // namespace

bool detect_crc_framing(std::span<const std::uint8_t> raw) {
  if (raw.size() < checksum_block_bytes) return false;
  if (framed_by_its_parity(raw, nullptr, nullptr)) return true;
  if (check_gzip_member(raw) == GzipMemberCheck::Valid) return false;
  return check_gzip_member(strip_crc_blocks(raw)) == GzipMemberCheck::Valid;
}

CrcFramingJudgment judge_crc_framing(std::span<const std::uint8_t> raw, std::uint64_t first_room,
                                     std::uint64_t room_per_byte) {
  CrcFramingJudgment judgment;
  if (raw.size() < checksum_block_bytes) return judgment;
  const KeptRooms rooms{first_room, room_per_byte};
  if (framed_by_its_parity(raw, &rooms, &judgment.member)) {
    judgment.framed = true;
    return judgment;
  }
  judgment.member = {};  // not held while the stream is read as stored
  judgment.member = check_gzip_member_keeping(raw, first_room, room_per_byte);
  if (judgment.member.check == GzipMemberCheck::Valid) return judgment;
  judgment.member = check_gzip_member_keeping(strip_crc_blocks(raw), first_room, room_per_byte);
  judgment.framed = judgment.member.check == GzipMemberCheck::Valid;
  if (!judgment.framed) judgment.member.inflated.reset();
  return judgment;
}

}  // namespace quelmar
