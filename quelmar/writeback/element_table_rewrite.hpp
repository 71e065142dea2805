#pragma once

// Bringing "Global/ElemTable" in line with the partitions after a commit:
// entries of removed ids leave, entries of new ids are appended (each a copy
// of the entry of the element it was made from), the stored greatest id only
// ever grows, the table is compressed again and the stream re-framed. Every
// case in which the table would be left with a reference to a removed id is
// refused, and the new stream is read back before it is returned: it must
// list none of the removed ids and every new one.

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "quelmar/base/error.hpp"
#include "quelmar/element_index/element_table.hpp"

namespace quelmar {

struct AppendedElement {
  std::int64_t source_id = 0;  // the element whose entry is copied
  std::int64_t new_id = 0;
};

struct DirectorySlot {
  std::int32_t slot = -1;
  bool clear_third_word = false;
};

// New element id → the native project directory slot its entry gets.
using DirectoryIds = std::map<std::int64_t, DirectorySlot>;

// A rewritten table: its new stored stream and the ids a reader lists from
// it (the stream read back through the reading side's parse).
struct RewrittenElementTable {
  std::vector<std::uint8_t> stream;
  std::vector<std::int64_t> ids;
  // The table as that read-back parsed the new stream; none where the table
  // kept its stream.
  std::shared_ptr<const ElementTable> table;
};

// The new stored stream. With nothing removed or appended the stored stream
// is returned as it is (a table that did not change keeps its bytes).
// MalformedData texts: "unexpected native project directory slots",
// "element is also indexed by the secondary table", "element table record
// missing", "element table trailer", "source element not in the element
// table", "element id exceeds the table's 32-bit range", "deflate: {}",
// "rewritten element table does not read back", and the re-blocking texts.
RvtResult<std::vector<std::uint8_t>> rewrite_element_table(
    const ElementTable& table, std::span<const std::int64_t> removed,
    std::span<const AppendedElement> appended, const DirectoryIds& directory_ids);
// Whether the table can lose the entries of `removed`: the refusals
// `rewrite_element_table` gives for them, without building the new table.
RvtResult<void> check_element_table_removal(const ElementTable& table,
                                            std::span<const std::int64_t> removed);
// The same, with the ids its read-back listed.
RvtResult<RewrittenElementTable> rewrite_element_table_read_back(
    const ElementTable& table, std::span<const std::int64_t> removed,
    std::span<const AppendedElement> appended, const DirectoryIds& directory_ids);

// The copies whose sources the table cannot take a new entry from, each
// with its reason: a layout this code does not rewrite, a source the table
// does not list ("source element N is not a model element (not in the
// element table)"), or one the secondary table is keyed by ("element is also
// indexed by the secondary table"), which a rewrite keeps as it is. Nothing
// is encoded, so a commit asks before it edits and refuses those copies
// alone rather than failing as a whole at the rewrite.
std::map<std::int64_t, std::string> element_table_copy_refusals(
    const ElementTable& table, std::span<const std::int64_t> sources);

// Of `ids`, each one the table could not lose on its own, with the text
// `check_element_table_removal` refuses it with when asked for it alone;
// found in one pass over the table (a delete's cascade asks for every
// element it takes, and a large project's table holds hundreds of
// thousands of entries).
std::map<std::int64_t, std::string> element_table_removal_refusals(
    const ElementTable& table, std::span<const std::int64_t> ids);

// The stream for new table data: the stored payload's prefix and gzip
// header, `data` deflated, CRC-32 and ISIZE, the stored bytes after the
// member; re-framed over the stored stream and read back.
RvtResult<std::vector<std::uint8_t>> encode_element_table_stream(
    const ElementTable& table, std::span<const std::uint8_t> data);
// The new table for `data`, with the ids its read-back listed.
RvtResult<RewrittenElementTable> encode_element_table(const ElementTable& table,
                                                      std::span<const std::uint8_t> data);

}  // namespace quelmar
