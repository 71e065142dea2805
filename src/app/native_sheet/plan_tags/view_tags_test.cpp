// A plan's tags from a hand-made inventory: a room tag of a kitchen and an
// independent tag of a door, each case changing one thing the file or the
// editor holds, and the labels, outlines, leaders and warnings the view
// then shows.

#include "src/app/native_sheet/plan_tags/view_tags.hpp"

#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "quelmar/grep_mesh/model_geometry.hpp"
#include "src/model/model.hpp"

namespace dorvek::native_sheet {
namespace {

using quelmar::native_sheet::PlanTagRecord;

// The tag reaches its room, symbol, family and view through these ids alone, so a case breaks one
// link by clearing or replacing the map entry keyed by one of them.
constexpr std::int64_t kView = 70, kRoom = 500, kDoor = 600, kSymbol = 60, kFamily = 61;
// Revit gives built-in parameters and categories negative ids, so these cannot collide with the
// positive element ids above. The expected warnings spell the parameter numbers out as text, so a
// changed value here must be changed there too.
constexpr std::int64_t kName = -1006900, kNumber = -1006901, kRoomTags = -2000480;

// The starting state is one room tag that draws whole: one label, one outline, no leader, no
// warning. What a case expects beyond that therefore follows from its own change.
struct Fixture {
  TagInventory inventory;
  Model model;
  ViewVisibility visibility;
  std::optional<std::array<double, 4>> crop;

