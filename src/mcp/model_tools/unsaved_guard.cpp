/*
 * Looks at the model's state first and at the arguments second, so a discard_unsaved of the wrong
 * type goes unnoticed while there are no unsaved changes to lose.
 */
#include "src/mcp/model_tools/unsaved_guard.hpp"

namespace dorvek::mcp {

std::expected<void, std::string> require_saved_or_discard(const Model* model,
                                                          const json::JsonValue& arguments) {
  if (!model || !model->has_unsaved_changes()) return {};
  const json::JsonValue* discard = arguments.find("discard_unsaved");
  if (discard && discard->as_bool() && *discard->as_bool()) return {};
  return std::unexpected(
      std::string("The current document has unsaved changes. Save it first or explicitly pass "
                  "discard_unsaved=true."));
}

}  // namespace dorvek::mcp
