/*
 * Edits the selection in place and tells whether its contents differ from before.
 */
#include "src/app/application/selection_pick.hpp"

namespace dorvek {

bool apply_selection_pick(std::set<std::int64_t>& selection, const std::set<std::int64_t>& picked,
                          SelectionModifiers modifiers) {
  // A full copy, so Ctrl-picking 5 when {5} is already selected gives false.
  const std::set<std::int64_t> before = selection;
  if (modifiers.shift) {
    for (const std::int64_t id : picked) selection.erase(id);
  } else if (modifiers.ctrl) {
    selection.insert(picked.begin(), picked.end());
  } else {
    selection = picked;
  }
  return selection != before;
}

}  // namespace dorvek
