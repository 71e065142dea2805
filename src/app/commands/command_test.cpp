#include "src/app/commands/command.hpp"

#include <map>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "src/app/commands/command_availability.hpp"
#include "src/app/commands/command_codes.hpp"
#include "src/app/commands/command_texts.hpp"
#include "src/i18n/language.hpp"
#include "src/i18n/translation_tables.hpp"

namespace dorvek::commands {
namespace {

// Every command value: each number with each of its payloads.
std::vector<Command> every_command() {
  std::vector<Command> all;
  for (int n = 0; n <= kLastCommand; ++n)
    for (int v = 0; v < command_variant_count(n); ++v) all.push_back(Command::from_number(n, v));
  return all;
}

class CommandSetTest : public ::testing::Test {
 protected:
  void SetUp() override { set_current_language(Language::Russian); }
  void TearDown() override { set_current_language(Language::Russian); }
};

TEST_F(CommandSetTest, NumbersRunFromZeroTo116WithToolsFirst) {
  EXPECT_EQ(Command::of_tool(ToolKind::Select).number(), 0);
  EXPECT_EQ(Command::of_tool(ToolKind::CloudAlignment).number(), 41);
  EXPECT_EQ(Command::place(ParametricFamilyKind::Door).number(), 42);
  EXPECT_EQ(Command::of(CommandId::SaveRvt).number(), 83);
  EXPECT_EQ(Command::of(CommandId::ZoomToFit).number(), 86);
  EXPECT_EQ(Command::of(CommandId::SpotElevation).number(), 111);
  EXPECT_EQ(Command::of(CommandId::ProjectInformation).number(), 116);
  for (int n = 0; n <= kLastCommand; ++n) EXPECT_EQ(Command::from_number(n).number(), n);
}

TEST_F(CommandSetTest, TooltipsNeverEmptyAndPayloadsChooseTheirOwn) {
  for (const Command& c : every_command()) EXPECT_FALSE(c.tooltip().empty()) << c.number();
  EXPECT_NE(Command::of_tool(Tool::filled_region(true)).tooltip(),
            Command::of_tool(Tool::filled_region(false)).tooltip());
  EXPECT_FALSE(Command::of_tool(Tool::filled_region(true)).label());
  EXPECT_EQ(Command::comments(CommentCommand::PickPointOrArea).tooltip(),
            "Указать точку в модели или обвести область на плане");
  // One text for every kind of the payload-carrying commands.
  EXPECT_EQ(Command::export_to(ExportFormat::Pdf).tooltip(),
            Command::export_to(ExportFormat::Glb).tooltip());
  EXPECT_EQ(Command::place(ParametricFamilyKind::Window).tooltip(),
            Command::of_tool(ToolKind::PlaceInstance).tooltip());
}

TEST_F(CommandSetTest, RepeatLabelsOnlyForTheRepeatableOnes) {
  std::set<int> labelled;
  for (const Command& c : every_command())
    if (c.label()) labelled.insert(c.number());
  EXPECT_EQ(labelled, (std::set<int>{1,  2,  4,  5,  6,  7,  8,  9,  10, 11, 16, 17,
                                     18, 19, 21, 22, 23, 25, 35, 36, 39, 40, 42, 111}));
  // Every rectangle and line kind has one; kinds without their own share one.
  EXPECT_EQ(Command::of_tool(Tool::rectangle_of(RectangleKind::Dormer)).label(),
            "Построение области");
  EXPECT_EQ(Command::of_tool(Tool::line_of(LineKind::Weld)).label(), "Построение пролёта");
  EXPECT_EQ(Command::of_tool(Tool::line_of(LineKind::ReferencePlane)).label(),
            "Опорная плоскость (RP)");
  EXPECT_EQ(Command::place(ParametricFamilyKind::ArchitecturalColumn).label(), "Колонна арх.");
  EXPECT_EQ(Command::place(ParametricFamilyKind::SiteComponent).label(), "Компонент генплана");
  EXPECT_FALSE(Command::of_tool(ToolKind::SpotElevation).label());
  EXPECT_EQ(Command::of(CommandId::SpotElevation).label(), "Высотная отметка (EL)");
}

TEST_F(CommandSetTest, TextsAreTranslatedWhenAsked) {
  set_current_language(Language::English);
  const Command wall = Command::of_tool(ToolKind::Wall);
  EXPECT_NE(wall.tooltip(), "Стена (WA): строится сразу в 3D и на плане, пишется в .rvt");
  EXPECT_NE(wall.label(), "Стена (WA)");
  EXPECT_NE(snap_mode_name(SnapMode::Off), "Привязки отключены (SO)");
}

// A text the translation tables lack shows in Russian in every language; the
// command set hands its texts to the lookup by variable, out of sight of the
// check over literal keys, so it is checked here.
TEST_F(CommandSetTest, EveryTextHasATranslationRow) {
  const auto table = main_translation_table();
  auto expect_row = [&](std::string_view key) {
    EXPECT_NE(find_translation_row(table, key), nullptr)
        << "no translation row for \"" << key << "\"";
  };
  for (const Command& c : every_command()) {
    expect_row(command_texts::tooltip_source(c));
    if (const auto label = command_texts::label_source(c)) expect_row(*label);
    if (const auto reason = command_unavailable_reason(c)) expect_row(*reason);
  }
  for (int k = 0; k < kRectangleKindCount; ++k) {
    set_current_language(Language::English);
    const std::string english = rectangle_first_prompt(static_cast<RectangleKind>(k));
    set_current_language(Language::Russian);
    EXPECT_NE(english, rectangle_first_prompt(static_cast<RectangleKind>(k))) << k;
  }
}

// ---- Typed codes ---------------------------------------------------------

TEST_F(CommandSetTest, CodeTableHas82LatinCodesEachWithOneRussianTwin) {
  const auto table = command_code_table();
  EXPECT_EQ(table.size(), 82u);
  std::set<std::string_view> latin, russian;
  for (const CommandCode& code : table) {
    EXPECT_TRUE(latin.insert(code.latin).second) << code.latin;
    EXPECT_TRUE(russian.insert(code.russian).second) << code.russian;
  }
  // The twin is the pair of Cyrillic letters on the same keys, but for RP.
  const std::map<char, std::string> keys = {
      {'Q', "Й"}, {'W', "Ц"}, {'E', "У"}, {'R', "К"}, {'T', "Е"}, {'Y', "Н"}, {'U', "Г"},
      {'I', "Ш"}, {'O', "Щ"}, {'P', "З"}, {'A', "Ф"}, {'S', "Ы"}, {'D', "В"}, {'F', "А"},
      {'G', "П"}, {'H', "Р"}, {'J', "О"}, {'K', "Л"}, {'L', "Д"}, {'Z', "Я"}, {'X', "Ч"},
      {'C', "С"}, {'V', "М"}, {'B', "И"}, {'N', "Т"}, {'M', "Ь"}};
  for (const CommandCode& code : table) {
    const std::string twin = keys.at(code.latin[0]) + keys.at(code.latin[1]);
    if (code.latin == "RP") {
      EXPECT_EQ(code.russian, "КТ");
    } else {
      EXPECT_EQ(code.russian, twin) << code.latin;
    }
  }
}

TEST_F(CommandSetTest, CodesGiveTheirCommandInBothLayouts) {
  struct Case {
    std::string_view code;
    std::optional<Command> expected;
  };
  const Case cases[] = {
      {"WA", Command::of_tool(ToolKind::Wall)},
      {"ЦФ", Command::of_tool(ToolKind::Wall)},
      {"RP", Command::of_tool(Tool::line_of(LineKind::ReferencePlane))},
      {"КТ", Command::of_tool(Tool::line_of(LineKind::ReferencePlane))},
      {"КЗ", std::nullopt},
      {"wa", std::nullopt},
      {"WAL", std::nullopt},
      {"ЁЁ", std::nullopt},
      {"WФ", std::nullopt},
      {"W1", std::nullopt},
      {"", std::nullopt},
      {"EL", Command::of(CommandId::SpotElevation)},
      {"DR", Command::place(ParametricFamilyKind::Door)},
      {"SO", Command::snap_override(SnapMode::Off)},
      {"SE", Command::snap_override(SnapMode::Endpoint)},
      {"MD", Command::of_tool(ToolKind::Select)},
      {"DI", Command::of_tool(ToolKind::ParallelDimension)},
      {"RY", Command::visual_style(VisualStyle::ShadedWithEdges)},
      {"ЯА", Command::of(CommandId::ZoomToFit)},
  };
  for (const Case& c : cases) EXPECT_EQ(command_for_shortcut_code(c.code), c.expected) << c.code;
}

// Codes written into a text (Latin capitals in parentheses, several joined
// by " / " or ", ") name commands; each must be in the table, and must run
// the command the text belongs to. The few texts that point at a related
// command on purpose are listed.
std::vector<std::string> codes_written_in(std::string_view text) {
  const auto latin = [](char ch) { return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z'); };
  const auto capital = [](char ch) { return ch >= 'A' && ch <= 'Z'; };
  std::vector<std::string> codes;
  // Each innermost parenthesised group; in it, each run of Latin letters that
  // is exactly two capitals.
  std::size_t open = text.find('(');
  while (open != std::string_view::npos) {
    const std::size_t close = text.find_first_of("()", open + 1);
    if (close == std::string_view::npos) break;
    if (text[close] == '(') {
      open = close;
      continue;
    }
    const std::string_view inside = text.substr(open + 1, close - open - 1);
    for (std::size_t i = 0; i < inside.size();) {
      if (!latin(inside[i])) {
        ++i;
        continue;
      }
      std::size_t end = i;
      while (end < inside.size() && latin(inside[end])) ++end;
      if (end - i == 2 && capital(inside[i]) && capital(inside[i + 1]))
        codes.emplace_back(inside.substr(i, 2));
      i = end;
    }
    open = text.find('(', close + 1);
  }
  return codes;
}

bool code_belongs_to(std::string_view code, const Command& command) {
  const std::optional<Command> target = command_for_shortcut_code(code);
  if (!target) return false;
  if (target->number() == command.number()) return true;
  // Pointers on purpose: the placement tool shares the placement command's
  // tooltip; the spot elevation tool names the command that starts it; the
  // snap settings list the one-click overrides.
  const std::pair<int, int> related[] = {{14, 42}, {26, 111}, {103, 107}};
  for (auto [from, to] : related)
    if (command.number() == from && target->number() == to) return true;
  return false;
}

TEST_F(CommandSetTest, CodesWrittenInTextsAreTheCommandsOwn) {
  EXPECT_EQ(codes_written_in("Удалить (DE, Delete)"), (std::vector<std::string>{"DE"}));
  EXPECT_EQ(codes_written_in("Уменьшить (ZO / ZV)"), (std::vector<std::string>{"ZO", "ZV"}));
  EXPECT_TRUE(codes_written_in("Фрагмент (Callout)").empty());
  for (const Command& c : every_command()) {
    std::vector<std::string_view> texts{command_texts::tooltip_source(c)};
    if (const auto label = command_texts::label_source(c)) texts.push_back(*label);
    for (std::string_view text : texts)
      for (const std::string& code : codes_written_in(text))
        EXPECT_TRUE(code_belongs_to(code, c))
            << "\"" << text << "\" names " << code << ", which is not command " << c.number();
  }
  // The quick-access text "Измерить (DI)" would name the parallel dimension:
  // the measuring tool has no code.
  EXPECT_FALSE(code_belongs_to("DI", Command::of_tool(ToolKind::Measure)));
}

// ---- Availability --------------------------------------------------------

TEST_F(CommandSetTest, CommandsOfMissingSubsystemsSayWhyInTheirTooltip) {
  // Placing a copy of a door or window by a sample on the plan is not built yet.
  const Command by_sample = Command::of_tool(ToolKind::CopyHostedOpening);
  ASSERT_TRUE(command_unavailable_reason(by_sample));
  EXPECT_NE(command_button_tooltip(by_sample).find(*command_unavailable_reason(by_sample)),
            std::string::npos);
  EXPECT_FALSE(command_unavailable_reason(Command::of_tool(ToolKind::Select)));
  // The drawing and editing tools the plan runs.
  for (const ToolKind kind : {ToolKind::Wall,
                              ToolKind::Move,
                              ToolKind::Copy,
                              ToolKind::CopyWallWithOpening,
                              ToolKind::Rotate,
                              ToolKind::Mirror,
                              ToolKind::Array,
                              ToolKind::OffsetWall,
                              ToolKind::SplitWall,
                              ToolKind::TrimToCorner,
                              ToolKind::Align,
                              ToolKind::SplitIntoPanels,
                              ToolKind::PanelRebarMesh,
                              ToolKind::Measure,
                              ToolKind::DetailLine,
                              ToolKind::ModelLine,
                              ToolKind::ModelText,
                              ToolKind::ParallelDimension,
                              ToolKind::LinearDimension,
                              ToolKind::Callout,
                              ToolKind::Camera})
    EXPECT_FALSE(command_unavailable_reason(Command::of_tool(kind))) << static_cast<int>(kind);
  EXPECT_FALSE(command_unavailable_reason(Command::of(CommandId::ZoomToFit)));
  EXPECT_EQ(command_button_tooltip(Command::of(CommandId::ZoomToFit)), "Показать всё (ZF)");
  int without_model = 0;
  for (int n = 0; n <= kLastCommand; ++n)
    without_model += command_runs_without_model(Command::from_number(n));
  EXPECT_EQ(without_model, 7);
}

}  // namespace
}  // namespace dorvek::commands
