#pragma once

// Appearance assets are read for one thing: the colour a material shows
// when it takes its asset's instead of its own. Few materials do, and an
// asset's record (its rendering properties) is among the largest a project
// holds, so a walk that can find its records again does not decode them:
// it notes where each lies, and the scan's finish has only the assets a
// material takes its colour from read again and decoded
// (`resolve_held_appearances`). A walk that cannot say where its records
// lie decodes them at once, as before, and the colours are the same.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "quelmar/grep_mesh/material_colours.hpp"
#include "quelmar/partitions/record_place.hpp"

namespace quelmar {

struct ClassTable;
struct GeometryScan;
class RecordsOnDemand;

// An asset's copies in record order where one of them was held: the colour
// of a copy decoded at once, or the place of one that was not. As at once,
// the last copy that gives a colour gives the asset's.
using AppearanceCopy = std::variant<Colour, StreamRecordPlace>;
using HeldAppearances = std::map<std::int64_t, std::vector<AppearanceCopy>>;

// The merge of an asset's copy, decoded (`colour` none: it gave none) or
// held, into the scan's colours and held copies.
void merge_appearance_colour(GeometryScan& scan, std::int64_t id,
                             const std::optional<Colour>& colour);
void merge_held_appearance(GeometryScan& scan, std::int64_t id, StreamRecordPlace place);

// The colour an asset's body gives, decoded as the element pass decodes it
// at once: the whole record, or none.
std::optional<Colour> appearance_colour_of_body(const ClassTable& table, std::uint64_t id,
                                                std::span<const std::uint8_t> body);

// Puts into `scan.appearance_colours` the colour of every held asset that
// some material takes its colour from, its copies read through `records`
// (which notes them: it holds no notes of its own yet); the other held
// assets are let go. A copy that no longer reads gives no colour, as one
// that did not decode at once.
void resolve_held_appearances(GeometryScan& scan, RecordsOnDemand& records);

}  // namespace quelmar
