/*
 * Decodes the document-wide global records and decides from them whether the last save appended
 * exactly one partition. A stream is read, inflated past its prefix, matched against the class tag
 * and decoded; the decision then compares the last two save increments with the partition numbers,
 * the new partition's stored count and the element table. Each helper answers none at the first
 * mismatch, and callers pass that on unchanged. The file-level entry checks release and id width,
 * then hands the file-free checks two callbacks, so the element table is decoded only after the
 * other checks pass.
 */
#include "quelmar/project_info/document_globals.hpp"

#include <array>
#include <limits>
#include <vector>

#include "quelmar/archive/field_values.hpp"
#include "quelmar/archive/record_decoder.hpp"
#include "quelmar/base/endian.hpp"
#include "quelmar/container/compression.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/partitions/partition_number.hpp"
#include "quelmar/schema/basic_file_info.hpp"
#include "quelmar/schema/class_table.hpp"
#include "quelmar/schema/file_records.hpp"

namespace quelmar {
namespace {

constexpr std::size_t kGlobalPrefixBytes = 8;
constexpr std::uint32_t kDeltaRelease = 2023;

// Null goes in and comes out, so the result of a field lookup can be passed straight in and tested
// once.
const Object* object_of(const ArchiveValue* value) {
  return value ? value->get_if<av::Obj>() : nullptr;
}

// A missing field counts as unequal, so a record that lacks it fails the check.
bool field_equals(const Object& object, std::string_view name, const ArchiveValue& expected) {
  const ArchiveValue* value = object.field(name);
  return value && *value == expected;
}

// Refuses the largest value, since signed overflow is undefined behaviour.
std::optional<std::int64_t> plus_one(std::int64_t n) {
  if (n == std::numeric_limits<std::int64_t>::max()) return std::nullopt;
  return n + 1;
}

// Both point into the decoded record they were taken from, which must outlive them.
struct Increments {
  const Object* previous = nullptr;  // the second-last increment
  const Object* last = nullptr;
};

// The increment list is stored twice ("m_increments", "m_localIncrements");
// a history that was reordered or diverged locally is not a plain append.
std::optional<Increments> last_two_increments(const DecodedRecord& record) {
  const Object* root = record.root();
  if (!root) return std::nullopt;
  const ArchiveValue* all = root->field("m_increments");
  const ArchiveValue* permutation = root->field("m_permutation");
  const ArchiveValue* local = root->field("m_localIncrements");
  const auto* all_list = all ? all->get_if<av::List>() : nullptr;
  const auto* permutation_list = permutation ? permutation->get_if<av::List>() : nullptr;
  const auto* local_list = local ? local->get_if<av::List>() : nullptr;
  if (!all_list || !permutation_list || !local_list) return std::nullopt;
  if (!permutation_list->items.empty()) return std::nullopt;
  const std::size_t n = all_list->items.size();
  // At least two entries are needed, which also keeps the index n - 2 below from wrapping.
  if (n < 2 || local_list->items.size() != n) return std::nullopt;
  // The whole history is compared by value, not just the last two entries, so a difference in an
  // old increment also rules the file out.
  for (std::size_t i = 0; i < n; ++i)
    if (!(all_list->items[i] == local_list->items[i])) return std::nullopt;
  Increments out{object_of(&all_list->items[n - 2]), object_of(&all_list->items[n - 1])};
  if (!out.previous || !out.last) return std::nullopt;
  return out;
}

// Maps each element id to its last modification value. One element with a missing field or an
// unexpected type discards the whole map, so a caller never gets a partial one.
std::optional<std::unordered_map<std::int64_t, std::int64_t>> last_modification_values(
    const DecodedRecord& element_table) {
  const Object* root = element_table.root();
  if (!root) return std::nullopt;
  const ArchiveValue* elements = root->field("m_elemArr");
  const auto* list = elements ? elements->get_if<av::List>() : nullptr;
  if (!list) return std::nullopt;
  std::unordered_map<std::int64_t, std::int64_t> out;
  out.reserve(list->items.size());
  for (const ArchiveValue& item : list->items) {
    const Object* element = item.get_if<av::Obj>();
    if (!element) return std::nullopt;
    const auto id = field_element_id(*element, "m_id");
    const Object* history = object_of(element->field("m_history"));
    if (!id || !history) return std::nullopt;
    const auto modified = field_element_id(*history, "m_lastModificationDate");
    if (!modified) return std::nullopt;
    // The insert reports false for an id already present; a table listing an element twice is
    // refused, not resolved in favour of one entry.
    if (!out.emplace(*id, *modified).second) return std::nullopt;
  }
  return out;
}

}  // namespace

std::optional<DecodedRecord> decode_global_object(const ClassTable& classes,
                                                  std::span<const std::uint8_t> inflated,
                                                  std::string_view class_name) {
  const auto tag = classes.tag_of(class_name);
  if (!tag || inflated.size() < 2 || load_u16le(inflated.data()) != *tag) return std::nullopt;
  const OverrideLengths no_overrides;
  // Decoding starts at offset 2, just past the class tag compared above.
  DecodedRecord record = decode_record(classes, no_overrides, inflated, 2, *tag, kElementRootIndex);
  if (!record.complete()) return std::nullopt;
  const std::uint64_t size = inflated.size();
  if (record.end == size) return record;
  // Exactly four spare bytes are accepted, and only if all are zero: with a record end of 96 and a
  // size of 100, bytes 96 to 99 are checked. A size of 99 or 101 is refused.
  if (record.end + 4 == size) {
    for (std::uint64_t i = record.end; i < size; ++i)
      if (inflated[i] != 0) return std::nullopt;
    return record;
  }
  return std::nullopt;
}

std::optional<DecodedRecord> read_global_object(const RvtFile& file, const ClassTable& classes,
                                                std::string_view stream_name,
                                                std::string_view class_name) {
  auto payload = file.read_stream_payload(stream_name, file.limits().max_stream_bytes);
  if (!payload) return std::nullopt;
  auto inflated =
      inflate_after_gzip_header(*payload, kGlobalPrefixBytes, file.limits().max_inflated_bytes);
  if (!inflated) return std::nullopt;
  return decode_global_object(classes, *inflated, class_name);
}

std::optional<AppendedPartitionDelta> appended_partition_delta_of(
    std::span<const std::string> partitions, const DecodedRecord& increments,
    const PartitionCountFn& element_count, const GlobalRecordFn& element_table) {
  if (partitions.size() != 2) return std::nullopt;
  const auto first = partition_number_of(partitions[0]);
  const auto second = partition_number_of(partitions[1]);
  if (!first || !second) return std::nullopt;
  // With equal numbers the second name is the old one, and the step check fails.
  const bool first_is_new = *first >= *second;
  const std::int64_t new_number = first_is_new ? *first : *second;
  const std::int64_t old_number = first_is_new ? *second : *first;
  const std::string& new_name = first_is_new ? partitions[0] : partitions[1];

  const auto history = last_two_increments(increments);
  if (!history) return std::nullopt;
  const Object& previous = *history->previous;
  const Object& last = *history->last;

  // An increment's major version is its partition's number plus one: partitions 4 and 5 must go
  // with major versions 5 and 6.
  const auto old_major = plus_one(old_number);
  const auto new_major = plus_one(new_number);
  if (!old_major || !new_major) return std::nullopt;
  if (!field_equals(previous, "m_majorVersion", av::Int{*old_major}) ||
      !field_equals(last, "m_majorVersion", av::Int{*new_major}))
    return std::nullopt;
  // The new number must directly follow the old one. For 4 and 5, the old major version 5 equals
  // the new number; for 4 and 6, or 5 and 5, it does not.
  if (new_number != *old_major) return std::nullopt;
  // The flag has to be set on the earlier increment and clear on the last; any other pairing is
  // refused.
  if (!field_equals(previous, "m_overwrite", av::Bool{true}) ||
      !field_equals(last, "m_overwrite", av::Bool{false}))
    return std::nullopt;

  // The last increment must hold a single version entry whose element total repeats the
  // increment's own.
  const ArchiveValue* versions = last.field("m_incrementVersions");
  const auto* version_list = versions ? versions->get_if<av::List>() : nullptr;
  const ArchiveValue* total = last.field("m_totalElements");
  if (!version_list || version_list->items.size() != 1 || !total) return std::nullopt;
  const Object* version = version_list->items.front().get_if<av::Obj>();
  if (!version || !field_equals(*version, "m_causedByIncrementNumber", av::Int{-1}) ||
      !field_equals(*version, "m_totalElements", *total))
    return std::nullopt;

  // Ties the increment table to the partition itself: the count stored for the new partition must
  // equal the total the increment claims.
  const auto count = element_count(new_name);
  if (!count || !(*total == ArchiveValue(av::Int{*count}))) return std::nullopt;

  // The greatest id must strictly grow, so a save that left it unchanged gives no delta.
  const auto greatest_before = field_element_id(previous, "m_greatest");
  const auto greatest_after = field_element_id(last, "m_greatest");
  if (!greatest_before || !greatest_after || *greatest_before >= *greatest_after)
    return std::nullopt;

  const auto table = element_table();
  if (!table) return std::nullopt;
  auto last_modified = last_modification_values(*table);
  if (!last_modified) return std::nullopt;
  return AppendedPartitionDelta{new_name, std::move(*last_modified), *greatest_before,
                                *greatest_after};
}

std::optional<AppendedPartitionDelta> appended_partition_delta(
    const RvtFile& file, const ClassTable& classes, std::span<const std::string> partitions) {
  // Comes first because the names are indexed below.
  if (partitions.size() != 2) return std::nullopt;
  const auto info = quelmar::basic_file_info(file);
  if (!info || info->version != kDeltaRelease) return std::nullopt;
  if (!classes.has_32bit_element_ids()) return std::nullopt;
  // Checked again by the function called at the end; testing here avoids inflating the increment
  // table for names that cannot qualify.
  if (!partition_number_of(partitions[0]) || !partition_number_of(partitions[1]))
    return std::nullopt;
  const auto increments =
      read_global_object(file, classes, "Global/DocumentIncrementTable", "DocumentIncrementTable");
  if (!increments) return std::nullopt;
  // The callbacks capture by reference, which holds because they are called only before this
  // function returns.
  return appended_partition_delta_of(
      partitions, *increments,
      [&](std::string_view name) { return partition_element_count(file, classes, name); },
      [&] { return read_global_object(file, classes, "Global/ElemTable", "ElemTable"); });
}

}  // namespace quelmar
