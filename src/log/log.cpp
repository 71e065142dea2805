/*
 * Maps the editor's levels to spdlog's and passes lines to the default logger, looked up on each
 * call, so a replaced logger takes effect at once.
 */
#include "src/log/log.hpp"

#include <spdlog/spdlog.h>

namespace dorvek {

namespace {

spdlog::level::level_enum spdlog_level(LogLevel level) {
  switch (level) {
    case LogLevel::Debug: return spdlog::level::debug;
    case LogLevel::Info: return spdlog::level::info;
    case LogLevel::Warn: return spdlog::level::warn;
    case LogLevel::Error: return spdlog::level::err;
  }
  // Reached only by a value outside the enumerators.
  return spdlog::level::err;
}

}  // namespace

bool log_enabled(LogLevel level) { return spdlog::should_log(spdlog_level(level)); }

void log_line(LogLevel level, std::string_view text) {
  spdlog::default_logger_raw()->log(spdlog_level(level), text);
}

}  // namespace dorvek
