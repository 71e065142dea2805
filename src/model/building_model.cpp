#include "src/model/building_model.hpp"

namespace dorvek {

quelmar::RvtResult<quelmar::IfcModel> build_building_model(const quelmar::RvtFile&,
                                                           const quelmar::ModelGeometry&, double) {
  return quelmar::IfcModel{};
}

}  // namespace dorvek
