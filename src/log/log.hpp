#pragma once

// The editor's log lines, written to the program's logger (set up by the
// window or the MCP server). A line's text is formatted only when its level
// is logged, with the format checked at compile time, as spdlog's calls do;
// spdlog itself is reached in log.cpp alone, so the units that log parse
// fmt's header but not spdlog's.

#include <cstdint>
#include <string_view>
#include <utility>

#include <fmt/format.h>

namespace dorvek {

enum class LogLevel : std::uint8_t { Debug, Info, Warn, Error };

// Whether lines of `level` are written now.
bool log_enabled(LogLevel level);
// Writes `text` as one line of `level`, unformatted.
void log_line(LogLevel level, std::string_view text);

template <typename... Args>
void log_debug(fmt::format_string<Args...> format, Args&&... args) {
  if (log_enabled(LogLevel::Debug))
    log_line(LogLevel::Debug, fmt::format(format, std::forward<Args>(args)...));
}
template <typename... Args>
void log_info(fmt::format_string<Args...> format, Args&&... args) {
  if (log_enabled(LogLevel::Info))
    log_line(LogLevel::Info, fmt::format(format, std::forward<Args>(args)...));
}
template <typename... Args>
void log_warn(fmt::format_string<Args...> format, Args&&... args) {
  if (log_enabled(LogLevel::Warn))
    log_line(LogLevel::Warn, fmt::format(format, std::forward<Args>(args)...));
}
template <typename... Args>
void log_error(fmt::format_string<Args...> format, Args&&... args) {
  if (log_enabled(LogLevel::Error))
    log_line(LogLevel::Error, fmt::format(format, std::forward<Args>(args)...));
}

}  // namespace dorvek
