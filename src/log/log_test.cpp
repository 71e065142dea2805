#include "src/log/log.hpp"

#include <memory>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

namespace {

// Counts how often fmt wrote it: a line that is not logged must not pay for
// formatting its values.
struct Counted {
  int* formatted;
};

}  // namespace

template <>
struct fmt::formatter<Counted> : fmt::formatter<int> {
  auto format(const Counted& value, fmt::format_context& context) const {
    return fmt::formatter<int>::format(++*value.formatted, context);
  }
};

namespace dorvek {
namespace {

// Lines go to the program's logger at its level, each with its level and
// its text formatted as fmt formats it; lines below the level are dropped
// before their values are formatted.
TEST(LogTest, WritesLinesAtTheLoggersLevelOnly) {
  std::ostringstream out;
  auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(out);
  auto logger = std::make_shared<spdlog::logger>("log_test", sink);
  logger->set_pattern("%l %v");
  logger->set_level(spdlog::level::info);
  const auto previous = spdlog::default_logger();
  spdlog::set_default_logger(logger);

  int formatted = 0;
  log_debug("not shown {}", Counted{&formatted});
  log_info("{} of {:.1f} {}", 3, 2.26, "walls");
  log_warn("{}", Counted{&formatted});
  log_error("the file was not written: {}", std::string("locked"));
  const bool debug_on = log_enabled(LogLevel::Debug);
  const bool info_on = log_enabled(LogLevel::Info);
  logger->set_level(spdlog::level::err);
  log_warn("dropped");
  log_line(LogLevel::Error, "{} as written");

  spdlog::set_default_logger(previous);
  EXPECT_FALSE(debug_on);
  EXPECT_TRUE(info_on);
  EXPECT_EQ(formatted, 1);
  EXPECT_EQ(out.str(),
            "info 3 of 2.3 walls\n"
            "warning 1\n"
            "error the file was not written: locked\n"
            "error {} as written\n");
}

}  // namespace
}  // namespace dorvek
