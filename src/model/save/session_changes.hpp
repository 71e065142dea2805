#pragma once

// The session's changes that the save writes outside the edit journal, as
// the save's stages find them, and the native-additions stage itself.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "quelmar/native_dimensions/dimension_creation.hpp"
#include "src/model/model.hpp"
#include "src/model/save/unwritable_edits.hpp"

namespace dorvek {

// Walls whose geometric openings changed since their stored
// "wall-openings-v1:" record (`WallLayoutRecord::changed`: an edited layout,
// or one the document never stored), while the wall is in the model.
std::vector<ElementId> changed_wall_layouts(const Model& model);

// What the dimension writer is asked for the grid dimensions drawn in the
// editor: each names the grids found under its witnesses (grids drawn in
// the same session among them, written before it), with its points in
// feet and its plan. A dimension whose witness no longer lies on a grid is
// appended to `unwritable` with the reason instead.
std::vector<quelmar::DimensionRequest> new_grid_dimension_requests(const Model& model,
                                                                   UnwritableEdits& unwritable);

// The native additions of a save: the authored elements written as
// DirectShapes and the saved walls whose openings changed rewritten
// (authored_shapes.hpp), the removed document elements deleted (`deleted`
// receives them), and text notes, detail lines, grids, native plan
// dimensions, retyped texts of the document's notes and objects kept only
// in the editor appended to `unwritable`
// where no native writer exists yet. The release of the written bytes is checked by
// the read-back (saved_records_check.hpp). Errors: the list as one text when
// a removal meets unwritable edits; an authored element that cannot be
// written ("Элемент {0}: " and why); the library's text.
std::expected<std::vector<std::uint8_t>, std::string> write_native_additions(
    const Model& model, std::vector<std::uint8_t> bytes, UnwritableEdits& unwritable,
    std::vector<ElementId>& deleted);

// The first kind of change of the session that a save writes beside the
// edit journal, the floor offsets and the removal of session objects, as a
// label for the user (translated: "привязки стен к осям", "размеры DORVEK",
// "рабочие уровни", "группы", "проёмы стен", "созданные элементы",
// "заменённые элементы", "линии детализации", "текстовые примечания",
// "оси", "размеры Revit", the labels of session_only_counts, "настройки
// проекта"); none when the journal is all of it. Whatever carries only the
// journal elsewhere must refuse a session that has one.
std::optional<std::string> change_beside_journal(const Model& model);

// The text of an unwritable list inside one message: "label: reason" lines.
std::string unwritable_lines(const UnwritableEdits& unwritable);

}  // namespace dorvek
