/*
 * Turns IFC presentation data into display values: packed colours, property texts and curve
 * points. A style colour comes from a bounded recursive walk over style references, in which one
 * visit counter is shared by all nesting levels and a verdict carries an early stop back up
 * through them. When that walk finds nothing the result is empty, and a colour can instead be
 * chosen from the class name alone. The table readers use the text and curve functions for
 * properties and grid axes.
 */
#include "src/model/ifc_import/ifc_styles.hpp"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include <fmt/format.h>

#include "src/i18n/tr.hpp"
#include "src/i18n/unicode_text.hpp"
#include "src/model/ifc_import/ifc_attributes.hpp"
#include "src/model/ifc_import/ifc_profiles.hpp"

namespace dorvek {
namespace {

using ifc::list_at;
using ifc::number_at;
using ifc::ref_at;

// Each argument must already lie in 0 to 255, since a larger one would spill into the neighbouring
// byte. For example 255, 128, 0 with alpha 255 gives 0xFF0080FF.
std::uint32_t pack(std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a) {
  return r | g << 8 | b << 16 | a << 24;
}

// An absent component counts as 0.75, which becomes 191 because the cast truncates 191.25.
std::uint32_t channel(const StepEntity& colour, std::size_t i) {
  double v = number_at(colour, i).value_or(0.75);
  // std::clamp passes NaN through, and converting NaN to an integer is undefined, so it has to be
  // replaced first.
  if (std::isnan(v)) v = 0;
  v = std::clamp(v, 0.0, 1.0) * 255;
  return static_cast<std::uint32_t>(std::clamp(v, 0.0, 255.0));
}

// What one style of a list answers: a colour, go on with the next, or stop
// the whole search without a colour.
enum class Verdict { Next, Stop };

struct StyleSearch {
  const StepFile& file;
  // Counts over the whole search rather than per list, so that styles reached repeatedly through
  // different parents still use up one budget.
  unsigned visits = 0;

