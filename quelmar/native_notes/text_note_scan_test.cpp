// Which notes a level's plan shows and which note and note type a new note
// is copied from: read from encoded records of a small class table, so the
// whole path from record bytes to the scan's result is what is checked.

#include "quelmar/native_notes/text_note_scan.hpp"

#include <gtest/gtest.h>

#include "quelmar/native_records/native_records_test_support.hpp"

namespace quelmar {
namespace {

using namespace testing;

// Type word of the fields filled with lists of av::Int here: the stream bytes, and in some cases
// the leaders and text fragments.
constexpr std::uint32_t kInts = type_word(4, 0, 5);

// The tags are the ones TableBuilder::add returned for this very table, so an object must be built
// and encoded with both from the same NoteSchema.
struct NoteSchema {
  ClassTable table;
  std::uint16_t rtf = 0, note = 0, plan = 0, line_attr = 0, param_entry = 0, param_set = 0,
                attributes = 0, font = 0, font_elem = 0, leader = 0;
};

// Classes are added in dependency order: a field that names its class takes that class's tag, so
// LineAndTextAttr and ParamEntry must exist before the fields that point to them are made.
NoteSchema note_schema() {
  TableBuilder b;
  NoteSchema s;
  // Puts the id, family and deletion fields in front of a class's own ones. Fixture::element
  // writes m_id and m_famId without checking that they exist, so a class handed to it must be
  // declared through this helper.
  const auto element = [](std::vector<FieldDef> own) {
    std::vector<FieldDef> f{field("m_id", kIdType), field("m_famId", kIdType),
                            field("m_moribund", type_word(1))};
    for (FieldDef& d : own) f.push_back(std::move(d));
    return f;
  };
  s.rtf = b.add("RtfData", {field("m_arrRtfStream", kInts)});
  s.note =
      b.add("TextNote", element({field("m_ownerDBViewId", kIdType), field("m_orig", kNumbers),
                                 field("m_oSavedRtfData", kOwned), field("m_leaders", kInts),
                                 field("m_arrLeaderExtensionPoints", kNumbers),
                                 field("m_arrTextFragments", kInts), field("m_cellList", kOwned),
                                 field("m_upVec", kNumbers), field("m_baseVec", kNumbers)}));
  s.plan = b.add("DBViewPlan",
                 element({field("m_planViewType", type_word(4)),
                          field("m_isTemplate", type_word(1)), field("m_genElemId", kIdType)}));
  s.line_attr =
      b.add("LineAndTextAttr", {field("m_bBold", type_word(1)), field("m_bItalic", type_word(1)),
                                field("m_bUnderline", type_word(1)), field("m_fontId", kIdType)});
  s.param_entry = b.add("ParamEntry", {field("m_paramId", kIdType), field("m_value", kIdType)});
  s.param_set =
      b.add("ParamValueSet", {field("m_paramSet", type_word(14, 0, 5), {}, s.param_entry)});
  s.attributes = b.add("TextNoteAttributes",
                       element({field("m_lineAndTextAttr", type_word(14), {}, s.line_attr),
                                field("m_pParamValueSetElementId", kOwned)}));
  s.font = b.add("Font", {field("m_name", type_word(8)), field("m_size", type_word(7))});
  s.font_elem = b.add("FontElem", element({field("m_pFont", kOwned)}));
  s.leader = b.add("LeaderStyle", element({}));
  s.table = b.build();
  return s;
}

// One list item per byte and a closing 0: "ab" becomes 97, 98, 0. The cast to unsigned char keeps
// a byte from 0x80 up positive where char is signed.
av::List ints_of(std::string_view bytes) {
  av::List out;
  for (const char c : bytes) out.items.push_back(av::Int{static_cast<unsigned char>(c)});
  out.items.push_back(av::Int{0});
  return out;
}

// The stream Revit writes for a new note, with `body` as its text.
std::string simple_stream(std::string_view body) {
  // The body goes in unescaped, so RTF control words inside it take effect; a test uses this to
  // make a note of two lines.
  return std::string(
             "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fnil Arial;}}\r\n"
             "\\viewkind4\\uc1\\pard\\f0\\fs28 ") +
         std::string(body) + "\\par\r\n}\r\n";
}

// Records gather in the order of the calls, and scan() encodes them as one run, so the order in a
// test body is the order in which the visit meets them. Adding one id twice stands for two stored
// versions of an element.
struct Fixture {
  NoteSchema s = note_schema();
  std::vector<FixtureRecord> records;
  std::vector<std::int64_t> live;  // the ids the element table lists

