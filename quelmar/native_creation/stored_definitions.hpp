#pragma once

// What a calibrated prototype takes from, and proves against, a project's
// stored records: the raw bodies of chosen elements, the CRC-32 of the
// element part of the definitions a prototype names (its type, its level),
// and the digest of the class table its records are encoded in. A project
// whose digests differ does not hold the definitions the prototype was
// lifted beside, so its records are not copied there.

#include <array>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quelmar/base/error.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/native_floors/active_records.hpp"

namespace quelmar {

struct DefinitionDigest {
  std::int64_t id = 0;
  std::uint32_t crc = 0;
  friend bool operator==(const DefinitionDigest&, const DefinitionDigest&) = default;
};

struct FoundDigest {
  bool consistent = true;  // every stored copy has this digest
  std::uint32_t crc = 0;
};

// The CRC-32 of every element part (frame kind 0x66) stored under one of
// `ids`; an id stored twice with different bodies is not consistent. Ids
// never found have no entry. Read errors pass through.
RvtResult<std::map<std::int64_t, FoundDigest>> collect_definition_digests(
    const NativeRecordLookup& lookup, const std::set<std::int64_t>& ids);

// The digest of the class table ("Formats/Latest" without its checksum
// blocks); MalformedData "empty class table" when it holds nothing.
RvtResult<std::uint32_t> class_table_digest(const RvtFile& file);

// Where `wanted` departs from `found`: none when every definition is stored
// once with its digest, else "{what} {id} is missing", "{what} {id} has
// conflicting revisions" or "{what} {id} differs", for the first that does
// not hold in the order given.
std::optional<std::string> definition_mismatch(std::span<const DefinitionDigest> wanted,
                                               const std::map<std::int64_t, FoundDigest>& found,
                                               std::string_view what);

// The bodies of the element's three parts (frame kinds 0x65, 0x66, 0x67),
// each stored exactly once in the project. MalformedData "element {id} is
// not stored once with its three parts" otherwise; read errors pass through.
RvtResult<std::array<std::vector<std::uint8_t>, 3>> element_part_bodies(
    const NativeRecordLookup& lookup, std::int64_t id);

// The ids of the elements whose element part's root object is of one of
// the named classes, ascending. Read errors pass through.
RvtResult<std::vector<std::int64_t>> elements_of_classes(
    const NativeRecordLookup& lookup, std::initializer_list<std::string_view> names);

// The three bodies of prototype element k, split out of `records`; none
// when the records are not 24 whole length-prefixed bodies.
std::optional<std::array<std::span<const std::uint8_t>, 3>> prototype_element_bodies(
    std::span<const std::uint8_t> records, std::size_t k, std::size_t elements);

// What a calibration copies and what it proves a project against.
struct ShapePrototype {
  // The prototype's elements in id order, each as three bodies (frame kinds
  // 0x65, 0x66, 0x67), each a little-endian u32 length and its bytes.
  std::vector<std::uint8_t> records;
  std::uint32_t class_table_digest = 0;
  std::vector<DefinitionDigest> definitions;  // the type, then the level

  friend bool operator==(const ShapePrototype&, const ShapePrototype&) = default;
};

// The records of `members` (in the order given) and the digests of the
// class table and of `definitions`, as a calibration keeps them. Refusals:
// those of `element_part_bodies`, and MalformedData "element {owner}: the
// {what}'s type or level is not stored once" when a definition is missing
// or stored with different bodies. Read errors pass through.
RvtResult<ShapePrototype> lift_prototype(const NativeRecordLookup& lookup,
                                         std::span<const std::int64_t> members,
                                         std::span<const std::int64_t> definitions,
                                         std::int64_t owner, std::string_view what);

// Appends one length-prefixed body.
void append_prototype_body(std::vector<std::uint8_t>& records, std::span<const std::uint8_t> body);

}  // namespace quelmar
