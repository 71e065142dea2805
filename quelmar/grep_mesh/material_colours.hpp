#pragma once

// The display colours of materials. Two kinds of record carry them:
// appearance assets, whose rendering properties hold colours (diffuse,
// paint, tint, ...), and material elements, which hold a plain colour, a
// transparency, a name and a link to their appearance asset. The element
// pass reduces each such record to the facts below; the finish of the scan
// then picks each material's colour from its own, its name's and its
// asset's (`choose_material_colours`).
//
// Colours are red, green, blue, alpha; a channel from a number v is
// round(255 × clamp(v, 0, 1)). Word tests are substring tests on the
// lower-cased name, Russian stems included, since real projects name their
// materials in either language.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "quelmar/archive/decoded_record.hpp"
#include "quelmar/grep_mesh/element_info.hpp"

namespace quelmar {

// A material element that links an appearance asset: what the finish needs
// to decide between the material's colour and the asset's.
struct MaterialRecord {
  std::int64_t id = 0;
  std::int64_t asset_id = -1;
  Colour own{};  // the stored colour with the material's alpha
  bool use_render_appearance = false;
  std::string lower_name;  // lower-cased; empty without a name
  // Drawn as glass for its id alone (see `material_facts`).
  bool glass_by_id = false;

  friend bool operator==(const MaterialRecord&, const MaterialRecord&) = default;
};

struct MaterialFacts {
  std::optional<std::string> name;  // as stored
  Colour name_colour{};
  std::optional<MaterialRecord> material;  // only with an appearance asset
};

// The colour an appearance asset gives, if any: water by its schema, else
// the first usable named colour property, else the tint, else a colour for
// the words of its name and bitmap.
std::optional<Colour> appearance_colour(const DecodedRecord& record);

// The material element of `id` with its material object (first target of
// `m_pMaterial`); none without one. Reads only the root and the objects it
// owns directly: the geometry scan decodes no more of a material's record.
//
// Material 27 is drawn as glass for its id only when nothing it stores
// disagrees: it has no name and it is transparent. In real projects id 27
// is "Glass" in some files and a transparent "Phase - Demo" in others, so
// neither the id nor the transparency alone says glass. A material whose
// name names glass is glass whatever its id.
std::optional<MaterialFacts> material_facts(const DecodedRecord& record, std::int64_t id);

// Whether the material shows its asset's colour (when the asset has one)
// rather than its own: not glass, and not one that keeps its colour.
bool takes_asset_colour(const MaterialRecord& material);

// The colour of every material: the name colours of the element pass,
// replaced by the asset colour where the asset should win (see the rules
// in the source). Materials are visited in scan order.
std::map<std::int64_t, Colour> choose_material_colours(
    std::map<std::int64_t, Colour> name_colours, const std::vector<MaterialRecord>& materials,
    const std::map<std::int64_t, Colour>& appearance_colours);

}  // namespace quelmar
