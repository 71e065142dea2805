// A section's sun and ambient settings read from hand-made view and
// settings records: what turns each layer on, and every field that turns
// it off instead of being clamped.

#include "src/app/native_sheet/secondary_shadows/sun_shadow_settings.hpp"

#include <cmath>
#include <functional>
#include <numbers>

#include <gtest/gtest.h>

#include "quelmar/archive/archive_test_support.hpp"

namespace dorvek::native_sheet {
namespace {

using quelmar::ArchiveValue;
using quelmar::Object;
using quelmar::testing::named;
namespace av = quelmar::av;

// The tag values only have to agree between classes() and the records below, because the code
// under test finds each tag by its class name.
constexpr std::uint16_t kViewTag = 20, kManagerTag = 21, kSettingsTag = 22;
constexpr std::int64_t kSettingsId = 900;

// Holds just the classes these tests need, each with a name and a tag and no field definitions.
quelmar::ClassTable classes() {
  quelmar::ClassTable table;
  for (const auto& [name, tag] :
       {std::pair{"DBViewSection", kViewTag}, std::pair{"ViewDisplayMgr", kManagerTag},
        std::pair{"SunAndShadowSettings", kSettingsTag}}) {
    quelmar::ClassDef def;
    def.name = name;
    def.tag = tag;
    table.classes.push_back(def);
  }
  return table;
}

// Replaces the field in place when it exists and appends it otherwise, so a name is never entered
// twice. A misspelt name would therefore add a new field and leave the intended one as it was.
void set(Object& object, const std::string& name, ArchiveValue value) {
  for (auto& field : object.fields)
    if (field.name_text() == name) {
      field.value = std::move(value);
      return;
    }
  object.fields.push_back(named(name, std::move(value)));
}

// Gives null both for a missing field and for one that does not hold an object. The pointer leads
// into the object's own field list, so it must not be kept across an append to that list.
Object* object_in(Object& object, const std::string& name) {
  for (auto& field : object.fields)
    if (field.name_text() == name) return field.value.get_if<av::Obj>();
  return nullptr;
}

// A section whose sun, fixed to the view, stands 30° up at azimuth 0 with
// cast and ambient shadows on, intensities 70 and 40, without a ground plane.
struct ShadowRecords {
  // Straight up in the model, as a section or elevation has it; a plan's up, such as (0, 1, 0), is
  // refused.
  Object view{kViewTag, {named("m_vertDir", av::List{{av::F64{0}, av::F64{0}, av::F64{1}}})}};
  // The switches and the intensities sit in two separate nested objects, which lets a case turn a
  // layer off by its switch or by its number alone.
  Object manager{kManagerTag,
                 {named("m_shadows", Object{0,
                                            {named("m_castShadows", av::Bool{true}),
                                             named("m_ambientShadows", av::Bool{true})}}),
                  named("m_lights", Object{0,
                                           {named("m_sunAndShadowSettingsId", av::Int{kSettingsId}),
                                            named("m_shadowIntensity", av::Int{70}),
                                            named("m_ambientLightIntensity", av::Int{40})}})}};
  // Appended after `manager` in the record, so whatever is put here never becomes the first
  // display manager.
  std::vector<Object> more_managers;
  // The level of -1 does no harm while the ground plane is off; a case that only switches the
  // plane on thereby gets an invalid level.
  Object settings{
      kSettingsTag,
      {named("m_id", av::Int{kSettingsId}), named("m_type", av::Int{3}),
       named("m_bRelativeToView", av::Bool{true}), named("m_bGroundPlane", av::Bool{false}),
       named("m_idLevel", av::Int{-1}), named("m_dAzimuth", av::F64{0}),
       named("m_dAltitude", av::F64{std::numbers::pi / 6})}};

