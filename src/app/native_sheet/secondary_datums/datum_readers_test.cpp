// The pieces of a grid's or level's picture read from hand-made records:
// a view's head overrides, offsets and leaders, a level type's head
// defaults, a head symbol's circle and labels, and the datum's plane.

#include "src/app/native_sheet/secondary_datums/datum_readers.hpp"

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "quelmar/archive/archive_test_support.hpp"

namespace dorvek::native_sheet {
namespace {

namespace av = quelmar::av;
using quelmar::ArchiveValue;
using quelmar::Object;
using quelmar::testing::named;

// The builder hands out a tag for each class as it is added, so a record must take its tags from
// the same instance whose table goes to the reader. "Other" stands for a class the readers under
// test do not look for.
struct Classes {
  quelmar::ClassTable table;
  std::uint16_t plane = 0, ints = 0, rec = 0, leader = 0, other = 0;
  Classes() {
    quelmar::testing::TableBuilder b;
    plane = b.add("Plane", {});
    ints = b.add("ParamValueSetInt", {});
    rec = b.add("DatumPlaneRec", {});
    leader = b.add("DatumLeader", {});
    other = b.add("Other", {});
    table = b.build();
  }
};

ArchiveValue xyz(double x, double y, double z) {
  return av::List{{av::F64{x}, av::F64{y}, av::F64{z}}};
}

// The three points share x and differ in y: end 0, elbow 1, anchor 2. A point read back thus tells
// both the leader and the field it came from: (3, 2, 0) is the anchor of the leader made with x =
// 3.
Object leader_object(std::uint16_t tag, double x) {
  return Object{tag,
                {named("m_end", xyz(x, 0, 0)), named("m_elbow", xyz(x, 1, 0)),
                 named("m_anchor", xyz(x, 2, 0))}};
}

// An "ExtentElem" record holding one entry for datum 44: its plane record
// with the overrides given, and two leaders, the free end's pointing to
// two objects at once.
quelmar::DecodedRecord extent_record(const Classes& c, ArchiveValue overrides) {
  quelmar::DecodedRecord r;
  Object entry{0, {named("first", av::Int{44}), named("second", av::Ptr{5, c.rec})}};
  Object root{0, {named("m_dbViewId", av::Int{9}), named("m_idExtents", av::List{{entry}})}};
  // The lengths give offsets that are exact in binary: the free end is at 5 in the view and at 3.5
  // in the datum itself, a move of 1.5; the head end is at 1 in both, a move of 0.
  Object rec{c.rec,
             {named("m_endBubbleOverrides", std::move(overrides)), named("m_freeEnd", av::F64{5}),
              named("m_freeEnd3d", av::F64{3.5}), named("m_bubbleEnd", av::F64{1}),
              named("m_bubbleEnd3d", av::F64{1}),
              named("m_pFreeEndLeader", av::List{{av::Ptr{6, c.leader}, av::Ptr{7, c.leader}}}),
              named("m_pLeader", av::Ptr{8, c.leader})}};
  r.objects = {{std::nullopt, root},
               {std::nullopt, rec},
               {std::nullopt, leader_object(c.leader, 1)},
               {std::nullopt, leader_object(c.leader, 2)},
               {std::nullopt, leader_object(c.leader, 3)}};
  // Targets are positions in `objects`, one list per object, in the order its pointers occur: the
  // root leads to the plane record at 1, which leads to the leaders at 2, 3 and 4. The numbers 5
  // to 8 inside the `Ptr` values are not these positions. A pointer field moved in the record
  // above needs its target moved here too.
  r.pointer_targets = {{1}, {2, 3, 4}, {}, {}, {}};
  return r;
}

TEST(DatumExtents, ReadEachEndsHeadOverrideOffsetAndLeader) {
  const Classes c;
  struct Case {
    const char* what;
    // Held as an archive value and not as an integer, so that a row can also give a value of the
    // wrong kind.
    ArchiveValue bits;
    bool read;
    BubbleOverride end1, end2;
    std::optional<double> free_end, bubble_end;
  };
  // 0x15 contains 0x10 and yields the free end's offset, 0x20 yields the head end's, and 0x0E
  // contains neither and yields none. An offset of 0.0 is not the same as no offset. The last row
  // holds 21, the same number as 0x15, so it is the kind of the value that gets it refused.
  const Case cases[] = {
      {"0x15: the free end moved, both heads shown", av::Int{0x15}, true, BubbleOverride::Show,
       BubbleOverride::Show, 1.5, std::nullopt},
      {"0x0E: end 1 hidden, end 2 as its type says", av::Int{0x0E}, true, BubbleOverride::Hide,
       BubbleOverride::Default, std::nullopt, std::nullopt},
      {"0x20: the head end moved by nothing", av::Int{0x20}, true, BubbleOverride::Default,
       BubbleOverride::Default, std::nullopt, 0.0},
      {"overrides stored as a number", av::F64{21}, false, {}, {}, {}, {}},
  };
  for (const Case& k : cases) {
    const auto extents = read_datum_extents(extent_record(c, k.bits), c.table);
    // Overrides that cannot be read drop the whole entry; it does not fall back to an extent with
    // default heads.
    if (!k.read) {
      EXPECT_TRUE(extents.empty()) << k.what;
      continue;
    }
    // Ends the test on a wrong count, since the next line indexes the first extent.
    ASSERT_EQ(extents.size(), 1u) << k.what;
    const DatumExtent& e = extents[0];
    EXPECT_EQ(e.datum_id, 44) << k.what;
    EXPECT_EQ(e.end1_bubble, k.end1) << k.what;
    EXPECT_EQ(e.end2_bubble, k.end2) << k.what;
    EXPECT_EQ(e.free_end_offset, k.free_end) << k.what;
    EXPECT_EQ(e.bubble_end_offset, k.bubble_end) << k.what;
    // The datum's own ends are kept whichever the view moved.
    EXPECT_EQ(e.own_ends, (std::array<double, 2>{3.5, 1})) << k.what;
    // A leader field that leads to two objects gives no leader.
    EXPECT_FALSE(e.free_end_leader) << k.what;
    ASSERT_TRUE(e.leader) << k.what;
    // x = 3 marks the leader at position 4, the target left for `m_pLeader` after the free end's
    // two. A reader that miscounted those would give 1 or 2 here.
    EXPECT_EQ(e.leader->anchor, (DatumPoint{3, 2, 0})) << k.what;
  }
  // Plane records of another class are passed over.
  auto other = extent_record(c, av::Int{0});
  // The entry's pointer still names the plane record's class; what changes is the tag of the
  // object it leads to.
  other.objects[1].object.tag = c.other;
  EXPECT_TRUE(read_datum_extents(other, c.table).empty());
}

TEST(LevelTypeHeads, AreKnownOnlyWhenBothEndsAreStored) {
  const Classes c;
  const auto type = [&](std::vector<std::pair<std::int64_t, ArchiveValue>> params) {
    av::List list;
    for (auto& [id, value] : params)
      list.items.push_back(Object{0, {named("m_paramId", av::Int{id}), named("m_value", value)}});
    quelmar::DecodedRecord r;
    // The parameter set sits behind an empty first object, so a reader that looked at the first
    // object alone would find nothing.
    r.objects = {{std::nullopt, Object{0, {}}},
                 {std::nullopt, Object{c.ints, {named("m_paramSet", list)}}}};
    return r;
  };
  // The value under -1008002 comes first in the pair. The two values differ, so a reader that
  // swapped the ends would give (false, true).
  EXPECT_EQ(
      level_type_bubble_defaults(type({{-1008002, av::Int{1}}, {-1008001, av::Int{0}}}), c.table),
      (std::pair{true, false}));
  // One stored end is not completed with a default for the other: there is no result at all.
  EXPECT_FALSE(level_type_bubble_defaults(type({{-1008002, av::Int{1}}}), c.table));
  // A later value that is no integer makes its end unknown again.
  EXPECT_FALSE(level_type_bubble_defaults(
      type({{-1008002, av::Int{1}}, {-1008001, av::Int{0}}, {-1008001, av::F64{1}}}), c.table));
}

TEST(HeadSymbol, HasACircleOnlyForASquareFlatOutline) {
  const auto symbol = [](ArchiveValue lo, ArchiveValue hi) {
    return Object{0, {named("m_outline", Object{0, {named("m_minmax", av::List{{lo, hi}})}})}};
  };
  // The radius is half a side: a box from -1 to 1 is 2 wide, which gives 1. The refusals break one
  // condition at a time: sides of 2 and 4, a thickness of 0.5, corners in the wrong order. In the
  // last, both sides come to -2, so comparing the sides with each other would not be enough.
  EXPECT_EQ(tag_symbol_radius(symbol(xyz(-1, -1, 0), xyz(1, 1, 0))), 1.0);
  EXPECT_FALSE(tag_symbol_radius(symbol(xyz(-1, -2, 0), xyz(1, 2, 0))));
  EXPECT_FALSE(tag_symbol_radius(symbol(xyz(-1, -1, 0), xyz(1, 1, 0.5))));
  EXPECT_FALSE(tag_symbol_radius(symbol(xyz(1, 1, 0), xyz(-1, -1, 0))));
}

TEST(HeadSymbol, ReadsALabelOfTheDatumsNameOrElevationOnly) {
  // Builds a label that can be read and lets `change` spoil it. The changes replace fields by
  // position, so the order of the fields below matters: in the entry 0 is the parameter and 1 the
  // calculated value, in the label 1 is the height and 2 the flags.
  const auto label = [](std::function<void(Object & label, Object & entry)> change) {
    Object entry{0,
                 {named("m_paramId", av::Int{-1008000}), named("m_oCalculatedValue", av::Null{}),
                  named("m_formatOptions", Object{33, {named("m_bUseDefault", av::Bool{true})}}),
                  named("m_prefix", av::Str{""}), named("m_suffix", av::Str{" m"})}};
    Object object{0,
                  {named("m_orig", xyz(0, 0.01, 0)), named("m_height", av::F64{0.008}),
                   named("m_flags", av::Int{0x401}), named("m_attrId", av::Int{77})}};
    change(object, entry);
    // Added after `change` has run, because the list takes a copy of the entry and a later edit
    // would not reach the record.
    object.fields.push_back(named("m_paramDataFormattingArr", av::List{{entry}}));
    quelmar::DecodedRecord r;
    r.objects = {{std::nullopt, Object{0, {}}}, {std::nullopt, object}};
    return read_head_label(r, 1);
  };
  const auto read = label([](Object&, Object&) {});
  ASSERT_TRUE(read);
  // The entry stores -1008000 as a literal, so this also pins the constant's value.
  EXPECT_EQ(read->param_id, kDatumTextParameter);
  EXPECT_EQ(read->flags, 0x401);
  EXPECT_EQ(read->suffix, " m");
  EXPECT_EQ(read->format_options.tag, 33);
  // Each row spoils one field of the label that was just read, so a refusal can be laid to that
  // field.
  const std::vector<std::pair<const char*, std::function<void(Object&, Object&)>>> refused{
      {"a calculated value",
       [](Object&, Object& e) { e.fields[1] = named("m_oCalculatedValue", av::Int{3}); }},
      {"another parameter",
       [](Object&, Object& e) { e.fields[0] = named("m_paramId", av::Int{-1}); }},
      {"no height", [](Object& l, Object&) { l.fields[1] = named("m_height", av::F64{0}); }},
      {"flags as a number", [](Object& l, Object&) { l.fields[2] = named("m_flags", av::F64{1}); }},
  };
  for (const auto& [what, change] : refused) EXPECT_FALSE(label(change)) << what;
}

// A head symbol: its circle, and the labels its "m_tagNoteData" points to,
// the datum's name and a level's elevation; a type names its symbol.
TEST(HeadSymbol, ReadsItsCircleAndItsNameAndElevationLabels) {
  const auto label = [](std::int64_t param, double y) {
    Object entry{0,
                 {named("m_paramId", av::Int{param}), named("m_oCalculatedValue", av::Null{}),
                  named("m_formatOptions", Object{33, {}}), named("m_prefix", av::Str{""}),
                  named("m_suffix", av::Str{""})}};
    return Object{0,
                  {named("m_orig", xyz(-0.01, y, 0)), named("m_height", av::F64{0.008}),
                   named("m_flags", av::Int{0x802}), named("m_attrId", av::Int{77}),
                   named("m_paramDataFormattingArr", av::List{{entry}})}};
  };
  const auto symbol = [&](bool square, std::vector<Object> labels) {
    quelmar::DecodedRecord r;
    av::List pointers;
    // Counting starts at 1 because the symbol itself is object 0.
    for (std::size_t i = 0; i < labels.size(); ++i)
      pointers.items.push_back(av::Ptr{static_cast<std::uint32_t>(i + 1), 0});
    const ArchiveValue hi = square ? xyz(0.01, 0.01, 0) : xyz(0.01, 0.02, 0);
    r.objects = {
        {std::nullopt,
         Object{0,
                {named("m_outline",
                       Object{0, {named("m_minmax", av::List{{xyz(-0.01, -0.01, 0), hi}})}}),
                 named("m_tagNoteData", pointers)}}}};
    r.pointer_targets.push_back({});
    // Label i goes to position i + 1 and becomes the symbol's next target. The target lists grow
    // together with the objects, an empty one for each label, so that both vectors stay equally
    // long.
    for (std::size_t i = 0; i < labels.size(); ++i) {
      r.objects.push_back({std::nullopt, labels[i]});
      r.pointer_targets[0].push_back(i + 1);
      r.pointer_targets.push_back({});
    }
    return r;
  };
  // The labels differ in y, 0.003 and -0.004, so a name taken for the elevation would show.
  const auto level = read_datum_head(
      symbol(true, {label(kDatumTextParameter, 0.003), label(kLevelElevationParameter, -0.004)}));
  ASSERT_TRUE(level);
  EXPECT_EQ(level->radius, 0.01);
  ASSERT_TRUE(level->name && level->elevation);
  EXPECT_EQ(level->name->origin[1], 0.003);
  EXPECT_EQ(level->elevation->origin[1], -0.004);
  // A grid's: its name alone; no circle for an outline that is not square.
  const auto grid = read_datum_head(symbol(false, {label(kDatumTextParameter, 0)}));
  // This outline is 0.02 by 0.03, so there is no circle, yet the name alone is enough for a head.
  ASSERT_TRUE(grid);
  EXPECT_FALSE(grid->radius);
  EXPECT_FALSE(grid->elevation);
  // Neither a circle nor a name: no head of its own.
  EXPECT_FALSE(read_datum_head(symbol(false, {label(kLevelElevationParameter, 0)})));
  quelmar::DecodedRecord type;
  type.objects = {{std::nullopt, Object{0, {named("m_familyTagId", av::Int{501})}}}};
  type.pointer_targets = {{}};
  EXPECT_EQ(datum_head_symbol_id(type), 501);
}

TEST(DatumPlane, HasTheCornersOfItsEnvelope) {
  const Classes c;
  quelmar::DecodedRecord r;
  Object plane{
      c.plane,
      {named("m_origin", xyz(10, 0, 0)), named("m_xVec", xyz(0, 1, 0)),
       named("m_yVec", xyz(0, 0, 1)),
       named("m_Envelope",
             Object{0,
                    {named("m_corners", av::List{{av::List{{av::F64{-5}, av::F64{0}}},
                                                  av::List{{av::F64{5}, av::F64{30}}}}})}})}};
  r.objects = {{std::nullopt, Object{0, {named("m_pSurface", av::Ptr{3, c.plane})}}},
               {std::nullopt, plane}};
  r.pointer_targets = {{1}, {}};
  // A corner is the origin plus its two envelope numbers along the plane's axes. (-5, 0) gives
  // (10, 0, 0) - 5·(0, 1, 0) = (10, -5, 0), and (5, 30) gives (10, 5, 30), the corner opposite.
  const auto corners = datum_plane_corners(r, c.table);
  ASSERT_TRUE(corners);
  EXPECT_EQ((*corners)[0], (DatumPoint{10, -5, 0}));
  EXPECT_EQ((*corners)[2], (DatumPoint{10, 5, 30}));
  r.objects[1].object.tag = c.other;
  EXPECT_FALSE(datum_plane_corners(r, c.table));
}

}  // namespace
}  // namespace dorvek::native_sheet