  // Family -1 marks the project's own element; a note of Unlike::Family gets 5 instead, as if it
  // were a loaded family's content.
  Object element(std::uint16_t tag, std::int64_t id,
                 std::initializer_list<std::pair<std::string, ArchiveValue>> more,
                 std::int64_t family = -1) {
    Object o = make_object(s.table, tag, more);
    o.field("m_id")->variant() = av::Int{id};
    o.field("m_famId")->variant() = av::Int{family};
    return o;
  }
  // The first object is the record's root and the others are what it owns. With `listed` false the
  // record is still in the run and only its id is left out of the element table's list.
  void add(std::int64_t id, const std::vector<Object>& objects, bool listed = true) {
    records.push_back({static_cast<std::uint64_t>(id), record_body(s.table, objects)});
    if (listed) live.push_back(id);
  }
  // Type 1 is a floor plan and type 2 a ceiling plan in these tests; m_genElemId carries the level
  // the plan belongs to.
  void plan(std::int64_t id, std::int64_t level, std::int64_t type = 1, bool is_template = false) {
    add(id, {element(s.plan, id,
                     {{"m_planViewType", av::Int{type}},
                      {"m_isTemplate", av::Bool{is_template}},
                      {"m_genElemId", av::Int{level}}})});
  }
  // How a note differs from a plain one.
  enum class Unlike : std::uint8_t { Nothing, Tilted, Leader, Family, Deleted, Misfiled, Unlisted };
  void note(std::int64_t id, std::int64_t view, std::string_view body,
            Unlike unlike = Unlike::Nothing) {
    stored_note(id, view, simple_stream(body), unlike);
  }
  // Takes a complete stream, for notes whose formatting simple_stream cannot express. The first
  // coordinate of the placement point is the note's id, so a position read from the wrong record
  // shows up.
  void stored_note(std::int64_t id, std::int64_t view, const std::string& stream,
                   Unlike unlike = Unlike::Nothing) {
    av::List leaders;
    if (unlike == Unlike::Leader) leaders.items.push_back(av::Int{1});
    // 1e-12 is far below any sensible tolerance: the note counts as tilted only because the up
    // vector is compared exactly.
    const double up_z = unlike == Unlike::Tilted ? 1e-12 : 0.0;
    // A misfiled note keeps its record id but names another in its root: note 22 is filed under 22
    // while its m_id says 1022.
    Object root = element(s.note, unlike == Unlike::Misfiled ? id + 1000 : id,
                          {{"m_ownerDBViewId", av::Int{view}},
                           {"m_orig", f64_list({static_cast<double>(id), 2, 0})},
                           {"m_oSavedRtfData", owns(1, s.rtf)},
                           {"m_leaders", leaders},
                           {"m_upVec", f64_list({0, 1, up_z})},
                           {"m_baseVec", f64_list({1, 0, 0})}},
                          unlike == Unlike::Family ? 5 : -1);
    root.field("m_moribund")->variant() = av::Bool{unlike == Unlike::Deleted};
    // The stream object must come right after the root, as index 1 of the record, because owns(1,
    // s.rtf) above refers to it by that index.
    add(id, {root, make_object(s.table, s.rtf, {{"m_arrRtfStream", ints_of(stream)}})},
        unlike != Unlike::Unlisted);
  }
  // The size is in feet, so a test divides millimetres by 304.8.
  void font(std::int64_t id, std::string name, double feet) {
    add(id, {element(s.font_elem, id, {{"m_pFont", owns(1, s.font)}}),
             make_object(s.table, s.font,
                         {{"m_name", av::Str{std::move(name)}}, {"m_size", av::F64{feet}}})});
  }
  void leader(std::int64_t id) { add(id, {element(s.leader, id, {})}); }
  // The parameter set is object 1 of the record and holds two entries. A reader that took the
  // first entry would report 999 as the arrowhead.
  void note_type(std::int64_t id, std::int64_t font, std::int64_t arrowhead, bool bold = false) {
    Object line = make_object(s.table, s.line_attr,
                              {{"m_bBold", av::Bool{bold}}, {"m_fontId", av::Int{font}}});
    av::List entries;
    // Another parameter first: the arrowhead is looked up by its id.
    entries.items.push_back(make_object(
        s.table, s.param_entry, {{"m_paramId", av::Int{-1006316}}, {"m_value", av::Int{999}}}));
    entries.items.push_back(make_object(
        s.table, s.param_entry,
        {{"m_paramId", av::Int{kLeaderArrowheadParam}}, {"m_value", av::Int{arrowhead}}}));
    add(id, {element(s.attributes, id,
                     {{"m_lineAndTextAttr", line},
                      {"m_pParamValueSetElementId", owns(1, s.param_set)}}),
             make_object(s.table, s.param_set, {{"m_paramSet", entries}})});
  }

