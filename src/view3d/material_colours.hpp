#pragma once

// The natural-looking face colours of the 3D view: one colour per material
// range of every mesh, chosen from the material's colour and name, the
// category, name and parameters of the element that shows the mesh, and a
// few material ids that Revit's default templates use for glass and brick.
// No render appearance is read.
//
// Colours are packed RGBA, red in the lowest byte; alpha below 250 counts
// as transparent ("clear").

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "src/view3d/scene_input.hpp"

namespace dorvek {

constexpr std::uint32_t pack_rgba(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
  return std::uint32_t{r} | std::uint32_t{g} << 8 | std::uint32_t{b} << 16 | std::uint32_t{a} << 24;
}
constexpr std::uint8_t colour_alpha(std::uint32_t c) { return static_cast<std::uint8_t>(c >> 24); }
constexpr bool colour_is_clear(std::uint32_t c) { return colour_alpha(c) < 250; }

namespace palette {
inline constexpr std::uint32_t kDefault = pack_rgba(200, 200, 200, 255);
inline constexpr std::uint32_t kGlass = pack_rgba(170, 192, 204, 90);
inline constexpr std::uint32_t kLightSource = pack_rgba(245, 240, 215, 55);
inline constexpr std::uint32_t kRoof = pack_rgba(115, 91, 81, 255);
inline constexpr std::uint32_t kGrass = pack_rgba(106, 142, 74, 255);
inline constexpr std::uint32_t kRoad = pack_rgba(142, 145, 148, 255);
inline constexpr std::uint32_t kPaving = pack_rgba(185, 180, 170, 255);
inline constexpr std::uint32_t kTerrain = pack_rgba(118, 150, 88, 255);
inline constexpr std::uint32_t kNeedles = pack_rgba(66, 98, 56, 255);
inline constexpr std::uint32_t kFoliage = pack_rgba(92, 130, 68, 255);
inline constexpr std::uint32_t kBark = pack_rgba(106, 84, 60, 255);
inline constexpr std::uint32_t kVegetation = pack_rgba(94, 130, 72, 255);
inline constexpr std::uint32_t kBrick = pack_rgba(201, 157, 128, 255);
inline constexpr std::uint32_t kFoundation = pack_rgba(170, 152, 138, 255);
inline constexpr std::uint32_t kFoundationConcrete = pack_rgba(186, 191, 197, 255);
inline constexpr std::uint32_t kPlaster = pack_rgba(236, 232, 224, 255);
inline constexpr std::uint32_t kWindowFrame = pack_rgba(88, 84, 78, 255);
inline constexpr std::uint32_t kWindowWhite = pack_rgba(232, 234, 236, 255);
inline constexpr std::uint32_t kWindowMetal = pack_rgba(168, 174, 180, 255);
inline constexpr std::uint32_t kWood = pack_rgba(195, 145, 90, 255);
inline constexpr std::uint32_t kFlexDuct = pack_rgba(190, 196, 202, 255);
inline constexpr std::uint32_t kFireProtection = pack_rgba(198, 84, 76, 255);
inline constexpr std::uint32_t kHeating = pack_rgba(198, 126, 94, 255);
inline constexpr std::uint32_t kSanitary = pack_rgba(142, 168, 126, 255);
inline constexpr std::uint32_t kExhaust = pack_rgba(132, 186, 156, 255);
inline constexpr std::uint32_t kSupply = pack_rgba(108, 166, 212, 255);
inline constexpr std::uint32_t kCableCarriers = pack_rgba(172, 164, 146, 255);
inline constexpr std::uint32_t kPipes = pack_rgba(126, 162, 194, 255);
inline constexpr std::uint32_t kDucts = pack_rgba(164, 182, 200, 255);
inline constexpr std::uint32_t kOtherSystems = pack_rgba(168, 178, 188, 255);
inline constexpr std::uint32_t kStructuralConcrete = pack_rgba(186, 189, 185, 255);
inline constexpr std::uint32_t kStructuralOther = pack_rgba(138, 154, 172, 255);
inline constexpr std::uint32_t kBlackReplacement = pack_rgba(210, 210, 210, 255);
}  // namespace palette

enum class SurfaceKind : std::uint8_t { None, Road, Paving, Terrain };

// Looks a std::string key up by a view, without a copy.
struct TextKeyHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const {
    return std::hash<std::string_view>{}(text);
  }
};

// Built once per scene build.
struct MaterialTables {
  std::unordered_map<std::int64_t, std::string>
      name_cache;  // lower-cased names of coloured materials
  std::unordered_set<std::int64_t> foliage;
  std::unordered_set<std::int64_t> basement_levels;
  // The elements' display names and text parameter values, lower-cased:
  // a grown project repeats a few names over hundreds of thousands of
  // meshes, each lowered once here rather than per mesh.
  std::unordered_map<std::string, std::string, TextKeyHash, std::equal_to<>> lower_texts;
  // The document name contains the key of the one project whose models
  // carry two fixed corrections. No key is configured, so it stays false.
  bool project_flag = false;
};

// The project whose corrections the scene may apply; empty: none.
inline constexpr std::string_view kCorrectedProjectKey = "";

MaterialTables prepare_material_tables(const SceneModel& model);

struct MeshClass {
  bool roof = false, window = false, door = false, systems = false, structural = false;
  bool underground = false, brick_wall = false, height_clamp = false, vegetation = false;
  SurfaceKind surface = SurfaceKind::None;
};

MeshClass classify_mesh(const SceneModel& model, const MaterialTables& tables,
                        const SceneElement& element, const quelmar::GeometryMesh& mesh);

struct MeshColours {
  std::vector<std::uint32_t> vertex_colours;  // one per vertex
  bool clear = false;                         // some range got a transparent colour
};

MeshColours colour_mesh(const SceneModel& model, const MaterialTables& tables,
                        const SceneElement& element, const quelmar::GeometryMesh& mesh,
                        const MeshClass& cls);

// The range colour the decision list gives (exposed for its tests).
std::uint32_t range_colour(const SceneModel& model, const MaterialTables& tables,
                           const SceneElement& element, const MeshClass& cls,
                           std::int64_t material_id);

}  // namespace dorvek
