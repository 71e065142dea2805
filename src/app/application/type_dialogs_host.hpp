#pragma once

// The dialog host's work for the windows the type properties window leads
// to: the assembly window of a type's layers and the duplicate window. A
// duplicate is a type of the model's parameter store (model_params.hpp),
// which the save keeps in the project data section.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dorvek {

struct App;
struct Model;
struct TypeDialogRequests;

// The names of the other types of `type`'s family (the types of the
// model's elements and the duplicates made here); none when `type` is not
// one of those types.
std::vector<std::string> other_family_type_names(const Model& model, std::int64_t type);

// Opens what the type properties window asked for: the rename window on
// the type's name, the duplicate window with the proposed name, the
// assembly window.
void open_type_requests(App& app, const TypeDialogRequests& requests);

// "Создать": a copy of the duplicate window's type under `name`, shown at
// once in the type properties window; the status line says so. A name past
// 1,024 bytes, with control characters or that another type of the same
// family has (compared without case) is refused in the status line and the
// window stays open with the name as typed.
void create_type_duplicate(App& app, std::string_view name);

void assembly_window(App& app);
void duplicate_type_window(App& app);

}  // namespace dorvek
