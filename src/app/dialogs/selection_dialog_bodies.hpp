#pragma once

// The bodies of the selection filter, the select-by-code window and the
// global parameters dialog. As the other project dialogs, a body edits its
// inputs in place and fills its result slots for the host.

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "src/app/dialogs/view_dialog_bodies.hpp"
#include "src/model/project_data/project_units.hpp"

namespace dorvek {

struct SelectionFilterResult {
  bool ok = false;
  bool cancel = false;
};

// `counts` are the selected elements per category; `kept` the ticked ones.
void selection_filter_body(const CategoryCounts& counts, std::set<std::string>& kept,
                           SelectionFilterResult& result);

struct SelectByCodeResult {
  bool ok = false;  // "ОК", or Enter in the field
  bool cancel = false;
};

void select_by_code_body(std::string& codes, SelectByCodeResult& result);

struct GlobalParamsResult {
  std::optional<std::size_t> remove;
  bool add = false;
  bool close = false;
};

// Values and notes are edited in place; names and units are fixed once added.
void global_params_body(std::vector<GlobalParam>& params, std::string& new_name,
                        std::string& new_value, std::string& new_unit, GlobalParamsResult& result);

}  // namespace dorvek
