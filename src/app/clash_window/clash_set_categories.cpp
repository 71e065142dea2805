/*
 * Rebuilds the list only when the model's address, revision, name or element count differs from
 * the last listing; the returned reference is to the member, which a later call may overwrite.
 */
#include "src/app/clash_window/clash_set_categories.hpp"

#include "src/export/schedules/schedule_table.hpp"
#include "src/model/model.hpp"

namespace dorvek {

const std::vector<std::string>& ClashSetCategories::of(const Model& model) {
  if (listed_ && model_ == &model && revision_ == model.revision && name_ == model.name &&
      elements_ == model.elements.size())
    return names_;
  names_ = distinct_category_names(model);
  listed_ = true;
  model_ = &model;
  revision_ = model.revision;
  name_ = model.name;
  elements_ = model.elements.size();
  return names_;
}

}  // namespace dorvek