  // Runs the two steps that scan_native_text_notes needs for its result, the visit and the finish,
  // without a file. `live` is in the order of adding and can hold an id twice, as 18 in the first
  // test.
  NativeTextNoteScan scan(bool collect_styles) const {
    TextNoteCollections gathered;
    const Bytes run = tagged_run(records);
    const std::vector<RecordSpan> spans = scan_tagged_records(run, 4);
    const SortedIdSet listed(live);
    visit_text_note_records(s.table, listed, collect_styles, run, spans, gathered);
    return finish_text_note_scan(gathered);
  }
};

// Notes that are merely not plain must still be reported, while notes of other views or of no
// valid element must vanish, so both groups are mixed on plan 200.
TEST(TextNoteScan, ReportsTheFirstFloorPlansNotesAndTheirFirstPlainNote) {
  Fixture f;
  // The template and the ceiling plan have lower ids than 200, so a choice by id alone would name
  // the wrong plan.
  f.plan(100, 3, 1, true);  // a template: never the level's plan
  f.plan(150, 3, 2);        // the level's ceiling plan
  f.plan(200, 3);           // the level's first floor plan
  f.plan(300, 3);           // its second
  f.plan(400, 4);
  f.note(14, 200, "Tilted", Fixture::Unlike::Tilted);
  f.note(15, 200, "Leader", Fixture::Unlike::Leader);
  // The space after \par only ends the control word and is no text, so the note reads as "Two", a
  // line feed and "lines".
  f.note(13, 200, "Two\\par lines");
  // The bold switches must not leak into the text, and the closing \par must not add a line end:
  // the text expected is just "Bold".
  f.stored_note(16, 200, "{\\rtf1\\ansi\\pard\\fs20 \\b Bold\\b0\\par}");
  f.note(10, 200, "First plain");
  f.note(18, 200, "Second plain");
  f.note(11, 300, "On the second plan");
  f.note(12, 150, "On the ceiling");
  // This note and the next three must be missing altogether, unlike the tilted one and the one
  // with a leader.
  f.note(17, 200, "A family's", Fixture::Unlike::Family);
  f.note(19, 200, "Gone", Fixture::Unlike::Deleted);
  f.note(22, 200, "Filed under another id", Fixture::Unlike::Misfiled);
  f.note(23, 200, "Not in the element table", Fixture::Unlike::Unlisted);
  f.note(18, 200, "Second plain, later version");  // kept again in another partition
  f.note(20, 400, "Level four");
  // No plan 999 was added, so this view leads to no level and the note is dropped.
  f.note(21, 999, "On a section");

  const NativeTextNoteScan scan = f.scan(false);
  std::vector<std::pair<std::int64_t, std::string>> notes;
  for (const NativeTextNote& n : scan.notes) {
    notes.emplace_back(n.id, n.text);
    EXPECT_EQ(n.position, (std::array<double, 3>{static_cast<double>(n.id), 2, 0}));
  }
  // The order is that of the records, not of the ids. Note 18 is listed once: it keeps the place
  // of its first version, before 20, but has the text of the later one.
  EXPECT_EQ(notes,
            (std::vector<std::pair<std::int64_t, std::string>>{{14, "Tilted"},
                                                               {15, "Leader"},
                                                               {13, "Two\nlines"},
                                                               {16, "Bold"},
                                                               {10, "First plain"},
                                                               {18, "Second plain, later version"},
                                                               {20, "Level four"}}));
  EXPECT_EQ(scan.notes[0].level, 3);
  EXPECT_EQ(scan.notes.back().level, 4);
  EXPECT_EQ(scan.plans, (std::map<std::int64_t, std::int64_t>{{3, 200}, {4, 400}}));
  // Notes 14, 15 and 13 stand before 10 in the list but are tilted, have a leader or have two
  // lines, so none of them may be the one to copy.
  EXPECT_EQ(scan.prototype_notes, (std::map<std::int64_t, std::int64_t>{{3, 10}, {4, 20}}));
  EXPECT_FALSE(scan.note_style);
}

// Types 70, 71 and 72 have lower ids than 73 and each fails one condition, so the lowest id may be
// taken only among the types that pass them all.
TEST(TextNoteScan, TheNoteStyleIsTheLowestArialType) {
  Fixture f;
  // 0.01148294 ft is 3.50000011 mm, about 1.1e-7 mm off and so within the tolerance. The capitals
  // check that the case of the font name does not matter.
  f.font(50, "ARIAL", 0.01148294);  // 3.5 mm within 1e-5 mm
  f.font(51, "arial", 2.5 / 304.8);
  f.font(52, "Arial Narrow", 3.5 / 304.8);
  f.leader(60);
  // Added before 73, so taking the first match found would give 74 instead of the lowest id.
  f.note_type(74, 50, 60);        // the same as 73, a later id
  f.note_type(70, 51, 60);        // 2.5 mm
  f.note_type(71, 50, 61);        // no such arrowhead style
  f.note_type(72, 50, 60, true);  // bold
  f.note_type(75, 52, 60);        // not Arial
  f.note_type(73, 50, 60);

  EXPECT_EQ(f.scan(true).note_style, (std::pair<std::int64_t, std::int64_t>{73, 60}));
  // Without style collection the style records are not read at all.
  EXPECT_FALSE(f.scan(false).note_style);
}

TEST(TextNoteScan, PlainNeedsEveryFieldAsANewNoteHasIt) {
  Fixture f;
  // Only the two vectors are set; the lists and the cell list keep what make_object gives them,
  // which has to count as none.
  const Object plain = f.element(
      f.s.note, 1, {{"m_upVec", f64_list({0, 1, 0})}, {"m_baseVec", f64_list({1, 0, 0})}});
  // This has to hold first: only then does a false below come from the one field that was changed.
  EXPECT_TRUE(is_plain_text_note(plain, "One line"));
  EXPECT_FALSE(is_plain_text_note(plain, "Two\nlines"));
  struct Case {
    const char* what;
    std::string field;
    ArchiveValue value;
  };
  av::List one;
  one.items.push_back(av::Int{1});
  // The pointer of the cell list leads to no object here, so being set is enough to rule the note
  // out. The up vector of two numbers agrees with (0, 1, 0) as far as it goes, so its length must
  // be checked too.
  const Case cases[] = {
      {"a fragment", "m_arrTextFragments", one},
      {"an extension point", "m_arrLeaderExtensionPoints", f64_list({1})},
      {"a cell list", "m_cellList", av::Ptr{3, f.s.rtf}},
      {"a turned base", "m_baseVec", f64_list({0, 1, 0})},
      {"an up vector of two numbers", "m_upVec", f64_list({0, 1})},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case, so that the changes do not add up and hide a case that fails to
    // matter.
    Object changed = plain;
    changed.field(c.field)->variant() = c.value.variant();
    EXPECT_FALSE(is_plain_text_note(changed, "One line")) << c.what;
  }
  // A field that is absent is not the same as an empty list: the untouched note passes with its
  // empty m_leaders, and this one must not.
  Object missing = plain;
  erase_if(missing.fields,
           [](const ObjectField& field) { return field.name_text() == "m_leaders"; });
  EXPECT_FALSE(is_plain_text_note(missing, "One line")) << "no leader list";
}

}  // namespace
}  // namespace quelmar
