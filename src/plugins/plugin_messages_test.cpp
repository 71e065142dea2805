// The add-in manager's failure messages, with texts that hold braces and
// placeholders of their own (paths and system errors are never formats).

#include "src/plugins/plugin_messages.hpp"

#include <gtest/gtest.h>

#include "src/i18n/language.hpp"

namespace dorvek {
namespace {

TEST(PluginMessages, NameWhatFailedAndKeepOutsideTextsAsTheyAre) {
  set_current_language(Language::Russian);
  EXPECT_EQ(manifest_failure_message("/p/{0}/dorvek.plugin.json", "missing field `id` at line 1"),
            "/p/{0}/dorvek.plugin.json: missing field `id` at line 1");
  EXPECT_EQ(installation_failure_message("пакета «{1}»", "Permission denied {}"),
            "Установка пакета «{1}»: Permission denied {}");
  EXPECT_EQ(command_start_failure_message("acme.tools", "export", "No such file or directory"),
            "acme.tools/export: No such file or directory");
  set_current_language(Language::English);
  EXPECT_EQ(installation_failure_message("acme.tools", "Disk full"),
            "Installing acme.tools: Disk full");
  set_current_language(Language::Russian);
}

}  // namespace
}  // namespace dorvek
