/*
 * Builds failure texts by putting the caller's strings into fixed patterns. Those strings are
 * passed as arguments, not as patterns, so braces in a path come out unchanged; only the
 * installation message is translated.
 */
#include "src/plugins/plugin_messages.hpp"

#include <fmt/format.h>

#include "src/i18n/tr.hpp"

namespace dorvek {

std::string manifest_failure_message(std::string_view manifest_path, std::string_view message) {
  return fmt::format("{}: {}", manifest_path, message);
}

std::string installation_failure_message(std::string_view what, std::string_view system_error) {
  return tr_format("Установка {0}: {1}", what, system_error);
}

std::string command_start_failure_message(std::string_view plugin_id, std::string_view command_id,
                                          std::string_view system_error) {
  return fmt::format("{}/{}: {}", plugin_id, command_id, system_error);
}

}  // namespace dorvek
