#pragma once

// The plan tools as values: which of the 42 tools is active, the kind that
// is part of three tools' identity, and the input the tool has collected so
// far. A command names a tool in its initial state (nothing picked); the
// plan tools fill the input while the user works.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace dorvek::commands {

// Elements built from two opposite corners (the `Rectangle` tool).
enum class RectangleKind : std::uint8_t {
  BeamSystem = 0,
  AreaReinforcement = 1,
  Floor = 2,
  Ceiling = 3,
  Roof = 4,
  FoundationSlab = 5,
  Room = 6,
  ShaftOpening = 7,
  FaceOpening = 8,
  Dormer = 9,
  MassForm = 10,
  Toposurface = 11,
};
inline constexpr int kRectangleKindCount = 12;

// Elements built from a start and an end point (the `Line` tool).
enum class LineKind : std::uint8_t {
  CurtainWall = 0,
  CurtainGrid = 1,
  Mullion = 2,
  Railing = 3,
  Stair = 4,
  Ramp = 5,
  Beam = 6,
  Truss = 7,
  Brace = 8,
  WallFoundation = 9,
  Rebar = 10,
  Plate = 11,
  SteelConnection = 12,
  Bolts = 13,
  Weld = 14,
  PathReinforcement = 15,
  WallOpening = 16,
  Grid = 17,
  ReferencePlane = 18,
  RoomSeparator = 19,
  AreaBoundary = 20,
  Duct = 21,
  FlexDuct = 22,
  Pipe = 23,
  CableTray = 24,
  Conduit = 25,
};
inline constexpr int kLineKindCount = 26;

// The tools, numbered as their commands are (0 to 41).
enum class ToolKind : std::uint8_t {
  Select = 0,
  Move,
  Copy,
  CopyWallWithOpening,
  Rotate,
  Mirror,
  Array,
  OffsetWall,
  SplitWall,
  TrimToCorner,
  Align,
  MatchType,
  SplitIntoPanels,
  PanelRebarMesh,
  PlaceInstance,
  CopyHostedOpening,
  Wall,
  Measure,
  DetailLine,
  ModelLine,
  ModelText,
  ParallelDimension,
  LinearDimension,
  TextNote,
  LeaderText,
  LiveTag,
  SpotElevation,
  SpotSlope,
  FilledRegion,
  RevisionCloud,
  Insulation,
  NorthArrow,
  Callout,
  Camera,
  AreaMeasure,
  Rectangle,
  Line,
  AngularDimension,
  RadialDimension,
  Section,
  Elevation,
  CloudAlignment,
};
inline constexpr int kToolCount = 42;

// A point of the plan in millimetres.
using PlanPoint = std::array<double, 2>;

struct Tool {
  ToolKind kind = ToolKind::Select;
  // Part of the identity of three tools: FilledRegion (masking or a colour
  // region), Rectangle and Line (their kind). Zero for every other tool.
  bool masking = false;
  RectangleKind rectangle = RectangleKind::BeamSystem;
  LineKind line = LineKind::CurtainWall;
  // Input collected so far: the picked points (the area measurement and the
  // cloud alignment keep every one), the phase of a multi-step tool and
  // whether the first point is down.
  std::vector<PlanPoint> points = {};
  std::uint8_t phase = 0;
  bool started = false;

  static Tool initial(ToolKind kind) {
    Tool t;
    t.kind = kind;
    return t;
  }
  static Tool filled_region(bool masking_region) {
    Tool t = initial(ToolKind::FilledRegion);
    t.masking = masking_region;
    return t;
  }
  static Tool rectangle_of(RectangleKind kind) {
    Tool t = initial(ToolKind::Rectangle);
    t.rectangle = kind;
    return t;
  }
  static Tool line_of(LineKind kind) {
    Tool t = initial(ToolKind::Line);
    t.line = kind;
    return t;
  }

  std::uint8_t number() const { return static_cast<std::uint8_t>(kind); }
  // The same tool (and, for the three above, the same kind), whatever input
  // either has collected.
  bool eq(const Tool& other) const;
  // Drops the collected input; the tool stays what it is.
  void reset_input();

  // Equal tools with equal input.
  friend bool operator==(const Tool&, const Tool&) = default;
};

}  // namespace dorvek::commands
