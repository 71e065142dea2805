/*
 * Maps two-letter codes to commands through a table built once and searched from the top.
 * `build_table` lists the rows with the help of small wrappers that turn a tool, rectangle, line,
 * family or plain command kind into a `Command`. `command_code_table` owns the built list and
 * hands out a view of it, and `command_for_shortcut_code` scans that view. The byte length of the
 * typed code alone decides which column is compared, so the caller never says which keyboard
 * layout is active.
 */
#include "src/app/commands/command_codes.hpp"

#include <vector>

namespace dorvek::commands {
namespace {

using K = ToolKind;
using R = RectangleKind;
using L = LineKind;
using F = ParametricFamilyKind;

Command tool(K kind) { return Command::of_tool(kind); }
// Rectangle and line kinds are wrapped in a `Tool` first, so the command carries the kind as its
// payload: BS and SB start the same tool with different kinds.
Command rect(R kind) { return Command::of_tool(Tool::rectangle_of(kind)); }
Command line(L kind) { return Command::of_tool(Tool::line_of(kind)); }
Command place(F kind) { return Command::place(kind); }
Command cmd(CommandId id) { return Command::of(id); }

// Several codes may lead to one command (CC and CO both start Copy), but a code must stand in one
// row only: the lookup stops at the first match, so a second row with it would never be reached.
// The second column must be typed in Cyrillic even where the letters look Latin: "СС" there is
// four bytes, while the look-alike "CC" is two and would never match. The views in each row point
// at string literals, which live as long as the program.
std::vector<CommandCode> build_table() {
  return {
      {"MD", "ЬВ", tool(K::Select)},
      {"MV", "ЬМ", tool(K::Move)},
      {"CC", "СС", tool(K::Copy)},
      {"CO", "СЩ", tool(K::Copy)},
      {"RO", "КЩ", tool(K::Rotate)},
      {"DM", "ВЬ", tool(K::Mirror)},
      {"MM", "ЬЬ", tool(K::Mirror)},
      {"AR", "ФК", tool(K::Array)},
      {"OF", "ЩА", tool(K::OffsetWall)},
      {"SL", "ЫД", tool(K::SplitWall)},
      {"TR", "ЕК", tool(K::TrimToCorner)},
      {"AL", "ФД", tool(K::Align)},
      {"MA", "ЬФ", tool(K::MatchType)},
      {"WA", "ЦФ", tool(K::Wall)},
      {"DL", "ВД", tool(K::DetailLine)},
      {"LI", "ДШ", tool(K::ModelLine)},
      {"DI", "ВШ", tool(K::ParallelDimension)},
      {"TX", "ЕЧ", tool(K::TextNote)},
      {"RT", "КЕ", tool(K::LiveTag)},
      {"TG", "ЕП", tool(K::LiveTag)},
      {"BS", "ИЫ", rect(R::BeamSystem)},
      {"SB", "ЫИ", rect(R::Floor)},
      {"RM", "КЬ", rect(R::Room)},
      {"BM", "ИЬ", line(L::Beam)},
      {"BR", "ИК", line(L::Brace)},
      {"GR", "ПК", line(L::Grid)},
      {"RP", "КТ", line(L::ReferencePlane)},
      {"DT", "ВЕ", line(L::Duct)},
      {"PI", "ЗШ", line(L::Pipe)},
      {"CT", "СЕ", line(L::CableTray)},
      {"CN", "СТ", line(L::Conduit)},
      {"DR", "ВК", place(F::Door)},
      {"WN", "ЦТ", place(F::Window)},
      {"CL", "СД", place(F::StructuralColumn)},
      {"FT", "АЕ", place(F::Footing)},
      {"AT", "ФЕ", place(F::AirTerminal)},
      {"PX", "ЗЧ", place(F::PlumbingFixture)},
      {"LF", "ДА", place(F::LightingFixture)},
      {"CM", "СЬ", place(F::Component)},
      {"BX", "ИЧ", cmd(CommandId::SectionBoxToSelection)},
      {"EH", "УР", cmd(CommandId::HideInView)},
      {"HH", "РР", cmd(CommandId::HideInView)},
      {"HI", "РШ", cmd(CommandId::IsolateInView)},
      {"HC", "РС", cmd(CommandId::HideCategory)},
      {"VH", "МР", cmd(CommandId::HideCategory)},
      {"IC", "ШС", cmd(CommandId::IsolateCategory)},
      {"EU", "УГ", cmd(CommandId::RevealHidden)},
      {"HR", "РК", cmd(CommandId::RevealHidden)},
      {"VG", "МП", cmd(CommandId::VisibilityGraphics)},
      {"VV", "ММ", cmd(CommandId::VisibilityGraphics)},
      {"DE", "ВУ", cmd(CommandId::Delete)},
      {"PN", "ЗТ", cmd(CommandId::Pin)},
      {"UP", "ГЗ", cmd(CommandId::Unpin)},
      {"UN", "ГТ", cmd(CommandId::ProjectUnits)},
      {"LL", "ДД", cmd(CommandId::Levels)},
      {"GP", "ПЗ", cmd(CommandId::CreateGroup)},
      {"TL", "ЕД", cmd(CommandId::ThinLines)},
      {"ZE", "ЯУ", cmd(CommandId::ZoomToFit)},
      {"ZF", "ЯА", cmd(CommandId::ZoomToFit)},
      {"CS", "СЫ", cmd(CommandId::CreateSimilar)},
      {"SA", "ЫФ", cmd(CommandId::SelectAllInstances)},
      {"UG", "ГП", cmd(CommandId::Ungroup)},
      {"WF", "ЦА", Command::visual_style(VisualStyle::EdgesOnly)},
      {"HL", "РД", Command::visual_style(VisualStyle::HiddenLine)},
      {"SD", "ЫВ", Command::visual_style(VisualStyle::Shaded)},
      {"RY", "КН", Command::visual_style(VisualStyle::ShadedWithEdges)},
      {"ZA", "ЯФ", cmd(CommandId::ZoomAllViews)},
      {"ZO", "ЯЩ", cmd(CommandId::ZoomOut)},
      {"ZV", "ЯМ", cmd(CommandId::ZoomOut)},
      {"ZC", "ЯС", cmd(CommandId::ZoomPrevious)},
      {"ZP", "ЯЗ", cmd(CommandId::ZoomPrevious)},
      {"PP", "ЗЗ", cmd(CommandId::ToggleProperties)},
      {"KS", "ЛЫ", cmd(CommandId::KeyboardShortcuts)},
      {"FR", "АК", cmd(CommandId::FindReplace)},
      {"SE", "ЫУ", Command::snap_override(SnapMode::Endpoint)},
      {"SM", "ЫЬ", Command::snap_override(SnapMode::Midpoint)},
      {"SI", "ЫШ", Command::snap_override(SnapMode::Intersection)},
      {"SP", "ЫЗ", Command::snap_override(SnapMode::Perpendicular)},
      {"SN", "ЫТ", Command::snap_override(SnapMode::Nearest)},
      {"SO", "ЫЩ", Command::snap_override(SnapMode::Off)},
      {"EL", "УД", cmd(CommandId::SpotElevation)},
      {"VT", "МЕ", cmd(CommandId::ViewTemplates)},
  };
}

}  // namespace

std::span<const CommandCode> command_code_table() {
  // Built on the first call and never changed afterwards, so the returned span stays valid across
  // later calls. The initialisation of a function-local static also runs once when threads race
  // for it.
  static const std::vector<CommandCode> table = build_table();
  return table;
}

std::optional<Command> command_for_shortcut_code(std::string_view code) {
  // Sizes are in UTF-8 bytes: two ASCII letters take 2, two Cyrillic letters take 4. A mixed pair
  // such as "WФ" takes 1 + 2 = 3 and is turned away here, as is the empty string.
  if (code.size() != 2 && code.size() != 4) return std::nullopt;
  for (const CommandCode& entry : command_code_table()) {
    // The right length is not yet a match. A single Cyrillic letter is also 2 bytes and is
    // compared with the Latin column, and "WALL" is 4 bytes and is compared with the Russian one;
    // both fall through to the empty result.
    if ((code.size() == 2 ? entry.latin : entry.russian) == code) return entry.command;
  }
  return std::nullopt;
}

}  // namespace dorvek::commands
