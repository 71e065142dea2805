/*
 * Checks that a command is looked up by its exact id and that a NUL byte in an argument is noticed
 * wherever it stands. Both functions are also given empty input, which has to yield null and
 * false.
 */
#include "src/plugins/plugin_commands.hpp"

#include <vector>

#include <gtest/gtest.h>

namespace dorvek {
namespace {

using namespace std::string_literals;

TEST(FindPluginCommand, FirstExactMatch) {
  const std::vector<PluginCommand> commands{
      {"export", "Export first", "bin/a", {}},
      {"Report", "Report", "bin/b", {}},
      {"export", "Export second", "bin/c", {}},
  };
  const PluginCommand* found = find_plugin_command(commands, "export");
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->title, "Export first");
  EXPECT_EQ(find_plugin_command(commands, "report"), nullptr);   // letter case counts
  EXPECT_EQ(find_plugin_command(commands, "export "), nullptr);  // nothing trimmed
  EXPECT_EQ(find_plugin_command(commands, "exp"), nullptr);
  EXPECT_EQ(find_plugin_command({}, "export"), nullptr);
}

TEST(CommandArgsHaveNul, AnyArgumentWithANulByte) {
  EXPECT_FALSE(command_args_have_nul({}));
  const std::vector<std::string> plain{"--out", "a b", ""};
  EXPECT_FALSE(command_args_have_nul(plain));
  // The s suffix keeps the literal's full length of three; read as a plain C string it would end
  // at "a", and the test would hand over no NUL.
  const std::vector<std::string> middle{"--out", "a\0b"s};
  EXPECT_TRUE(command_args_have_nul(middle));
  const std::vector<std::string> alone{"\0"s};
  EXPECT_TRUE(command_args_have_nul(alone));
}

}  // namespace
}  // namespace dorvek
