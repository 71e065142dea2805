/*
 * Finds partition numbers in stream paths, turns a compressed frame into raw record bodies, and
 * decodes such bodies against the class table. read_frame_records fills a map owned by the caller,
 * keyed by frame kind and id; decode_keyed_opening_record later looks a body up there and hands it
 * to decode_opening_record. Failures come back as results, and a refused frame leaves the map as
 * it was.
 */
#include "quelmar/native_openings/witness_partition_records.hpp"

#include <algorithm>
#include <string>

#include <fmt/format.h>

#include "quelmar/archive/record_decoder.hpp"
#include "quelmar/base/endian.hpp"
#include "quelmar/partitions/frame_inflate.hpp"
#include "quelmar/partitions/frame_layout.hpp"
#include "quelmar/partitions/partition_number.hpp"
#include "quelmar/partitions/record_framing.hpp"

namespace quelmar {
namespace {

// The header sizes 8 and 12 and the two end patterns in read_frame_records are written for this
// width and must change with it.
constexpr unsigned kWitnessIdWidth = 4;

RvtError refused(std::string text) { return RvtError::malformed(std::move(text)); }

}  // namespace

std::optional<std::uint32_t> stream_partition_number(std::string_view path) {
  constexpr std::string_view kPrefix = "Partitions/";
  if (!path.starts_with(kPrefix)) return std::nullopt;
  const std::string_view digits = path.substr(kPrefix.size());
  // Refused before parsing so that "-0" does not pass as partition 0. The range check below keeps
  // the cast from wrapping: 4294967296 would become 0.
  if (digits.empty() || digits.starts_with('-')) return std::nullopt;
  const auto value = partition_number_of(path);
  if (!value || *value < 0 || *value > 0xFFFFFFFFLL) return std::nullopt;
  return static_cast<std::uint32_t>(*value);
}

std::optional<std::uint32_t> greatest_partition_number(std::span<const std::string> paths) {
  // Starts empty rather than at 0, so a lone partition 0 is told apart from no numbered partition
  // at all.
  std::optional<std::uint32_t> out;
  for (const std::string& path : paths)
    if (const auto n = stream_partition_number(path); n && (!out || *n > *out)) out = n;
  return out;
}

RvtResult<void> read_frame_records(std::span<const std::uint8_t> payload,
                                   const PartitionFrame& frame, std::uint64_t inflate_limit,
                                   RawRecordMap& records) {
  auto data = inflate_partition_frame(payload, frame, inflate_limit);
  if (!data) return fail(data.error());
  const bool plain = frame.frame_kind == kPlainFrameKind;
  const std::span<const std::uint8_t> bytes(*data);
  const auto spans = plain ? scan_plain_records(bytes, kWitnessIdWidth)
                           : scan_tagged_records(bytes, kWitnessIdWidth);
  // Bytes before a body; a checked record has four more than a plain one, for its check word.
  const std::uint64_t header = plain ? 8 : 12;
  std::uint64_t at = 0;
  // Checked and added only once the whole frame is known good, so that a
  // refused frame adds nothing.
  std::vector<std::pair<RawRecordKey, std::span<const std::uint8_t>>> found;
  for (const RecordSpan& span : spans) {
    // In a checked frame a first body of 5 bytes starts at 12 and ends at 17; four closing bytes
    // bring at to 21, so the next body must start at 33. A span that fails this gets an empty
    // body, which keeps subspan within the buffer.
    const bool placed = span.offset == at + header && span.offset + span.len + 4 <= bytes.size();
    const auto body =
        placed ? bytes.subspan(span.offset, span.len) : std::span<const std::uint8_t>{};
    const RawRecordKey key{frame.frame_kind, static_cast<std::int64_t>(span.id)};
    // Looks in the map for earlier frames and in found for this one, whose records are not in the
    // map yet.
    const bool repeated = records.contains(key) ||
                          std::ranges::any_of(found, [&](const auto& f) { return f.first == key; });
    if (!placed || repeated || (!plain && record_adler32(body) != span.checksum))
      return fail(refused("invalid or duplicate native opening partition record"));
    found.emplace_back(key, body);
    at = span.offset + span.len + 4;
  }
  static constexpr std::uint8_t kCheckedEnd[16] = {0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0,
                                                   0,    0,    0,    0,    0, 0, 0, 0};
  static constexpr std::uint8_t kPlainEnd[12] = {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0};
  const std::span<const std::uint8_t> end =
      plain ? std::span<const std::uint8_t>(kPlainEnd) : std::span<const std::uint8_t>(kCheckedEnd);
  // With no records at is still 0, so the whole frame must equal the end pattern.
  const auto rest = bytes.subspan(std::min<std::uint64_t>(at, bytes.size()));
  if (!std::ranges::equal(rest, end))
    return fail(refused("unexpected native opening record frame trailer"));
  // The bodies are copied because found points into the inflated buffer, which is gone after the
  // return. The keys were checked above, so no emplace meets an existing one.
  for (const auto& [key, body] : found) records.emplace(key, std::vector(body.begin(), body.end()));
  return {};
}

RvtResult<DecodedRecord> decode_opening_record(const ClassTable& classes, std::uint32_t kind,
                                               std::int64_t id,
                                               std::span<const std::uint8_t> body) {
  // The first two bytes are the class tag read below, and decoding starts after them. The kind and
  // id serve the error text alone.
  if (body.size() < 2) return fail(refused("truncated native opening record"));
  static const OverrideLengths kNoOverrides;
  DecodedRecord record =
      decode_record(classes, kNoOverrides, body, 2, load_u16le(body.data()), kElementRootIndex);
  // A record that decodes completely but stops short of the body's end is refused too.
  if (!record.complete() || record.end != body.size())
    return fail(
        refused(fmt::format("incomplete native archive for element {}, frame {}", id, kind)));
  return record;
}

RvtResult<DecodedRecord> decode_keyed_opening_record(const ClassTable& classes,
                                                     const RawRecordMap& records,
                                                     const RawRecordKey& key) {
  const auto it = records.find(key);
  if (it == records.end()) return fail(refused("missing hosted opening record"));
  return decode_opening_record(classes, key.first, key.second, it->second);
}

bool class_derives_from(const ClassTable& classes, std::uint16_t tag, std::string_view name) {
  for (const std::uint16_t t : classes.ancestry(tag))
    if (const ClassDef* c = classes.class_def(t); c && c->name == name) return true;
  return false;
}

}  // namespace quelmar
