#pragma once

// The bodies of the view dialogs: visibility and graphics overrides, view
// templates, object styles and the work plane. As the other project
// dialogs, a body draws into the window the host built, edits in place what
// takes effect at once (annotation flags, rule fields, colours, the grid)
// and fills its result slots for the host to apply; the pure steps the
// buttons take are functions of their own so that tests reach them.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "src/model/project_data/pro_model_data.hpp"

namespace dorvek {

// Elements per category label, in label (byte) order.
using CategoryCounts = std::map<std::string, std::uint64_t>;

// "Ничего": every category of the model hidden, and only those.
std::set<std::string> hide_every_category(const CategoryCounts& counts);
// "Инвертировать": the model's categories not hidden now; hidden labels the
// model does not have are dropped.
std::set<std::string> invert_categories(const std::set<std::string>& hidden,
                                        const CategoryCounts& counts);

// The rule the new-rule row describes: the trimmed name, or "Фильтр {0}"
// with the number the rule will have when the name is blank; trimmed
// parameter and value; enabled, with the row's colour.
ViewFilterRule rule_from_draft(const ViewFilterDialogState& draft, std::size_t rule_count);

// The text of a rule in the rule list, not translated but for "Все" and the
// operator: «category: parameter operator «value»».
std::string rule_text(const ViewFilterRule& rule);

struct VisibilityDialogResult {
  bool categories_changed = false;
  bool colours_changed = false;
  bool rules_changed = false;  // a rule's switch, hide flag or colour
  std::optional<std::size_t> delete_rule;
  bool add_rule = false;
  bool ok = false;
  bool cancel = false;
  bool apply = false;
};

// `settings` holds the rules, the annotation flags, the tab and the
// new-rule row; `hidden` the working copy of the view's hidden categories.
void visibility_dialog_body(ViewFilterDialogState& settings,
                            std::map<std::string, RgbColor>& category_colors,
                            std::set<std::string>& hidden, std::string& search,
                            const CategoryCounts& counts,
                            const std::vector<std::uint64_t>& rule_counts,
                            VisibilityDialogResult& result);

// The five templates the editor offers before the user's own, built afresh.
std::vector<ViewTemplate> builtin_view_templates();

struct ViewTemplatesDialogResult {
  std::optional<ViewTemplate> apply;
  bool save = false;  // only with a name that is not blank
  bool close = false;
};

void view_templates_dialog_body(const std::vector<ViewTemplate>& builtin,
                                const std::vector<ViewTemplate>& custom, std::string& name,
                                ViewTemplatesDialogResult& result);

struct ObjectStylesDialogResult {
  bool colours_changed = false;
  std::optional<std::string> select;
  bool close = false;
};

void object_styles_dialog_body(const CategoryCounts& counts,
                               std::map<std::string, RgbColor>& category_colors,
                               ObjectStylesDialogResult& result);

struct WorkPlaneDialogResult {
  std::optional<std::size_t> level;  // index into the labels given
  bool close = false;
};

// `levels` are the levels' button labels in the model's order; choosing one
// also switches the grid on.
void work_plane_dialog_body(const std::vector<std::string>& levels, bool& show_grid,
                            double& step_mm, WorkPlaneDialogResult& result);

}  // namespace dorvek
