/*
 * Builds one stderr logger from two environment variables and makes it spdlog's default, so plain
 * spdlog calls reach it.
 */
#include "src/ui/window_logging.hpp"

#include <cstdlib>
#include <string_view>

#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

namespace dorvek {

void setup_window_logging() {
  spdlog::color_mode mode = spdlog::color_mode::automatic;
  if (const char* style = std::getenv("DORVEK_LOG_STYLE")) {
    std::string_view s(style);
    if (s == "always") mode = spdlog::color_mode::always;
    if (s == "never") mode = spdlog::color_mode::never;
  }
  // Registers the logger by name; spdlog throws when the name is taken, so run this setup once per
  // process.
  auto logger = spdlog::stderr_color_mt("dorvek", mode);
  spdlog::level::level_enum level = spdlog::level::warn;
  if (const char* filter = std::getenv("DORVEK_LOG"); filter && *filter) {
    // from_str gives "off" for an unknown word; a typo should not silence the log.
    auto parsed = spdlog::level::from_str(filter);
    if (parsed != spdlog::level::off || std::string_view(filter) == "off") level = parsed;
  }
  // Set before the logger becomes the default, so it starts out filtered.
  logger->set_level(level);
  spdlog::set_default_logger(logger);
}

}  // namespace dorvek