  std::optional<std::uint32_t> search(std::span<const StepValue> styles, unsigned depth,
                                      Verdict& verdict) {
    verdict = Verdict::Next;
    // The outermost list has depth 0, so lists at depths 0 to 6 are read. A list nested deeper
    // yields no colour but leaves the verdict at Next, and its siblings are still tried. This also
    // ends reference cycles.
    if (depth >= kMaxIfcStyleDepth || styles.empty()) return std::nullopt;
    for (const StepValue& v : styles) {
      if (++visits > kMaxIfcStyleVisits) {
        verdict = Verdict::Stop;
        return std::nullopt;
      }
      const auto ref = v.as_ref();
      const StepEntity* e = ref ? file.entity(*ref) : nullptr;
      if (!e) continue;
      const std::string_view c = e->class_name;
      const std::vector<StepValue>* nested = nullptr;
      if (c == "IFCSURFACESTYLE" && e->attributes.size() >= 3)
        nested = list_at(*e, 2);
      else if (c == "IFCPRESENTATIONSTYLEASSIGNMENT")
        nested = list_at(*e, 0);
      // Wrapper styles hold no colour themselves. The first colour found below one wins, and a
      // Stop from below must be handed on, otherwise the outer loop would continue with the next
      // style.
      if (nested) {
        Verdict inner = Verdict::Next;
        if (const auto colour = search(*nested, depth + 1, inner)) return colour;
        if (inner == Verdict::Stop) {
          verdict = Verdict::Stop;
          return std::nullopt;
        }
        continue;
      }
      if (c == "IFCSURFACESTYLESHADING" || c == "IFCSURFACESTYLERENDERING") {
        const auto colour_id = ref_at(*e, 0);
        const StepEntity* colour = colour_id ? file.entity(*colour_id) : nullptr;
        // A shading whose colour reference is missing or unresolvable ends the whole search,
        // whereas a colour entity of another class merely moves on to the next style.
        if (!colour) {
          verdict = Verdict::Stop;
          return std::nullopt;
        }
        if (colour->class_name != "IFCCOLOURRGB") continue;
        double t = e->attributes.size() >= 2 ? number_at(*e, 1).value_or(0) : 0;
        if (std::isnan(t)) t = 0;
        t = std::clamp(t, 0.0, 0.95);
        const double alpha = std::clamp(std::round((1 - t) * 255), 0.0, 255.0);
        // Alpha never drops below 40, so even a fully transparent style stays visible.
        // Transparency 0.5 gives 128; transparency 1 is clamped to 0.95, gives 13 and is raised to
        // 40.
        const auto a = std::max<std::uint32_t>(static_cast<std::uint32_t>(alpha), 40);
        return pack(channel(*colour, 1), channel(*colour, 2), channel(*colour, 3), a);
      }
    }
    return std::nullopt;
  }
};

bool starts_with_any(std::string_view n, std::initializer_list<std::string_view> prefixes) {
  return std::any_of(prefixes.begin(), prefixes.end(),
                     [&](std::string_view p) { return n.starts_with(p); });
}
bool is_any(std::string_view n, std::initializer_list<std::string_view> names) {
  return std::find(names.begin(), names.end(), n) != names.end();
}

}  // namespace

// Every call starts with a fresh visit budget. The final verdict is dropped, so a stopped search
// and one that found nothing look the same to the caller.
std::optional<std::uint32_t> ifc_style_colour(const StepFile& file,
                                              std::span<const StepValue> styles) {
  StyleSearch search{file};
  Verdict verdict = Verdict::Next;
  return search.search(styles, 0, verdict);
}

std::string ifc_value_text(const StepValue& value) {
  // Unwraps the value first, so that the tests below see the plain value inside any wrapper.
  const StepValue& v = value.innermost();
  if (const auto* i = v.get_if<step::Integer>()) return fmt::format("{}", i->value);
  if (const auto* r = v.get_if<step::Real>()) return fmt::format("{:.3f}", r->value);
  if (const auto* s = v.get_if<step::String>()) return std::string(trim_unicode_whitespace(s->text));
  if (const auto* e = v.get_if<step::Enumeration>()) {
    if (e->text == "F" || e->text == "FALSE") return std::string(tr("Нет"));
    if (e->text == "T" || e->text == "TRUE") return std::string(tr("Да"));
    return e->text;
  }
  // The property collector relies on this empty result to leave out values that have no text.
  return {};
}

std::vector<IfcVec3> ifc_curve_points_3d(const StepFile& file, std::uint32_t id) {
  const StepEntity* e = file.entity(id);
  if (!e) return {};
  std::vector<IfcVec3> out;
  if (e->class_name == "IFCPOLYLINE") {
    const auto* points = list_at(*e, 0);
    if (!points) return {};
    for (const StepValue& v : *points) {
      const auto ref = v.as_ref();
      if (!ref) continue;
      // Points that cannot be read are skipped and the rest kept, so the result may hold fewer
      // points than the polyline lists, even one or none. Callers must check the size.
      if (const auto p = ifc_read_coordinates(file, *ref)) out.push_back(*p);
    }
    return out;
  }
  for (const IfcPoint2& p : ifc_curve_points_2d(file, id)) out.push_back({p[0], p[1], 0});
  return out;
}

// The tests are case-sensitive and the first match wins. Prefix tests also take in longer names
// such as WALLSTANDARDCASE, while exact tests keep out relatives such as DOORSTYLE, which falls
// through to the default at the end. In the literals the bytes read alpha, blue, green, red from
// the left: 0xFFB2C6DE is opaque with red 0xDE, green 0xC6 and blue 0xB2.
std::uint32_t ifc_class_colour(std::string_view class_name) {
  std::string_view n = class_name;
  while (n.starts_with("IFC")) n.remove_prefix(3);
  if (n.starts_with("WALL")) return 0xFFB2C6DE;
  if (n.starts_with("CURTAINWALL")) return 0x82D6C09B;
  if (is_any(n, {"DOOR", "DOORSTANDARDCASE"})) return 0xFF5C84AE;
  if (is_any(n, {"WINDOW", "WINDOWSTANDARDCASE"})) return 0x78DCC39B;
  if (n.starts_with("SLAB")) return 0xFFC2BCBA;
  if (n == "COVERING") return 0xFFF2EEEC;
  if (n == "ROOF") return 0xFF52608A;
  if (n.starts_with("COLUMN")) return 0xFFB0A094;
  if (starts_with_any(n, {"BEAM", "MEMBER"})) return 0xFF988676;
  if (is_any(n, {"RAMP", "STAIR", "RAMPFLIGHT", "STAIRFLIGHT"})) return 0xFFACBAC2;
  if (is_any(n, {"PILE", "FOOTING"})) return 0xFF948A84;
  if (n == "SPACE") return 0x37FDC593;
  if (n == "RAILING") return 0xFF84786E;
  if (starts_with_any(n, {"DUCT", "AIR"})) return 0xFFF8BD38;
  if (starts_with_any(n, {"PIPE", "SANITARY"})) return 0xFF76A834;
  if (n == "SITE") return 0xFF569270;
  if (starts_with_any(n, {"CABLE", "CONDUIT", "LIGHT"})) return 0xFF08B3EA;
  if (is_any(n, {"FURNITURE", "FURNISHINGELEMENT"})) return 0xFF789ABA;
  return 0xFFCEC4BE;
}

}  // namespace dorvek
