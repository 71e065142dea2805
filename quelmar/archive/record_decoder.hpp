#pragma once

// Reads Revit's object archive: the root object of an element record, then
// every object it owns, breadth-first, each written field by field in the
// layout of the class table without any per-object header. Decoding never
// fails outright: the record comes back with what was decoded and the first
// violation in `error`.
//
// Limits that hold against hostile bytes: strings of at most 1,048,576 UTF-16
// units, 25 levels of embedded objects, 17 levels of compound fields, list
// counts no larger than the bytes left, list pre-sizing capped at 4096.

#include <cstdint>
#include <expected>
#include <map>
#include <span>
#include <string>

#include "quelmar/archive/decoded_record.hpp"
#include "quelmar/base/block_arena.hpp"
#include "quelmar/partitions/record_framing.hpp"
#include "quelmar/schema/class_table.hpp"

namespace quelmar {

// Raw byte counts that follow a class's fields in the archive, by class tag.
// Decoder and encoder must be given the same map.
using OverrideLengths = std::map<std::uint16_t, std::uint32_t>;

class WantedFields;  // wanted_fields.hpp

inline constexpr std::uint32_t kMaxArchiveStringUnits = 1'048'576;
inline constexpr int kMaxEmbeddedDepth = 24;  // depths 0 .. 24 are read
inline constexpr int kMaxCompoundLevel = 16;  // levels 0 .. 16 are read
inline constexpr std::uint32_t kMaxListPresize = 4096;
// Element records number their root 2; far larger root indexes are refused
// before the slot list is sized by them.
inline constexpr std::uint32_t kMaxRootIndex = 1'048'576;
inline constexpr std::uint32_t kElementRootIndex = 2;

// What a reader that only looks at a record may leave undecoded. A list of
// one-byte values longer than kLongByteListItems (a stored thumbnail image,
// an embedded file) costs some forty times its bytes once decoded, value by
// value; left out, its bytes are stepped over and the field holds an empty
// list. A record decoded so cannot be written back
// (`DecodedRecord::long_byte_lists_left_out`).
enum class LongByteLists : std::uint8_t { Kept, LeftOut };
inline constexpr std::uint32_t kLongByteListItems = 4096;

// How a list of plain numbers (integers of any width, floats, doubles)
// comes back: item by item as a `List`, or as one `av::Numbers` (Packed),
// which holds the same values in a fifth of the memory and encodes back to
// the same bytes. Only for readers that take numbers through the value
// accessors (`collect_numbers`, `xyz`, `finite_xyz`, ...): a reader that
// walks `List::items` itself finds no list there.
enum class NumberLists : std::uint8_t { Items, Packed };

// Decodes the archive in `data` from `start` (after the root's class tag).
// Positions in the result are offsets into `data`.
DecodedRecord decode_record(const ClassTable& table, const OverrideLengths& overrides,
                            std::span<const std::uint8_t> data, std::uint64_t start,
                            std::uint16_t root_tag, std::uint32_t root_index);

// The same walk over the same bytes (no override lengths), keeping the
// values only of the objects `values` names: every other object comes back
// with its class tag and no fields, and its spans, ownership, indexes, end
// and error are exactly those `decode_record` gives. A writer checks the
// shape of a body it built this way, or edits the root of a large record
// without paying for every value of every object it does not look at.
DecodedRecord decode_record_layout(const ClassTable& table, std::span<const std::uint8_t> data,
                                   std::uint64_t start, std::uint16_t root_tag,
                                   std::uint32_t root_index, ObjectValues values);

// The root and the objects the root owns directly.
DecodedRecord decode_record_root(const ClassTable& table, const OverrideLengths& overrides,
                                 std::span<const std::uint8_t> data, std::uint64_t start,
                                 std::uint16_t root_tag, std::uint32_t root_index);

// The element record found as `span` in `payload`: the data ends at the
// record's end, the root tag is the body's first word, the root index 2.
// Positions are offsets into `payload`. With `wanted`, its objects keep only
// some fields, as an `ArenaDecodedRecord`'s do.
DecodedRecord decode_element_record(const ClassTable& table, const OverrideLengths& overrides,
                                    std::span<const std::uint8_t> payload, const RecordSpan& span,
                                    LongByteLists byte_lists = LongByteLists::Kept,
                                    NumberLists number_lists = NumberLists::Items,
                                    const WantedFields* wanted = nullptr);

// The classes whose objects keep their values, as a reader names them
// (`ObjectValues::RootAndClasses`): every other object but the root is read
// over and checked as before, and keeps its class tag and its place among
// the objects (so positions, children and pointer targets stay as a whole
// decode gives them), but none of its values. Asked from the pool, once per
// class a record holds: the answer is the class's alone.
class ValuedClasses {
 public:
  virtual bool valued(std::uint16_t tag) const = 0;

 protected:
  ~ValuedClasses() = default;
};

// The objects whose owned subtrees a reader never enters, as it names them:
// asked of each object read with its values that owns something and that no
// owning pointer but the one that introduced it leads to. Every object below
// one named (and below those) is read over and checked as `ValuedClasses`
// leaves its other objects, keeping its class tag, its place, its children and
// its pointers' targets but none of its values. Should a second owning pointer
// from outside those subtrees lead into one, or to the object that begins one,
// the record is read again with its values, as though none were named. Weak
// references are not followed here: a reader that follows one into a quiet
// subtree reads what it finds there again from the bytes. A record with a
// subtree left so says so (`ObjectValues::QuietSubtrees`). Asked with the
// record decoded so far: the objects before `position` whole, `owner`'s
// (kNoPosition for the root) among them, and `object` read in place as the
// last of them, at `position`, before its own pointers are walked; their
// children and pointer targets may name objects not yet read. The slots by
// archive index are made only once the walk ends: a reader finds objects
// here by position, never by index.
class QuietSubtrees {
 public:
  virtual bool quiet_below(const DecodedRecord& so_far, std::uint64_t owner, std::uint64_t position,
                           const Object& object) const = 0;

