#pragma once

// The rows of "Сведения модели" that follow the category row of one shown
// element: what the element is inside the Revit document and whether it is
// pinned. They read the model and change nothing; the pin row's check box
// asks the palette to pin or unpin.

#include <string>
#include <vector>

#include "src/model/model.hpp"

namespace dorvek {

struct ModelInfoRow {
  std::string label;
  std::string tip;
  std::string value;  // empty for the pin row
  bool pin_row = false;
  bool pinned = false;  // the pin row: whether the element is pinned now
  friend bool operator==(const ModelInfoRow&, const ModelInfoRow&) = default;
};

// In the order they are drawn: the element id, the document's class of the
// element (only when the document's class map holds it), the IFC class as
// stored, the pin row, and for a wall with a line its thickness in the
// model's length unit. Labels and tips translated.
std::vector<ModelInfoRow> model_info_rows(const Model& model, const Element& element);

}  // namespace dorvek
