#include "quelmar/grep_mesh/wall_object_classes.hpp"

#include "quelmar/archive/class_queries.hpp"

namespace quelmar {

WallObjectClasses WallObjectClasses::of(const ClassTable& table) {
  return {table.tag_of("GroupMembership"), table.tag_of("CurtainGrid"),
          table.tag_of("WallCutoutGStep")};
}

WallObjectKinds wall_object_kinds(const ClassTable& table, const DecodedRecord& record,
                                  const WallObjectClasses& classes) {
  WallObjectKinds kinds;
  const Object* root = record.root();
  const bool wall = classes.cutout && root && is_wall_class(table, root->tag);
  const auto is = [](std::uint16_t tag, std::optional<std::uint16_t> base) {
    return base && tag == *base;
  };
  for (const ObjectEntry& entry : record.objects) {
    const std::uint16_t tag = entry.object.tag;
    const std::optional<ClassLineage> lineage = table.lineage_of(tag);
    if (!lineage) continue;
    bool group_member = false, curtain_grid = false;
    for (const std::uint16_t base : lineage->ancestry) {
      group_member |= is(base, classes.group_membership);
      curtain_grid |= is(base, classes.curtain_grid);
      kinds.cutout |= wall && is(base, classes.cutout);
    }
    // A class the table cannot decode is of neither kind, as `derives_from`
    // behind `class_def` tells them; the cut-out is told by the lineage
    // alone. Asked only of the few objects of either kind.
    if ((group_member || curtain_grid) && table.class_def(tag)) {
      kinds.group_member |= group_member;
      kinds.curtain_grid |= curtain_grid;
    }
  }
  return kinds;
}

}  // namespace quelmar
