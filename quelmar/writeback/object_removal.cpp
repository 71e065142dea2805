/*
 * Checks come first and changes after, so an early return leaves the record untouched. The
 * ownership check compares the pointers now in each object's fields with the target lists, which
 * still describe the fields before the caller's edit. Then the parallel vectors are cut, the
 * positions in them shifted and the slot table rebuilt.
 */
#include "quelmar/writeback/object_removal.hpp"

#include <algorithm>
#include <vector>

namespace quelmar {
namespace {

// Entries with index 0 are left out, so the count can be set against the length of a target list.
std::size_t owning_pointers(const Object& object) {
  std::vector<PointerEntry> entries;
  for (const ObjectField& f : object.fields) f.value.collect_pointer_entries(entries);
  return static_cast<std::size_t>(std::ranges::count_if(entries, [](PointerEntry e) {
    return pointer_entry_owning(e) && pointer_entry_index(e) != 0;
  }));
}

// Drops the entries naming `removed` and moves later positions down.
void renumber(PositionList& positions, std::uint64_t removed) {
  // Erasing comes first: with 4 removed, {3, 4, 5} becomes {3, 5} and then {3, 4}; shifting first
  // would turn 5 into 4 and erase it too.
  erase_if(positions, [&](std::uint64_t p) { return p == removed; });
  for (std::uint64_t& p : positions)
    if (p != kNoPosition && p > removed) --p;
}

}  // namespace

std::expected<void, std::string> remove_record_object(DecodedRecord& record,
                                                      std::uint64_t position) {
  const auto refuse = [](const char* why) { return std::unexpected(std::string(why)); };
  if (position == 0) return refuse("cannot remove the root object");
  const std::size_t count = record.objects.size();
  if (position >= count) return refuse("removed object out of range");
  if (record.error || record.stopped_at_blob || record.values != ObjectValues::All ||
      record.children.size() != count || record.pointer_targets.size() != count ||
      record.spans.size() != count)
    return refuse("a record decoded only in part keeps its objects");
  if (!record.children[position].empty()) return refuse("a removed object may not own objects");
  if (record.objects[position].index)
    return refuse("a removed object may not have an archive index");
  // Every owner must have dropped its pointer already: its fields then
  // hold one owning pointer fewer than its targets name.
  for (std::size_t p = 0; p < count; ++p) {
    // For a list with targets {3, 4, 5}, removing 4 expects two owning pointers in its fields;
    // three mean the pointer is still there.
    const auto& targets = record.pointer_targets[p];
    const auto naming = static_cast<std::size_t>(std::ranges::count(targets, position));
    if (naming != 0 && owning_pointers(record.objects[p].object) != targets.size() - naming)
      return refuse("a pointer still leads to the removed object");
  }
  const auto at = static_cast<std::ptrdiff_t>(position);
  record.objects.erase(record.objects.begin() + at);
  record.spans.erase(record.spans.begin() + at);
  record.children.erase(record.children.begin() + at);
  record.pointer_targets.erase(record.pointer_targets.begin() + at);
  for (auto& list : record.children) renumber(list, position);
  for (auto& list : record.pointer_targets) renumber(list, position);
  // Must follow the erase, because objects past the removed one now sit one position lower.
  record.slots.clear();
  for (std::size_t p = 0; p < record.objects.size(); ++p)
    if (record.objects[p].index) set_slot(record.slots, *record.objects[p].index, p);
  return {};
}

}  // namespace quelmar
