#include "src/model/project_data/filter_op_label.hpp"

#include "src/i18n/tr.hpp"

namespace dorvek {

std::string_view filter_op_label(FilterOp op) {
  switch (op) {
    case FilterOp::Contains: return tr("содержит");
    case FilterOp::Equals: return tr("равно");
    case FilterOp::NotEquals: return tr("не равно");
    case FilterOp::GreaterThan: return tr("больше (>)");
    case FilterOp::LessThan: return tr("меньше (<)");
    case FilterOp::IsEmpty: return tr("пусто");
  }
  return tr("равно");  // no other value is stored: the codec refuses it
}

}  // namespace dorvek
