#include "quelmar/grep_mesh/wall_object_classes.hpp"

#include "quelmar/archive/class_queries.hpp"

namespace quelmar {

namespace {

enum KindBit : std::uint8_t { kGroupMember = 1, kCurtainGrid = 2, kCutout = 4 };

// The kinds of an object of class `tag`: a group's membership or a
// curtain grid only when the table can decode the class, as `derives_from`
// behind `class_def` tells them; the cut-out by the lineage alone.
std::uint8_t kind_bits(const ClassTable& table, std::uint16_t tag,
                       const WallObjectClasses& classes) {
  const std::optional<ClassLineage> lineage = table.lineage_of(tag);
  if (!lineage) return 0;
  const auto is = [](std::uint16_t t, std::optional<std::uint16_t> base) {
    return base && t == *base;
  };
  std::uint8_t bits = 0;
  for (const std::uint16_t base : lineage->ancestry) {
    if (is(base, classes.group_membership)) bits |= kGroupMember;
    if (is(base, classes.curtain_grid)) bits |= kCurtainGrid;
    if (is(base, classes.cutout)) bits |= kCutout;
  }
  // Asked only of the few classes of either kind.
  if ((bits & (kGroupMember | kCurtainGrid)) != 0 && !table.class_def(tag))
    bits &= static_cast<std::uint8_t>(~(kGroupMember | kCurtainGrid));
  return bits;
}

}  // namespace

WallObjectClasses WallObjectClasses::of(const ClassTable& table) {
  return {table.tag_of("GroupMembership"), table.tag_of("CurtainGrid"),
          table.tag_of("WallCutoutGStep"), nullptr};
}

WallObjectClasses WallObjectClasses::with_kinds_by_tag(const ClassTable& table) {
  WallObjectClasses classes = of(table);
  std::vector<std::uint8_t> kinds(table.lineage.size());
  for (std::size_t i = 0; i < kinds.size(); ++i)
    kinds[i] = kind_bits(table, static_cast<std::uint16_t>(i + kFirstClassTag), classes);
  classes.kinds_by_tag = std::make_shared<const std::vector<std::uint8_t>>(std::move(kinds));
  return classes;
}

WallObjectKinds wall_object_kinds(const ClassTable& table, const DecodedRecord& record,
                                  const WallObjectClasses& classes) {
  std::uint8_t bits = 0;
  const std::vector<std::uint8_t>* by_tag = classes.kinds_by_tag.get();
  for (const ObjectEntry& entry : record.objects) {
    const std::uint16_t tag = entry.object.tag;
    if (by_tag) {
      // A tag past the table's classes has no lineage: of no kind.
      const std::size_t at = std::size_t{tag} - kFirstClassTag;
      if (tag >= kFirstClassTag && at < by_tag->size()) bits |= (*by_tag)[at];
    } else {
      bits |= kind_bits(table, tag, classes);
    }
  }
  // Whether the root is a wall walks its ancestry by name: asked only of a
  // record that holds a cut-out at all.
  const Object* root = record.root();
  const bool cutout = (bits & kCutout) != 0 && root && is_wall_class(table, root->tag);
  return {(bits & kGroupMember) != 0, (bits & kCurtainGrid) != 0, cutout};
}

}  // namespace quelmar
