#include "src/app/commands/view_menus.hpp"

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/app/commands/headless_frame_test_support.hpp"
#include "src/i18n/language.hpp"
#include "src/ui/item_labels.hpp"

namespace dorvek::commands {
namespace {

// The entries are found as a screen test finds them, through the frame's
// item record, which exists only where the variable names a file: set it
// before the first item of the program is described (it is read once).
const bool kRecording = [] {
  const std::filesystem::path file = std::filesystem::temp_directory_path() / "view_menus_items";
  setenv("DORVEK_ITEM_LABELS", file.c_str(), 0);
  return true;
}();

class ViewMenus : public testing::HeadlessFrame {
 protected:
  // The items one frame of `body` described.
  std::vector<LabelledItem> entries(const std::function<void()>& body) {
    take_described_items();
    frame({-1, -1}, false, body);
    return take_described_items();
  }
  // A click on the entry labelled `label`, which must be drawn and enabled.
  void choose(const std::string& label, const std::function<void()>& body) {
    for (const LabelledItem& item : entries(body)) {
      if (item.label != label) continue;
      ASSERT_TRUE(item.enabled) << label;
      click({item.x + item.width / 2, item.y + item.height / 2}, body);
      take_described_items();
      return;
    }
    FAIL() << "no entry " << label;
  }
};

std::vector<std::string> labels(const std::vector<LabelledItem>& items) {
  std::vector<std::string> out;
  for (const LabelledItem& item : items) out.push_back(item.label);
  return out;
}

// Every entry of the right-click submenus: its text as the user reads it
// (translated text, the typed code untranslated in brackets), and what a
// click on it leaves for the host. Nothing acts before the host runs it.
TEST_F(ViewMenus, EachContextEntryLeavesItsCommandAndEndsTheMenu) {
  ASSERT_TRUE(kRecording);
  std::optional<Command> pending;
  bool done = false;
  bool visible = false;
  using Body = std::function<void()>;
  const Body select = [&] { select_instances_menu_body(visible, done, pending); };
  const Body hide = [&] { hide_in_view_menu_body(pending, done); };
  const Body isolate = [&] { isolate_in_view_menu_body(pending, done); };
  const Body style = [&] { visual_style_code_menu_body(pending, done); };
  const Body snap = [&] { snap_override_menu_body(pending, done); };
  struct Menu {
    const char* what;
    const Body* body;
    std::vector<std::string> labels;
  };
  const Menu menus[] = {
      {"select instances", &select, {"Видимые на виде", "Во всём проекте  [SA]"}},
      {"hide", &hide, {"Элементы  [HH / EH]", "Категория  [HC / VH]"}},
      {"isolate", &isolate, {"Элементы  [HI]", "Категория  [IC]"}},
      {"visual style",
       &style,
       {"Каркас  [WF]", "Скрытые линии  [HL]", "Тонирование  [SD]",
        "Тонирование с кромками  [RY]"}},
      {"snap override",
       &snap,
       {"Конечная точка (SE)  [SE]", "Середина (SM)  [SM]", "Пересечение (SI)  [SI]",
        "Перпендикуляр (SP)  [SP]", "Ближайшая (SN)  [SN]", "Привязки отключены (SO)  [SO]"}},
  };
  for (const Menu& menu : menus) {
    const std::vector<LabelledItem> items = entries(*menu.body);
    EXPECT_EQ(labels(items), menu.labels) << menu.what;
    for (const LabelledItem& item : items) EXPECT_TRUE(item.enabled) << item.label;
  }

  struct Case {
    const Body* body;
    const char* label;
    std::optional<Command> command;
    bool visible;
  };
  const Case cases[] = {
      {&select, "Видимые на виде", std::nullopt, true},
      {&select, "Во всём проекте  [SA]", Command::of(CommandId::SelectAllInstances), false},
      {&hide, "Элементы  [HH / EH]", Command::of(CommandId::HideInView), false},
      {&hide, "Категория  [HC / VH]", Command::of(CommandId::HideCategory), false},
      {&isolate, "Элементы  [HI]", Command::of(CommandId::IsolateInView), false},
      {&isolate, "Категория  [IC]", Command::of(CommandId::IsolateCategory), false},
      {&style, "Каркас  [WF]", Command::visual_style(VisualStyle::EdgesOnly), false},
      {&style, "Тонирование  [SD]", Command::visual_style(VisualStyle::Shaded), false},
      {&style, "Тонирование с кромками  [RY]", Command::visual_style(VisualStyle::ShadedWithEdges),
       false},
      {&snap, "Конечная точка (SE)  [SE]", Command::snap_override(SnapMode::Endpoint), false},
      {&snap, "Ближайшая (SN)  [SN]", Command::snap_override(SnapMode::Nearest), false},
      {&snap, "Привязки отключены (SO)  [SO]", Command::snap_override(SnapMode::Off), false},
  };
  for (const Case& c : cases) {
    // A command left from before is replaced, not kept beside the new one.
    pending = Command::of(CommandId::ZoomOut);
    done = false;
    visible = false;
    choose(c.label, *c.body);
    EXPECT_TRUE(done) << c.label;
    EXPECT_EQ(visible, c.visible) << c.label;
    if (c.command)
      EXPECT_EQ(pending, c.command) << c.label;
    else
      EXPECT_EQ(pending, Command::of(CommandId::ZoomOut)) << c.label;
  }
}

// The texts are translated, the codes in brackets are not.
TEST_F(ViewMenus, OnlyTheTextIsTranslated) {
  set_current_language(Language::English);
  std::optional<Command> pending;
  bool done = false;
  EXPECT_EQ(labels(entries([&] { hide_in_view_menu_body(pending, done); })),
            (std::vector<std::string>{"Elements  [HH / EH]", "Category  [HC / VH]"}));
  const std::vector<std::string> styles =
      labels(entries([&] { visual_style_code_menu_body(pending, done); }));
  ASSERT_EQ(styles.size(), 4u);
  EXPECT_TRUE(styles[2].ends_with("  [SD]")) << styles[2];
  EXPECT_EQ(styles[2].find("Тонирование"), std::string::npos) << styles[2];
}

// The control bar's hide menu: five entries, each leaving its command.
TEST_F(ViewMenus, TheBarHideMenuLeavesEachCommand) {
  std::optional<Command> pending;
  const std::function<void()> body = [&] { view_bar_hide_menu_body(pending); };
  struct Case {
    const char* label;
    CommandId id;
  };
  const Case cases[] = {
      {"Скрыть элемент (HH)", CommandId::HideInView},
      {"Изолировать элемент (HI)", CommandId::IsolateInView},
      {"Скрыть категорию (VH)", CommandId::HideCategory},
      {"Изолировать категорию (IC)", CommandId::IsolateCategory},
      {"Восстановить временно скрытые (HR)", CommandId::RevealHidden},
  };
  std::vector<std::string> expected;
  for (const Case& c : cases) expected.push_back(c.label);
  EXPECT_EQ(labels(entries(body)), expected);
  for (const Case& c : cases) {
    pending.reset();
    choose(c.label, body);
    EXPECT_EQ(pending, Command::of(c.id)) << c.label;
  }
}

// The control bar's style menu: the view's style is the one selected entry,
// a click writes the chosen style into the view at once, the selected one
// included.
TEST_F(ViewMenus, TheBarStyleMenuSelectsTheViewsStyleAndWritesTheChosenOne) {
  const std::string names[] = {"Каркас", "Скрытые линии", "Тонирование", "Тонирование с кромками"};
  for (int current = 0; current < 4; ++current) {
    for (int chosen = 0; chosen < 4; ++chosen) {
      auto style = static_cast<VisualStyle>(current);
      const std::function<void()> body = [&] { view_bar_style_menu_body(style); };
      const std::vector<LabelledItem> items = entries(body);
      ASSERT_EQ(items.size(), 4u);
      for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(items[i].label, names[i]);
        EXPECT_EQ(items[i].selected, i == current) << names[i] << " with style " << current;
      }
      choose(names[chosen], body);
      EXPECT_EQ(style, static_cast<VisualStyle>(chosen)) << "from " << current;
    }
  }
}

}  // namespace
}  // namespace dorvek::commands
