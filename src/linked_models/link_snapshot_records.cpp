/*
 * Reads identity evidence out of a linked file: an IFC GUID from its parameters, a lineage string
 * from its history record and a table of element births. Both stream readers first resolve a class
 * tag in the class table, then pass through read_link_global_record, which inflates the stream and
 * checks that it opens with that tag. The history is then decoded by the library, while the
 * element table is walked by hand with byte offsets that flatten_class_layout derives from the
 * class definitions. Each step answers with an empty optional or false when the data departs from
 * the expected form, and callers pass that on.
 */
#include "src/linked_models/link_snapshot_records.hpp"

#include <algorithm>
#include <limits>
#include <span>
#include <string_view>

#include "quelmar/archive/archive_value.hpp"
#include "quelmar/archive/record_decoder.hpp"
#include "quelmar/container/compression.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/schema/class_table.hpp"

namespace dorvek::links {

namespace {

bool is_hex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool is_guid_char(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' ||
         c == '$';
}

// Returns a view into the argument, so the text must outlive the result. Once a first non-space is
// found, a last one must exist, so the second search needs no check: "  ab" and a tab gives first
// 2, last 3 and a length of 2.
std::string_view trimmed(std::string_view text) {
  constexpr std::string_view kSpace = " \t\r\n\f\v";
  const std::size_t first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

// Passes null through, so a missing field and a value of another kind both come out as null and
// lookups can be chained.
const quelmar::Object* object_of(const quelmar::ArchiveValue* value) {
  return value ? value->get_if<quelmar::av::Obj>() : nullptr;
}

}  // namespace

std::optional<std::string> link_ifc_guid(
    const std::vector<std::pair<std::int64_t, quelmar::ParamValue>>& params) {
  for (const auto& [id, value] : params) {
    if (id != kIfcGuidParam) continue;
    const auto* text = std::get_if<quelmar::ParamValue::Text>(&value.value);
    if (!text) continue;
    const std::string_view guid = trimmed(text->value);
    // A failed check moves on to the next parameter and does not end the search, so an unusable
    // text cannot hide a valid one later in the list. Length is tested after trimming.
    if (guid.size() != 22 || !std::ranges::all_of(guid, is_guid_char) ||
        std::ranges::all_of(guid, [](char c) { return c == '0'; }))
      continue;
    return std::string(guid);
  }
  return std::nullopt;
}

std::optional<std::string> read_history_guid(const quelmar::ArchiveValue& value) {
  const quelmar::Object* outer = object_of(&value);
  // The two levels share the field name "m_guid": the outer one holds an object, the inner one the
  // text. Each step tests the one before it, so a break in the chain ends in the single check
  // below.
  const quelmar::Object* inner = outer ? object_of(outer->field("m_guid")) : nullptr;
  const quelmar::ArchiveValue* text = inner ? inner->field("m_guid") : nullptr;
  const auto* guid = text ? text->get_if<quelmar::av::Str>() : nullptr;
  if (!guid || guid->value.size() != 32 || !std::ranges::all_of(guid->value, is_hex))
    return std::nullopt;
  // The text is returned as stored, with its letter case kept, so lineages that differ only in
  // case are different strings.
  return guid->value;
}

std::optional<std::vector<std::uint8_t>> read_link_global_record(const quelmar::RvtFile& file,
                                                                 std::string_view stream_name,
                                                                 std::uint16_t class_tag) {
  auto payload = file.read_stream_payload(stream_name, file.limits().max_stream_bytes);
  if (!payload || payload->size() < 3) return std::nullopt;
  // Looks for the gzip magic 1F 8B followed by method 08, deflate. The size test comes first and
  // keeps the three reads inside the payload.
  const auto gzip_at = [&](std::size_t at) {
    return payload->size() >= at + 3 && (*payload)[at] == 0x1F && (*payload)[at + 1] == 0x8B &&
           (*payload)[at + 2] == 0x08;
  };
  // Whatever follows the member (a second member, padding) is not read.
  std::size_t offset = 0;
  if (gzip_at(0))
    offset = 0;
  else if (payload->size() > 10 && gzip_at(8))
    offset = 8;
  else
    return std::nullopt;
  auto inflated =
      quelmar::inflate_after_gzip_header(*payload, offset, file.limits().max_inflated_bytes);
  // The tag is stored low byte first: 0C 00 reads as 12. It stays in the returned bytes, which is
  // why callers start reading at byte 2.
  if (!inflated || inflated->size() < 2 ||
      static_cast<std::uint16_t>((*inflated)[0] | ((*inflated)[1] << 8)) != class_tag)
    return std::nullopt;
  return std::move(*inflated);
}

std::optional<std::string> read_link_document_history(const quelmar::RvtFile& file,
                                                      const quelmar::ClassTable& classes) {
  const std::optional<std::uint16_t> tag = classes.tag_of("DocumentHistory");
  if (!tag) return std::nullopt;
  const auto bytes = read_link_global_record(file, "Global/History", *tag);
  if (!bytes) return std::nullopt;
  // Only the root's three GUID fields are read; what the record holds after
  // them (its list of saves) need not decode for the lineage to be known.
  const quelmar::DecodedRecord record = quelmar::decode_record_root(
      classes, quelmar::OverrideLengths{}, *bytes, 2, *tag, quelmar::kElementRootIndex);
  const quelmar::Object* root = record.root();
  if (!root) return std::nullopt;
  std::string lineage;
  // The order of the names fixes the order of the parts, so changing it would change every
  // lineage. Three GUIDs of 32 characters and two slashes give 98 characters.
  for (std::string_view name : {"m_creationGUID", "m_detachGUID", "m_saveAsGUID"}) {
    const quelmar::ArchiveValue* value = root->field(name);
    std::optional<std::string> guid = value ? read_history_guid(*value) : std::nullopt;
    if (!guid) return std::nullopt;
    // Only the creation GUID is refused when it is all zeros; zeros in the detach or save-as GUID
    // are kept as part of the lineage.
    if (name == "m_creationGUID" && *guid == std::string(32, '0')) return std::nullopt;
    if (!lineage.empty()) lineage += '/';
    lineage += *guid;
  }
  return lineage;
}

bool flatten_class_layout(const quelmar::ClassTable& classes, std::uint16_t tag,
                          const std::string& prefix, int depth, std::uint64_t& offset,
                          FieldLayout& layout) {
  // The depth limit ends the recursion for a class that embeds itself; depths 0 to 5 are accepted.
  // After a false return, offset and layout may already hold part of the result, so the caller
  // must discard both.
  if (tag < quelmar::kFirstClassTag || depth >= 6) return false;
  const quelmar::ClassDef* def = classes.class_def(tag);
  if (!def || def->has_parent) return false;
  for (const quelmar::FieldDef& field : def->fields) {
    const std::string path = prefix + "." + field.name_text();
    std::uint32_t width = 0;
    // An embedded record takes no width of its own: its fields are laid out in place by the
    // recursive call, which advances the shared offset. With an empty prefix, a field a holding a
    // field b yields the path ".a.b".
    if (field.type_code == 14) {
      if (!field.class_ref ||
          !flatten_class_layout(classes, *field.class_ref, path, depth + 1, offset, layout))
        return false;
      continue;
    }
    if (field.type_code == 11)
      width = 8;
    else if (field.type_code == 4)
      width = 4;
    else
      return false;
    // Tested before the addition, so that a wrapped offset can never enter the layout.
    if (offset > std::numeric_limits<std::uint64_t>::max() - width) return false;
    layout.emplace(path, std::pair{offset, width});
    offset += width;
  }
  return true;
}

namespace {

// The map is sorted by path, so the paths that share a prefix are adjacent and the first candidate
// decides. Prefixes are passed with a closing dot, so that ".m_id." does not match ".m_idx.a".
// Among several matches the first by name wins, not the one at the lowest offset.
std::optional<std::pair<std::uint64_t, std::uint32_t>> first_with_prefix(const FieldLayout& layout,
                                                                         std::string_view prefix) {
  for (auto it = layout.lower_bound(std::string(prefix)); it != layout.end(); ++it) {
    if (!it->first.starts_with(prefix)) break;
    return it->second;
  }
  return std::nullopt;
}

std::optional<std::int64_t> value_at(std::span<const std::uint8_t> entry,
                                     std::pair<std::uint64_t, std::uint32_t> field) {
  const auto [offset, width] = field;
  // Compares by subtraction, since offset + width could wrap.
  if (offset > entry.size() || entry.size() - offset < width) return std::nullopt;
  std::uint64_t bits = 0;
  for (std::uint32_t i = 0; i < width; ++i)
    bits |= static_cast<std::uint64_t>(entry[offset + i]) << (8 * i);
  // Bytes are joined low byte first. A 4-byte value goes through int32_t to keep its sign: FF FF
  // FF FF becomes -1, not 4294967295.
  if (width == 4) return static_cast<std::int64_t>(static_cast<std::int32_t>(bits));
  return static_cast<std::int64_t>(bits);
}

}  // namespace

std::optional<LinkBirths> read_link_elem_table(const quelmar::RvtFile& file,
                                               const quelmar::ClassTable& classes) {
  const std::optional<std::uint16_t> tag = classes.tag_of("ElemTable");
  const quelmar::ClassDef* table = tag ? classes.class_def(*tag) : nullptr;
  if (!table || table->fields.empty()) return std::nullopt;
  const quelmar::FieldDef& array = table->fields.front();
  // Only the first field is considered, because the count and entries are read straight after the
  // tag, where the first field begins.
  if (array.name_text() != "m_elemArr" || ((array.type_code >> 8) & 0xFF) != 0x50)
    return std::nullopt;
  // The class named by the element description takes precedence; the array's own reference is used
  // when there is none.
  const std::optional<std::uint16_t> element_class =
      array.element && array.element->class_ref ? array.element->class_ref : array.class_ref;
  if (!element_class || !classes.class_def(*element_class)) return std::nullopt;
  const auto bytes = read_link_global_record(file, "Global/ElemTable", *tag);
  if (!bytes) return std::nullopt;
  FieldLayout layout;
  std::uint64_t width = 0;
  if (!flatten_class_layout(classes, *element_class, "", 0, width, layout) || width == 0)
    return std::nullopt;
  const auto id = first_with_prefix(layout, ".m_id.");
  const auto original = first_with_prefix(layout, ".m_history.m_originalElementId.");
  const auto created = first_with_prefix(layout, ".m_history.m_creationDate.");
  if (!id || !original || !created || bytes->size() < 6) return std::nullopt;
  // Bytes 2 to 5 hold the entry count, low byte first: 01 02 00 00 is 513. Entries start at byte
  // 6.
  const std::uint64_t count =
      static_cast<std::uint64_t>((*bytes)[2]) | static_cast<std::uint64_t>((*bytes)[3]) << 8 |
      static_cast<std::uint64_t>((*bytes)[4]) << 16 | static_cast<std::uint64_t>((*bytes)[5]) << 24;
  // Dividing avoids the overflow that count * width could have. With 46 bytes and a width of 20,
  // (46 - 6) / 20 allows at most 2 entries.
  if (width > (bytes->size() - 6) || count > (bytes->size() - 6) / width) return std::nullopt;
  LinkBirths births;
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::span<const std::uint8_t> entry(bytes->data() + 6 + i * width, width);
    const auto element = value_at(entry, *id);
    const auto original_id = value_at(entry, *original);
    const auto date = value_at(entry, *created);
    if (!element || !original_id || !date) return std::nullopt;
    // An entry passed over here does not count as a listing, so it cannot void a good entry with
    // the same id.
    if (*element < 1 || *original_id < 1 || *date < 0) continue;
    // Listed twice: which entry is the element's birth is unknown.
    auto [slot, fresh] = births.try_emplace(*element, std::pair{*original_id, *date});
    // The key stays with an empty value. Erasing it would let a third listing of the id look fresh
    // and be taken as the birth.
    if (!fresh) slot->second.reset();
  }
  return births;
}

}  // namespace dorvek::links
