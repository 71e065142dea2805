#pragma once

// What a linked file says about the identity of its elements beyond their
// ids: the document's lineage (the GUIDs of its creation, detach and
// save-as history, shared by every file saved from the same project) and
// each element's IFC GUID parameter. A file that does not hold them in the
// supported form gives nothing; that is never an error, only less proof.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "quelmar/access/param_value.hpp"

namespace quelmar {
class RvtFile;
struct ClassTable;
struct ArchiveValue;
}  // namespace quelmar

namespace dorvek::links {

// The built-in IFC GUID parameter.
inline constexpr std::int64_t kIfcGuidParam = -1019000;

// The first -1019000 text that, trimmed of white space, is 22 characters of
// 0-9, A-Z, a-z, "_" and "$" and not all "0"; other values are passed over.
std::optional<std::string> link_ifc_guid(
    const std::vector<std::pair<std::int64_t, quelmar::ParamValue>>& params);

// A history GUID: an object whose "m_guid" is an object whose own "m_guid"
// is 32 hexadecimal characters.
std::optional<std::string> read_history_guid(const quelmar::ArchiveValue& value);

// The inflated record of a "Global/" stream: one gzip member at the start
// or after an 8-byte prefix, beginning with `class_tag`; nothing otherwise.
std::optional<std::vector<std::uint8_t>> read_link_global_record(const quelmar::RvtFile& file,
                                                                 std::string_view stream_name,
                                                                 std::uint16_t class_tag);

// The creation, detach and save-as GUIDs of "Global/History" joined by "/";
// nothing when any is missing or the creation GUID is all zeros.
std::optional<std::string> read_link_document_history(const quelmar::RvtFile& file,
                                                      const quelmar::ClassTable& classes);

// Element births from "Global/ElemTable": element id -> (original element
// id, creation date). An id listed twice maps to nothing (no birth); entries
// with an id or original id below 1 or a negative date are passed over.
// Nothing when the table is not in the supported layout.
using LinkBirths =
    std::unordered_map<std::int64_t, std::optional<std::pair<std::int64_t, std::int64_t>>>;
std::optional<LinkBirths> read_link_elem_table(const quelmar::RvtFile& file,
                                               const quelmar::ClassTable& classes);

// Where each integer field of a class lies in its flat record: path (".a.b")
// -> (byte offset, width 4 or 8). Fails for a tag below 12, a depth of 6 or
// more, an unknown or derived class, or a field that is not an embedded
// record or a 4- or 8-byte integer.
using FieldLayout = std::map<std::string, std::pair<std::uint64_t, std::uint32_t>>;
bool flatten_class_layout(const quelmar::ClassTable& classes, std::uint16_t tag,
                          const std::string& prefix, int depth, std::uint64_t& offset,
                          FieldLayout& layout);

}  // namespace dorvek::links
