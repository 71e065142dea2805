/*
 * Checks the list of ribbon buttons built for add-ins: which add-ins get a button, in what order,
 * where the list is cut, and what a click would run or probe. Two small builders make add-in
 * records in memory with made-up paths, so no add-in files are needed. The first test compares
 * button labels alone over a table of lists; the second looks inside single buttons. Both set the
 * language to Russian first, because the expected strings are Russian.
 */
#include "src/app/commands/addin_panel_buttons.hpp"

#include <gtest/gtest.h>

#include "src/i18n/language.hpp"

namespace dorvek::commands {
namespace {

// The number n goes into every identifying field, so a mismatch shows which add-in a button came
// from. Passing false for assembly_exists models an add-in whose DLL is gone.
RevitAddin command_addin(int n, bool assembly_exists = true) {
  RevitAddin addin;
  addin.name = "Cmd" + std::to_string(n);
  addin.text = "Команда " + std::to_string(n);
  addin.assembly = "/addins/cmd" + std::to_string(n) + ".dll";
  addin.full_class_name = "Vendor.Cmd" + std::to_string(n);
  addin.source = "DORVEK Addins";
  addin.assembly_exists = assembly_exists;
  return addin;
}

// With probed_buttons at 0 the record stands for an application whose buttons are not known yet.
// Its text stays unset, so the expected "+ App0" can only come from the name.
RevitAddin application_addin(int n, int probed_buttons = 0) {
  RevitAddin addin;
  addin.name = "App" + std::to_string(n);
  addin.assembly = "/addins/app" + std::to_string(n) + ".dll";
  addin.full_class_name = "Vendor.App" + std::to_string(n);
  addin.is_application = true;
  addin.assembly_exists = true;
  // The buttons point at tools.dll, not at the application's own DLL, so a request that took the
  // wrong assembly would fail the second test.
  for (int k = 0; k < probed_buttons; ++k)
    addin.ribbon_buttons.push_back({"Tab", "Panel", "b" + std::to_string(k),
                                    "Кнопка " + std::to_string(k), "/addins/tools.dll",
                                    "Vendor.Tool" + std::to_string(k), ""});
  return addin;
}

std::vector<std::string> texts(const std::vector<AddinPanelButton>& buttons) {
  std::vector<std::string> out;
  for (const AddinPanelButton& b : buttons) out.push_back(b.text);
  return out;
}

TEST(AddinPanelButtonsTest, LimitsOrderAndWhatEachButtonDoes) {
  set_current_language(Language::Russian);
  struct Case {
    const char* behaviour;
    std::vector<RevitAddin> addins;
    std::vector<std::string> expected;
  };
  std::vector<RevitAddin> ten;
  for (int i = 0; i < 10; ++i) ten.push_back(command_addin(i));
  std::vector<RevitAddin> three_then_apps = {command_addin(0), command_addin(1), command_addin(2),
                                             application_addin(0), application_addin(1)};
  // The last command follows two applications that get no button, which proves that skipping them
  // does not end the walk.
  std::vector<RevitAddin> four_then_apps = {
      command_addin(0),     command_addin(1),     command_addin(2), command_addin(3),
      application_addin(0), application_addin(1), command_addin(4)};
  // Four commands and five probed buttons make nine, one over the limit of eight, so "Кнопка 4"
  // must drop out.
  std::vector<RevitAddin> probed_cut = {command_addin(0), command_addin(1), command_addin(2),
                                        command_addin(3), application_addin(0, 5)};
  const Case cases[] = {
      {"ten command add-ins give the first eight",
       ten,
       {"▶ Команда 0", "▶ Команда 1", "▶ Команда 2", "▶ Команда 3", "▶ Команда 4", "▶ Команда 5",
        "▶ Команда 6", "▶ Команда 7"}},
      // The fourth button is the first probe; the next application finds
      // four buttons before it and waits.
      {"an unprobed application gets its + only while fewer than four stand before it",
       three_then_apps,
       {"▶ Команда 0", "▶ Команда 1", "▶ Команда 2", "+ App0"}},
      {"skipped probes do not count, later commands still show",
       four_then_apps,
       {"▶ Команда 0", "▶ Команда 1", "▶ Команда 2", "▶ Команда 3", "▶ Команда 4"}},
      {"probed buttons count against the limit and are cut in the middle",
       probed_cut,
       {"▶ Команда 0", "▶ Команда 1", "▶ Команда 2", "▶ Команда 3", "▶ Кнопка 0", "▶ Кнопка 1",
        "▶ Кнопка 2", "▶ Кнопка 3"}},
      {"an add-in without its assembly gets no button",
       {command_addin(0, false), command_addin(1, false)},
       {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(texts(addin_panel_buttons(c.addins)), c.expected) << c.behaviour;
}

TEST(AddinPanelButtonsTest, ButtonsCarryTheCommandOrTheAddinToProbe) {
  set_current_language(Language::Russian);
  const std::vector<RevitAddin> addins = {command_addin(1, false), command_addin(2),
                                          application_addin(3), application_addin(4, 1)};
  const std::vector<AddinPanelButton> buttons = addin_panel_buttons(addins);
  // A wrong size or an empty run has to stop the test here, since the lines below index the vector
  // and dereference the optional.
  ASSERT_EQ(buttons.size(), 3u);
  ASSERT_TRUE(buttons[0].run);
  EXPECT_EQ(*buttons[0].run, (AddinRunRequest{"Команда 2", "/addins/cmd2.dll", "Vendor.Cmd2"}));
  EXPECT_EQ(buttons[0].tooltip, "Vendor.Cmd2 (DORVEK Addins)");
  // The probe names the add-in by its place in the list, missing ones included.
  EXPECT_FALSE(buttons[1].run);
  EXPECT_EQ(buttons[1].probe_index, 2u);
  EXPECT_EQ(buttons[1].tooltip, "Загрузить кнопки OnStartup для App3");
  ASSERT_TRUE(buttons[2].run);
  EXPECT_EQ(*buttons[2].run, (AddinRunRequest{"Кнопка 0", "/addins/tools.dll", "Vendor.Tool0"}));
  EXPECT_EQ(buttons[2].tooltip, "Panel — Vendor.Tool0");
}

}  // namespace
}  // namespace dorvek::commands
