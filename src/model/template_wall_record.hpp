#pragma once

// The sample wall an empty Revit 2026 document would take from the
// built-in 2026 template as its wall prototype (model_templates.cpp).

#include <expected>
#include <string>
#include <string_view>

namespace dorvek {

struct Model;

// `model`, an empty Revit 2026 document, read again with the template's
// sample wall in its bytes. The built-in templates are empty projects (see
// data/templates): with no wall in the template there is none to take, and
// the refusal says so once the template is read, so an empty document
// opens as it is (no `blank_prototype`) and its walls are drawn without a
// native sample. A document that is not an empty 2026 one is refused first.
[[nodiscard]] std::expected<Model, std::string> load_template_wall_record(const Model& model,
                                                                          std::string_view name);

}  // namespace dorvek
