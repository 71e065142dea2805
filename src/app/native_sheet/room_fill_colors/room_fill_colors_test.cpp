// Which rooms a plan's colour scheme fills: schemes read from hand-made
// entries, rooms from the values the library reads, and the decision for
// a view, each room's case named by the colour it gets or the note it
// gives instead.

#include "src/app/native_sheet/room_fill_colors/room_fill_colors.hpp"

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

constexpr std::int64_t kNameParam = -1006900, kAreaParam = -1006902;
// kSolid and kHatch differ only in that the view test lists kSolid among the solid patterns.
constexpr std::int64_t kSolid = 20, kHatch = 21, kScheme = 40, kLevel = 30, kPhase = 50;

// Builds the nested shape that entry_key walks for type 3: an m_str object holding the m_str
// string.
Object text_storage(const std::string& text) {
  return Object{0,
                {named("m_storageType", av::Int{3}),
                 named("m_str", Object{0, {named("m_str", av::Str{text})}})}};
}

// Without a colour the entry is hidden and carries neither m_color nor m_fillPatternId, so reading
// it also shows that hidden entries do not need them.
Object entry(Object storage, std::optional<std::int64_t> colour, std::int64_t pattern = kSolid) {
  // m_bByRange has to stay the first field, because the case of an entry by range replaces
  // fields[0].
  Object out{0,
             {named("m_bByRange", av::Bool{false}), named("m_paramStorage", std::move(storage)),
              named("m_bHidden", av::Bool{!colour})}};
  if (colour) {
    out.fields.push_back(named("m_color", av::Int{*colour}));
    out.fields.push_back(named("m_fillPatternId", av::Int{pattern}));
  }
  return out;
}

// Gives a scheme that reads as long as its entries do, so that each refused case fails for the one
// thing it changes.
quelmar::native_sheet::ColourFillScheme stored_scheme(std::vector<ArchiveValue> entries) {
  quelmar::native_sheet::ColourFillScheme s;
  s.category_id = -2000160;
  s.param_id = kNameParam;
  s.entries = std::move(entries);
  return s;
}

TEST(ColorFillScheme, KeysEachEntryByItsStoredValueAndRefusesWhatItCannotColour) {
  const auto read = read_color_fill_scheme(stored_scheme(
      {entry(text_storage("Kitchen"), 0x0000FF), entry(text_storage("Hall"), std::nullopt),
       entry(Object{0, {named("m_storageType", av::Int{1}), named("m_int", av::Int{5})}}, 0x00FF00),
       entry(Object{0, {named("m_storageType", av::Int{2}), named("m_dbl", av::F64{-0.0})}},
             0xFF0000),
       Object{0, {named("m_isPlaceholder", av::Bool{true})}}}));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->param_id, kNameParam);
  // Five entries go in and four come out: the placeholder, which has no other field, is dropped
  // without refusing the scheme.
  ASSERT_EQ(read->entries.size(), 4u);
  // Red is the lowest byte.
  const FillEntry& kitchen = read->entries.at(RoomParamValue::text("Kitchen"));
  EXPECT_TRUE(kitchen.visible);
  EXPECT_EQ(kitchen.colour, (RoomColour{255, 0, 0}));
  // The hidden entry has to remain in the map, or a view would report its rooms as having no
  // entry.
  EXPECT_FALSE(read->entries.at(RoomParamValue::text("Hall")).visible);
  // An integer 5 is no number 5.0; −0.0 is the entry of 0.0.
  EXPECT_TRUE(read->entries.contains(RoomParamValue::integer(5)));
  EXPECT_FALSE(read->entries.contains(RoomParamValue::number(5.0)));
  EXPECT_TRUE(read->entries.contains(RoomParamValue::number(0.0)));

  // Each case is a name, printed when the check fails, and a change that must make the scheme
  // unreadable. The colour case uses 0x1000000, one above 0xFFFFFF, the largest value accepted.
  const std::vector<
      std::pair<const char*, std::function<void(quelmar::native_sheet::ColourFillScheme&)>>>
      refused{
          {"a scheme by range", [](auto& s) { s.by_range = true; }},
          {"a scheme of areas", [](auto& s) { s.category_id = -2003200; }},
          {"two entries of one value",
           [](auto& s) {
             // The colours differ but the keys are equal, and the keys alone decide.
             s.entries = {entry(text_storage("A"), 1), entry(text_storage("A"), 2)};
           }},
          {"an entry by range",
           [](auto& s) {
             Object e = entry(text_storage("A"), 1);
             e.fields[0] = named("m_bByRange", av::Bool{true});
             s.entries = {e};
           }},
          {"a colour past 24 bits",
           [](auto& s) { s.entries = {entry(text_storage("A"), 0x1000000)}; }},
          {"a storage of unknown type",
           [](auto& s) {
             // Type 9 is none of the four kinds entry_key knows, so the entry has no key.
             s.entries = {entry(Object{0, {named("m_storageType", av::Int{9})}}, 1)};
           }},
          {"linked files without their map", [](auto& s) { s.include_linked_files = true; }},
      };
  for (const auto& [what, change] : refused) {
    // Starts afresh for each case, so that changes do not add up.
    auto s = stored_scheme({entry(text_storage("Kitchen"), 0x0000FF)});
    change(s);
    EXPECT_FALSE(read_color_fill_scheme(s)) << what;
  }
}

// A room that read_room accepts: its circuit id is not negative, the -1 scheme ids stand for no
// scheme, and level, phase and design option are all present.
quelmar::native_sheet::RoomFillData stored_room(std::string name) {
  quelmar::native_sheet::RoomFillData r;
  r.circuit_id = 4;
  r.area_scheme_id = -1;
  r.zone_scheme_id = -1;
  r.level_id = kLevel;
  r.phase_id = kPhase;
  r.design_option_id = -1;
  r.texts[kNameParam] = std::move(name);
  return r;
}

