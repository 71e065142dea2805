/*
 * Looks an IFC class name up in a constant prefix table and returns the action stored in the
 * matching row, or a default action when no row matches. Matching is case-sensitive and keeps no
 * state.
 */
#include "src/app/place_component/create_similar.hpp"

namespace dorvek {
namespace {

using commands::ParametricFamilyKind;

struct Row {
  std::string_view prefix;
  SimilarAction action;
};

constexpr SimilarAction place(ParametricFamilyKind kind) {
  return {SimilarAction::Kind::PlaceKind, kind};
}
// Carries no hint of which tool to start, and `family` stays at its default, so a caller has to
// pick the tool from the class itself.
constexpr SimilarAction kDraw{SimilarAction::Kind::DrawingTool};

// The first row whose prefix the class begins with decides.
constexpr Row kRows[] = {
    {"IFCWALL", kDraw},
    {"IFCDOOR", place(ParametricFamilyKind::Door)},
    {"IFCWINDOW", place(ParametricFamilyKind::Window)},
    {"IFCCOLUMN", place(ParametricFamilyKind::StructuralColumn)},
    {"IFCBEAM", kDraw},
    {"IFCSLAB", kDraw},
    {"IFCROOF", kDraw},
    {"IFCCOVERING", kDraw},
    {"IFCCURTAINWALL", kDraw},
    {"IFCRAILING", kDraw},
    {"IFCSTAIR", kDraw},
    {"IFCRAMP", kDraw},
    {"IFCSPACE", kDraw},
    {"IFCFOOTING", place(ParametricFamilyKind::Footing)},
    {"IFCDUCT", kDraw},
    {"IFCPIPE", kDraw},
    {"IFCCABLECARRIER", kDraw},
    {"IFCAIRTERMINAL", place(ParametricFamilyKind::AirTerminal)},
    {"IFCSANITARYTERMINAL", place(ParametricFamilyKind::PlumbingFixture)},
    {"IFCLIGHTFIXTURE", place(ParametricFamilyKind::LightingFixture)},
};

}  // namespace

SimilarAction similar_action_of(std::string_view ifc_class) {
  // No prefix in the table is shorter than 7 characters, so this only spares the scan; a shorter
  // prefix added later would miss classes below that length.
  if (ifc_class.size() < 7) return {};
  for (const Row& row : kRows)
    if (ifc_class.starts_with(row.prefix)) return row.action;
  return {};
}

}  // namespace dorvek
