// What the application tests do to a model directly; kept apart because the
// model's header cannot share a unit with the 3D view's (see open_model.hpp).

#include "src/model/model.hpp"

namespace dorvek {

void mark_unsaved_edit(Model& model) { ++model.revision; }

}  // namespace dorvek