  // Builds a fresh record from copies of the current objects, so a change has to be made before
  // the call and does not reach a record built earlier. The view goes in first, then the managers
  // in order, and `pointer_targets` is sized to one entry per object.
  quelmar::DecodedRecord record() const {
    quelmar::DecodedRecord out;
    out.objects.push_back({std::nullopt, view});
    out.objects.push_back({std::nullopt, manager});
    for (const Object& more : more_managers) out.objects.push_back({std::nullopt, more});
    out.pointer_targets.resize(out.objects.size());
    return out;
  }
  // Both accessors dereference the lookup unchecked, so `manager` must keep these two fields as
  // objects. They return references into it, and edits made through them show in the next
  // record().
  Object& shadows() { return *object_in(manager, "m_shadows"); }
  Object& lights() { return *object_in(manager, "m_lights"); }
};

TEST(SunShadowSettings, ReadsTheSunFixedToTheViewAndTheAmbientLight) {
  const ShadowRecords r;
  const auto table = classes();
  EXPECT_EQ(sun_and_shadow_settings_id(r.record(), table), kSettingsId);
  const auto sun = read_sun_shadow_settings(r.record(), table, r.settings);
  ASSERT_TRUE(sun);
  EXPECT_FALSE(sun->ground_plane_level);
  EXPECT_NEAR(sun->sun_direction[0], 0, 1e-7);
  // The sun stands 30° up at azimuth 0, so the expected direction is sin 30° = 0.5 upwards and cos
  // 30° = √3/2 along the depth.
  EXPECT_NEAR(sun->sun_direction[1], 0.5, 1e-7);
  EXPECT_NEAR(sun->sun_direction[2], std::sqrt(3.0) / 2, 1e-7);
  EXPECT_EQ(sun->shadow_intensity, 70);
  EXPECT_EQ(ambient_shadow_intensity(r.record(), table), 40);
  EXPECT_EQ(shadow_layer_labels(r.record(), table),
            (std::vector<std::string>{"cast shadows", "ambient shadows"}));
}

// One case per axis: at the horizon azimuth 0 points along the depth and a quarter turn points
// along x, while an altitude of a right angle points straight up whatever the azimuth.
TEST(SunShadowSettings, DirectionFollowsAzimuthAndAltitude) {
  struct Case {
    double azimuth, altitude;
    std::array<float, 3> direction;
  };
  const double quarter = std::numbers::pi / 2;
  for (const Case& c :
       {Case{0, 0, {0, 0, 1}}, Case{quarter, 0, {1, 0, 0}}, Case{0, quarter, {0, 1, 0}}}) {
    ShadowRecords r;
    set(r.settings, "m_dAzimuth", av::F64{c.azimuth});
    set(r.settings, "m_dAltitude", av::F64{c.altitude});
    const auto sun = read_sun_shadow_settings(r.record(), classes(), r.settings);
    ASSERT_TRUE(sun) << c.azimuth << " " << c.altitude;
    // Compared with a tolerance because the cosine of a rounded π/2 comes out as a tiny number
    // instead of exactly zero.
    for (std::size_t k = 0; k < 3; ++k) EXPECT_NEAR(sun->sun_direction[k], c.direction[k], 1e-7);
  }
}

// Every case makes its change to otherwise valid records and states the sun and the ambient result
// separately, which also shows that a bad field of one layer leaves the other one on.
TEST(SunShadowSettings, EachFieldOutOfItsRangeTurnsTheLayerOff) {
  struct Case {
    // Printed when an expectation fails, to tell which case it was.
    const char* what;
    std::function<void(ShadowRecords&)> change;
    bool sun, ambient;
  };
  // The limits are tried from both sides: 100 is read and 101 refused, a right angle is read and
  // an altitude just under the horizon refused. An intensity of 300 is there because narrowing it
  // to eight bits first would give 44, which looks valid. The two azimuth cases of other number
  // types must be read, since angles are not tied to double precision.
  const std::vector<Case> cases{
      {"as read", [](ShadowRecords&) {}, true, true},
      {"intensity 100",
       [](ShadowRecords& r) { set(r.lights(), "m_shadowIntensity", av::Int{100}); }, true, true},
      {"intensity 101",
       [](ShadowRecords& r) { set(r.lights(), "m_shadowIntensity", av::Int{101}); }, false, true},
      {"intensity 300",
       [](ShadowRecords& r) { set(r.lights(), "m_shadowIntensity", av::Int{300}); }, false, true},
      {"negative intensity",
       [](ShadowRecords& r) { set(r.lights(), "m_shadowIntensity", av::Int{-1}); }, false, true},
      {"ambient 101",
       [](ShadowRecords& r) { set(r.lights(), "m_ambientLightIntensity", av::Int{101}); }, true,
       false},
      {"cast off", [](ShadowRecords& r) { set(r.shadows(), "m_castShadows", av::Bool{false}); },
       false, true},
      {"ambient off",
       [](ShadowRecords& r) { set(r.shadows(), "m_ambientShadows", av::Bool{false}); }, true,
       false},
      {"altitude 0", [](ShadowRecords& r) { set(r.settings, "m_dAltitude", av::F64{0}); }, true,
       true},
      {"altitude a right angle",
       [](ShadowRecords& r) { set(r.settings, "m_dAltitude", av::F64{1.5707963267948966}); }, true,
       true},
      {"altitude below the horizon",
       [](ShadowRecords& r) { set(r.settings, "m_dAltitude", av::F64{-0.001}); }, false, true},
      {"altitude not a number",
       [](ShadowRecords& r) { set(r.settings, "m_dAltitude", av::F64{std::nan("")}); }, false,
       true},
      {"azimuth infinite",
       [](ShadowRecords& r) { set(r.settings, "m_dAzimuth", av::F64{INFINITY}); }, false, true},
      {"azimuth an integer", [](ShadowRecords& r) { set(r.settings, "m_dAzimuth", av::Int{1}); },
       true, true},
      {"azimuth single precision",
       [](ShadowRecords& r) { set(r.settings, "m_dAzimuth", av::F32{0.5f}); }, true, true},
      {"a plan",
       [](ShadowRecords& r) {
         set(r.view, "m_vertDir", av::List{{av::F64{0}, av::F64{1}, av::F64{0}}});
       },
       false, true},
      {"up off by 5e-9",
       [](ShadowRecords& r) {
         set(r.view, "m_vertDir", av::List{{av::F64{0}, av::F64{0}, av::F64{1.000000005}}});
       },
       true, true},
      {"sun fixed in the model",
       [](ShadowRecords& r) { set(r.settings, "m_bRelativeToView", av::Bool{false}); }, false,
       true},
      {"sun by date", [](ShadowRecords& r) { set(r.settings, "m_type", av::Int{1}); }, false, true},
      {"another settings element", [](ShadowRecords& r) { set(r.settings, "m_id", av::Int{901}); },
       false, true},
      {"ground plane of level 0",
       [](ShadowRecords& r) {
         set(r.settings, "m_bGroundPlane", av::Bool{true});
         set(r.settings, "m_idLevel", av::Int{0});
       },
       false, true},
      {"ground plane of level -1",
       [](ShadowRecords& r) { set(r.settings, "m_bGroundPlane", av::Bool{true}); }, false, true},
      {"ground plane not a flag",
       [](ShadowRecords& r) { set(r.settings, "m_bGroundPlane", av::Int{1}); }, false, true},
      // Only the first display manager counts, even when a later one has
      // the shadows on.
      {"first manager without shadows",
       [](ShadowRecords& r) {
         // The copy has to be taken before the switches go off: the second manager then still has
         // both shadows on, and a reader that searched past the first would wrongly find them.
         r.more_managers.push_back(r.manager);
         set(r.shadows(), "m_castShadows", av::Bool{false});
         set(r.shadows(), "m_ambientShadows", av::Bool{false});
       },
       false, false},
  };
  // Records are built anew for each case, so no change carries over to the next one.
  for (const Case& c : cases) {
    ShadowRecords r;
    c.change(r);
    const auto table = classes();
    // Only presence is checked here; the values read are covered by the other tests.
    EXPECT_EQ(read_sun_shadow_settings(r.record(), table, r.settings).has_value(), c.sun) << c.what;
    EXPECT_EQ(ambient_shadow_intensity(r.record(), table).has_value(), c.ambient) << c.what;
  }
}

// Completes the ground plane cases above with a positive level id, which must come back unchanged.
TEST(SunShadowSettings, GroundPlaneNamesItsLevel) {
  ShadowRecords r;
  set(r.settings, "m_bGroundPlane", av::Bool{true});
  set(r.settings, "m_idLevel", av::Int{311});
  const auto sun = read_sun_shadow_settings(r.record(), classes(), r.settings);
  ASSERT_TRUE(sun);
  EXPECT_EQ(sun->ground_plane_level, 311);
}

}  // namespace
}  // namespace dorvek::native_sheet