  Fixture() {
    PlanTagRecord room;
    room.class_name = "RoomTag";
    room.tag_id = 1;
    room.symbol_id = kSymbol;
    room.tagged_id = kRoom;
    // The head is in feet, while drawings are in model millimetres: (10, 20) must come out as
    // (3048, 6096).
    room.head = std::array<double, 2>{10, 20};
    inventory.tags_by_view[kView] = {room};
    // The last value clears `unsupported`, which is true by default.
    TagSymbol symbol{kFamily, std::array<double, 4>{-0.01, -0.005, 0.01, 0.005}, {}, false};
    TagLabel label;
    // Each part is prefix, suffix, parameter, leading spaces, leading line break. The second part
    // breaks the line before its prefix, so "Kitchen" and "12" are joined as "Kitchen\n№ 12".
    label.parts = {{"", "", kName, 0, false}, {"№ ", "", kNumber, 0, true}};
    label.line_height = 0.01;
    symbol.labels = {label};
    inventory.symbols[kSymbol] = symbol;
    // Completes the chain from tag to category: symbol 60 belongs to family 61, which has the room
    // tag category. That category is what a view can hide.
    inventory.family_categories[kFamily] = kRoomTags;
    // The room has no type, so a value absent from its own parameters has nowhere else to come
    // from.
    inventory.targets[kRoom] = {std::nullopt, {{kName, "Kitchen"}, {kNumber, "12"}}};
    inventory.outlines[kSymbol] = {{-0.01, -0.005, 0.01, -0.005}};
    // The geometry is present but names no element. The room is missing from the model's elements
    // too, and this alone does not count as deleted: the tag is still drawn from the inventory.
    model.catalog.geometry = std::make_shared<quelmar::ModelGeometry>();
  }
  // Returns a reference into the inventory, so a case edits the very record that collect() reads.
  PlanTagRecord& tag() { return inventory.tags_by_view[kView][0]; }
  TagDrawing collect() const {
    return collect_view_tags(inventory, kView, visibility, model, crop);
  }
};

struct Case {
  const char* what;
  std::function<void(Fixture&)> change;
  // Compared as a whole and in order, so an extra, missing or reordered warning fails the case.
  std::vector<std::string> warnings;
  std::size_t labels, outlines, leaders;
  // Cases that leave the label's text alone omit this last value and get the starting text.
  std::string text = "Kitchen\n№ 12";
};

class ViewTags : public ::testing::TestWithParam<Case> {};

TEST_P(ViewTags, DrawWhatCanBeDrawnAndNameTheRest) {
  Fixture f;
  // The change must come before collect(), which reads the fixture as it stands at that moment.
  GetParam().change(f);
  const TagDrawing drawing = f.collect();
  EXPECT_EQ(drawing.warnings, GetParam().warnings) << GetParam().what;
  ASSERT_EQ(drawing.labels.size(), GetParam().labels) << GetParam().what;
  EXPECT_EQ(drawing.outlines.size(), GetParam().outlines) << GetParam().what;
  EXPECT_EQ(drawing.leaders.size(), GetParam().leaders) << GetParam().what;
  // A case that expects no labels has no first label to compare.
  if (!drawing.labels.empty()) {
    EXPECT_EQ(drawing.labels[0].text, GetParam().text) << GetParam().what;
    EXPECT_EQ(drawing.labels[0].position, (TagPoint{10 * 304.8, 20 * 304.8})) << GetParam().what;
  }
}

// Made of the class name, the tag id and the symbol id of the starting tag. A case that changes
// the class name has to write its prefix out instead.
const std::string kPrefix = "RoomTag #1 (symbol #60): ";

INSTANTIATE_TEST_SUITE_P(
    Tags, ViewTags,
    ::testing::Values(Case{"a room tag drawn whole", [](Fixture&) {}, {}, 1, 1, 0},
                      Case{"the name edited in the editor",
                           [](Fixture& f) {
                             // The edited element holds the name only. "Pantry" replaces the
                             // inventory's "Kitchen", while the number still comes from the
                             // inventory, which shows that the fallback works for each parameter
                             // separately.
                             Element room(kRoom, {});
                             room.params.push_back({kName, ParamValue{ParamValue::Text{"Pantry"}}});
                             f.model.elements.emplace(kRoom, room);
                           },
                           {},
                           1,
                           1,
                           0,
                           "Pantry\n№ 12"},
                      Case{"the room deleted in the editor",
                           [](Fixture& f) {
                             // The geometry now names the room while the model has no such
                             // element, and this is what marks it as deleted. The tag goes without
                             // a warning, since nothing failed to be read.
                             f.model.catalog.geometry = [] {
                               auto g = std::make_shared<quelmar::ModelGeometry>();
                               g->names[kRoom] = "Kitchen";
                               return g;
                             }();
                           },
                           {},
                           0,
                           0,
                           0},
                      Case{"annotations off in the view, the inventory unread",
                           [](Fixture& f) {
                             // With annotations off the view shows no tags, so the unread
                             // inventory must not be reported. The next case has the same unread
                             // inventory with annotations on, and there the warning is due.
                             f.visibility.annotations_excluded = true;
                             f.inventory.unavailable = true;
                           },
                           {},
                           0,
                           0,
                           0},
                      Case{"the inventory unread",
                           [](Fixture& f) { f.inventory.unavailable = true; },
                           {"native RoomTag / IndependentTag inventory unavailable"},
                           0,
                           0,
                           0},
                      Case{"room tags hidden in the view",
                           [](Fixture& f) { f.visibility.excluded_categories.insert(kRoomTags); },
                           {},
                           0,
                           0,
                           0},
                      Case{"the tagged room hidden",
                           [](Fixture& f) { f.visibility.hidden_elements.insert(kRoom); },
                           {},
                           0,
                           0,
                           0},
                      Case{"the head outside the annotation crop",
                           [](Fixture& f) {
                             // The crop is in millimetres, so the head at (3048, 6096) lies beyond
                             // 1000 both ways. The tag is dropped silently, as something the view
                             // does not show.
                             f.crop = std::array<double, 4>{0, 0, 1000, 1000};
                           },
                           {},
                           0,
                           0,
                           0},
                      Case{"a rotated tag",
                           [](Fixture& f) {
                             // The record's problem text reaches the warning word for word after
                             // the prefix, and the whole tag is left out.
                             f.tag().problem = "tag orientation unavailable or rotated";
                           },
                           {kPrefix + "tag orientation unavailable or rotated"},
                           0,
                           0,
                           0},
                      Case{"no head",
                           [](Fixture& f) { f.tag().head.reset(); },
                           {kPrefix + "tag head unavailable"},
                           0,
                           0,
                           0},
                      Case{"the room's record unread",
                           [](Fixture& f) { f.inventory.targets.clear(); },
                           {kPrefix + "tag target record unavailable"},
                           0,
                           0,
                           0},
                      Case{"the family unread",
                           [](Fixture& f) { f.inventory.family_categories.clear(); },
                           {kPrefix + "tag family category unavailable"},
                           0,
                           0,
                           0},
                      Case{"an outline of no segments",
                           [](Fixture& f) { f.inventory.outlines[kSymbol] = {}; },
                           {},
                           1,
                           0,
                           0},
                      Case{"no outline",
                           [](Fixture& f) { f.inventory.outlines.clear(); },
                           {kPrefix + "family outline unavailable"},
                           1,
                           0,
                           0},
                      Case{"two parameters missing",
                           [](Fixture& f) { f.inventory.targets[kRoom].params.clear(); },
                           {kPrefix + "parameter #-1006900 on target #500 unavailable",
                            kPrefix + "parameter #-1006901 on target #500 unavailable"},
                           0,
                           1,
                           0},
                      Case{"a value from the room's type",
                           [](Fixture& f) {
                             // Replacing the target drops the room's own number and gives it type
                             // 77. The name is still found on the room, and the number is then
                             // looked up among the parameters of type 77, giving "T".
                             f.inventory.targets[kRoom] = {77, {{kName, "Kitchen"}}};
                             f.inventory.type_params[77][kNumber] = "T";
                           },
                           {},
                           1,
                           1,
                           0,
                           "Kitchen\n№ T"},
                      Case{"a straight leader",
                           [](Fixture& f) {
                             f.tag().leader.on = true;
                             // A straight leader needs just its end besides the head; no elbow is
                             // set here.
                             f.tag().leader.straight = true;
                             f.tag().leader.end = std::array<double, 2>{9, 19};
                           },
                           {},
                           1,
                           1,
                           1},
                      Case{"an elbow leader without its offset",
                           [](Fixture& f) {
                             f.tag().leader.on = true;
                             // Differs from the straight case in this flag alone: the end is
                             // known, but the elbow cannot be placed. Just the leader is lost; the
                             // label and outline remain.
                             f.tag().leader.straight = false;
                             f.tag().leader.end = std::array<double, 2>{9, 19};
                           },
                           {kPrefix + "leader geometry unavailable"},
                           1,
                           1,
                           0},
                      Case{"a leader ending outside the crop",
                           [](Fixture& f) {
                             f.tag().leader.on = true;
                             f.tag().leader.straight = true;
                             // The end lies at x = -2743.2 mm, left of the crop, while the head at
                             // (3048, 6096) is inside it. So the tag stays and its leader is left
                             // out with a warning.
                             f.tag().leader.end = std::array<double, 2>{-9, 19};
                             f.crop = std::array<double, 4>{0, 0, 10000, 10000};
                           },
                           {kPrefix + "leader crosses annotation crop"},
                           1,
                           1,
                           0},
                      Case{"an independent tag's leader",
                           [](Fixture& f) {
                             f.tag().class_name = "IndependentTag";
                             // An independent tag says through `enabled` that it has a leader,
                             // where the room tag cases set `on`. No geometry is given, so the
                             // leader is named as unavailable.
                             f.tag().leader.enabled = true;
                           },
                           {"IndependentTag #1 (symbol #60): leader geometry unavailable"},
                           1,
                           1,
                           0},
                      Case{"an independent tag without a leader",
                           [](Fixture& f) {
                             f.tag().class_name = "IndependentTag";
                             f.tag().leader.enabled = false;
                           },
                           {},
                           1,
                           1,
                           0}),
    [](const auto& info) {
      // GoogleTest accepts only letters, digits and underscores in these names and needs them
      // unique. "no head" becomes "no_head", so two descriptions must differ in more than
      // punctuation. The cast matters because isalnum is undefined for negative char values.
      std::string name;
      for (const char* p = info.param.what; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      return name;
    });

// What the view hides is not counted among the tags it shows.
TEST(ShownTags, LeaveOutWhatTheViewHides) {
  Fixture f;
  // A copy, so the second tag is added without touching the fixture's inventory.
  auto tags = f.inventory.tags_by_view[kView];
  tags.push_back(tags[0]);
  tags[1].tag_id = 2;
  // The second tag differs from the first in its id and in what it tags, so a count of 1 below
  // means that one of the two was told apart.
  tags[1].tagged_id = kDoor;
  Element door(kDoor, {});
  door.ifc = "IFCDOOR";
  f.model.elements.emplace(kDoor, door);
  auto geometry = std::make_shared<quelmar::ModelGeometry>();
  geometry->element_categories[kDoor] = -2000023;
  f.model.catalog.geometry = geometry;
  EXPECT_EQ(shown_tag_count(tags, f.visibility, f.model), 2u);
  ViewVisibility v = f.visibility;
  // This is the category of the tagged door, not of a tag: hiding it takes the door's tag away and
  // leaves the room's.
  v.excluded_categories.insert(-2000023);
  EXPECT_EQ(shown_tag_count(tags, v, f.model), 1u);
  v = f.visibility;
  // Id 1 is the room tag itself, not the room, so hidden elements are matched against tags as well
  // as against what they tag.
  v.hidden_elements.insert(1);
  EXPECT_EQ(shown_tag_count(tags, v, f.model), 1u);
  // Added on top of the hidden room tag: the door's tag was the one left, and it goes with the
  // model elements.
  v.models_excluded = true;
  EXPECT_EQ(shown_tag_count(tags, v, f.model), 0u);
  // Starts from a fresh copy, so the zero below is due to the annotations alone.
  v = f.visibility;
  v.annotations_excluded = true;
  EXPECT_EQ(shown_tag_count(tags, v, f.model), 0u);
}

// A room's area comes only from the area table, never from its record.
TEST(ViewTagsArea, IsTheAreaTableOrNamedMissing) {
  Fixture f;
  f.inventory.symbols[kSymbol].labels[0].parts = {{"", " m²", kRoomAreaParameter, 0, false}};
  // A decoy: if the record were consulted, the label would read "99 m²" and there would be no
  // warning.
  f.inventory.targets[kRoom].params[kRoomAreaParameter] = "99";
  EXPECT_EQ(f.collect().warnings,
            std::vector<std::string>{kPrefix + "parameter #-1006902 on target #500 unavailable"});
  // The area is already formatted text, so "12.50" keeps its trailing zero and just gains the
  // suffix.
  f.inventory.room_areas[kRoom] = "12.50";
  ASSERT_EQ(f.collect().labels.size(), 1u);
  EXPECT_EQ(f.collect().labels[0].text, "12.50 m²");
}

}  // namespace
}  // namespace dorvek::native_sheet
