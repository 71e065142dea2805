#pragma once

// The dimensions and detail lines of a read document's floor plans, read
// from the records the model load's walk captured (only a partition that did
// not read whole is scanned again): every linear dimension string a floor
// plan of a level owns, whose references all name live elements, with its
// reference points and dimension line; every straight detail curve a floor
// plan owns, with its ends; the project's straight room separation lines
// with their levels; and the floor plans that own such a dimension.
// A record kept in several partitions is taken once, in the place of its
// first record, with its last version. Arcs and other curves are left out.

#include <optional>
#include <string>
#include <vector>

#include "src/model/document_annotations.hpp"

namespace quelmar {
class RvtFile;
class RecordCapture;
}  // namespace quelmar

namespace dorvek {

struct DocumentPlanAnnotations {
  std::vector<DocumentDimension> dimensions;  // in document order
  std::vector<DocumentDetailLine> detail_lines;
  std::vector<DocumentDetailLine> room_separation_lines;  // Revit's own, straight ones
  std::vector<DimensionFloorPlan> dimension_plans;        // by id
  std::optional<std::string> problem;                     // why the records could not be read
};

// `capture` (may be null) holds the records a walk already copied.
DocumentPlanAnnotations read_document_plan_annotations(const quelmar::RvtFile& file,
                                                       const quelmar::RecordCapture* capture);

}  // namespace dorvek
