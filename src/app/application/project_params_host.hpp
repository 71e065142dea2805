#pragma once

// The dialog host's work for the project parameters dialog outside of
// drawing: opening it, and what its requests do to the model's project
// parameters. New definitions go into the model's parameter store at once
// (the properties panel shows them from the next frame) and reach the file
// through the project data section the save writes.

namespace dorvek {

struct App;

// Opens the dialog with a model open (another press closes it); says that
// there is no model otherwise.
void toggle_project_params(App& app);

// "Загрузить стандарт ADSK (RU)": the standard set's missing parameters
// added; the status line says how many, or that all are there.
void load_standard_params(App& app);

// "Добавить в проект": a parameter of the form's trimmed name, group, data
// type, scope, hint and categories (in ascending id order); the name and the
// hint are emptied, the rest stays for the next one. A name past 1,024
// bytes, with control characters or that another definition has (compared
// without case) is refused in the status line and nothing changes.
void create_project_param(App& app);

// "Сведения о проекте…": this dialog closes and the project information
// dialog opens; a document without project information says so instead.
void open_project_info_from_params(App& app);

void project_params_window(App& app);

}  // namespace dorvek
