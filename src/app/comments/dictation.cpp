/*
 * Refuses each dictation request with a translated reason, so callers get the error branch.
 */
#include "src/app/comments/dictation.hpp"

#include "src/i18n/tr.hpp"

namespace dorvek {

std::expected<void, std::string> start_windows_dictation() {
  return std::unexpected(std::string(tr("Голосовой ввод Windows недоступен в этой системе.")));
}

}  // namespace dorvek
