#pragma once

// Temporary element ids (copies made by edits) count down from -1, while
// the levels read from the document's working-level section and those an
// IFC import creates take -5001 and below. After 5,000 copies the two bands
// meet, and an edit that names such an id (a rename above all) would act on
// the level instead of the copy. The counter therefore passes over every id
// a level holds; all copy ids are taken through here so that first
// application, regeneration and the batch predictions agree.

#include "src/model/model.hpp"

namespace dorvek {

// The id the counter stands for: the counter itself unless a level holds it,
// else the next one below that no level holds.
ElementId next_free_temp_id(const Model& model, ElementId counter);

// Takes that id and moves the counter below it.
ElementId take_temp_id(const Model& model, ElementId& counter);

}  // namespace dorvek
