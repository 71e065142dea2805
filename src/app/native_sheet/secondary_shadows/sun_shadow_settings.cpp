/*
 * Reads a view's sun and ambient shadow settings out of decoded records, looking classes up by
 * name and fields by name and type. The readers start from the view's first display manager and go
 * through its shadow switches to its lights; the labels alone are gathered over every manager. A
 * caller first gets the settings element's id from the view, then passes that element's root
 * object to read_sun_shadow_settings, which checks again that the two belong together. Each failed
 * check ends in an empty result.
 */
#include "src/app/native_sheet/secondary_shadows/sun_shadow_settings.hpp"

#include <cmath>
#include <numbers>

#include "quelmar/archive/field_values.hpp"

namespace dorvek::native_sheet {
namespace {

using quelmar::ArchiveValue;
using quelmar::Object;
namespace av = quelmar::av;

const Object* object_field(const Object& object, std::string_view name) {
  const ArchiveValue* value = object.field(name);
  return value ? value->get_if<av::Obj>() : nullptr;
}

bool is_true(const Object& object, std::string_view name) {
  const ArchiveValue* value = object.field(name);
  return value && value->eq(av::Bool{true});
}

// Takes integer fields only: a number stored as floating point gives nothing here, unlike the
// angles, which are read through number_of.
std::optional<std::int64_t> plain_int(const Object& object, std::string_view name) {
  const ArchiveValue* value = object.field(name);
  const auto* number = value ? value->get_if<av::Int>() : nullptr;
  return number ? std::optional(number->value) : std::nullopt;
}

std::optional<std::int64_t> element_id(const Object& object, std::string_view name) {
  const ArchiveValue* value = object.field(name);
  return value ? quelmar::element_id_of_value(*value) : std::nullopt;
}

std::optional<std::uint8_t> percent(const Object& object, std::string_view name) {
  const auto value = plain_int(object, name);
  // The range is checked before narrowing to eight bits; otherwise 300 would wrap to 44 and pass
  // for a valid percentage.
  if (!value || *value < 0 || *value > 100) return std::nullopt;
  return static_cast<std::uint8_t>(*value);
}

// Only the view's first display manager counts, whatever it holds.
const Object* display_manager(const quelmar::DecodedRecord& view,
                              const quelmar::ClassTable& classes) {
  const auto tag = classes.tag_of("ViewDisplayMgr");
  if (!tag) return nullptr;
  // Stops at the first object with the tag, even if its shadows are off and a later manager has
  // them on.
  for (const quelmar::ObjectEntry& entry : view.objects)
    if (entry.object.tag == *tag) return &entry.object;
  return nullptr;
}

const Object* shadows_of(const Object* manager) {
  return manager ? object_field(*manager, "m_shadows") : nullptr;
}

}  // namespace

const Object* view_lights(const quelmar::DecodedRecord& view, const quelmar::ClassTable& classes) {
  const Object* manager = display_manager(view, classes);
  const Object* shadows = shadows_of(manager);
  // A non-null `shadows` implies a non-null `manager`, which is why the manager can be
  // dereferenced below without its own check.
  if (!shadows || !is_true(*shadows, "m_castShadows")) return nullptr;
  return object_field(*manager, "m_lights");
}

std::optional<std::int64_t> sun_and_shadow_settings_id(const quelmar::DecodedRecord& view,
                                                       const quelmar::ClassTable& classes) {
  const Object* lights = view_lights(view, classes);
  const auto id = lights ? element_id(*lights, "m_sunAndShadowSettingsId") : std::nullopt;
  return id && *id > 0 ? id : std::nullopt;
}

std::optional<SunShadowSettings> read_sun_shadow_settings(const quelmar::DecodedRecord& view,
                                                          const quelmar::ClassTable& classes,
                                                          const Object& settings) {
  const Object* lights = view_lights(view, classes);
  if (!lights) return std::nullopt;
  const auto tag = classes.tag_of("SunAndShadowSettings");
  if (!tag || settings.tag != *tag) return std::nullopt;
  const auto own = element_id(settings, "m_id");
  const auto named = element_id(*lights, "m_sunAndShadowSettingsId");
  // Both ids must be present before they are compared, since two empty optionals would count as
  // equal.
  if (!own || !named || *own != *named) return std::nullopt;
  // Suns placed by date or fixed in the model draw no shadows here.
  if (plain_int(settings, "m_type") != 3 || !is_true(settings, "m_bRelativeToView"))
    return std::nullopt;
  // Only views whose up is the model's vertical: sections and elevations.
  const Object* root = view.root();
  const ArchiveValue* up = root ? root->field("m_vertDir") : nullptr;
  const auto up_xyz = up ? up->xyz() : std::nullopt;
  // Each comparison is negated so that a NaN component is refused too. The tolerance lets rounding
  // through: an up of (0, 0, 1.000000005) still counts as vertical.
  if (!up_xyz || !(std::abs((*up_xyz)[0]) < 1e-8) || !(std::abs((*up_xyz)[1]) < 1e-8) ||
      !(std::abs((*up_xyz)[2] - 1) < 1e-8))
    return std::nullopt;
  SunShadowSettings out;
  const ArchiveValue* ground = settings.field("m_bGroundPlane");
  const auto* ground_flag = ground ? ground->get_if<av::Bool>() : nullptr;
  if (!ground_flag) return std::nullopt;
  // The level matters only while the ground plane is on: an id of -1 is ignored with the plane off
  // and refuses the whole sun with it on.
  if (ground_flag->value) {
    const auto level = element_id(settings, "m_idLevel");
    if (!level || *level <= 0) return std::nullopt;
    out.ground_plane_level = level;
  }
  const auto intensity = percent(*lights, "m_shadowIntensity");
  const auto azimuth = quelmar::number_of(settings.field("m_dAzimuth"));
  const auto altitude = quelmar::number_of(settings.field("m_dAltitude"));
  if (!intensity || !azimuth || !altitude) return std::nullopt;
  // An infinite azimuth would make the sine and cosine NaN. A NaN altitude fails the negated range
  // test, while both ends, 0 and a right angle, are accepted.
  if (!std::isfinite(*azimuth) || !(*altitude >= 0 && *altitude <= std::numbers::pi / 2))
    return std::nullopt;
  // A unit vector by construction: azimuth 0 looks along the depth axis and altitude lifts it
  // towards y, so azimuth 0 and altitude 30° give about (0, 0.5, 0.866).
  out.sun_direction = {static_cast<float>(std::sin(*azimuth) * std::cos(*altitude)),
                       static_cast<float>(std::sin(*altitude)),
                       static_cast<float>(std::cos(*azimuth) * std::cos(*altitude))};
  out.shadow_intensity = *intensity;
  return out;
}

std::optional<std::uint8_t> ambient_shadow_intensity(const quelmar::DecodedRecord& view,
                                                     const quelmar::ClassTable& classes) {
  const Object* manager = display_manager(view, classes);
  const Object* shadows = shadows_of(manager);
  // Independent of the cast shadow switch, so ambient shadows can be read from a view that has no
  // sun.
  if (!shadows || !is_true(*shadows, "m_ambientShadows")) return std::nullopt;
  const Object* lights = object_field(*manager, "m_lights");
  return lights ? percent(*lights, "m_ambientLightIntensity") : std::nullopt;
}

std::vector<std::string> shadow_layer_labels(const quelmar::DecodedRecord& view,
                                             const quelmar::ClassTable& classes) {
  std::vector<std::string> labels;
  const auto tag = classes.tag_of("ViewDisplayMgr");
  if (!tag) return labels;
  // Unlike the readers above, this visits every display manager, so a label is repeated when
  // several of them turn the same shadows on.
  for (const quelmar::ObjectEntry& entry : view.objects) {
    if (entry.object.tag != *tag) continue;
    const Object* shadows = object_field(entry.object, "m_shadows");
    if (!shadows) continue;
    if (is_true(*shadows, "m_castShadows")) labels.emplace_back("cast shadows");
    if (is_true(*shadows, "m_ambientShadows")) labels.emplace_back("ambient shadows");
  }
  return labels;
}

}  // namespace dorvek::native_sheet
