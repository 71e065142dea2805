#pragma once

// The command set: every action the ribbon, the menus, the typed two-letter
// codes and the keyboard can start, as one value. Numbers 0 to 41 are the
// plan tools (the command holds the tool in its initial state), 42 to 116 the
// other commands in their fixed order; five of those carry a one-byte choice.
// The number is the contract: the ribbon data, the code table and the
// dispatcher of the application object name commands by it.
//
// Every text a command gives (tooltip, repeat label) is the translated
// Russian source text; codes inside it are Latin, in parentheses.

#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "src/app/commands/plan_tool.hpp"
#include "src/export/formats/export_format.hpp"
#include "src/view3d/visual_style.hpp"

// In a namespace of its own: its short names (`Tool`, `Command`, `SnapMode`)
// would crowd the editor's namespace; the application object takes the few it
// names with using-declarations.
namespace dorvek::commands {

// Families a component placement creates.
enum class ParametricFamilyKind : std::uint8_t {
  Door = 0,
  Window = 1,
  ArchitecturalColumn = 2,
  StructuralColumn = 3,
  Footing = 4,
  AirTerminal = 5,
  PlumbingFixture = 6,
  LightingFixture = 7,
  SiteComponent = 8,
  Component = 9,
};
inline constexpr int kParametricFamilyKindCount = 10;

enum class CommentCommand : std::uint8_t {
  OpenPanel = 0,
  AnchorToSelection = 1,
  PickPointOrArea = 2,
  AnchorToViewBounds = 3,
};

// The export formats are the exporters' own (src/export/formats).
inline constexpr int kExportFormatCount = static_cast<int>(std::size(kExportFormats));

// The one-click snap choice of the next pick (`Off` switches snapping off for it).
enum class SnapMode : std::uint8_t {
  Endpoint = 0,
  Midpoint = 1,
  Intersection = 2,
  Perpendicular = 3,
  Nearest = 4,
  Off = 5,
};
inline constexpr int kSnapModeCount = 6;

// The command numbers 42 to 116; every number below 42 is `Tool`.
enum class CommandId : std::uint8_t {
  Tool = 0,
  PlaceComponent = 42,
  OpenModel,
  ImportRvtGeometry,
  LinkedFiles,
  ImportIfc,
  ImportMesh,
  ImportDxf,
  ExportHtml,
  Open3dView,
  OpenFloorPlan,
  OpenCategorySchedule,
  ToggleSectionBox,
  SectionBoxToSelection,
  HideInView,
  IsolateInView,
  HideCategory,
  IsolateCategory,
  RevealHidden,
  VisibilityGraphics,
  Delete,
  Pin,
  Unpin,
  WallGridLock,
  TypeProperties,
  SelectionFilter,
  ClashDetection,
  Comments,
  AutoConnections,
  Materials,
  ProjectUnits,
  ModelSummary,
  ProjectParameters,
  Export,
  SheetFromView,
  Levels,
  TagAll,
  ToggleWorkPlaneGrid,
  CreateGroup,
  EnergyAnalysis,
  ModelLegend,
  ModelAudit,
  SaveRvt,
  ThinLines,
  CloseInactiveViews,
  ZoomToFit,
  SelectById,
  ShowSelectionIds,
  CycleVisualStyle,
  PointClouds,
  RevitServer,
  PluginManager,
  CreateSimilar,
  SelectAllInstances,
  SelectAllVisible,
  Ungroup,
  SetVisualStyle,
  ZoomAllViews,
  ZoomOut,
  ZoomPrevious,
  ToggleProperties,
  KeyboardShortcuts,
  SnapSettings,
  ObjectStyles,
  PurgeUnused,
  FindReplace,
  SnapOverride,
  CopyToClipboard,
  PasteFromClipboard,
  RotateOrFlip,
  SpotElevation,
  ViewTemplates,
  WorkPlane,
  Phases,
  GlobalParameters,
  ProjectInformation,
};
inline constexpr int kFirstOtherCommand = 42;
inline constexpr int kLastCommand = 116;

struct Command {
  CommandId id = CommandId::Tool;
  Tool tool;                  // id == Tool
  std::uint8_t payload = 0;   // PlaceComponent, Comments, Export, SetVisualStyle, SnapOverride

  static Command of(CommandId id) {
    Command c;
    c.id = id;
    return c;
  }
  static Command of_tool(Tool tool) {
    Command c;
    c.tool = std::move(tool);
    return c;
  }
  static Command of_tool(ToolKind kind) { return of_tool(Tool::initial(kind)); }
  static Command place(ParametricFamilyKind kind) {
    return {CommandId::PlaceComponent, {}, static_cast<std::uint8_t>(kind)};
  }
  static Command comments(CommentCommand action) {
    return {CommandId::Comments, {}, static_cast<std::uint8_t>(action)};
  }
  static Command export_to(ExportFormat format) {
    return {CommandId::Export, {}, static_cast<std::uint8_t>(format)};
  }
  static Command visual_style(VisualStyle style) {
    return {CommandId::SetVisualStyle, {}, static_cast<std::uint8_t>(style)};
  }
  static Command snap_override(SnapMode mode) {
    return {CommandId::SnapOverride, {}, static_cast<std::uint8_t>(mode)};
  }
  // Every command value of its number, with a payload for `Tool` kinds and
  // the five choice-carrying commands (`index` chooses among them); for
  // tests and the reference tables.
  static Command from_number(int number, int variant = 0);

  // 0 to 116: the tool's number for tools, else the command's.
  int number() const {
    return id == CommandId::Tool ? tool.number() : static_cast<int>(id);
  }
  bool is_tool(ToolKind kind) const { return id == CommandId::Tool && tool.kind == kind; }
  ParametricFamilyKind family_kind() const { return static_cast<ParametricFamilyKind>(payload); }

  // The translated tooltip; never empty.
  std::string tooltip() const;
  // The translated repeat label of a repeatable command, else nothing.
  std::optional<std::string> label() const;

  friend bool operator==(const Command&, const Command&) = default;
};

// The translated tooltip of a comment action.
std::string comment_command_tooltip(CommentCommand action);
// The translated hint while a `Rectangle` tool waits for its first corner.
std::string rectangle_first_prompt(RectangleKind kind);
// The translated name of a snap mode as messages show it ("Середина (SM)").
std::string snap_mode_name(SnapMode mode);
// The file extension an export writes ("glb") and the ribbon's label ("GLB", not translated).
std::string_view export_format_extension(ExportFormat format);
std::string_view export_format_label(ExportFormat format);

// Number of payload values of a command number (1 for plain commands).
int command_variant_count(int number);

}  // namespace dorvek::commands
