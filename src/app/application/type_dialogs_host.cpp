/*
 * Turns the type properties window's requests into pending dialog state, which the window
 * functions read each frame. An optional in that state is the whole life of a window: set, it is
 * drawn; reset, it is gone. Creating a duplicate checks the name against the source type's family,
 * clears the pending state and then changes the model, or hands the change over to be held while a
 * save runs.
 */
#include "src/app/application/type_dialogs_host.hpp"

#include <set>
#include <string>
#include <vector>

#include <imgui.h>

#include "src/app/application/app.hpp"
#include "src/app/application/project_dialogs_host.hpp"
#include "src/app/dialogs/dialog_names.hpp"
#include "src/app/dialogs/type_dialog_bodies.hpp"
#include "src/app/properties/type_properties_dialog.hpp"
#include "src/i18n/tr.hpp"
#include "src/i18n/unicode_text.hpp"
#include "src/model/edits/material_store.hpp"
#include "src/model/model.hpp"
#include "src/model/model_params.hpp"

namespace dorvek {
namespace {

std::string type_name(const Model& model, ElementId type) {
  return model.name_of(type).value_or(tr_format("Тип #{0}", type));
}

// The model's types: those its elements are of and the duplicates made
// here.
std::set<ElementId> model_types(const Model& model) {
  // A set, so a type shared by 200 elements is listed once; a duplicate counts even before an
  // element uses it.
  std::set<ElementId> types;
  for (const auto& [id, element] : model.elements)
    if (element.type_id) types.insert(*element.type_id);
  for (const auto& [id, duplicate] : model.project_params.duplicated_types) types.insert(id);
  return types;
}

std::vector<std::string> family_names(const Model& model, ElementId type,
                                      const std::set<ElementId>& types, bool with_own) {
  // Families are matched by name. Two types that both lack a family name compare equal here and so
  // count as one family.
  const std::optional<std::string> family = model.type_name_of(type);
  std::vector<std::string> names;
  for (const ElementId other : types)
    if ((with_own || other != type) && model.type_name_of(other) == family)
      if (std::optional<std::string> name = model.name_of(other)) names.push_back(std::move(*name));
  return names;
}

// The names of the types of `source`'s family, its own among them.
std::vector<std::string> family_type_names(const Model& model, ElementId source) {
  std::set<ElementId> types = model_types(model);
  // The source may be a type that no element has; its own name must still count as taken.
  types.insert(source);
  return family_names(model, source, types, true);
}

}  // namespace

std::vector<std::string> other_family_type_names(const Model& model, ElementId type) {
  const std::set<ElementId> types = model_types(model);
  if (!types.contains(type)) return {};
  return family_names(model, type, types, false);
}

void open_type_requests(App& app, const TypeDialogRequests& requests) {
  if (!app.model) return;
  const std::string name = type_name(*app.model, requests.type);
  if (requests.rename) app.dialogs.rename_dialog = RenameDialog{requests.type, name};
  if (requests.duplicate)
    app.dialogs.project.duplication = TypeDuplication{requests.type, proposed_duplicate_name(name)};
  if (requests.assembly) app.dialogs.project.assembly_type = requests.type;
}

void create_type_duplicate(App& app, std::string_view name) {
  std::optional<TypeDuplication>& pending = app.dialogs.project.duplication;
  if (!pending) return;
  if (!app.model) {
    pending.reset();
    return;
  }
  if (const NameProblem problem =
          dialog_name_problem(name, family_type_names(*app.model, pending->source));
      problem != NameProblem::None) {
    app.status = dialog_name_refusal(problem, tr("Типоразмер"));
    return;
  }
  const std::string trimmed(trim_unicode_whitespace(name));
  // Copied out first, since the reset destroys the value that `pending` refers to.
  const ElementId source = pending->source;
  pending.reset();
  // May run after this call has returned, so the source and name are captured by value, and the
  // model is checked again because it may be gone by then. `app` is held by reference and must
  // outlive the held action.
  const auto duplicate = [&app, source, trimmed] {
    if (!app.model) return;
    app.properties.type_properties_target = duplicate_type(*app.model, source, trimmed);
    app.status = tr_format("Создан дубликат типоразмера «{0}».", trimmed);
  };
  // A true result means the action was taken over for later; running it here as well would make
  // two duplicates.
  if (!app.hold_while_saving(duplicate)) duplicate();
}

void assembly_window(App& app) {
  std::optional<std::int64_t>& type = app.dialogs.project.assembly_type;
  // Without a model the window waits, its type kept.
  if (!type || !app.model) return;
  const std::optional<quelmar::CompoundTypeInfo> compound = type_compound(*app.model, *type);
  // Runs parallel to the layers, one entry for each: a layer whose material id is 0 or below still
  // adds a dash, so later names keep their places. Without a compound structure the list stays
  // empty.
  std::vector<std::string> materials;
  if (compound)
    for (const quelmar::CompoundLayerInfo& layer : compound->layers)
      materials.push_back(layer.material_id > 0 ? material_name(*app.model, layer.material_id)
                                                : std::string("—"));
  AssemblyDialogResult result;
  // ImGui takes the window's identity from the part after "###" alone, so its position and size
  // survive a change of the type's name in the title.
  const std::string title =
      tr_format("Редактирование сборки — {0}", type_name(*app.model, *type)) + "###type_assembly";
  if (begin_project_dialog(title, 520, 380, true, result.close))
    assembly_dialog_body(compound, materials, result);
  // Called whatever the begin call returned, as ImGui requires of a window's Begin and End.
  ImGui::End();
  if (result.close) type.reset();
}

void duplicate_type_window(App& app) {
  std::optional<TypeDuplication>& pending = app.dialogs.project.duplication;
  if (!pending) return;
  DuplicateTypeResult result;
  bool close = false;
  if (begin_project_dialog(tr("Копировать типоразмер (Duplicate)"), 340, 130, false, close))
    duplicate_type_body(pending->name, result);
  ImGui::End();
  // Creation goes before cancel and close. It resets the pending state itself on success and keeps
  // it when the name is refused, so returning here leaves the window open for another try.
  if (result.create) {
    create_type_duplicate(app, *result.create);
    return;
  }
  if (result.cancel || close) pending.reset();
}

}  // namespace dorvek
