/*
 * Turns typed text into one parameter value, applies it to each listed element through the model's
 * edit path and folds the resulting undo steps together; the returned text gives either the
 * refusal or the number of elements changed.
 */
#include "src/app/application/schedule_cell_edit.hpp"

#include <optional>

#include "src/i18n/tr.hpp"
#include "src/model/edits/model_history.hpp"
#include "src/model/param_text/param_info.hpp"
#include "src/model/param_text/param_input.hpp"

namespace dorvek {

std::string apply_schedule_param_edit(Model& model, const ScheduleParamEdit& edit) {
  const ParamInfo info = param_info(model, edit.param_id);
  // The value's kind follows what the elements hold now; a parameter none
  // of them has yet is typed as text.
  ParamValue current{ParamValue::Text{}};
  for (const ElementId id : edit.element_ids) {
    const Element* element = model.element(id);
    if (!element) continue;
    bool found = false;
    for (const auto& [param, value] : element->params)
      if (param == edit.param_id) {
        current = value;
        found = true;
        break;
      }
    if (found) break;
  }
  ParamEditValue value;
  if (auto parsed = parse_param_input(edit.value, current, info.value_kind)) {
    value = std::move(*parsed);
  } else if (info.value_kind == ParamValueKind::TextOrNumber) {
    // Text the parser declines is kept as typed for a parameter that admits both kinds; any other
    // kind is refused below, before the model is touched.
    value = edit.value;
  } else {
    return tr_format("Некорректное значение «{0}» для параметра «{1}».", edit.value, info.caption);
  }
  const std::uint64_t height = model.history->undo.size();
  std::optional<std::string> refusal;
  std::size_t applied = 0;
  for (const ElementId id : edit.element_ids) {
    if (auto done = model.apply_edit(edit::SetParam{id, edit.param_id, value}); !done)
      refusal = done.error();
    else
      ++applied;
  }
  if (height < model.history->undo.size()) model.group_addition_steps_since(height);
  // A refusal is returned only when no element took the value. After a partial success the count
  // is reported and the refusal's text is dropped.
  if (refusal && applied == 0) return *refusal;
  return tr_format("Спецификация: обновлён параметр «{0}» у {1} эл.", info.caption, applied);
}

}  // namespace dorvek
