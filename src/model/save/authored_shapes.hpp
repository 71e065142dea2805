#pragma once

// The session's authored elements as the save writes them: each one a mesh
// DirectShape of its own, the arc walls carrying their arc ("dorvek-arc:v1:")
// and the straight walls their frame and openings ("wall-openings-v1:") as
// application data, so that the next opening reads them back as the editor
// left them. Walls an earlier save wrote, whose openings changed since, are
// rewritten in place with their new layout and quantities.
//
// What the save cannot write of any element of a file (a release whose files
// take no DirectShapes, a working level without a Revit level at its
// height) is refused when the element is made (`authored_addition_refusal`,
// native_mesh.hpp); an element whose mesh does not address its own
// vertices refuses the save with the element named.

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "quelmar/direct_shape/direct_shape_request.hpp"
#include "src/model/model.hpp"

namespace dorvek {

// The file ids the save gives the session's new shapes, by session id: a
// wall's record names its doors and windows by them.
using SavedShapeIds = std::map<ElementId, ElementId>;

// One DirectShape of the save: what to write, and its application data.
struct AuthoredShape {
  ElementId element = 0;
  quelmar::DirectShapeRequest request;
  std::optional<std::string> payload;
};

// The application data of an authored element: its arc when it is an arc
// wall, else its layout when it is a wall with drafted openings or a plain
// box wall that can take them; none for anything else. Each door or window
// of a layout is named by its file id: its own when the file holds it, the
// one `saved` gives a new shape, none when neither is known. The record
// writer's error text.
std::expected<std::optional<std::string>, std::string> authored_payload(
    const Model& model, ElementId id, const SavedShapeIds& saved = {});

// The DirectShape of one element, from its world-space mesh.
std::expected<AuthoredShape, std::string> authored_shape(const Model& model,
                                                         const Element& element);

// Every authored element the model shows, in the order they were added.
std::expected<std::vector<AuthoredShape>, std::string> authored_shapes(const Model& model);

// Whether a wall's layout holds a door or window made in this session, so
// that its record can name it only by the id the save will give it.
bool layouts_name_new_shapes(const Model& model);

// The ids the file will give `shapes`, written in one call on `bytes`: the
// next free id and those after it, in order. The reader's message.
std::expected<SavedShapeIds, std::string> promised_shape_ids(
    const std::vector<AuthoredShape>& shapes, std::span<const std::uint8_t> bytes);

// The walls of the document an earlier save wrote with a layout whose
// openings changed since, rewritten in place; the bytes, or the message.
std::expected<std::vector<std::uint8_t>, std::string> rewrite_drafted_walls(
    const Model& model, std::vector<std::uint8_t> bytes, const SavedShapeIds& saved = {});

// The new DirectShapes written beside the document's; the bytes, or the
// message. Nothing to write gives the bytes back untouched. A shape given
// another id than `promised` names refuses the save: a wall's record would
// name another element as its door.
std::expected<std::vector<std::uint8_t>, std::string> write_authored_shapes(
    const std::vector<AuthoredShape>& shapes, std::vector<std::uint8_t> bytes,
    const SavedShapeIds& promised = {});

}  // namespace dorvek
