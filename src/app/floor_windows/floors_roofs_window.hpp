#pragma once

// The list of the project's floors and roofs: each with its class, type,
// level, height offset and the outline its own records give (a floor's
// boundary loops, a roof's rectangular footprint) with its area. A click on
// a row selects the element; a floor's "Смещение…" opens the floor offset
// window over it. The outlines are read from the document's bytes once, when
// the list is made, not every frame.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "src/model/edits/native_floor_batch.hpp"
#include "src/model/model.hpp"

namespace quelmar {
class NativeRecordLookup;
class RvtFile;
}  // namespace quelmar

namespace dorvek {

// Closed loops of plan points in feet: the largest bounds the others.
struct ElementOutline {
  std::vector<std::vector<std::array<double, 2>>> loops;
  double area_ft2 = 0;  // the largest loop's less the others'
};

// The outline a floor's own records give (its profile, proven against its
// sketch), or the reader's refusal.
std::expected<ElementOutline, std::string> read_floor_outline(
    const quelmar::NativeRecordLookup& lookup, ElementId id);
// The footprint of a roof drawn from one rectangle, or the refusal.
std::expected<ElementOutline, std::string> read_roof_outline(const quelmar::RvtFile& file,
                                                             ElementId id);

// The area a set of loops encloses: the largest loop's less the others',
// each by the shoelace formula, whatever their order and direction.
double outline_area(const std::vector<std::vector<std::array<double, 2>>>& loops);

struct FloorRoofRow {
  ElementId id = 0;
  bool floor = false;         // a floor, else a roof
  std::string element_class;  // "Floor", "Roof", "ProfileRoof"
  std::string type;           // the type's name, or "#id"; empty without one
  std::string level;          // the level's name, or "#id"; empty without one
  std::optional<double> offset_mm;
  std::optional<ElementOutline> outline;
  std::string outline_refusal;  // why there is no outline, when there is none
};

// The model's floors and roofs, ascending by id.
std::vector<FloorRoofRow> floor_roof_rows(const Model& model);

// The rectangle of a new floor as typed, millimetres: the corners' x1, y1,
// x2, y2, then the height offset from the level.
using RectFloorTexts = std::array<std::string, 5>;

struct FloorsRoofsWindow {
  std::vector<FloorRoofRow> rows;
  DocumentIdentity document;  // the model the rows were read from
  RectFloorTexts rect_texts{"0", "0", "", "", "0"};
  // The body's layout the window was last fitted to (see
  // `floors_roofs_layout`) and its width as the user left it.
  int fitted_layout = 0;
  float width = 720;
};

// The request of a rectangular floor on the level and of the type of the
// sample floor, from the typed texts: each a finite number (the offset may be
// left empty for 0), the corners at least 1 mm apart on both axes and within
// 10 km of the origin. The refusal says which field is wrong.
std::expected<NativeFloorRequest, std::string> rect_floor_request(const RectFloorTexts& texts,
                                                                  const Element& sample);

std::optional<FloorsRoofsWindow> open_floors_roofs_window(const Model& model);

// The floors' offsets as the model has them now (an applied offset changes
// them; the outlines stay the document's).
void refresh_floor_offsets(FloorsRoofsWindow& window, const Model& model);

// What the body asks of the host this frame.
struct FloorsRoofsChoice {
  std::optional<ElementId> select;       // a row was clicked
  std::optional<ElementId> edit_offset;  // a floor's "Смещение…" was clicked
  // "Добавить в проект" was clicked with this floor.
  std::optional<NativeFloorRequest> add_floor;
};

// Which parts the body shows: 0 the rows alone, 1 with the rectangle form,
// 2 with the form and its refusal line. The host fits the window's height
// again when it changes, so the form never opens below the window's edge.
int floors_roofs_layout(const FloorsRoofsWindow& window, const Model& model,
                        const std::set<ElementId>& selection);

// The rows as a table, `selection` marking the selected ones; under it the
// form of a new rectangular floor, which takes the level and type of the one
// floor selected.
FloorsRoofsChoice floors_roofs_window_body(FloorsRoofsWindow& window, const Model& model,
                                           const std::set<ElementId>& selection);

}  // namespace dorvek
