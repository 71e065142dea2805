#pragma once

// Questions asked of a project's class table about classes rather than about
// one record: families of classes, the element-id width, walls and their
// cut-out objects. Absent classes and tags answer false or none.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "quelmar/archive/decoded_record.hpp"
#include "quelmar/base/error.hpp"
#include "quelmar/partitions/partition_scan.hpp"
#include "quelmar/schema/class_table.hpp"

namespace quelmar {

// `element_id_width` (bytes of an element id, from the class table) lives
// with the partition scans that need it first.

// Whether `tag` occurs in `tags`: with a class's ancestry, whether the class
// is that class or derives from it.
bool class_tag_in_list(std::uint16_t tag, std::span<const std::uint16_t> tags);

// One flag per class of the table, in table order: the class is `tag` or
// derives from it. Lets record filters test a class in constant time.
std::vector<bool> subclass_mask(const ClassTable& table, std::uint16_t tag);

// One position per class of the table, in table order: that of the first of
// `bases` the class is or derives from, or `bases.size()` where it is none
// of them. Each class's ancestry is read once for all the bases, where a
// mask per base read every class's once per base.
std::vector<std::size_t> first_base_of_classes(const ClassTable& table,
                                               std::span<const std::uint16_t> bases);

// One set of marks per class tag of the table, by tag − `kFirstClassTag`
// (as class flags are kept): the marks `marks_by_tag` gives (by tag; a tag
// past its end gives none) to the classes of its traced lineage, itself
// included, ORed together, so that a mark given to a base reaches every
// class derived from it. None for a class whose lineage is not traced. Each lineage is walked once
// for every mark, where asking whether a class derives from each base walked it once per base.
std::vector<std::uint8_t> lineage_marks(const ClassTable& table,
                                        std::span<const std::uint8_t> marks_by_tag);

// The class is or derives from "VWall".
bool is_wall_class(const ClassTable& table, std::uint16_t tag);

// The position of the first object whose class is or derives from
// "WallCutoutGStep", when the record's root is a wall; none otherwise.
std::optional<std::uint64_t> wall_cutout_object(const ClassTable& table,
                                                const DecodedRecord& record);

// The malformed-data error of a class table: "class table: " + message.
RvtError class_table_error(const std::string& message);

}  // namespace quelmar