TEST(RoomFillRooms, OnlyPlacedEnclosedRoomsOfNoAreaOrZoneScheme) {
  EXPECT_TRUE(read_room(stored_room("Kitchen")));
  const std::vector<
      std::pair<const char*, std::function<void(quelmar::native_sheet::RoomFillData&)>>>
      refused{{"unplaced", [](auto& r) { r.locationless = true; }},
              {"not enclosed", [](auto& r) { r.circuit_id = -1; }},
              {"of an area scheme", [](auto& r) { r.area_scheme_id = 7; }},
              {"of a zone scheme", [](auto& r) { r.zone_scheme_id = 7; }},
              {"of no phase", [](auto& r) { r.phase_id.reset(); }}};
  // Each change is made to a new room that would otherwise read, so the refusal can only come from
  // that change.
  for (const auto& [what, change] : refused) {
    auto r = stored_room("Kitchen");
    change(r);
    EXPECT_FALSE(read_room(r)) << what;
  }
  // A number the room also keeps as a text is coloured by its number.
  auto r = stored_room("Kitchen");
  r.texts[kAreaParam] = "12";
  r.numbers[kAreaParam] = 12.5;
  // read_room stores texts before numbers, so 12.5 replaces the "12" kept under the same
  // parameter.
  EXPECT_EQ(read_room(r)->params.at(kAreaParam), RoomParamValue::number(12.5));
}

TEST(RoomFillsForView, ColourEachRoomOrSayWhyNot) {
  RoomFillData data;
  // The three entries cover the outcomes of a match: Kitchen is visible and solid, Hall is hidden,
  // and Store is visible with a pattern that is not solid.
  data.schemes[kScheme] = *read_color_fill_scheme(stored_scheme(
      {entry(text_storage("Kitchen"), 0x0000FF), entry(text_storage("Hall"), std::nullopt),
       entry(text_storage("Store"), 0x00FF00, kHatch)}));
  data.solid_patterns = {kSolid};
  const auto room = [](std::string name, std::int64_t level = kLevel, std::int64_t phase = kPhase,
                       std::int64_t option = -1) {
    auto stored = stored_room(std::move(name));
    stored.level_id = level;
    stored.phase_id = phase;
    stored.design_option_id = option;
    // The result is dereferenced unchecked, so each room built here must be one that read_room
    // accepts. Option 3 is accepted, as only the view judges design options.
    return *read_room(stored);
  };
  // Room 1 is the only one filled. Rooms 3, 4, 7 and 9 each lead to a note: a hatched entry, no
  // entry for Attic, a design option, and Attic again. Rooms 2, 5, 6 and 8 give neither fill nor
  // note: a hidden entry, another level, another phase, and a room hidden in the view.
  data.rooms = {{1, room("Kitchen")},
                {2, room("Hall")},
                {3, room("Store")},
                {4, room("Attic")},
                {5, room("Kitchen", kLevel + 1)},
                {6, room("Kitchen", kLevel, kPhase + 1)},
                {7, room("Kitchen", kLevel, kPhase, 3)},
                {8, room("Kitchen")},
                {9, room("Attic")}};
  const RoomFills fills = room_fills_for_view(data, kScheme, kLevel, kPhase, {8});
  EXPECT_EQ(fills.fills, (std::map<std::int64_t, RoomColour>{{1, {255, 0, 0}}}));
  // Notes come in text order, and '#' sorts before 'c', so those naming a room precede the one
  // naming a pattern. Rooms 4 and 9 fail alike but keep a note each, since the room id is part of
  // the text.
  EXPECT_EQ(fills.messages, (std::vector<std::string>{
                                "room #4: no decoded entry for color scheme #40",
                                "room #7: design-option visibility unavailable",
                                "room #9: no decoded entry for color scheme #40",
                                "room color fill pattern #21",
                            }));
  // A scheme that did not read says so once, and fills nothing.
  EXPECT_EQ(
      room_fills_for_view(data, kScheme + 1, kLevel, kPhase, {}).messages,
      std::vector<std::string>{"room color fill scheme #41 has unsupported or unreadable entries"});
  data.state = RoomDataState::PartlyDecodedRoom;
  // This note comes first because "incomplete" sorts before "room".
  EXPECT_EQ(room_fills_for_view(data, kScheme, kLevel, kPhase, {}).messages.front(),
            "incomplete project room data");
}

TEST(ViewPhase, IsTheFirstPhaseParameterOfTheView) {
  // Builds a record whose set holds the phase parameter twice: first with the value under test,
  // then with 77, which must never be returned.
  const auto view = [](ArchiveValue phase) {
    quelmar::DecodedRecord record;
    Object set{
        0,
        {named(
            "m_paramSet",
            av::List{{Object{0, {named("m_paramId", av::Int{-1012102}), named("m_value", phase)}},
                      Object{0,
                             {named("m_paramId", av::Int{-1012102}),
                              named("m_value", av::Int{77})}}}})}};
    record.objects = {
        {std::nullopt, Object{0, {named("m_pParamValueSetElementId", av::Ptr{3, 12})}}},
        {std::nullopt, set}};
    // The one pointer of object 0 leads to object 1, the parameter set, which has no pointers of
    // its own.
    record.pointer_targets = {{1}, {}};
    return record;
  };
  EXPECT_EQ(read_view_phase(view(av::Int{kPhase})), kPhase);
  // The first parameter names no phase, and the search must stop there rather than go on to 77.
  EXPECT_EQ(read_view_phase(view(av::Int{-1})), std::nullopt);
}

}  // namespace
}  // namespace dorvek::native_sheet
