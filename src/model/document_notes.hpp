#pragma once

// The text notes of a read document, gathered from the element runs of the
// model load's one walk over the partitions: every "TextNote" record gives
// its plain text (from its saved RTF stream), its plan position and the view
// that owns it; every floor plan record ("DBViewPlan" and the classes
// derived from it, of plan type 1 and no template) gives the level it
// shows. A level's notes are those its first floor plan (the lowest id)
// owns: the notes of its other floor plans, its ceiling plans, sheets,
// drafting and 3D views are left out. A record kept in several partitions
// is read in each; its last version wins.

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <vector>

#include "quelmar/partitions/record_framing.hpp"
#include "src/model/document_annotations.hpp"

namespace quelmar {
struct ClassTable;
struct DecodedRecord;
}  // namespace quelmar

namespace dorvek {

// The plain text of a decoded text note record's saved RTF: the simple
// layout Revit writes (simple_rtf.hpp) decoded exactly, any other RTF
// through the general reader; none when the record keeps no stream or the
// stream gives no text.
std::optional<std::string> text_note_text(const quelmar::DecodedRecord& record);
// The text of an RTF stream as Revit keeps a note's: its simple layout
// decoded exactly, any other RTF through the general reader.
std::optional<std::string> rtf_stream_text(std::span<const std::uint8_t> rtf);

class DocumentNoteReader {
 public:
  explicit DocumentNoteReader(const quelmar::ClassTable& classes);

  void visit(std::span<const std::uint8_t> run, std::span<const quelmar::RecordSpan> records);

  // The notes whose owner is a level's first floor plan, in reading order,
  // each once;
  // a note whose RTF gives no text keeps none.
  std::vector<DocumentNote> notes() const;

 private:
  struct RawNote {
    ElementId owner_view = 0;
    std::optional<std::string> text;
    std::array<double, 2> at{};
    ElementId id = 0;
  };
  enum class Kind : std::uint8_t { None, Note, Plan };
  // The kind of each class, by class index: the table's alone, kept with it.
  struct ClassKinds {
    std::vector<Kind> by_index;
  };
  static ClassKinds kinds_of(const quelmar::ClassTable& classes);

  const quelmar::ClassTable& classes_;
  std::shared_ptr<const ClassKinds> kinds_;
  std::vector<RawNote> notes_;
  std::map<ElementId, std::size_t> note_index_;
  std::map<ElementId, ElementId> plan_levels_;  // plan view -> level
};

}  // namespace dorvek
