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
  s.plan = b.add("DBViewPlan", {field("m_id", kIdType), field("m_genElemId", kIdType)});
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

FixtureRecord plan(const NoteSchema& s, std::int64_t id, std::int64_t level) {
  return {static_cast<std::uint64_t>(id),
          record_body(s.table,
                      {make_object(s.table, s.plan,
                                   {{"m_id", av::Int{id}}, {"m_genElemId", av::Int{level}}})})};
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
  // The model keeps notes with text only.
  const std::vector<Level> levels = {{100, "Level 1", 0.0}};
  const std::vector<TextNote> placed = notes_on_levels(notes, levels);
  ASSERT_EQ(placed.size(), 1u);
  EXPECT_EQ(placed[0].text, "Second");
  EXPECT_EQ(placed[0].at, (PlanPoint{7 * 304.8, 2 * 304.8}));
}

}  // namespace
}  // namespace dorvek
