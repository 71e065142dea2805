/*
 * Turns decoded records into display colours in two independent readings that meet in a last step.
 * For an appearance asset, one walk over the record's objects gathers its properties, and a fixed
 * order of preference then picks a colour from them. For a material, the stored colour,
 * transparency and name settle a colour at once, and the values needed to weigh it against the
 * asset's are handed on. `choose_material_colours` comes last, since it needs the results of both
 * readings, joined by asset id. The functions keep nothing between calls.
 */
#include "quelmar/grep_mesh/material_colours.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>
#include <string_view>
#include <utility>

#include "quelmar/archive/field_values.hpp"
#include "quelmar/base/text_case.hpp"
#include "quelmar/grep_mesh/geometry_fields.hpp"

namespace quelmar {

namespace {

constexpr std::int64_t kGlassMaterialId = 27;

std::uint8_t channel(double v) {
  return static_cast<std::uint8_t>(std::round(255.0 * std::clamp(v, 0.0, 1.0)));
}

// Opaque up to 1 % transparency; never fainter than 40 so that a fully
// transparent surface still shows.
std::uint8_t alpha_for(double transparency, double opaque_up_to) {
  // The threshold is the caller's: 0.01 for assets, 0.0 for materials, so a material at 0.005
  // already drops to 254. Above it, 0.5 gives 255 × 0.575, rounded to 147, and 1.0 gives 38,
  // raised to 40.
  if (transparency <= opaque_up_to) return 255;
  return static_cast<std::uint8_t>(
      std::clamp(std::round(255.0 * (1.0 - 0.85 * transparency)), 40.0, 255.0));
}

// Matches inside longer words too, and compares bytes exactly, so callers pass text already
// lower-cased and the words are written in lower case.
bool contains_any(std::string_view text, std::initializer_list<std::string_view> words) {
  return std::ranges::any_of(words, [&](std::string_view w) { return text.find(w) != text.npos; });
}

bool ends_with(std::string_view text, std::string_view suffix) {
  // The size test must come first: the subtraction is unsigned, and for a text shorter than the
  // suffix it would wrap and make `substr` throw.
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

struct ColourProperty {
  std::string name;
  std::array<double, 3> rgb{};
};

// Gathered over all objects of one record, with a different rule for repeats: the highest
// transparency, the first display name that is not empty, the last schema and tint, every bitmap
// and every colour.
struct AssetProperties {
  double transparency = 0;
  std::string display_name;
  std::string schema;
  bool water_tint_enabled = false;
  std::optional<std::array<double, 3>> tint;
  std::optional<bool> tint_toggle;
  std::string bitmaps;
  std::vector<ColourProperty> colours;
};

// Numbers past the third are ignored; fewer than three give none rather than a colour padded with
// zeros.
std::optional<std::array<double, 3>> first_three(const ArchiveValue* value) {
  if (!value) return std::nullopt;
  const auto numbers = value->collect_numbers();
  if (numbers.size() < 3) return std::nullopt;
  return std::array<double, 3>{numbers[0], numbers[1], numbers[2]};
}

// Takes null so that a field lookup can be passed straight in. The result points into the value
// and lives only as long as it does.
const std::string* text_of(const ArchiveValue* value) {
  const auto* s = value ? value->get_if<av::Str>() : nullptr;
  return s ? &s->value : nullptr;
}

AssetProperties asset_properties(const DecodedRecord& record) {
  AssetProperties p;
  for (const ObjectEntry& entry : record.objects) {
    const Object& object = entry.object;
    if (const ArchiveValue* t = object.field("m_transparency"))
      if (const auto n = number_of(*t))
        p.transparency = std::max(p.transparency, std::clamp(*n, 0.0, 1.0));
    const std::string* name = text_of(object.field("m_sName"));
    // Transparency is taken before this skip, so an object without a name still contributes its
    // own.
    if (!name) continue;
    const ArchiveValue* value = object.field("m_value");
    if (*name == "UIName") {
      if (const std::string* text = text_of(value);
          text && !text->empty() && p.display_name.empty())
        p.display_name = *text;
    } else if (*name == "BaseSchema") {
      if (const std::string* text = text_of(value)) p.schema = *text;
    } else if (*name == "water_tint_enable") {
      if (const auto i = int_of(value)) p.water_tint_enabled = *i != 0;
    } else if (*name == "common_Tint_color") {
      if (const auto rgb = first_three(value)) p.tint = rgb;
    } else if (*name == "common_Tint_toggle") {
      if (const auto* b = value ? value->get_if<av::Bool>() : nullptr) p.tint_toggle = b->value;
    } else if (*name == "unifiedbitmap_Bitmap") {
      if (const std::string* text = text_of(value); text && !text->empty())
        p.bitmaps += " " + *text;
    } else if (ends_with(*name, "_color") || ends_with(*name, "_diffuse")) {
      // `common_Tint_color` also ends in `_color`, but its own branch above catches it first, so
      // the common tint never competes as a named colour. A name looked up in `appearance_colour`
      // must have one of these two endings to be found.
      if (const auto rgb = first_three(value)) p.colours.push_back({*name, *rgb});
    }
  }
  return p;
}

Colour opaque(std::uint8_t r, std::uint8_t g, std::uint8_t b) { return {r, g, b, 255}; }

}  // namespace

std::optional<Colour> appearance_colour(const DecodedRecord& record) {
  const AssetProperties p = asset_properties(record);
  const auto find = [&](std::string_view name) -> const ColourProperty* {
    for (const ColourProperty& c : p.colours)
      if (c.name == name) return &c;
    return nullptr;
  };
  // Water is settled here whatever else the asset holds: its alpha is a fixed 122, and the asset's
  // transparency plays no part.
  if (p.schema == "WaterSchema") {
    const ColourProperty* tint = find("water_tint_color");
    if (tint && p.water_tint_enabled)
      return Colour{channel(tint->rgb[0]), channel(tint->rgb[1]), channel(tint->rgb[2]), 122};
    return Colour{95, 212, 216, 122};
  }
  // The order of this list decides, not the order in the record: with both a usable `metal_color`
  // and `generic_diffuse`, the latter wins.
  for (const std::string_view name :
       {"generic_diffuse", "wallpaint_color", "ceramic_color", "metallicpaint_base_color",
        "concrete_color", "masonrycmu_color", "metal_color", "plasticvinyl_color", "stone_color",
        "hardwood_tint_color", "glazing_transmittance_color",
        "solidglass_transmittance_custom_color"}) {
    const ColourProperty* property = find(name);
    if (!property) continue;
    const std::uint8_t r = channel(property->rgb[0]);
    const std::uint8_t g = channel(property->rgb[1]);
    const std::uint8_t b = channel(property->rgb[2]);
    // Tested after rounding, so 0.001 in each channel counts as black too; the search then goes on
    // to the next name.
    if (r == 0 && g == 0 && b == 0) continue;
    // A white base under a texture says nothing about the surface's colour.
    if (r >= 252 && g >= 252 && b >= 252 && !p.bitmaps.empty()) continue;
    return Colour{r, g, b, alpha_for(p.transparency, 0.01)};
  }
  // A missing toggle compares unequal to true, so it counts as off.
  if (p.tint_toggle == true && p.tint) {
    const Colour tint = opaque(channel((*p.tint)[0]), channel((*p.tint)[1]), channel((*p.tint)[2]));
    if (tint[0] != 0 || tint[1] != 0 || tint[2] != 0) return tint;
  }
  const std::string words = lower_case_utf8(p.display_name + " " + p.bitmaps);
  // The first matching group wins, so narrower words come before wider ones: "walnut wood" gets
  // the walnut colour, not the general wood one.
  if (contains_any(words, {"grass", "rye", "turf", "газон"})) return opaque(102, 138, 72);
  if (contains_any(words, {"walnut", "mahogany", "cherry"})) return opaque(124, 86, 60);
  if (contains_any(words, {"wood", "hardwood", "oak", "pine", "cedar", "cladding"}))
    return opaque(176, 132, 82);
  if (contains_any(words, {"brick", "masonry"})) return opaque(192, 128, 96);
  if (contains_any(words, {"concrete", "stucco"})) return opaque(188, 190, 186);
  return std::nullopt;
}

std::optional<MaterialFacts> material_facts(const DecodedRecord& record, std::int64_t id) {
  const auto target = first_pointer_target(record, 0, "m_pMaterial");
  if (!target) return std::nullopt;
  const Object& material = record.objects[*target].object;
  MaterialFacts facts;
  if (const std::string* name = text_field(material, "m_name")) facts.name = *name;
  // Red is in the lowest byte, then green, then blue. The default, 0xC0C0C0, is a grey of 192 in
  // each channel.
  const std::int64_t own = int_of(material.field("m_color")).value_or(12632256);
  double transparency = 0;
  if (const ArchiveValue* t = material.field("m_transparency"))
    transparency = std::clamp(number_of(*t).value_or(0.0), 0.0, 1.0);
  const bool use_render_appearance = bool_field(material, "m_bUseRenderAppearance").value_or(false);
  const std::int64_t asset = field_element_id(material, "m_appearanceAssetId").value_or(-1);
  const std::string lower = facts.name ? lower_case_utf8(*facts.name) : std::string();

  const bool glass_name = contains_any(lower, {"стекл", "glass"});
  // A name says what the material is; only a nameless material 27 that is
  // see-through is taken for the glass Revit's templates put there.
  const bool glass_by_id = id == kGlassMaterialId && !facts.name && transparency > 0;
  const bool glass = glass_name || glass_by_id;
  const std::uint8_t alpha = glass ? 90 : alpha_for(transparency, 0.0);
  const Colour own_colour{static_cast<std::uint8_t>(own & 0xFF),
                          static_cast<std::uint8_t>((own >> 8) & 0xFF),
                          static_cast<std::uint8_t>((own >> 16) & 0xFF), alpha};
  Colour rgb = own_colour;
  const auto set = [&](std::uint8_t r, std::uint8_t g, std::uint8_t b) { rgb = {r, g, b, alpha}; };
  if ((own & 0xFFFFFF) != 0) {
    if (glass)
      set(170, 192, 204);
    else if (contains_any(lower, {"кирпич", "brick"}))
      set(201, 157, 128);
    else if (contains_any(lower, {"сосн", "pine"}))
      set(122, 88, 74);
    else if (contains_any(lower, {"кровл", "roof"}))
      set(115, 91, 81);
    else if (contains_any(lower, {"цокол", "plinth"}))
      set(170, 152, 138);
  } else {
    // A black stored colour is usually no colour at all: guess from the name.
    set(210, 210, 210);
    // Order matters here as well: "white concrete" is drawn white, as that test comes before the
    // one for concrete.
    if (contains_any(lower, {"сосн", "pine"}))
      set(122, 88, 74);
    else if (contains_any(lower, {"черепиц", "кровл", "roof", "tile"}))
      set(115, 91, 81);
    else if (contains_any(lower, {"дерев", "wood", "брус", "бревн", "доск"}))
      set(195, 145, 90);
    else if (contains_any(lower, {"бел", "white", "штукатур", "гипс"}))
      set(240, 236, 230);
    else if (contains_any(lower, {"стал", "steel", "желез", "iron", "метал", "хром"}))
      set(192, 192, 192);
    else if (contains_any(lower, {"мед", "copper"}))
      set(184, 115, 51);
    else if (contains_any(lower, {"стекл", "glass"}))
      set(170, 192, 204);
    else if (contains_any(lower, {"кирпич", "brick"}))
      set(201, 157, 128);
    else if (contains_any(lower, {"бетон", "concrete", "цемент"}))
      set(186, 191, 197);
    else if (contains_any(lower, {"цокол", "plinth", "фундамент"}))
      set(170, 152, 138);
  }
  // The record below carries `own_colour`, not this colour, so `takes_asset_colour` judges the
  // stored brightness and not a guess from the name.
  facts.name_colour = rgb;
  if (asset >= 1)
    facts.material =
        MaterialRecord{id, asset, own_colour, use_render_appearance, lower, glass_by_id};
  return facts;
}

bool takes_asset_colour(const MaterialRecord& m) {
  // Glass keeps its see-through colour; a render asset's is opaque.
  if (contains_any(m.lower_name, {"стекл", "glass"}) || m.glass_by_id) return false;
  // Alpha is left out. Without the render flag, a plain material stored as (30, 10, 10) keeps its
  // colour, while (20, 20, 20) yields to the asset.
  const std::uint8_t brightest = std::max({m.own[0], m.own[1], m.own[2]});
  const bool water = contains_any(m.lower_name, {"water", "вод"});
  // "Black walnut" names a wood, so it does not count as dark.
  const bool dark =
      contains_any(m.lower_name, {"black", "черн"}) && !contains_any(m.lower_name, {"walnut"});
  // A deliberately dark or coloured material keeps its colour unless it
  // asks for its render appearance; water always shows its asset.
  const bool keep = !water && (dark || (brightest > 28 && !m.use_render_appearance));
  return !keep;
}

std::map<std::int64_t, Colour> choose_material_colours(
    std::map<std::int64_t, Colour> name_colours, const std::vector<MaterialRecord>& materials,
    const std::map<std::int64_t, Colour>& appearance_colours) {
  for (const MaterialRecord& m : materials) {
    if (!takes_asset_colour(m)) continue;
    const auto asset = appearance_colours.find(m.asset_id);
    // An asset that gave no colour leaves the name colour standing.
    if (asset != appearance_colours.end()) name_colours.insert_or_assign(m.id, asset->second);
  }
  return name_colours;
}

}  // namespace quelmar
