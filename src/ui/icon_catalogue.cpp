/*
 * Holds the fixed table that pairs each pictogram tag with its printable name and drawing family,
 * and a second, smaller table that turns a Russian category label into a tag. Callers get the
 * first table as a read-only view and reach the second through a lookup that falls back to the
 * component icon. Both tables are compile-time constants, so there is no set-up call, no order of
 * use and no shared state that changes. Nothing is painted here; a tag found here becomes a
 * drawing when it is passed to paint_icon.
 */
#include "src/ui/icon_catalogue.hpp"

#include <array>

namespace dorvek {
namespace {

// Rows must follow the enum's order, so that a tag's number is also its row: Icon::Beam is 43 and
// sits at index 43. The compiler rejects a surplus row but not a lacking one, which would leave a
// last entry of Select with an empty name. The family column does not steer painting:
// paint_uncached picks the painter from its own tag numbers, for example 53 to 82 for Tool, so a
// changed family or a new tag has to be entered in both places.
constexpr std::array<IconEntry, kIconCount> kCatalogue = {{
    {Icon::Select, "Select", IconFamily::Shell},
    {Icon::Wall, "Wall", IconFamily::Element},
    {Icon::Door, "Door", IconFamily::Element},
    {Icon::Window, "Window", IconFamily::Element},
    {Icon::Component, "Component", IconFamily::Element},
    {Icon::Column, "Column", IconFamily::Element},
    {Icon::Roof, "Roof", IconFamily::Element},
    {Icon::Ceiling, "Ceiling", IconFamily::Element},
    {Icon::Floor, "Floor", IconFamily::Element},
    {Icon::CurtainWall, "CurtainWall", IconFamily::Element},
    {Icon::Stair, "Stair", IconFamily::Element},
    {Icon::Railing, "Railing", IconFamily::Element},
    {Icon::Room, "Room", IconFamily::Element},
    {Icon::Level, "Level", IconFamily::Annotation},
    {Icon::Grid, "Grid", IconFamily::Annotation},
    {Icon::Move, "Move", IconFamily::Shell},
    {Icon::Copy, "Copy", IconFamily::Shell},
    {Icon::Rotate, "Rotate", IconFamily::Shell},
    {Icon::Delete, "Delete", IconFamily::Shell},
    {Icon::Measure, "Measure", IconFamily::Annotation},
    {Icon::View3D, "View3D", IconFamily::Shell},
    {Icon::FloorPlan, "FloorPlan", IconFamily::Shell},
    {Icon::SectionBox, "SectionBox", IconFamily::Annotation},
    {Icon::Camera, "Camera", IconFamily::Annotation},
    {Icon::Open, "Open", IconFamily::Shell},
    {Icon::Save, "Save", IconFamily::Shell},
    {Icon::Export, "Export", IconFamily::Shell},
    {Icon::Undo, "Undo", IconFamily::Shell},
    {Icon::Redo, "Redo", IconFamily::Shell},
    {Icon::PointCloud, "PointCloud", IconFamily::Annotation},
    {Icon::Family, "Family", IconFamily::Shell},
    {Icon::Info, "Info", IconFamily::Shell},
    {Icon::Dimension, "Dimension", IconFamily::Annotation},
    {Icon::Text, "Text", IconFamily::Annotation},
    {Icon::Tag, "Tag", IconFamily::Annotation},
    {Icon::Home, "Home", IconFamily::Shell},
    {Icon::ZoomAll, "ZoomAll", IconFamily::Shell},
    {Icon::Schedule, "Schedule", IconFamily::Annotation},
    {Icon::Sheet, "Sheet", IconFamily::Annotation},
    {Icon::Visibility, "Visibility", IconFamily::Shell},
    {Icon::VisualStyle, "VisualStyle", IconFamily::Annotation},
    {Icon::Link, "Link", IconFamily::Shell},
    {Icon::Group, "Group", IconFamily::Shell},
    {Icon::Beam, "Beam", IconFamily::Element},
    {Icon::Opening, "Opening", IconFamily::Element},
    {Icon::WorkPlane, "WorkPlane", IconFamily::Annotation},
    {Icon::Print, "Print", IconFamily::Shell},
    {Icon::ThinLines, "ThinLines", IconFamily::Shell},
    {Icon::Section, "Section", IconFamily::Annotation},
    {Icon::Elevation, "Elevation", IconFamily::Annotation},
    {Icon::Legend, "Legend", IconFamily::Annotation},
    {Icon::Splitter, "Splitter", IconFamily::Shell},
    {Icon::Sun, "Sun", IconFamily::Shell},
    {Icon::Truss, "Truss", IconFamily::Tool},
    {Icon::Brace, "Brace", IconFamily::Tool},
    {Icon::BeamSystem, "BeamSystem", IconFamily::Tool},
    {Icon::Rebar, "Rebar", IconFamily::Tool},
    {Icon::AreaReinforcement, "AreaReinforcement", IconFamily::Tool},
    {Icon::Connection, "Connection", IconFamily::Tool},
    {Icon::Plate, "Plate", IconFamily::Tool},
    {Icon::Bolt, "Bolt", IconFamily::Tool},
    {Icon::Weld, "Weld", IconFamily::Tool},
    {Icon::Duct, "Duct", IconFamily::Tool},
    {Icon::FlexDuct, "FlexDuct", IconFamily::Tool},
    {Icon::AirTerminal, "AirTerminal", IconFamily::Tool},
    {Icon::Pipe, "Pipe", IconFamily::Tool},
    {Icon::PlumbingFixture, "PlumbingFixture", IconFamily::Tool},
    {Icon::CableTray, "CableTray", IconFamily::Tool},
    {Icon::Conduit, "Conduit", IconFamily::Tool},
    {Icon::LightingFixture, "LightingFixture", IconFamily::Tool},
    {Icon::ImportModel, "ImportModel", IconFamily::Tool},
    {Icon::ImportDrawing, "ImportDrawing", IconFamily::Tool},
    {Icon::AngularDimension, "AngularDimension", IconFamily::Tool},
    {Icon::RadialDimension, "RadialDimension", IconFamily::Tool},
    {Icon::Clash, "Clash", IconFamily::Tool},
    {Icon::Ramp, "Ramp", IconFamily::Tool},
    {Icon::Mirror, "Mirror", IconFamily::Tool},
    {Icon::Array, "Array", IconFamily::Tool},
    {Icon::Align, "Align", IconFamily::Tool},
    {Icon::Split, "Split", IconFamily::Tool},
    {Icon::TrimExtend, "TrimExtend", IconFamily::Tool},
    {Icon::Pin, "Pin", IconFamily::Tool},
    {Icon::Unpin, "Unpin", IconFamily::Tool},
    {Icon::Mass, "Mass", IconFamily::Site},
    {Icon::Toposurface, "Toposurface", IconFamily::Site},
    {Icon::SiteComponent, "SiteComponent", IconFamily::Site},
    {Icon::VisibilityGraphics, "VisibilityGraphics", IconFamily::Site},
    {Icon::Isolate, "Isolate", IconFamily::Site},
    {Icon::RevealHidden, "RevealHidden", IconFamily::Site},
    {Icon::CloseInactive, "CloseInactive", IconFamily::Site},
    {Icon::Import3dModel, "Import3dModel", IconFamily::Site},
    {Icon::ViewCategories, "ViewCategories", IconFamily::Document},
    {Icon::PublishHtml, "PublishHtml", IconFamily::Document},
    {Icon::ProjectParameters, "ProjectParameters", IconFamily::Document},
    {Icon::ProjectInfo, "ProjectInfo", IconFamily::Document},
    {Icon::SelectByCode, "SelectByCode", IconFamily::Document},
    {Icon::SelectedCodes, "SelectedCodes", IconFamily::Document},
    {Icon::Audit, "Audit", IconFamily::Document},
    {Icon::Materials, "Materials", IconFamily::Document},
}};

}  // namespace

// The view points at storage that lasts as long as the program, so callers may keep it and the
// names in it.
std::span<const IconEntry> icon_catalogue() { return kCatalogue; }

// Compares the whole label byte for byte and returns the icon of the first equal row; case, spaces
// and encoding all count. The label is only read during the call.
Icon category_icon(std::string_view label) {
  struct Row {
    std::string_view label;
    Icon icon;
  };
  // Labels that share an icon each need a row, because a prefix does not match: "Балки (Несущий
  // каркас)" would not be found through "Балки". The labels are distinct, so the order of the rows
  // does not affect the result.
  static constexpr Row kRows[] = {
      {"Стены", Icon::Wall},
      {"Двери", Icon::Door},
      {"Окна", Icon::Window},
      {"Колонны", Icon::Column},
      {"Несущие колонны", Icon::Column},
      {"Крыши", Icon::Roof},
      {"Потолки", Icon::Ceiling},
      {"Перекрытия", Icon::Floor},
      {"Помещения", Icon::Room},
      {"Балки", Icon::Beam},
      {"Балки (Несущий каркас)", Icon::Beam},
  };
  // A linear scan is enough for these eleven short rows.
  for (const Row& row : kRows) {
    if (row.label == label) return row.icon;
  }
  // Reached for an empty or unlisted label, even where the enum has a fitting tag: Stair and
  // Railing have no row above, so their categories show the component icon.
  return Icon::Component;
}

}  // namespace dorvek
