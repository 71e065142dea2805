#pragma once

// The text notes of a project as the note writer needs them: each note of a
// level's first floor plan (the lowest-id floor plan of the level that is no
// template) with its text, level and placement point; per level that plan
// and its first plain note, the one a new note is copied from; and, when
// styles are collected, the project's 3.5 mm Arial note type with an
// arrowhead, the type a note copied from the built-in prototype refers to.
//
// A note is plain when a new text can replace its own and nothing else of
// it shows: one line, no leaders or extra fragments, no cell list and an
// unrotated baseline. A ceiling plan's or a second floor plan's notes are
// left out, so that they never show on the level's plan.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "quelmar/base/error.hpp"
#include "quelmar/base/sorted_id_set.hpp"
#include "quelmar/partitions/record_framing.hpp"

namespace quelmar {

class RvtFile;
struct ClassTable;
struct DecodedRecord;
struct Object;

// The built-in parameter that names a note type's arrowhead.
inline constexpr std::int64_t kLeaderArrowheadParam = -1006315;
// The note height the built-in prototype's type has: 3.5 mm in feet.
inline constexpr double kPrototypeNoteMillimetres = 3.5;

struct NativeTextNote {
  std::string text;
  std::int64_t id = 0;
  std::int64_t level = 0;  // the level whose first floor plan owns the note
  std::array<double, 3> position{};

  friend bool operator==(const NativeTextNote&, const NativeTextNote&) = default;
};

struct NativeTextNoteScan {
  // (note type, its arrowhead style) of the lowest-id 3.5 mm Arial type;
  // only looked for when styles are collected.
  std::optional<std::pair<std::int64_t, std::int64_t>> note_style;
  std::vector<NativeTextNote> notes;                     // in the order found
  std::map<std::int64_t, std::int64_t> prototype_notes;  // level -> its first plain note
  std::map<std::int64_t, std::int64_t> plans;            // level -> its first floor plan
};

// What the record visits gather, over every partition of one scan.
struct TextNoteCollections {
  struct Candidate {
    std::int64_t id = 0;
    std::int64_t owner_view = 0;
    std::array<double, 3> position{};
    bool plain = false;
    std::string text;
  };
  std::vector<Candidate> candidates;  // each id once
  std::map<std::int64_t, std::size_t> candidate_slots;
  std::map<std::int64_t, std::int64_t> plan_levels;  // floor plan -> level
  std::set<std::int64_t> arial_fonts;                // 3.5 mm Arial font elements
  std::set<std::int64_t> leader_styles;
  std::map<std::int64_t, std::pair<std::int64_t, std::int64_t>> note_types;  // (font, arrowhead)
};

// A single-line note without leaders, fragments or cell list whose up and
// base vectors are exactly (0, 1, 0) and (1, 0, 0); a missing field is false.
bool is_plain_text_note(const Object& root, std::string_view text);

// (font, arrowhead) of a note type that is neither bold, italic nor
// underlined and names its arrowhead; none when a piece is missing.
std::optional<std::pair<std::int64_t, std::int64_t>> read_text_note_attributes(
    const DecodedRecord& record);

// Whether a "FontElem" record's font is Arial at 3.5 mm (within 1e-5 mm).
bool is_prototype_note_font(const DecodedRecord& record);

// Reads the note, plan and (with `collect_styles`) style records of one run
// whose ids the element table lists (`live`) and that are the project's own:
// not a loaded family's content, which the table does not list either, and
// not being deleted.
void visit_text_note_records(const ClassTable& classes, const SortedIdSet& live,
                             bool collect_styles, std::span<const std::uint8_t> run,
                             std::span<const RecordSpan> records, TextNoteCollections& out);

// The scan's result from what the visits gathered.
NativeTextNoteScan finish_text_note_scan(const TextNoteCollections& gathered);

// Every partition of the file visited; the first error of the file layer or
// of a partition is the result.
RvtResult<NativeTextNoteScan> scan_native_text_notes(const RvtFile& file, bool collect_styles);
// The notes alone: the scan without styles.
RvtResult<NativeTextNoteScan> read_native_text_notes(const RvtFile& file);

}  // namespace quelmar
