/*
 * Builds two error values: a translated text wrapped around the caller's detail, and a fixed text
 * that skips translation.
 */
#include "src/app/lookups/error_texts.hpp"

#include "src/i18n/tr.hpp"

namespace dorvek {

std::string revit_server_read_error(std::string_view error) {
  return tr_format("Ошибка чтения ответа Revit Server: {0}", error);
}

IoError snapshot_budget_error() {
  return IoError{IoErrorKind::Other, "face edges exceed the snapshot budget"};
}

}  // namespace dorvek