 protected:
  ~QuietSubtrees() = default;
};

// How much of an element record `ArenaDecodedRecord` decodes: all of it, or
// its root and the objects the root owns directly, as `decode_record_root`
// reads them.
enum class RecordReach : std::uint8_t { Whole, RootAndOwned };

// `decode_element_record` with every object's field list, its lists of
// children and pointer targets, and every list's items in one arena of the
// record's own, released at once with it: the decoding asks the heap for a
// few blocks instead of arrays per object and per list, and the teardown
// gives back those blocks instead of each array. The record is only lent out,
// `const`: a copy of it or of any value in it is a heap copy that outlives
// this one, but a value moved out of it would still lie in the arena. For
// records read and dropped in one place (the open's record passes).
//
// Given `wanted` (made over the same table), each of the record's objects
// keeps only the fields it names and those wanted_fields.hpp says every
// object keeps; the record says so (`ObjectValues::Some`) and cannot be
// written back. For a reader that takes a few fields of a large record.
// Given `valued` or `quiet`, objects keep their values as those say.
class ArenaDecodedRecord {
 public:
  ArenaDecodedRecord(const ClassTable& table, const OverrideLengths& overrides,
                     std::span<const std::uint8_t> payload, const RecordSpan& span,
                     LongByteLists byte_lists = LongByteLists::Kept,
                     NumberLists number_lists = NumberLists::Items,
                     RecordReach reach = RecordReach::Whole, const WantedFields* wanted = nullptr,
                     const ValuedClasses* valued = nullptr, const QuietSubtrees* quiet = nullptr);
  ArenaDecodedRecord(const ArenaDecodedRecord&) = delete;
  ArenaDecodedRecord& operator=(const ArenaDecodedRecord&) = delete;
  ~ArenaDecodedRecord();

  const DecodedRecord& record() const { return record_; }
  // Bytes the arena took from the heap.
  std::size_t arena_bytes() const { return arena_.reserved_bytes(); }

 private:
  BlockArena arena_;  // declared first: it goes after the record
  // Some value holds storage outside the arena (a long string, a list that
  // outgrew its room there): the teardown visits every value. Set by the
  // decoding, before which it is declared.
  bool storage_outside_arena_ = true;
  DecodedRecord record_;  // its field lists lie in `arena_`
};

// `decode_standalone_object` with the object's field lists, and those of the
// objects embedded in it, in an arena of its own, released at once with it:
// a pass that reads two fields of many records' roots asked the heap for a
// block for every one of them, and gave each back. Lent out `const`, as an
// `ArenaDecodedRecord` is: a copy of the object or of a value in it is a
// heap copy that outlives this one.
class ArenaDecodedObject {
 public:
  // The object of class `tag` at `position` in `data`; `position` moves
  // past it on success.
  ArenaDecodedObject(const ClassTable& table, const OverrideLengths& overrides,
                     std::span<const std::uint8_t> data, std::uint64_t& position,
                     std::uint16_t tag);
  ArenaDecodedObject(const ArenaDecodedObject&) = delete;
  ArenaDecodedObject& operator=(const ArenaDecodedObject&) = delete;
  ~ArenaDecodedObject();

  // The object, or what stopped its decoding.
  const std::expected<Object, DecodeError>& object() const { return object_; }

 private:
  BlockArena arena_;                           // declared first: it goes after the object
  bool storage_outside_arena_ = true;          // as an `ArenaDecodedRecord`'s
  std::expected<Object, DecodeError> object_;  // its field lists lie in `arena_`
};

// Reads one object of class `tag` at `position` alone: no owned objects, no
// numbering checks. `position` moves past the object on success. When
// `pointers` is given it receives the object's pointer entries in the order
// the record walk meets them, as that walk would number the objects owned.
std::expected<Object, DecodeError> decode_standalone_object(
    const ClassTable& table, const OverrideLengths& overrides, std::span<const std::uint8_t> data,
    std::uint64_t& position, std::uint16_t tag, std::vector<PointerEntry>* pointers = nullptr);

// Reads one stored value of `field` at `position`, as inside an object at
// embedding depth `depth`; `position` moves past it on success. Lets a probe
// decode an object only as far as the field it looks for. Given an arena,
// the value's field lists lie in it: the value goes before the arena.
std::expected<ArchiveValue, DecodeError> decode_field_value(
    const ClassTable& table, const OverrideLengths& overrides, std::span<const std::uint8_t> data,
    std::uint64_t& position, const FieldDef& field, int depth = 0, BlockArena* arena = nullptr);

// Steps over one stored value of `field` as `decode_field_value` reads it,
// with every byte read and checked as there (the same end, the same error)
// but no value built: a probe passes the fields before the one it wants.
std::expected<void, DecodeError> skip_field_value(const ClassTable& table,
                                                  const OverrideLengths& overrides,
                                                  std::span<const std::uint8_t> data,
                                                  std::uint64_t& position, const FieldDef& field,
                                                  int depth = 0);

// Little-endian UTF-16 code units to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string utf16_to_string(std::span<const std::uint8_t> units);
// Two lowercase hex digits per byte, high nibble first.
std::string hex_lower(std::span<const std::uint8_t> bytes);

}  // namespace quelmar
