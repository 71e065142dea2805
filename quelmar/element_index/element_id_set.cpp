#include "quelmar/element_index/element_id_set.hpp"

#include <utility>
#include <vector>

#include "quelmar/container/reader.hpp"
#include "quelmar/element_index/answers_without_table.hpp"

namespace quelmar {

namespace {

// The set made of its ordered ids: they are each once already, and most
// often ascending, so the set takes them as they are.
ElementIdSet id_set_from(std::vector<std::int64_t> ordered) {
  ElementIdSet out;
  out.ordered = std::move(ordered);
  out.members = SortedIdSet(out.ordered);
  return out;
}

// The ids straight from the table's bytes, thinned once to the first of
// each (one pass when the table lists them ascending, as tables do; a sort
// otherwise).
std::vector<std::int64_t> first_repeated_ids(const ElementTable& table) {
  std::vector<std::int64_t> ids = table.positive_repeated_ids();
  keep_first_of_each_id(ids);
  return ids;
}

}  // namespace

ElementIdSet element_id_set_of(const ElementTable& table) {
  return id_set_from(first_repeated_ids(table));
}

RvtResult<std::shared_ptr<const ElementIdSet>> element_id_set(const RvtFile& file) {
  return file.cached<ElementIdSet>([&file]() -> RvtResult<ElementIdSet> {
    auto table = shared_element_table(file);
    if (!table) return fail(std::move(table.error()));
    return element_id_set_of(**table);
  });
}

namespace {

// The table's listed-id count, cached beside the set made from that table.
struct ListedIdCount {
  std::size_t ids = 0;
};

}  // namespace

RvtResult<std::shared_ptr<const ElementIdSet>> element_id_set_leaving_table(const RvtFile& file) {
  return file.cached<ElementIdSet>([&file]() -> RvtResult<ElementIdSet> {
    auto table = read_element_table(file);
    if (!table) return fail(std::move(table.error()));
    (void)file.cached<ListedIdCount>(
        [&]() -> RvtResult<ListedIdCount> { return ListedIdCount{table->ids.size()}; });
    // A 32-bit entry has one id the set reads, so the table's listed ids
    // (each entry's positive id, the first of each kept) are already the
    // set's: the table is let go here, so they are taken, where a read of
    // them again walked the whole table and made the list once more.
    if (table->ids_32bit) return id_set_from(std::move(table->ids));
    return element_id_set_of(*table);
  });
}

RvtResult<std::size_t> listed_id_count_leaving_table(const RvtFile& file) {
  auto count = file.cached<ListedIdCount>([&file]() -> RvtResult<ListedIdCount> {
    auto table = read_element_table(file);
    if (!table) return fail(std::move(table.error()));
    return ListedIdCount{table->ids.size()};
  });
  if (!count) return fail(std::move(count.error()));
  return (*count)->ids;
}

RvtResult<std::shared_ptr<const ElementIdSet>> element_id_set_kept_from(const RvtFile& file,
                                                                        const RvtFile& before) {
  return file.cached_shared<ElementIdSet>(
      [&file, &before]() -> RvtResult<std::shared_ptr<const ElementIdSet>> {
        auto now = file.read_stream(kElementTableStream, file.bytes().size());
        auto was = before.read_stream(kElementTableStream, before.bytes().size());
        if (now && was && *now == *was)
          if (auto kept = element_id_set(before)) return std::move(*kept);
        auto table = shared_element_table(file);
        if (!table) return fail(std::move(table.error()));
        return std::make_shared<const ElementIdSet>(element_id_set_of(**table));
      });
}

RvtResult<ElementIdSet> element_ids(const RvtFile& file) {
  auto shared = element_id_set(file);
  if (!shared) return fail(std::move(shared.error()));
  return ElementIdSet(**shared);
}

}  // namespace quelmar
