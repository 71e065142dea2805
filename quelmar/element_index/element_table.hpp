#pragma once

// "Global/ElemTable": the list of every element id of a project, which the
// write-back engine reads to hand out new ids and rewrites when elements are
// removed or added. The stream is checksum-framed; its payload is an 8-byte
// prefix, one gzip member and possibly bytes after it. The inflated table
// comes in two formats:
//
// 32-bit ids (files up to 2023), 28-byte entries:
//   u16 | u32 N | first element (24) | N − 1 entries [slot][id][id][4 words]
//   | end mark (i32 −1) | u32 c | c secondary entries of 24 bytes
//   | tail [u32][u16 class tag][u8 0][i32 greatest id][u32 0]
// 64-bit ids (from 2024), 40-byte entries:
//   u16 | u32 N | first element (28) | N − 1 entries [i64 slot][u32][i64 id]
//   [3 × u32][i64 id] | end mark and more | [i32 −1][u32][i64 greatest id][u32 0]
// (36 bytes behind the entries in projects; family files hold more there).
//
// The format is told from the data, not from the release.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "quelmar/base/error.hpp"
#include "quelmar/container/bch.hpp"
#include "quelmar/container/raw_deflate.hpp"

namespace quelmar {

class RvtFile;

inline constexpr const char* kElementTableStream = "Global/ElemTable";
// Offset of the gzip member in every "Global/" stream payload.
inline constexpr std::size_t kGlobalMemberOffset = 8;
inline constexpr std::size_t kTable32EntryBytes = 28;
inline constexpr std::size_t kTable64EntryBytes = 40;
inline constexpr std::size_t kTable32FirstEntry = 30;
inline constexpr std::size_t kTable64FirstEntry = 34;
// The closing bytes every 64-bit table ends with, greatest id 12 from the end.
inline constexpr std::size_t kTable64TailBytes = 20;
// What follows the entries of a project's 64-bit table: the end mark (i64
// −1), two zero words, then the closing bytes. Tables are rewritten only then.
inline constexpr std::size_t kTable64ProjectTailBytes = 36;

struct ElementTableEntry {
  std::int64_t slot = 0;
  std::int64_t id = 0;
  std::int64_t id_again = 0;

  friend bool operator==(const ElementTableEntry&, const ElementTableEntry&) = default;
};

struct ElementTable {
  std::vector<std::uint8_t> stream;   // stored bytes, framing kept
  std::vector<std::uint8_t> payload;  // framing removed
  std::vector<BlockLayout> layout;    // empty when the payload came from a fallback read
  std::vector<std::uint8_t> data;     // the inflated table
  // Listed ids, table order, each once. Of a 32-bit table, each entry's
  // repeated id whether or not its first is the same (of a 64-bit one only
  // where it is), so that they are already the id set's and an open takes
  // them for it (element_id_set.cpp).
  std::vector<std::int64_t> ids;
  std::uint64_t member_end = 0;  // payload offset just past the gzip member
  bool ids_32bit = false;

  // Every entry of the format's view, in table order.
  std::vector<ElementTableEntry> entries() const;
  // The repeated id (`id_again`) of every entry that is positive, in table
  // order, repeats kept: what the id set is made of, read without a list of
  // whole entries (three words each) made and freed first.
  std::vector<std::int64_t> positive_repeated_ids() const;
};

// The first of each repeated id kept, in order. Tables list their ids
// ascending, which is seen in one pass; other orders are sorted to look for
// repeats, and only a list that has some is thinned through a hash set.
void keep_first_of_each_id(std::vector<std::int64_t>& ids);

struct GlobalMember {
  std::vector<std::uint8_t> data;
  std::uint64_t member_end = 0;
};

// The member at offset 8 of a "Global/" payload: plain gzip magic there, a
// deflate stream that ends inside the payload with its trailer, and ISIZE
// equal to what it inflated to (the CRC-32 is not tested: Revit's are not
// always right). Only tables longer than 33 bytes count. Nothing otherwise.
std::optional<GlobalMember> inflate_global_member(std::span<const std::uint8_t> payload,
                                                  std::uint64_t cap);

// How a member's deflate stream (its bytes to the payload's end) is
// inflated, within a cap: `raw_inflate`, unless the caller holds what it
// must inflate to and proves that its own way (a table written in pieces,
// each inflated at once).
using MemberInflate =
    std::function<std::optional<RawInflateResult>(std::span<const std::uint8_t>, std::uint64_t)>;
std::optional<GlobalMember> inflate_global_member(std::span<const std::uint8_t> payload,
                                                  std::uint64_t cap, const MemberInflate& inflate);

struct ElementTableTrailer {
  std::uint64_t end_mark = 0;  // offset of the end mark, 28N + 2
  std::uint64_t tail = 0;      // offset of the 15-byte tail
};

// The 32-bit trailer, relaxed (a positive end mark with secondary entries is
// accepted) and strict (end mark −1, secondary entries well formed).
std::optional<ElementTableTrailer> detect_element_table_trailer(std::span<const std::uint8_t> data);
std::optional<ElementTableTrailer> find_element_table_trailer(std::span<const std::uint8_t> data);

// The table from the stored stream bytes: exact checksum-block removal, else
// the stored bytes taken as a payload. For callers without an `RvtFile`.
RvtResult<ElementTable> parse_element_table(std::vector<std::uint8_t> stream,
                                            std::uint64_t max_inflated_bytes);
// The same with the member inflated by `inflate`: every other check is the one above.
RvtResult<ElementTable> parse_element_table(std::vector<std::uint8_t> stream,
                                            std::uint64_t max_inflated_bytes,
                                            const MemberInflate& inflate);

// Reads "Global/ElemTable" of the file; the quick framing removal is tried
// between the exact one and none. MalformedData "unexpected Global/ElemTable
// layout" when no read unwraps the member; stream errors pass through.
RvtResult<ElementTable> read_element_table(const RvtFile& file);

// The same table read once per open file and shared read-only afterwards:
// the id set, the next free id and every commit on the file use this one
// read. A failure caches nothing.
RvtResult<std::shared_ptr<const ElementTable>> shared_element_table(const RvtFile& file);
// Hands `file` the table a writer built and read back from its stored
// stream, for shared_element_table to give instead of reading it again, when
// the file stores exactly that stream (a read of the same bytes gives the
// same table). False, and nothing handed, when the file stores another
// stream; a table the file has read already stays.
bool share_written_element_table(const RvtFile& file, std::shared_ptr<const ElementTable> table);

std::optional<std::int64_t> element_table_greatest_id(const ElementTable& table);

// Greatest id + 1: "element table trailer" without a greatest id, "element
// table has no available IDs" when the format cannot hold another id.
RvtResult<std::int64_t> next_free_element_id(const ElementTable& table);
RvtResult<std::int64_t> next_free_element_id(const RvtFile& file);
// The same for a project's bytes, read through a private copy.
RvtResult<std::int64_t> next_free_element_id_for_bytes(std::span<const std::uint8_t> bytes);

// Whether `after` is `before` with entries appended only (new ids above the
// old greatest id, each once, the greatest id raised to the largest of them).
bool element_table_only_appended(std::span<const std::uint8_t> before,
                                 std::span<const std::uint8_t> after);

}  // namespace quelmar
