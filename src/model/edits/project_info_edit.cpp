/*
 * Decides whether a parameter edit can be stored in the project information record, changing
 * nothing in the model. An edit passes the element test, then the release range, then the
 * library's verdict on the value, and the first obstacle supplies the message.
 */
#include "src/model/edits/project_info_edit.hpp"

#include "quelmar/base/limits.hpp"
#include "quelmar/project_info/project_info.hpp"
#include "src/i18n/tr.hpp"
#include "src/model/edits/element_edit.hpp"

namespace dorvek {

// False for every id when the model carries no project information.
bool is_project_info_element(const Model& model, ElementId id) {
  return model.project_info && model.project_info->element_id == id;
}

std::optional<std::string> project_info_edit_refusal(const Model& model, const edit::SetParam& c) {
  // Besides letting other elements through, this guarantees that project_info is set before it is
  // dereferenced below. An unknown release skips the range test.
  if (!is_project_info_element(model, c.element)) return std::nullopt;
  // The library writes no file of these releases: the save would refuse the
  // whole session.
  if (const auto release = model.rvt_version;
      release &&
      (*release < quelmar::first_editable_release || *release > quelmar::last_editable_release))
    return tr_format("Изменения в файлах Revit {0} пока не сохраняются.", *release);
  // The verdict depends on the new value as well as the record, so one parameter may accept one
  // value and refuse another.
  switch (quelmar::project_parameter_write(*model.project_info, to_param_value(c.value))) {
    case quelmar::ProjectParameterWrite::Writable: return std::nullopt;
    case quelmar::ProjectParameterWrite::NoSetField:
    case quelmar::ProjectParameterWrite::UnknownSetLayout:
      return std::string(
          tr("Сведения о проекте в этом файле не могут принять значение такого вида."));
    case quelmar::ProjectParameterWrite::CannotAddSet:
      return std::string(
          tr("Сведения о проекте в этом файле ещё не хранят значений такого вида, а их запись "
             "содержит данные, которые нельзя переписать целиком (например, расширяемое "
             "хранилище): значение не может быть сохранено."));
  }
  return std::nullopt;
}

}  // namespace dorvek
