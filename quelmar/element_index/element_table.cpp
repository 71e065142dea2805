/*
 * Unwraps the stored element table stream, inflates its gzip member and reads the table behind it
 * in one of two entry formats, scoring both against the data to pick one. Both the reading from a
 * file and the reading from bare stream bytes end in `classify`, which sets the format flag and
 * the id list once the inflated bytes are in place. Later queries go back to those bytes through
 * the flag, so `data` and `ids_32bit` must stay in step. The 32-bit trailer checks also bound the
 * entry count, give the greatest id and decide whether one table merely extends another.
 */
#include "quelmar/element_index/element_table.hpp"

#include <algorithm>
#include <functional>
#include <limits>
#include <unordered_set>

#include "quelmar/base/endian.hpp"
#include "quelmar/container/bch.hpp"
#include "quelmar/container/compression.hpp"
#include "quelmar/container/raw_deflate.hpp"
#include "quelmar/container/reader.hpp"

namespace quelmar {
namespace {

constexpr std::size_t kGzipHeaderBytes = 10;
// Enough for the signed word at offset 30 to be read, which the trailer check does right after
// testing this size.
constexpr std::size_t kMinTableBytes = 34;

// No bounds check: the caller must know that four bytes lie at `at`. The cast to signed turns FF
// FF FF FF into the −1 the marks are compared with.
std::int32_t i32_at(std::span<const std::uint8_t> d, std::uint64_t at) {
  return static_cast<std::int32_t>(load_u32le(d.data() + at));
}
// Needs eight readable bytes at `at`, which may be unaligned for the type: 64-bit entries hold
// their ids at 12 and 32.
std::int64_t i64_at(std::span<const std::uint8_t> d, std::uint64_t at) {
  return static_cast<std::int64_t>(load_u64le(d.data() + at));
}

// The 32-bit view: where the entries start, where their two ids and the
// slot sit, and how many there are.
struct View32 {
  std::uint64_t header = kTable32FirstEntry;
  std::uint64_t id_a = 4;
  std::uint64_t id_b = 8;
  std::uint64_t slot = 0;
  std::uint64_t count = 0;
};

// Usually entries start at 30 with the slot first. When the word at 30 is not −1 and the words at
// 6 and 10 are the same positive id, entries are taken from 6 with the ids first and the slot
// last. Both views lie on one 28-byte grid: the second id pair is at 34 either way, and the second
// view also takes in the pair at 6.
View32 view32(std::span<const std::uint8_t> d) {
  View32 v;
  const std::size_t n = d.size();
  const bool short_or_unmarked = (n >= 14 && n <= 33) || (n >= 34 && i32_at(d, 30) != -1);
  if (short_or_unmarked && n >= 14 && i32_at(d, 6) > 0 && i32_at(d, 6) == i32_at(d, 10)) {
    v = {.header = 6, .id_a = 0, .id_b = 4, .slot = 24};
  }
  // The strict trailer keeps secondary entries from being counted as table entries. With N = 3 and
  // two of them the data is 157 bytes, and its length alone would give (157 − 30) / 28 = 4; the
  // end mark at 86 gives 2, which is N − 1.
  std::uint64_t end = n;
  if (const auto trailer = find_element_table_trailer(d)) end = trailer->end_mark;
  // The subtraction is unsigned, so data shorter than the header must give 0 here. Division drops
  // a partial entry, which keeps reads inside each counted entry in bounds.
  v.count = end >= v.header ? (end - v.header) / kTable32EntryBytes : 0;
  return v;
}

// Entries of the 64-bit format: N − 1 of them, as far as the data holds
// whole ones. Family files keep more than the 36-byte tail behind them, so
// the data length alone does not say where the entries end.
std::uint64_t count64_positions(std::span<const std::uint8_t> d) {
  // This also covers the read of N at offset 2.
  if (d.size() < kTable64FirstEntry) return 0;
  const std::uint64_t whole = (d.size() - kTable64FirstEntry) / kTable64EntryBytes;
  const std::uint64_t count = load_u32le(d.data() + 2);
  // N = 0 is answered first because `count - 1` would wrap and leave `whole` as the result.
  return count == 0 ? 0 : std::min(whole, count - 1);
}

// Score of the 64-bit view: entries whose two ids are equal and positive. Zeroed entries match
// themselves too, so the positive test keeps them from scoring.
std::uint64_t count40(std::span<const std::uint8_t> d) {
  std::uint64_t hits = 0;
  for (std::uint64_t k = 0, positions = count64_positions(d); k < positions; ++k) {
    const std::uint64_t e = kTable64FirstEntry + k * kTable64EntryBytes;
    const std::int64_t a = i64_at(d, e + 12);
    if (a > 0 && a == i64_at(d, e + 32)) ++hits;
  }
  return hits;
}

// The same score for the 32-bit view, at the id offsets `view32` chose, so the two numbers can be
// compared in `classify`.
std::uint64_t count28(std::span<const std::uint8_t> d, const View32& v) {
  std::uint64_t hits = 0;
  for (std::uint64_t k = 0; k < v.count; ++k) {
    const std::uint64_t e = v.header + k * kTable32EntryBytes;
    const std::int32_t a = i32_at(d, e + v.id_a);
    if (a > 0 && a == i32_at(d, e + v.id_b)) ++hits;
  }
  return hits;
}

// The positive ids of the table's entries in table order, repeats kept: the
// 64-bit view's repeated id, only where its first id is the same when
// `matching_only`.
std::vector<std::int64_t> positive_ids(std::span<const std::uint8_t> d, bool ids_32bit,
                                       bool matching_only) {
  // `matching_only` has no effect on the 32-bit branch. The reserved size is an upper bound, as
  // entries with a zero or negative id are passed over.
  std::vector<std::int64_t> ids;
  if (ids_32bit) {
    const View32 v = view32(d);
    ids.reserve(v.count);
    for (std::uint64_t k = 0; k < v.count; ++k)
      if (const std::int64_t id = i32_at(d, v.header + k * kTable32EntryBytes + v.id_b); id > 0)
        ids.push_back(id);
  } else {
    const std::uint64_t positions = count64_positions(d);
    ids.reserve(positions);
    for (std::uint64_t k = 0; k < positions; ++k) {
      const std::uint64_t e = kTable64FirstEntry + k * kTable64EntryBytes;
      const std::int64_t id = i64_at(d, e + 32);
      if (id > 0 && (!matching_only || id == i64_at(d, e + 12))) ids.push_back(id);
    }
  }
  return ids;
}

std::vector<std::int64_t> listed_ids(std::span<const std::uint8_t> d, bool ids_32bit) {
  std::vector<std::int64_t> ids = positive_ids(d, ids_32bit, true);
  keep_first_of_each_id(ids);
  return ids;
}

// Fills the parsed fields once `data` and the payload are known.
void classify(ElementTable& table) {
  const std::span<const std::uint8_t> d = table.data;
  // A tie gives the 64-bit format, also when neither view has a matching pair. The flag must be
  // set before the ids are listed, since it picks the view they are read through.
  table.ids_32bit = count40(d) < count28(d, view32(d));
  table.ids = listed_ids(d, table.ids_32bit);
}

// An empty `MemberInflate` stands for the default inflater; calling an empty `std::function` would
// throw.
std::optional<GlobalMember> unwrap(std::span<const std::uint8_t> payload, std::uint64_t cap,
                                   const MemberInflate& inflate) {
  return inflate ? inflate_global_member(payload, cap, inflate)
                 : inflate_global_member(payload, cap);
}

std::optional<GlobalMember> unwrap(std::span<const std::uint8_t> payload, std::uint64_t cap) {
  return inflate_global_member(payload, cap);
}

}  // namespace

void keep_first_of_each_id(std::vector<std::int64_t>& ids) {
  // `greater_equal` finds a neighbour that is equal or smaller, so only a strictly ascending list
  // returns here.
  if (std::adjacent_find(ids.begin(), ids.end(), std::greater_equal<>()) == ids.end()) return;
  std::vector<std::int64_t> sorted(ids);
  std::sort(sorted.begin(), sorted.end());
  if (std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end()) return;
  std::unordered_set<std::int64_t> seen;
  // The set is captured by reference, so copies of the predicate share it. A failed insert marks a
  // repeat: {5, 3, 5} becomes {5, 3}.
  std::erase_if(ids, [&](std::int64_t id) { return !seen.insert(id).second; });
}

// Nothing is filtered: entries with zero, negative or differing ids are returned too, so there can
// be more of them than `ids` has.
std::vector<ElementTableEntry> ElementTable::entries() const {
  std::vector<ElementTableEntry> out;
  const std::span<const std::uint8_t> d = data;
  if (ids_32bit) {
    const View32 v = view32(d);
    out.reserve(v.count);
    for (std::uint64_t k = 0; k < v.count; ++k) {
      const std::uint64_t e = v.header + k * kTable32EntryBytes;
      out.push_back({i32_at(d, e + v.slot), i32_at(d, e + v.id_a), i32_at(d, e + v.id_b)});
    }
  } else {
    const std::uint64_t positions = count64_positions(d);
    out.reserve(positions);
    for (std::uint64_t k = 0; k < positions; ++k) {
      const std::uint64_t e = kTable64FirstEntry + k * kTable64EntryBytes;
      out.push_back({i64_at(d, e), i64_at(d, e + 12), i64_at(d, e + 32)});
    }
  }
  return out;
}

// For a 64-bit table this also gives ids whose entry holds a different first id, which `ids`
// leaves out.
std::vector<std::int64_t> ElementTable::positive_repeated_ids() const {
  return positive_ids(data, ids_32bit, false);
}

std::optional<GlobalMember> inflate_global_member(std::span<const std::uint8_t> payload,
                                                  std::uint64_t cap) {
  // Read for the element table and the document increment table, which
  // ask for the same room.
  return inflate_global_member(
      payload, cap, [](std::span<const std::uint8_t> input, std::uint64_t most) {
        return raw_inflate(input, most, member_room_per_byte("Global/ElemTable"));
      });
}

std::optional<GlobalMember> inflate_global_member(std::span<const std::uint8_t> payload,
                                                  std::uint64_t cap, const MemberInflate& inflate) {
  // Deflate data is taken to start at 18, right behind the fixed ten-byte gzip header; optional
  // header fields are not skipped.
  const std::uint64_t deflate_at = kGlobalMemberOffset + kGzipHeaderBytes;
  // The size test comes first so that bytes 8 to 10 can be read. They are the gzip magic and the
  // deflate method.
  if (payload.size() < kGlobalMemberOffset + 3 || payload[8] != 0x1f || payload[9] != 0x8b ||
      payload[10] != 0x08) {
    return std::nullopt;
  }
  if (payload.size() < deflate_at) return std::nullopt;
  auto inflated = inflate(payload.subspan(deflate_at), cap);
  if (!inflated) return std::nullopt;
  // `consumed` counts from `deflate_at`, and an `inflate` passed in must keep it within its input,
  // because the subtraction below is unsigned.
  const std::uint64_t trailer_at = deflate_at + inflated->consumed;
  if (payload.size() - trailer_at < 8) return std::nullopt;
  // The last word of the gzip trailer is the inflated length modulo 2^32, hence the cast before
  // comparing.
  if (load_u32le(payload.data() + trailer_at + 4) !=
      static_cast<std::uint32_t>(inflated->bytes.size())) {
    return std::nullopt;
  }
  if (inflated->bytes.size() < kMinTableBytes) return std::nullopt;
  return GlobalMember{std::move(inflated->bytes), trailer_at + 8};
}

std::optional<ElementTableTrailer> detect_element_table_trailer(std::span<const std::uint8_t> d) {
  const std::uint64_t n = d.size();
  if (n < kMinTableBytes || i32_at(d, 30) != -1) return std::nullopt;
  const std::uint64_t count = load_u32le(d.data() + 2);
  // Leaves room for the end mark and the secondary count behind it, so both can be read below. The
  // products are 64-bit and cannot overflow for a 32-bit N.
  if (count == 0 || n < 28 * count + 10) return std::nullopt;
  const std::uint64_t end_mark = 28 * count + 2;
  const std::uint64_t secondary = load_u32le(d.data() + 28 * count + 6);
  // For N = 3 and two secondary entries: end mark at 86, their count at 90, entries from 94, tail
  // at 142. The data must then be exactly 157 bytes long.
  const std::uint64_t tail = 28 * count + 10 + 24 * secondary;
  if (tail > n || n - tail != 15) return std::nullopt;
  // The tail's first seven bytes are a word and a class tag, which change
  // from build to build (FF FF FF FF F0 07 00, 02 00 00 00 31 06 00, ...):
  // only the zero byte after the tag and the closing zero word are fixed.
  if (d[tail + 6] != 0 || load_u32le(d.data() + tail + 11) != 0) return std::nullopt;
  const std::int32_t greatest = i32_at(d, tail + 7);
  const std::int32_t mark = i32_at(d, end_mark);
  if (greatest <= 0) return std::nullopt;
  if (!(mark == -1 || (mark > 0 && secondary != 0 && greatest >= mark))) return std::nullopt;
  // The first and third words of a secondary entry must lie between 1 and the greatest id.
  for (std::uint64_t j = 0; j < secondary; ++j) {
    const std::uint64_t e = 28 * count + 10 + 24 * j;
    const std::int32_t first = i32_at(d, e);
    const std::int32_t third = i32_at(d, e + 8);
    if (first < 1 || first > greatest || third < 1 || third > greatest) return std::nullopt;
  }
  return ElementTableTrailer{end_mark, tail};
}

std::optional<ElementTableTrailer> find_element_table_trailer(std::span<const std::uint8_t> d) {
  auto trailer = detect_element_table_trailer(d);
  if (!trailer || i32_at(d, trailer->end_mark) != -1) return std::nullopt;
  // Starts behind the end mark and the secondary count, four bytes each. Each 24-byte entry must
  // repeat its first word in the third and hold zero in the second.
  for (std::uint64_t e = trailer->end_mark + 8; e < trailer->tail; e += 24) {
    if (load_u32le(d.data() + e + 4) != 0 || i32_at(d, e) != i32_at(d, e + 8)) return std::nullopt;
  }
  return trailer;
}

RvtResult<ElementTable> parse_element_table(std::vector<std::uint8_t> stream,
                                            std::uint64_t max_inflated_bytes) {
  return parse_element_table(std::move(stream), max_inflated_bytes, MemberInflate{});
}

RvtResult<ElementTable> parse_element_table(std::vector<std::uint8_t> stream,
                                            std::uint64_t max_inflated_bytes,
                                            const MemberInflate& inflate) {
  ElementTable table;
  auto split = split_checksum_blocks(stream);
  if (auto member = unwrap(split.payload, max_inflated_bytes, inflate)) {
    table.payload = std::move(split.payload);
    table.layout = std::move(split.blocks);
    table.data = std::move(member->data);
    table.member_end = member->member_end;
  } else if (auto plain = unwrap(stream, max_inflated_bytes, inflate)) {
    // The payload is cut just past the gzip member and `layout` stays empty, unlike the exact
    // read, which keeps what follows the member.
    table.payload.assign(stream.begin(), stream.begin() + plain->member_end);
    table.data = std::move(plain->data);
    table.member_end = plain->member_end;
  } else {
    return fail(RvtError::not_supported("unexpected Global/ElemTable layout"));
  }
  // The stream is moved only now because the fallback above still reads it.
  table.stream = std::move(stream);
  classify(table);
  return table;
}

RvtResult<ElementTable> read_element_table(const RvtFile& file) {
  auto stream = file.read_stream(kElementTableStream, file.limits().max_stream_bytes);
  if (!stream) return fail(stream.error());
  const std::uint64_t cap = file.limits().max_inflated_bytes;
  {
    // The inner scope frees the split payload before the second read makes another. `*stream` is
    // moved only on success, as the last fallback needs it whole.
    auto split = split_checksum_blocks(*stream);
    if (auto member = unwrap(split.payload, cap)) {
      ElementTable table;
      table.payload = std::move(split.payload);
      table.layout = std::move(split.blocks);
      table.data = std::move(member->data);
      table.member_end = member->member_end;
      table.stream = std::move(*stream);
      classify(table);
      return table;
    }
  }
  auto quick = file.read_stream_payload(kElementTableStream, file.limits().max_stream_bytes);
  if (!quick) return fail(quick.error());
  if (auto member = unwrap(*quick, cap)) {
    ElementTable table;
    table.payload.assign(quick->begin(), quick->begin() + member->member_end);
    table.data = std::move(member->data);
    table.member_end = member->member_end;
    table.stream = std::move(*stream);
    classify(table);
    return table;
  }
  // The exact split has already failed with the default inflater, so what this adds is the try on
  // the stored bytes as they are, and the layout error if that fails too.
  return parse_element_table(std::move(*stream), cap);
}

std::optional<std::int64_t> element_table_greatest_id(const ElementTable& table) {
  const std::span<const std::uint8_t> d = table.data;
  const std::uint64_t n = d.size();
  if (table.ids_32bit) {
    if (const auto trailer = detect_element_table_trailer(d); trailer && n >= trailer->tail + 11)
      return i32_at(d, trailer->tail + 7);
    if (n < kTable32FirstEntry) return std::nullopt;
    // Finds the end from the length instead of N, for a table with no secondary entries: 23 bytes
    // must follow the last whole entry. With 109 bytes, e = 86 and the greatest id is at 101.
    const std::uint64_t e =
        (n - kTable32FirstEntry) / kTable32EntryBytes * kTable32EntryBytes + kTable32FirstEntry;
    if (n == e + 23 && i32_at(d, e + 8) == -1 && i32_at(d, e + 19) == 0) return i32_at(d, e + 15);
    return std::nullopt;
  }
  // The table ends [i32 −1][u32 class tag][i64 greatest id][u32 0] whatever
  // lies between the entries and it (36 bytes of tail in projects, more in
  // family files).
  if (n < kTable64FirstEntry + kTable64TailBytes) return std::nullopt;
  if (i32_at(d, n - 20) != -1 || load_u32le(d.data() + n - 4) != 0) return std::nullopt;
  return i64_at(d, n - 12);
}

// Only computes the id and reserves nothing: repeated calls on the same table give the same
// answer.
RvtResult<std::int64_t> next_free_element_id(const ElementTable& table) {
  const auto greatest = element_table_greatest_id(table);
  if (!greatest) return fail(RvtError::malformed("element table trailer"));
  const std::int64_t limit = table.ids_32bit ? std::numeric_limits<std::int32_t>::max()
                                             : std::numeric_limits<std::int64_t>::max();
  // Ids are never reused, so a full table cannot make room by looking for gaps.
  if (*greatest >= limit)
    return fail(RvtError::limit_exceeded("element table has no available IDs"));
  return *greatest + 1;
}

RvtResult<std::shared_ptr<const ElementTable>> shared_element_table(const RvtFile& file) {
  return file.cached<ElementTable>([&file]() { return read_element_table(file); });
}

bool share_written_element_table(const RvtFile& file, std::shared_ptr<const ElementTable> table) {
  if (table == nullptr) return false;
  // The limit is the file's own size, so the configured stream limit does not turn the comparison
  // down.
  const auto stored = file.read_stream(kElementTableStream, file.bytes().size());
  if (!stored || *stored != table->stream) return false;
  return file
      .cached_shared<ElementTable>(
          [&table]() -> RvtResult<std::shared_ptr<const ElementTable>> { return table; })
      .has_value();
}

RvtResult<std::int64_t> next_free_element_id(const RvtFile& file) {
  auto table = shared_element_table(file);
  if (!table) return fail(table.error());
  return next_free_element_id(**table);
}

// The opened copy goes away on return together with its cached table, so each call inflates the
// table again.
RvtResult<std::int64_t> next_free_element_id_for_bytes(std::span<const std::uint8_t> bytes) {
  auto file = RvtFile::open_bytes(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
  if (!file) return fail(file.error());
  return next_free_element_id(*file);
}

bool element_table_only_appended(std::span<const std::uint8_t> before,
                                 std::span<const std::uint8_t> after) {
  const auto old_trailer = find_element_table_trailer(before);
  const auto new_trailer = find_element_table_trailer(after);
  if (!old_trailer || !new_trailer) return false;
  const std::uint64_t p = old_trailer->end_mark;
  const std::uint64_t q = new_trailer->end_mark;
  if (p >= q) return false;
  if (load_u16le(before.data()) != load_u16le(after.data())) return false;
  // Bytes 2 to 5 hold N, which grows with the appended entries, so the comparison starts at 6 and
  // runs to the old end mark.
  if (!std::equal(before.begin() + 6, before.begin() + p, after.begin() + 6)) return false;
  // From the end mark through the tail's first seven bytes nothing may differ. The greatest id
  // behind them is compared separately, and the trailer check has already found the closing word
  // zero.
  const std::uint64_t old_rest = old_trailer->tail + 7 - p;
  const std::uint64_t new_rest = new_trailer->tail + 7 - q;
  if (old_rest != new_rest ||
      !std::equal(before.begin() + p, before.begin() + p + old_rest, after.begin() + q))
    return false;
  const std::int64_t old_greatest = i32_at(before, old_trailer->tail + 7);
  const std::int64_t new_greatest = i32_at(after, new_trailer->tail + 7);
  if ((q - p) % kTable32EntryBytes != 0) return false;
  std::unordered_set<std::int64_t> seen;
  std::int64_t largest = 0;
  // New entries fill the gap between the end marks: N going from 3 to 5 gives p = 86, q = 142 and
  // entries at 86 and 114. Their ids may come in any order, while their slot and last four words
  // are not looked at.
  for (std::uint64_t e = p; e < q; e += kTable32EntryBytes) {
    const std::int64_t id = i32_at(after, e + 4);
    if (id != i32_at(after, e + 8) || id <= old_greatest || id > new_greatest) return false;
    if (!seen.insert(id).second) return false;
    largest = std::max(largest, id);
  }
  // With an old greatest id of 40, new ids 41 and 42 need a new greatest id of exactly 42; 43 is
  // refused.
  return !seen.empty() && largest == new_greatest;
}

}  // namespace quelmar
