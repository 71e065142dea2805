/*
 * Reads a type's wall function and compound structure from a decoded record, then judges whether
 * the vertical structure is a plain stack of the layers. The reader follows the root's pointer to
 * the structure, collects its layers and passes them with the structure's position to the stack
 * check, which follows a second pointer to the grid of segments and regions. Missing layer values
 * fall back to defaults, whereas missing data in the stack check makes the answer false.
 */
#include "quelmar/grep_mesh/compound_structure.hpp"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "quelmar/archive/field_values.hpp"

namespace quelmar {

namespace {

// Boundaries and segment heights agree within this many feet.
constexpr double kStackTolerance = 1e-7;
// The one layer function allowed no thickness in a simple stack.
constexpr std::int64_t kMembraneLayer = 100;

// A value without a count does not equal 0, so only a list known to be empty passes.
bool is_empty_list(const ArchiveValue* value) { return list_item_count(value) == 0; }

const av::List* list_field(const Object& object, std::string_view name) {
  const ArchiveValue* value = object.field(name);
  return value ? value->get_if<av::List>() : nullptr;
}

// Among the fields of that name, the first whose pointers reach a decoded
// object supplies the structure.
std::optional<std::uint64_t> compound_structure_of(const DecodedRecord& record) {
  const auto targets = record.field_pointer_targets(0, "m_pCompoundStructure");
  if (targets.empty()) return std::nullopt;
  return targets.front();
}

// A width that is missing or no number becomes 0, which the stack check then accepts only for a
// membrane layer.
CompoundLayerInfo layer_of(const Object& layer) {
  CompoundLayerInfo out;
  out.width_ft = number_of(layer.field("m_layerWidth")).value_or(0.0);
  out.function = int_of(layer.field("m_layerFunction")).value_or(0);
  out.material_id = field_element_id(layer, "m_materialId").value_or(-1);
  out.wraps = bool_field(layer, "m_layerCapFlag").value_or(false);
  return out;
}

}  // namespace

std::optional<CompoundTypeInfo> read_compound_type(const DecodedRecord& record) {
  const Object* root = record.root();
  if (!root) return std::nullopt;
  CompoundTypeInfo info;
  info.wall_function = int_of(root->field("m_function"));
  const auto structure_position = compound_structure_of(record);
  if (!structure_position) {
    if (!info.wall_function) return std::nullopt;
    return info;
  }
  const Object& structure = record.objects[*structure_position].object;
  info.end_cap = int_of(structure.field("m_endCap")).value_or(0);
  info.opening_wrapping = int_of(structure.field("m_openingWrapping")).value_or(0);
  const av::List* layers = list_field(structure, "m_layers");
  if (!layers) {
    if (!info.wall_function) return std::nullopt;
    return info;
  }
  // An entry that is no object is left out of the layers, which would shift the places the shell
  // counts are measured by, so neither the core range nor the stack flag is set then.
  bool all_objects = true;
  for (const ArchiveValue& item : layers->items) {
    const auto* layer = item.get_if<av::Obj>();
    if (!layer) {
      all_objects = false;
      continue;
    }
    info.layers.push_back(layer_of(*layer));
  }
  if (all_objects) {
    // The core range is half open and must hold at least one layer: 3 layers with 1 exterior and 1
    // interior give {1, 2}, while 1 and 2 give none.
    const auto exterior = int_of(structure.field("m_numShellLayersExt"));
    const auto interior = int_of(structure.field("m_numShellLayersInt"));
    const auto n = static_cast<std::int64_t>(info.layers.size());
    if (exterior && interior && *exterior >= 0 && *interior >= 0 && n >= *interior &&
        *exterior < n - *interior)
      info.core_layer_range = {static_cast<std::uint64_t>(*exterior),
                               static_cast<std::uint64_t>(n - *interior)};
    info.simple_layer_stack = is_simple_layer_stack(record, *structure_position, info.layers);
  }
  if (!info.wall_function && info.layers.empty()) return std::nullopt;
  return info;
}

bool is_simple_layer_stack(const DecodedRecord& record, std::uint64_t structure_position,
                           const std::vector<CompoundLayerInfo>& layers) {
  const Object& structure = record.objects[structure_position].object;
  // A missing index also differs from -1, so the field has to be there for a stack to be simple.
  if (int_of(structure.field("m_variableLayerIdx")) != -1 || layers.empty()) return false;
  for (const CompoundLayerInfo& layer : layers) {
    if (!std::isfinite(layer.width_ft) || layer.width_ft < 0) return false;
    if (layer.width_ft == 0 && layer.function != kMembraneLayer) return false;
  }
  const auto vertical = record.field_pointer_targets(structure_position, "m_oVertRegStructure");
  if (vertical.size() != 1) return false;
  const Object& v = record.objects[vertical.front()].object;
  for (const std::string_view name :
       {"m_wallSweeps", "m_reveals", "m_extendableRegionIdsTop", "m_extendableRegionIdsBottom"})
    if (!is_empty_list(v.field(name))) return false;
  const auto height = number_of(v.field("m_sampleHeight"));
  if (!height || !(*height > 0) || !std::isfinite(*height)) return false;
  const ArchiveValue* grid_value = v.field("m_grid");
  const auto* grid = grid_value ? grid_value->get_if<av::Obj>() : nullptr;
  const av::List* segments = grid ? list_field(*grid, "m_segments") : nullptr;
  const auto regions = grid ? list_item_count(grid->field("m_regions")) : std::nullopt;
  if (!segments || !regions) return false;
  // Running sums of the positive widths; a membrane of no width adds no boundary and expects no
  // region. Widths 0.1, 0 and 0.2 give 0, 0.1 and 0.3, hence two regions.
  std::vector<double> boundaries{0.0};
  for (const CompoundLayerInfo& layer : layers)
    if (layer.width_ft > 0) boundaries.push_back(boundaries.back() + layer.width_ft);
  const std::size_t region_count = *regions;
  if (region_count < 1 || region_count != boundaries.size() - 1) return false;
  std::size_t bottoms = 0;
  std::size_t tops = 0;
  std::vector<double> verticals;
  for (const ArchiveValue& item : segments->items) {
    const auto* segment = item.get_if<av::Obj>();
    if (!segment) return false;
    const ArchiveValue* coordinate_value = segment->field("m_coordinate");
    const auto coordinate = coordinate_value ? finite_number(*coordinate_value) : std::nullopt;
    const auto orientation = int_of(segment->field("m_orientation"));
    if (!coordinate || !orientation) return false;
    // Orientation 1 has a height as its coordinate and must lie at the bottom or the top, since
    // one in between would divide a layer. Orientation 0 has an offset across the layers.
    if (*orientation == 1) {
      if (std::fabs(*coordinate) < kStackTolerance) {
        ++bottoms;
      } else if (std::fabs(*coordinate - *height) < kStackTolerance) {
        ++tops;
      } else {
        return false;
      }
    } else if (*orientation == 0) {
      verticals.push_back(*coordinate);
    } else {
      return false;
    }
  }
  if (bottoms != region_count || tops != region_count || verticals.size() != boundaries.size())
    return false;
  // Segments come in any order and the stack may start at any offset, so the sorted offsets are
  // compared relative to the smallest: 5, 5.1 and 5.3 fit boundaries 0, 0.1 and 0.3.
  std::ranges::sort(verticals);
  for (std::size_t j = 0; j < verticals.size(); ++j)
    if (!(std::fabs(verticals[j] - verticals[0] - boundaries[j]) < kStackTolerance)) return false;
  return true;
}

}  // namespace quelmar
