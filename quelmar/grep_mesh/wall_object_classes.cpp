#include "quelmar/grep_mesh/wall_object_classes.hpp"

#include <cstddef>
#include <span>

#include "quelmar/archive/class_queries.hpp"

namespace quelmar {

namespace {

enum KindBit : std::uint8_t { kGroupMember = 1, kCurtainGrid = 2, kCutout = 4 };

// The kinds of the lineage of class `tag`.
std::uint8_t lineage_bits(const ClassTable& table, std::uint16_t tag,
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
  return bits;
}

// The kinds of an object of class `tag` of a lineage of those kinds: a
// group's membership or a curtain grid only when the table can decode the
// class, as `derives_from` behind `class_def` tells them; the cut-out by
// the lineage alone. Asked only of the few objects of either kind, as they
// are met: a class is decoded on that ask.
std::uint8_t object_bits(const ClassTable& table, std::uint16_t tag, std::uint8_t bits) {
  if ((bits & (kGroupMember | kCurtainGrid)) != 0 && !table.class_def(tag))
    bits &= static_cast<std::uint8_t>(~(kGroupMember | kCurtainGrid));
  return bits;
}

// The kinds of the lineage of every class of the table.
void tell_kinds(const ClassTable& table, const WallObjectClasses& classes,
                WallObjectClasses::KindsByTag& by_tag) {
  for (std::size_t i = 0; i < table.lineage.size(); ++i) {
    const auto tag = static_cast<std::uint16_t>(i + kFirstClassTag);
    const std::uint8_t bits = lineage_bits(table, tag, classes);
    if (bits == 0) continue;
    by_tag.kinds.resize(std::size_t{tag} + 1);
    by_tag.kinds[tag] = bits;
  }
}

}  // namespace

WallObjectClasses WallObjectClasses::of(const ClassTable& table) {
  return {table.tag_of("GroupMembership"), table.tag_of("CurtainGrid"),
          table.tag_of("WallCutoutGStep"), nullptr};
}

namespace {

// The kinds of one table's classes, kept with the table: told for the first
// open of its files that asks a wall, they serve every open after it, each
// of which told them again over the table's thousands of lineages.
struct TableWallKinds {
  std::shared_ptr<WallObjectClasses::KindsByTag> kinds =
      std::make_shared<WallObjectClasses::KindsByTag>();
};

}  // namespace

WallObjectClasses WallObjectClasses::with_kinds_by_tag(const ClassTable& table) {
  WallObjectClasses classes = of(table);
  classes.kinds_by_tag =
      table.derived.get_or_make<TableWallKinds>([] { return TableWallKinds{}; })->kinds;
  return classes;
}

WallObjectKinds wall_object_kinds(const ClassTable& table, const DecodedRecord& record,
                                  const WallObjectClasses& classes) {
  std::uint8_t bits = 0;
  WallObjectClasses::KindsByTag* by_tag = classes.kinds_by_tag.get();
  if (by_tag && !by_tag->ready.load(std::memory_order_acquire)) {
    std::call_once(by_tag->told, [&] {
      tell_kinds(table, classes, *by_tag);
      by_tag->ready.store(true, std::memory_order_release);
    });
  }
  if (by_tag) {
    // A tag past the last of any kind (or one the table lacks) is of none.
    // The kinds are held in a view: the loop tests some thirty objects a
    // wall, and it loaded the list's bounds again for each.
    const std::span<const std::uint8_t> kinds = by_tag->kinds;
    for (const ObjectEntry& entry : record.objects) {
      const std::uint16_t tag = entry.object.tag;
      if (tag < kinds.size() && kinds[tag] != 0) bits |= object_bits(table, tag, kinds[tag]);
    }
  } else {
    for (const ObjectEntry& entry : record.objects) {
      const std::uint16_t tag = entry.object.tag;
      bits |= object_bits(table, tag, lineage_bits(table, tag, classes));
    }
  }
  // Whether the root is a wall walks its ancestry by name: asked only of a
  // record that holds a cut-out at all.
  const Object* root = record.root();
  const bool cutout = (bits & kCutout) != 0 && root && is_wall_class(table, root->tag);
  return {(bits & kGroupMember) != 0, (bits & kCurtainGrid) != 0, cutout};
}

}  // namespace quelmar
