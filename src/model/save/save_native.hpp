#pragma once

// The native save of the open model: the bytes of its Revit file with every
// change of the session written into them, built in memory and checked
// before anyone writes them to disk.
//
// Every save starts again from the bytes the model is based on and applies
// the whole session, in this order: dissolved model groups, the edit
// journal through the write-back engine, grid moves, the wall-to-grid lock
// section, the native additions (authored elements, rewritten walls with
// openings, removed document elements, notes, detail lines, grids, native
// plan dimensions), model group copies, floor offsets, re-pinning, and the
// editor's sections (face dimensions, working levels, project data). The
// model itself never changes.
//
// A change that has no native form yet goes on the unwritable list with its
// reason (groups, floors, grids and annotations: their writers have not
// landed), and nothing after the native additions is written then: the
// caller must refuse to write a file that would lose it.
//
// Before the bytes are handed back they are opened again by the full
// reader: the Revit release must be the model's, and every record the
// session changed (parameters, names, types, positions, wall lines, pins,
// deletions and copies) must read back as the open model shows it, and
// every other element of the document must still be there. A file that
// does not pass is never returned.

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "quelmar/base/shared_bytes.hpp"
#include "quelmar/journal/edit_command.hpp"
#include "src/model/model.hpp"
#include "src/model/save/unwritable_edits.hpp"

namespace dorvek {

struct NativeSave {
  // The baseline buffer itself (one more reference) when there is nothing
  // to write; else bytes of their own.
  quelmar::SharedBytes bytes;
  UnwritableEdits unwritable;
};

// The journal a save hands the write-back engine: the model's journal as
// the library takes it, then a `delete` for each removed session object
// the journal does not delete itself and for the blank project's sample
// wall when the save starts from `source`. Removed document elements are
// deleted with the native additions (removed_document_elements).
// `copy_ids`, when given, receives the library's session id of each editor
// copy the journal makes.
using PendingEdits = quelmar::EditJournal;
PendingEdits snapshot_pending_edits(const Model& model,
                                    std::map<ElementId, ElementId>* copy_ids = nullptr);

// Document elements removed without a journal entry (a wall replaced by
// its pieces), ascending; never the blank project's sample wall.
std::vector<ElementId> removed_document_elements(const Model& model);

// Whether the save starts from the blank project as read (its sample wall
// untouched) rather than from `source`.
bool saves_from_read_source(const Model& model);

// The current project data of the model, as the section holds it, and the
// data the file gave when it was opened.
struct ProjectDataSection;
ProjectDataSection current_project_data(const Model& model);
const ProjectDataSection& opened_project_data(const Model& model);

// Whether a save would write nothing: no journal, no pending native
// changes, no changed section, no session-only objects.
bool has_nothing_to_write(const Model& model);
// The same with `floor_offsets` in place of the model's.
bool has_nothing_to_write(const Model& model, const std::map<ElementId, double>& floor_offsets);

// Whether a native plan dimension differs from the document: one read from
// it (an element id of 0 or more) that is marked deleted, or one added in the
// editor (an authored id, or none yet) that is not deleted again.
bool native_dimension_changed(const NativePlanDimension& dim);

// Two (label, count) pairs of objects that exist only in the editor:
// annotation dimensions with measurements, and symbolic opening lines.
std::vector<std::pair<std::string, std::uint64_t>> session_only_counts(const Model& model);

// What a save keeps in the editor's own section of the file alone, there
// being no writer of its native Revit form: the live tags, which the editor
// reads back and Revit does not show, and how many of them the file cannot
// keep (live_tags_for_file). Nothing when there are none.
std::optional<std::string> editor_section_only_note(const Model& model);

// The model's native save. Errors are one user message (the model and any
// file on disk unchanged).
std::expected<NativeSave, std::string> save_native(const Model& model);
// The same with `floor_offsets` in place of the model's: the trial a floor
// offset edit runs before it is accepted (floor_offset_trial.hpp).
std::expected<NativeSave, std::string> save_native(
    const Model& model, const std::map<ElementId, double>& floor_offsets);

// After the bytes were written to the model's file: the file as written
// becomes the one the next save checks on disk, the model counts as saved,
// and, when the session moved, reshaped or copied walls, every wall whose
// axis the file now holds elsewhere than it was read is noted with that axis
// (`saved_wall_axes`). Nothing else of the model changes.
void note_saved_file(Model& model, std::span<const std::uint8_t> written);

// The face dimensions as the file will hold them: a witness on a wall the
// save creates names the id the file gave it (`copy_ids`: the library's
// session id of each editor copy; `session_ids`: the file id of session
// element k at position k), one on an editor wall that left the model
// becomes a point witness where the face was. Errors: "Не найден
// записанный элемент стены {id} для размера DORVEK." for a wall of the
// model the save gave no id, "Не удалось сохранить корректные опоры
// размера DORVEK." for a dimension that is then not valid.
std::expected<std::vector<FaceDimension>, std::string> face_dimensions_for_file(
    const Model& model, const std::map<ElementId, ElementId>& copy_ids,
    const std::vector<std::int64_t>& session_ids);

// The live tags as the file will hold them: a tag on an element the save
// creates names the id the file gave it (`copy_ids` and `session_ids` as
// for the face dimensions). A tag on an element of the session that the
// file holds under no id the save learns (written as a new shape, or
// removed again) is left out: after reopening its id would name nothing, or
// the next element made in that session.
std::vector<LiveTag> live_tags_for_file(const Model& model,
                                        const std::map<ElementId, ElementId>& copy_ids,
                                        const std::vector<std::int64_t>& session_ids);

// The move of a grid by `shift_mm` along its positive normal, in feet:
// the normal of its direction whose larger component (x on a tie) is
// positive. Errors: "Не удалось определить направление оси." for a line
// shorter than 1e-6 or not finite.
std::expected<std::pair<double, double>, std::string> grid_shift_offset_ft(
    const std::array<double, 2>& a, const std::array<double, 2>& b, double shift_mm);

}  // namespace dorvek
