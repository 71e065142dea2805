/*
 * Chooses a display colour for each vertex of a mesh from material colours, material names, fixed
 * ids and what the element is. The tables are prepared once from the model and hold lower-cased
 * texts; a mesh is then classified with them, and its colours are filled one material run at a
 * time using that class. Tables, class and model must belong together, since the class and the
 * lookups refer to the model's ids. A text or name the tables lack is lower-cased on the spot, so
 * a gap there costs time but does not change the result.
 */
#include "src/view3d/material_colours.hpp"

#include <algorithm>
#include <initializer_list>
#include <span>

#include "quelmar/grep_mesh/element_facts_lookup.hpp"
#include "src/i18n/unicode_text.hpp"

namespace dorvek {

namespace {

using Words = std::span<const std::string_view>;

// Plain substring search that respects case, so the text must already be lower-cased when the
// words are; word stems such as "стекл" match the inflected forms.
bool contains_any(std::string_view text, Words words) {
  return std::any_of(words.begin(), words.end(),
                     [&](std::string_view w) { return text.find(w) != text.npos; });
}
bool contains_any(std::string_view text, std::initializer_list<std::string_view> words) {
  return contains_any(text, Words(words.begin(), words.size()));
}

bool is_any(std::string_view text, std::initializer_list<std::string_view> words) {
  return std::any_of(words.begin(), words.end(), [&](std::string_view w) { return text == w; });
}

constexpr std::string_view kFoliageWords[] = {"листв",   "хвоя", "крона",  "кора", "ветв",
                                              "foliage", "leaf", "needle", "bark"};
constexpr std::string_view kGlassWords[] = {"стекл", "glass"};
constexpr std::string_view kBrickWords[] = {"кирпич", "brick"};
constexpr std::string_view kRoofWords[] = {"кровл", "roof", "черепиц"};
constexpr std::string_view kPlasterWords[] = {"штукатур", "бел", "white", "гипс"};
constexpr std::string_view kConcreteWords[] = {"бетон", "железобетон"};

// Revit's default templates give a few materials fixed ids. Other files reuse
// those ids for anything, so an id rule only counts when the material has no
// name or its name says the same thing.
bool fixed_id_agrees(std::string_view name, Words words) {
  return name.empty() || contains_any(name, words);
}

// These ids count as glass only for a material without a name; a name that says something else
// wins.
bool is_glass_id(std::int64_t id) {
  return id == 27 || id == 274493 || id == 331392 || id == 332409;
}

// Red sits in the lowest byte: 0xFF302010 gives red 16, green 32 and blue 48.
std::uint8_t red(std::uint32_t c) { return static_cast<std::uint8_t>(c); }
std::uint8_t green(std::uint32_t c) { return static_cast<std::uint8_t>(c >> 8); }
std::uint8_t blue(std::uint32_t c) { return static_cast<std::uint8_t>(c >> 16); }
int max_channel(std::uint32_t c) { return std::max({red(c), green(c), blue(c)}); }

std::uint32_t pack(const quelmar::Colour& c) { return pack_rgba(c[0], c[1], c[2], c[3]); }

// The lower-cased name of a material; `scratch` holds one the tables lack.
std::string_view material_name(const SceneModel& model, const MaterialTables& tables,
                               std::int64_t id, std::string& scratch) {
  // The returned view points into the tables or into scratch, so scratch must outlive it, and the
  // next call with the same scratch may overwrite it.
  if (const auto it = tables.name_cache.find(id); it != tables.name_cache.end()) return it->second;
  scratch.clear();
  if (const std::string* name = quelmar::find_name(*model.geometry, id))
    scratch = to_lower_unicode(*name);
  return scratch;
}

// An element's text lower-cased; `scratch` holds one the tables lack.
std::string_view lowered(const MaterialTables& tables, std::string_view text,
                         std::string& scratch) {
  if (const auto it = tables.lower_texts.find(text); it != tables.lower_texts.end())
    return it->second;
  scratch = to_lower_unicode(text);
  return scratch;
}

void add_lowered(MaterialTables& tables, const std::string& text) {
  if (!tables.lower_texts.contains(text)) tables.lower_texts.emplace(text, to_lower_unicode(text));
}

// A view into the model's own string, or an empty one when the element has no class, so the
// searches on it simply fail.
std::string_view class_name_of(const SceneModel& model, std::int64_t id) {
  const auto it = model.geometry->classes.find(id);
  return it == model.geometry->classes.end() ? std::string_view{} : std::string_view{it->second};
}

}  // namespace

MaterialTables prepare_material_tables(const SceneModel& model) {
  MaterialTables t;
  const auto& g = *model.geometry;
  // Only materials that have a colour entry and a name are cached. Others are looked up by name
  // later, which is why the classification also checks foliage words for ids outside the cache.
  for (const auto& [id, colour] : g.materials) {
    const std::string* name = quelmar::find_name(g, id);
    if (name == nullptr) continue;
    std::string lower = to_lower_unicode(*name);
    // Tested before the name is moved into the cache on the next line.
    if (contains_any(lower, kFoliageWords)) t.foliage.insert(id);
    t.name_cache.emplace(id, std::move(lower));
  }
  const auto add_element = [&](const SceneElement& element) {
    add_lowered(t, element.display_name);
    for (const auto& text : element.text_params) add_lowered(t, text);
  };
  for (const auto& [id, element] : model.elements) add_element(element);
  for (const auto& [id, element] : model.historical_elements) add_element(element);
  for (const auto& level : model.levels)
    if (contains_any(to_lower_unicode(level.name), {"подвал", "цокол", "фундамент"}))
      t.basement_levels.insert(level.id);
  // Searching for an empty key succeeds in every string, so without the first test an empty key
  // would flag every project.
  t.project_flag = !kCorrectedProjectKey.empty() &&
                   to_lower_unicode(model.name).find(kCorrectedProjectKey) != std::string::npos;
  return t;
}

// The flags are independent and several can be set at once; the order of rules in range_colour
// decides which one takes effect.
MeshClass classify_mesh(const SceneModel& model, const MaterialTables& tables,
                        const SceneElement& element, const quelmar::GeometryMesh& mesh) {
  MeshClass c;
  const std::string_view label = element.category_label;
  const std::string_view class_name = class_name_of(model, element.id);
  const std::string_view ifc = element.ifc;
  const double top = element.box.max[2];
  c.roof = label == "Крыши";
  c.window = label == "Окна";
  c.door = label == "Двери";
  c.systems = label == "Инженерные системы" ||
              (class_name.size() >= 3 && class_name.starts_with("Rbs")) ||
              contains_any(ifc, {"DUCT", "PIPE", "FLOW", "CABLECARRIER"});
  c.structural = label != "Инженерные системы" &&
                 is_any(label, {"Балки", "Фермы", "Связи", "Колонны", "Фундаменты"});
  // Needs both a low top and a basement level: a box top of 0.5 still counts, 0.6 does not, and an
  // element without a level is never underground.
  c.underground = top <= 0.5 && element.level && tables.basement_levels.contains(*element.level);
  std::string scratch;
  for (const auto& run : mesh.material_runs)
    if (run.material_id == 274453 &&
        fixed_id_agrees(material_name(model, tables, run.material_id, scratch), kBrickWords))
      c.brick_wall = true;
  // In a flagged project a wall counts as brick by its height alone. The flag later affects only
  // runs with id -1 or the unnamed id 25, so other materials of the wall keep their own rules.
  if (tables.project_flag && label == "Стены" && top > 0.5 && !c.underground) c.brick_wall = true;
  c.height_clamp = tables.project_flag && (element.id == 307100 || element.id == 346816);

  // Has its own buffer because the loop below reuses scratch while looking up material names.
  std::string display_scratch;
  const std::string_view display = lowered(tables, element.display_name, display_scratch);
  if (is_any(label, {"Planting", "Entourage", "Посадки", "Озеленение", "Растительность"}) ||
      contains_any(display, {"rpc tree", "tree -", "shrub", "дерев", "кустар"})) {
    c.vegetation = true;
  } else {
    // Reached only when the category and the display name did not settle it; a single foliage run
    // then makes the whole mesh vegetation.
    for (const auto& run : mesh.material_runs) {
      if (tables.foliage.contains(run.material_id))
        c.vegetation = true;
      else if (!tables.name_cache.contains(run.material_id) &&
               contains_any(material_name(model, tables, run.material_id, scratch), kFoliageWords))
        c.vegetation = true;
    }
  }

  if (is_any(label, {"Генплан", "Площадка", "Топография"}) || ifc.find("SITE") != ifc.npos) {
    c.surface = SurfaceKind::Terrain;
  } else {
    // The first parameter that matches any group decides. Within one text road goes before paving
    // and paving before terrain, so "тротуар вдоль дороги" is a road.
    for (const auto& text : element.text_params) {
      const std::string_view v = lowered(tables, text, scratch);
      if (contains_any(v, {"road", "дорог", "проезд"}))
        c.surface = SurfaceKind::Road;
      else if (contains_any(v, {"paving", "мощен", "тротуар", "плитк"}))
        c.surface = SurfaceKind::Paving;
      else if (contains_any(v, {"terrain", "рельеф", "земл", "трава", "газон"}))
        c.surface = SurfaceKind::Terrain;
      if (c.surface != SurfaceKind::None) break;
    }
  }
  return c;
}

// The rules run from top to bottom and the first that returns wins, so moving one changes the
// results. Many keep the material's own colour m when it looks deliberate and use the palette only
// when it is absent, default or too dark.
std::uint32_t range_colour(const SceneModel& model, const MaterialTables& tables,
                           const SceneElement& element, const MeshClass& cls, std::int64_t id) {
  const auto& g = *model.geometry;
  const auto found = g.materials.find(id);
  // A material without an entry gets the default colour, so is_default covers both an absent
  // material and one that really has that colour.
  const std::uint32_t m = found == g.materials.end() ? palette::kDefault : pack(found->second);
  std::string scratch;
  const std::string_view n = material_name(model, tables, id, scratch);
  const bool missing = id < 0;
  const bool is_default = m == palette::kDefault;
  const bool grey =
      is_default || m == pack_rgba(127, 127, 127, 255) || m == pack_rgba(128, 128, 128, 255);
  const bool black = red(m) == 0 && green(m) == 0 && blue(m) == 0;
  // Ids that stand for "no real material" in the default templates.
  const bool placeholder_24 = id == 24 && n.empty();
  const bool placeholder_25 = id == 25 && n.empty();

  // Comes before the roof and window rules so that glazing in a roof stays glass.
  if (contains_any(n, kGlassWords) || (is_glass_id(id) && n.empty())) return palette::kGlass;
  if (contains_any(n, {"light source", "источник света"})) return palette::kLightSource;
  // Only a roof run without a usable colour is replaced here; one with a real colour goes on to
  // the name rules.
  if (cls.roof && (missing || is_default || black)) return palette::kRoof;
  if (contains_any(n, kRoofWords) || (id == 303592 && fixed_id_agrees(n, kRoofWords)))
    return palette::kRoof;
  // The word must stand alone or be followed by a space, so "grass field" matches and "grasscloth"
  // does not; the size test keeps n[5] in range. A colour of (60, 90, 40) peaks below 95 and
  // becomes the palette grass, while (90, 140, 60) is kept.
  if (n == "grass" || (n.size() > 5 && n.starts_with("grass") && n[5] == ' ') ||
      contains_any(n, {"газон", "трав"}))
    return (max_channel(m) < 95 || is_default) ? palette::kGrass : m;
  // This block always returns, so no later rule sees a ground surface.
  if (cls.surface != SurfaceKind::None) {
    const bool no_material = id == -1 || placeholder_24;
    // Near-black means all three channels below 21: (20, 20, 20) is replaced by the surface
    // colour, (20, 20, 21) is kept.
    if (!no_material && !is_default && !(red(m) < 21 && green(m) < 21 && blue(m) < 21)) return m;
    return cls.surface == SurfaceKind::Road     ? palette::kRoad
           : cls.surface == SurfaceKind::Paving ? palette::kPaving
                                                : palette::kTerrain;
  }
  if (contains_any(n, {"хвоя", "needle"}))
    return (!is_default && max_channel(m) >= 60) ? m : palette::kNeedles;
  if (contains_any(n, {"листв", "крона", "foliage", "leaf"}))
    return (!is_default && max_channel(m) >= 60) ? m : palette::kFoliage;
  // Bark may be dark, so there is no brightness floor as for needles and leaves; only default and
  // pure black are replaced.
  if (contains_any(n, {"кора", "ствол", "bark", "trunk"}))
    return (!is_default && !black) ? m : palette::kBark;
  // Equal channels mean a neutral grey of any brightness; a tinted plant material passes on with
  // its colour.
  if (cls.vegetation && (missing || is_default || (red(m) == green(m) && green(m) == blue(m))))
    return palette::kVegetation;
  // This id gives palette brick whatever its own colour, whereas a material that is brick by name
  // alone keeps a usable colour two rules down.
  if (id == 274453 && fixed_id_agrees(n, kBrickWords)) return palette::kBrick;
  if (cls.brick_wall && (id == -1 || placeholder_25)) return palette::kBrick;
  if (contains_any(n, kBrickWords)) return (!is_default && !black) ? m : palette::kBrick;
  // Every path here returns, so plaster, wood and system rules never reach an underground element.
  // Black is tested before concrete, so a black concrete gets the plain foundation colour.
  if (cls.underground) {
    if (id == -1 || placeholder_25 || (id == 275252 && fixed_id_agrees(n, kPlasterWords)) || black)
      return palette::kFoundation;
    if (contains_any(n, kConcreteWords) ||
        ((id == 274449 || id == 274450) && fixed_id_agrees(n, kConcreteWords)))
      return palette::kFoundationConcrete;
    return palette::kFoundation;
  }
  if ((id == 275252 && fixed_id_agrees(n, kPlasterWords)) || contains_any(n, kPlasterWords))
    return palette::kPlaster;
  std::string display_scratch;
  const std::string_view display = lowered(tables, element.display_name, display_scratch);
  // A window run with id -1 has no name to go by, so the element's display name decides; white
  // words come first, so a steel "подоконник" is white. Other materials leave this block unless
  // their name is a frame word.
  if (cls.window) {
    if (id == -1) {
      if (contains_any(display, {"пвх", "pvc", "подоконник", "бел", "white"}))
        return palette::kWindowWhite;
      if (contains_any(display, {"отлив", "алюм", "alumin", "стал", "steel", "метал"}))
        return palette::kWindowMetal;
      return palette::kWindowFrame;
    }
    if (contains_any(n, {"переплет", "импост", "рама"})) return palette::kWindowFrame;
  }
  // A door whose name mentions metal or plastic is not turned into wood and goes on to the later
  // rules.
  if (cls.door && (missing || is_default) &&
      !contains_any(display, {"метал", "стал", "алюм", "steel", "pvc", "пвх"}))
    return palette::kWood;
  if (contains_any(n, {"дерев", "wood", "сосн", "берез"}))
    return (missing || is_default || black) ? palette::kWood : m;
  const std::string_view class_name = class_name_of(model, element.id);
  const std::string_view ifc = element.ifc;
  // A system with a real colour of its own keeps it. The display name is tried before the class
  // and IFC names, so the service outranks the shape: a pipe called "hot water supply" gets the
  // heating colour, as "hot" is tested before "supply".
  if (cls.systems && (missing || grey)) {
    // Must precede the general duct test, since "FlexDuct" also contains "Duct".
    if (class_name.find("FlexDuct") != class_name.npos) return palette::kFlexDuct;
    if (contains_any(display, {"fire", "пожар", "спринкл"})) return palette::kFireProtection;
    if (contains_any(display, {"hot", "гвс", "heating", "отоп"})) return palette::kHeating;
    if (contains_any(display, {"sanitary", "waste", "drain", "канализ"})) return palette::kSanitary;
    if (contains_any(display, {"exhaust", "return", "вытяж"})) return palette::kExhaust;
    if (contains_any(display, {"supply", "приточ", "cold", "chilled", "хвс"}))
      return palette::kSupply;
    if (contains_any(class_name, {"Conduit", "CableTray"}) || ifc.find("CABLECARRIER") != ifc.npos)
      return palette::kCableCarriers;
    if (class_name.find("Pipe") != class_name.npos || ifc.find("PIPE") != ifc.npos)
      return palette::kPipes;
    if (class_name.find("Duct") != class_name.npos || ifc.find("DUCT") != ifc.npos)
      return palette::kDucts;
    return palette::kOtherSystems;
  }
  if (cls.structural && (missing || grey)) {
    if (element.category_label == "Фундаменты" ||
        contains_any(display, {"бетон", "concrete", "pile", "footing"}))
      return palette::kStructuralConcrete;
    return palette::kStructuralOther;
  }
  // Pure black that no rule claimed is replaced; otherwise the material's own colour, or the
  // default for an absent one, goes through.
  return black ? palette::kBlackReplacement : m;
}

MeshColours colour_mesh(const SceneModel& model, const MaterialTables& tables,
                        const SceneElement& element, const quelmar::GeometryMesh& mesh,
                        const MeshClass& cls) {
  const std::uint32_t vertex_count = mesh.vertex_count();
  MeshColours out;
  // Vertices before the first run belong to no material and keep this default.
  out.vertex_colours.assign(vertex_count, palette::kDefault);
  const auto& g = *model.geometry;
  for (std::size_t r = 0; r < mesh.material_runs.size(); ++r) {
    const auto& run = mesh.material_runs[r];
    const std::uint32_t begin = std::min(run.first_vertex, vertex_count);
    // A run ends where the next begins, so runs must be ordered by first vertex. With 10 vertices
    // and runs starting at 0 and 6, they cover 0 to 5 and 6 to 9. Both bounds are clamped, so a
    // run starting past the end colours nothing.
    const std::uint32_t end = std::min(
        r + 1 < mesh.material_runs.size() ? mesh.material_runs[r + 1].first_vertex : vertex_count,
        vertex_count);
    const std::uint32_t c = range_colour(model, tables, element, cls, run.material_id);
    const auto own = g.materials.find(run.material_id);
    // The alpha test reads the material's own colour, because a palette colour may have replaced
    // it in c. One such run sets the flag for the whole mesh: alpha 249 does, 250 does not.
    if (c == palette::kGlass || c == palette::kLightSource ||
        (own != g.materials.end() && own->second[3] < 250))
      out.clear = true;
    for (std::uint32_t v = begin; v < end; ++v) out.vertex_colours[v] = c;
  }
  return out;
}

}  // namespace dorvek
