#pragma once

// The classes whose objects in a wall's record decide what the editor may do
// with the wall: a group's membership (the wall is a group member), a
// curtain grid (a curtain wall) and a cut-out step (the wall is cut by an
// opening). The open asks them of every wall, and a lookup of a class by
// name searches the table's names: they are looked up once per table, and
// a record's objects are looked through once for all three.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "quelmar/archive/decoded_record.hpp"
#include "quelmar/schema/class_table.hpp"

namespace quelmar {

struct WallObjectClasses {
  std::optional<std::uint16_t> group_membership;  // "GroupMembership"
  std::optional<std::uint16_t> curtain_grid;      // "CurtainGrid"
  std::optional<std::uint16_t> cutout;            // "WallCutoutGStep"
  // The kinds of every class of the table, a byte by tag, told once when
  // the first record is asked (a project without walls asks none): a wall's
  // record holds dozens of objects, and walking each one's ancestry was
  // most of what the kinds cost. Up to the last tag of any kind; a tag past
  // it (most objects' classes) is of none. Null: each object's ancestry is
  // walked.
  struct KindsByTag {
    std::once_flag told;
    // Set once the kinds are told: every wall after the first reads them
    // on this flag's load, where each was a call into the once flag.
    std::atomic<bool> ready{false};
    std::vector<std::uint8_t> kinds;
  };
  std::shared_ptr<KindsByTag> kinds_by_tag;

  // The three classes alone: for a reader that asks one record.
  static WallObjectClasses of(const ClassTable& table);
  // With the kinds of every class told: for a pass that asks every wall.
  static WallObjectClasses with_kinds_by_tag(const ClassTable& table);
};

// Whether any of the record's objects is of each class or derives from it.
// The cut-out is told for a record whose root is a wall only
// (`wall_cutout_object`); the others for any record.
struct WallObjectKinds {
  bool group_member = false;
  bool curtain_grid = false;
  bool cutout = false;
};
WallObjectKinds wall_object_kinds(const ClassTable& table, const DecodedRecord& record,
                                  const WallObjectClasses& classes);

}  // namespace quelmar
