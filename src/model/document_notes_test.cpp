// Text notes read from a small class table of note, RTF and plan records: a
// note of a level's plan keeps its text and position, one of a view that is
// no plan is dropped, a later version replaces an earlier one, and RTF that
// gives no text leaves the note without text.

#include "src/model/document_notes.hpp"

#include <gtest/gtest.h>

#include "quelmar/native_records/native_records_test_support.hpp"

namespace dorvek {
namespace {

using namespace quelmar;
using namespace quelmar::testing;

struct NoteSchema {
  ClassTable table;
  std::uint16_t rtf = 0, note = 0, plan = 0;
};

NoteSchema note_schema() {
  TableBuilder b;
  NoteSchema s;
  s.rtf = b.add("RtfData", {field("m_arrRtfStream", type_word(4, 0, 5))});
  s.note = b.add("TextNote", {field("m_id", kIdType), field("m_ownerDBViewId", kIdType),
                              field("m_oSavedRtfData", kOwned), field("m_orig", kNumbers)});
  s.plan = b.add("DBViewPlan",
                 {field("m_id", kIdType), field("m_genElemId", kIdType),
                  field("m_planViewType", type_word(4)), field("m_isTemplate", type_word(1))});
  s.table = b.build();
  return s;
}

FixtureRecord note(const NoteSchema& s, std::int64_t id, std::int64_t view, std::string_view rtf,
                   double x) {
  av::List bytes;
  for (const char c : rtf) bytes.items.push_back(av::Int{static_cast<unsigned char>(c)});
  return {static_cast<std::uint64_t>(id),
          record_body(s.table, {make_object(s.table, s.note,
                                            {{"m_id", av::Int{id}},
                                             {"m_ownerDBViewId", av::Int{view}},
                                             {"m_oSavedRtfData", owns(1, s.rtf)},
                                             {"m_orig", f64_list({x, 2, 0})}}),
                                make_object(s.table, s.rtf, {{"m_arrRtfStream", bytes}})})};
}

// A floor plan unless `type` says otherwise (2 is a ceiling plan).
FixtureRecord plan(const NoteSchema& s, std::int64_t id, std::int64_t level, std::int64_t type = 1,
                   bool is_template = false) {
  return {static_cast<std::uint64_t>(id),
          record_body(s.table, {make_object(s.table, s.plan,
                                            {{"m_id", av::Int{id}},
                                             {"m_genElemId", av::Int{level}},
                                             {"m_planViewType", av::Int{type}},
                                             {"m_isTemplate", av::Bool{is_template}}})})};
}

TEST(DocumentNotes, NotesOfLevelPlansKeepTheirTextAndPosition) {
  const NoteSchema s = note_schema();
  DocumentNoteReader reader(s.table);
  const auto feed = [&](const std::vector<FixtureRecord>& records) {
    const Bytes run = tagged_run(records);
    reader.visit(run, scan_tagged_records(run, 4));
  };
  feed({note(s, 20, 5, "{\\rtf1 First\\par}", 1), note(s, 21, 6, "{\\rtf1 On a sheet\\par}", 3),
        note(s, 22, 5, "not rtf", 4), plan(s, 5, 100)});
  feed({note(s, 20, 5, "{\\rtf1 Second\\par}", 7)});
  const std::vector<DocumentNote> notes = reader.notes();
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes[0].text, "Second");
  EXPECT_EQ(notes[0].level_id, 100);
  EXPECT_EQ(notes[0].at, (std::array<double, 2>{7, 2}));
  EXPECT_EQ(notes[1].text, std::nullopt);
  EXPECT_EQ(notes[1].level_id, 100);
  EXPECT_EQ(notes[0].id, 20);
  EXPECT_EQ(notes[1].id, 22);
  // The model keeps notes with text only, and their element ids in the
  // same places: a retyped note is written into its own record.
  const std::vector<Level> levels = {{100, "Level 1", 0.0}};
  const std::vector<TextNote> placed = notes_on_levels(notes, levels);
  EXPECT_EQ(note_ids_on_levels(notes, levels), std::vector<ElementId>{20});
  ASSERT_EQ(placed.size(), 1u);
  EXPECT_EQ(placed[0].text, "Second");
  EXPECT_EQ(placed[0].at, (PlanPoint{7 * 304.8, 2 * 304.8}));
}

// A level may have several floor plans, ceiling plans and templates: its
// notes are those of its first floor plan (the lowest id of plan type 1
// that is no template).
TEST(DocumentNotes, ALevelShowsTheNotesOfItsFirstFloorPlanOnly) {
  const NoteSchema s = note_schema();
  const Bytes run = tagged_run({
      plan(s, 300, 100),
      plan(s, 200, 100),           // two floor plans of level 100
      plan(s, 150, 100, 2),        // its ceiling plan, of a lower id
      plan(s, 120, 100, 1, true),  // a template of it
      plan(s, 400, 101, 1, true),  // level 101's only plan is a template
      note(s, 20, 200, "{\\rtf1 First plan\\par}", 1),
      note(s, 21, 300, "{\\rtf1 Second plan\\par}", 2),
      note(s, 22, 150, "{\\rtf1 Ceiling\\par}", 3),
      note(s, 23, 120, "{\\rtf1 Template\\par}", 4),
      note(s, 24, 400, "{\\rtf1 Template level\\par}", 5),
  });
  DocumentNoteReader reader(s.table);
  reader.visit(run, scan_tagged_records(run, 4));
  const std::vector<DocumentNote> notes = reader.notes();
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].text, "First plan");
  EXPECT_EQ(notes[0].level_id, 100);
}

// Revit's own layout is decoded exactly; a stream outside it, through the
// general reader.
TEST(DocumentNotes, TheTextComesFromTheSimpleLayoutElseTheGeneralReader) {
  const NoteSchema s = note_schema();
  struct Case {
    const char* what;
    std::string rtf;
    std::optional<std::string> text;
  };
  const std::string end{"\\par\r\n}\r\n\0", 10};
  const Case cases[] = {
      {"simple, two lines", "{\\rtf1\\ansi\\pard\\fs20 a\\par\r\nb" + end, "a\nb"},
      {"simple, windows-1251", "{\\rtf1\\ansicpg1251\\pard\\fs20 \\'cf" + end, "\u041f"},
      {"a bold word: the general reader", "{\\rtf1\\pard\\fs20 a \\b b" + end, "a b"},
      {"no RTF at all", "plain", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes run = tagged_run({plan(s, 5, 100), note(s, 20, 5, c.rtf, 1)});
    DocumentNoteReader reader(s.table);
    reader.visit(run, scan_tagged_records(run, 4));
    const std::vector<DocumentNote> notes = reader.notes();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].text, c.text);
  }
}

}  // namespace
}  // namespace dorvek
