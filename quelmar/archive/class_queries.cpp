/*
 * Answers questions about classes by walking the ancestry that `lineage_of` traces for a tag and
 * looking there for a wanted tag, name or mark. A class whose lineage is not traced matches
 * nothing and raises no error. The queries over the whole table start from a result filled with
 * the "none" value, so such a class is simply skipped.
 */
#include "quelmar/archive/class_queries.hpp"

#include <algorithm>

namespace quelmar {

namespace {

bool chain_has(const ClassTable& table, std::uint16_t tag, std::uint16_t base) {
  const std::optional<ClassLineage> lineage = table.lineage_of(tag);
  if (!lineage) return false;
  return class_tag_in_list(base, lineage->ancestry);
}

}  // namespace

bool class_tag_in_list(std::uint16_t tag, std::span<const std::uint16_t> tags) {
  return std::find(tags.begin(), tags.end(), tag) != tags.end();
}

std::vector<bool> subclass_mask(const ClassTable& table, std::uint16_t tag) {
  std::vector<bool> mask(table.classes.size(), false);
  for (std::size_t i = 0; i < table.classes.size(); ++i)
    mask[i] = chain_has(table, table.classes.tag_at(i), tag);
  return mask;
}

std::vector<std::size_t> first_base_of_classes(const ClassTable& table,
                                               std::span<const std::uint16_t> bases) {
  std::vector<std::size_t> first(table.classes.size(), bases.size());
  // `minmax` needs at least one element; with no bases each class already holds 0, which is
  // `bases.size()`.
  if (bases.empty()) return first;
  // A base's position by tag; a base named twice keeps its first.
  const auto [low, high] = std::ranges::minmax(bases);
  std::vector<std::size_t> position(std::size_t{high} - low + 1, bases.size());
  // Filled from the back so that the earliest position is written last. Bases {12, 10, 12} give
  // low 10 and positions {1, 3, 0}: tag 11 is no base and keeps 3, the size.
  for (std::size_t k = bases.size(); k-- > 0;) position[bases[k] - low] = k;
  for (std::size_t i = 0; i < first.size(); ++i) {
    const std::optional<ClassLineage> lineage = table.lineage_of(table.classes.tag_at(i));
    if (!lineage) continue;
    // The whole ancestry is read, since its order says nothing of the order of `bases`; the
    // smallest position wins.
    for (const std::uint16_t tag : lineage->ancestry)
      if (tag >= low && tag <= high) first[i] = std::min(first[i], position[tag - low]);
  }
  return first;
}

std::vector<std::uint8_t> lineage_marks(const ClassTable& table,
                                        std::span<const std::uint8_t> marks_by_tag) {
  std::vector<std::uint8_t> marks(table.classes.size(), 0);
  for (std::size_t i = 0; i < marks.size(); ++i) {
    const std::optional<ClassLineage> lineage =
        table.lineage_of(static_cast<std::uint16_t>(i + kFirstClassTag));
    if (!lineage) continue;
    // With mark 1 on a base and 2 on a class derived from it, that class gets 3.
    for (const std::uint16_t tag : lineage->ancestry)
      if (tag < marks_by_tag.size()) marks[i] |= marks_by_tag[tag];
  }
  return marks;
}

bool is_wall_class(const ClassTable& table, std::uint16_t tag) {
  const std::optional<ClassLineage> lineage = table.lineage_of(tag);
  if (!lineage) return false;
  return std::any_of(lineage->ancestry.begin(), lineage->ancestry.end(), [&](std::uint16_t t) {
    const ClassDef* cd = table.class_def(t);
    return cd && cd->name == "VWall";
  });
}

std::optional<std::uint64_t> wall_cutout_object(const ClassTable& table,
                                                const DecodedRecord& record) {
  const Object* root = record.root();
  if (!root || !is_wall_class(table, root->tag)) return std::nullopt;
  const auto cutout = table.tag_of("WallCutoutGStep");
  if (!cutout) return std::nullopt;
  // The first match in record order wins, even a derived class: {wall, floor, derived, cutout}
  // gives 2.
  for (std::size_t i = 0; i < record.objects.size(); ++i)
    if (chain_has(table, record.objects[i].object.tag, *cutout)) return i;
  return std::nullopt;
}

RvtError class_table_error(const std::string& message) {
  return RvtError::malformed("class table: " + message);
}

}  // namespace quelmar
