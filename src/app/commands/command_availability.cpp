/*
 * Decides whether a command can be carried out and gives the reason when it cannot.
 * command_unavailable_reason sorts commands into tools, exports and the rest, asking
 * plan_tool_runs about tools and the exporters about formats. command_button_tooltip adds that
 * reason to the command's own text. Whether a command needs an open model is a separate question,
 * answered without looking at the reason.
 */
#include "src/app/commands/command_availability.hpp"

#include "src/export/formats/export_format.hpp"
#include "src/i18n/tr.hpp"

namespace dorvek::commands {
namespace {

constexpr std::string_view kPlanTools =
    "Недоступно в этой версии: инструменты черчения на плане ещё не встроены.";
constexpr std::string_view kExports = "Недоступно в этой версии: экспорт ещё не встроен.";
constexpr std::string_view kOther = "Недоступно в этой версии: эта команда ещё не встроена.";

}  // namespace

// A list of what is allowed: a new tool kind stays disabled until it is added here. Only the kind
// is tested, so a Line or Rectangle tool passes whatever its variant.
bool plan_tool_runs(const Tool& tool) {
  switch (tool.kind) {
    case ToolKind::Move:
    case ToolKind::Copy:
    case ToolKind::CopyWallWithOpening:
    case ToolKind::Rotate:
    case ToolKind::Mirror:
    case ToolKind::Array:
    case ToolKind::OffsetWall:
    case ToolKind::SplitWall:
    case ToolKind::TrimToCorner:
    case ToolKind::Align:
    case ToolKind::SplitIntoPanels:
    case ToolKind::PanelRebarMesh:
    case ToolKind::Wall:
    case ToolKind::Measure:
    case ToolKind::DetailLine:
    case ToolKind::ModelLine:
    case ToolKind::ModelText:
    case ToolKind::ParallelDimension:
    case ToolKind::LinearDimension:
    case ToolKind::TextNote:
    case ToolKind::LeaderText:
    case ToolKind::AreaMeasure:
    case ToolKind::MatchType:
    case ToolKind::Callout:
    case ToolKind::Camera:
    case ToolKind::SpotSlope:
    case ToolKind::FilledRegion:
    case ToolKind::RevisionCloud:
    case ToolKind::Insulation:
    case ToolKind::NorthArrow:
    case ToolKind::LiveTag:
    case ToolKind::SpotElevation:
    case ToolKind::AngularDimension:
    case ToolKind::RadialDimension:
    case ToolKind::Section:
    case ToolKind::Elevation:
    case ToolKind::Line:
    case ToolKind::Rectangle: return true;
    default: return false;
  }
}

std::optional<std::string_view> command_unavailable_reason(const Command& command) {
  switch (command.id) {
    case CommandId::Tool:
      // Selection is not in the list of plan_tool_runs, so without this exception it would be
      // reported as unavailable.
      if (command.tool.kind == ToolKind::Select || plan_tool_runs(command.tool))
        return std::nullopt;
      return kPlanTools;
    // The size test must come first, as it guards the index. The payload holds an ExportFormat
    // value but is used as a position, so kExportFormats must list the formats in the order of
    // their values.
    case CommandId::Export: {
      // A payload past the format list is a malformed command, not a format.
      if (command.payload < std::size(kExportFormats) &&
          export_format_has_writer(kExportFormats[command.payload]))
        return std::nullopt;
      return kExports;
    }
    case CommandId::AutoConnections:
    case CommandId::TagAll:
    case CommandId::ToggleWorkPlaneGrid:
    case CommandId::CreateGroup:
    case CommandId::EnergyAnalysis:
    case CommandId::ModelAudit:
    case CommandId::Ungroup:
    case CommandId::PurgeUnused:
    case CommandId::RotateOrFlip: return kOther;
    // The opposite default to plan_tool_runs: a command not named above counts as available.
    default: return std::nullopt;
  }
}

bool command_runs_without_model(const Command& command) {
  switch (command.id) {
    case CommandId::OpenModel:
    case CommandId::PointClouds:
    case CommandId::RevitServer:
    case CommandId::PluginManager:
    case CommandId::KeyboardShortcuts:
    case CommandId::SnapSettings:
    case CommandId::FindReplace: return true;
    default: return false;
  }
}

std::string command_button_tooltip(const Command& command) {
  std::string text = command.tooltip();
  if (const std::optional<std::string_view> reason = command_unavailable_reason(command)) {
    text += '\n';
    // The reason is still Russian source text and is translated here; the tooltip before it
    // already went through tr.
    text += tr(*reason);
  }
  return text;
}

}  // namespace dorvek::commands
