#pragma once

// The editor's pictograms: 99 vector drawings on a 24 x 24 unit grid, painted
// at run time in any size and ink. The tag order is part of the contract
// (ribbon button records and widget arguments name icons by tag).

#include <cstdint>

#include <imgui.h>

namespace dorvek {

enum class Icon : std::uint8_t {
  Select,
  Wall,
  Door,
  Window,
  Component,
  Column,
  Roof,
  Ceiling,
  Floor,
  CurtainWall,
  Stair,
  Railing,
  Room,
  Level,
  Grid,
  Move,
  Copy,
  Rotate,
  Delete,
  Measure,
  View3D,
  FloorPlan,
  SectionBox,
  Camera,
  Open,
  Save,
  Export,
  Undo,
  Redo,
  PointCloud,
  Family,
  Info,
  Dimension,
  Text,
  Tag,
  Home,
  ZoomAll,
  Schedule,
  Sheet,
  Visibility,
  VisualStyle,
  Link,
  Group,
  Beam,
  Opening,
  WorkPlane,
  Print,
  ThinLines,
  Section,
  Elevation,
  Legend,
  Splitter,
  Sun,
  Truss,
  Brace,
  BeamSystem,
  Rebar,
  AreaReinforcement,
  Connection,
  Plate,
  Bolt,
  Weld,
  Duct,
  FlexDuct,
  AirTerminal,
  Pipe,
  PlumbingFixture,
  CableTray,
  Conduit,
  LightingFixture,
  ImportModel,
  ImportDrawing,
  AngularDimension,
  RadialDimension,
  Clash,
  Ramp,
  Mirror,
  Array,
  Align,
  Split,
  TrimExtend,
  Pin,
  Unpin,
  Mass,
  Toposurface,
  SiteComponent,
  VisibilityGraphics,
  Isolate,
  RevealHidden,
  CloseInactive,
  Import3dModel,
  ViewCategories,
  PublishHtml,
  ProjectParameters,
  ProjectInfo,
  SelectByCode,
  SelectedCodes,
  Audit,
  Materials,
};

inline constexpr int kIconCount = 99;

// Adds the pictogram fitted to the rectangle [min, max] (interface points)
// with `ink` as the colour of its outlines; the other colours of the drawing
// derive from the ink, so a bluish ink gives the coloured drawing and a grey
// (disabled) ink the flat monochrome one.
void paint_icon(ImDrawList& draw, ImVec2 min, ImVec2 max, Icon icon, ImU32 ink);

}  // namespace dorvek
