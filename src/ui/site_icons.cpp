// Site, massing and view-management pictograms: faces in the six site roles,
// accent strokes in blue or brown and fine detail polylines where the icon is
// large enough.

#include "src/ui/icon_pen.hpp"

namespace dorvek::icon_detail {
namespace {

// Roles rather than colours: `SitePen::fill` turns each into its own colour or into a tint of the
// ink.
enum class Site { Light, Sky, Steel, Pale, Mint, Green };

Colour site_colour(Site f) {
  switch (f) {
    case Site::Light: return Colour::rgb(240, 246, 249);
    case Site::Sky: return Colour::rgb(166, 199, 229);
    case Site::Steel: return Colour::rgb(157, 182, 202);
    case Site::Pale: return Colour::rgb(198, 214, 226);
    case Site::Mint: return Colour::rgb(195, 222, 213);
    case Site::Green: return Colour::rgb(156, 195, 184);
  }
  return {};
}

// Carries the choices made once per icon, so the drawing code can name roles and accents without
// asking about size or ink.
struct SitePen {
  Pen pen;
  float outline;
  bool accent;
  bool detail;

  Colour fill(Site f) const {
    const Colour c = site_colour(f);
    if (accent) return c;
    // Without accents, a darker role becomes a denser tint of the ink. Light has a mean of 245 and
    // gets (270 - 245) / 255, about 0.10; Steel has a mean of 180.3 and gets about 0.35. Starting
    // from 270 rather than 255 keeps even the lightest role faintly visible, and the faces of a
    // solid stay distinct in one ink.
    const double mean = (c.r + c.g + c.b) / 3.0;
    return pen.ink().scaled((270 - mean) / 255.0);
  }
  Colour blue() const { return accent ? Colour::rgb(32, 109, 166) : pen.ink(); }
  Colour brown() const { return accent ? Colour::rgb(161, 92, 47) : pen.ink(); }
  float accent_width() const { return 1.15f * outline; }
  void face(Site f, std::initializer_list<P> pts) const {
    pen.polygon(pts, fill(f), pen.ink(), outline);
  }
  void detail_polyline(std::initializer_list<P> pts) const {
    // Dropped altogether on small icons, where lines this thin would blur into the faces.
    if (detail) pen.polyline(pts, pen.ink().scaled(0.68), 0.75f * pen.unit());
  }
  // The sides reach 1.1 r below the centre at the outer corners and 1.6 r in the middle, so their
  // lower edges run parallel to the top face. For cube(12, 10, 4.5) the top spans y = 7.75 to
  // 12.25 and the lowest point is at y = 17.2.
  void cube(float x, float y, float r) const {  // centre of the top face, half width
    face(Site::Light, {{x, y - r / 2}, {x + r, y}, {x, y + r / 2}, {x - r, y}});
    face(Site::Pale, {{x - r, y}, {x, y + r / 2}, {x, y + r * 1.6f}, {x - r, y + r * 1.1f}});
    face(Site::Steel, {{x, y + r / 2}, {x + r, y}, {x + r, y + r * 1.1f}, {x, y + r * 1.6f}});
  }
};

}  // namespace

void paint_site_icon(ImDrawList& draw, ImVec2 min, ImVec2 max, Icon icon, Colour ink) {
  ImVec2 origin;
  float s = 0;
  centred_square(min, max, origin, s);
  const float u = s / 24;
  // The outline never gets thinner than 0.72, which takes effect below a side of about 16.5.
  // Accents need a bluish ink and a side of at least 18, while details depend on size alone: at 20
  // a bluish icon has coloured faces but no detail lines, and at 24 a grey one has details but no
  // accents.
  const SitePen e{Pen(draw, origin, u, ink), std::max(1.05f * u, 0.72f), bluish(ink) && s >= 18,
                  s >= 21};
  const Pen& pen = e.pen;
  switch (icon) {
    case Icon::Mass:
      e.face(Site::Light, {{10, 3}, {16, 5.5f}, {10, 8}, {4, 5.5f}});
      e.face(Site::Pale, {{4, 5.5f}, {10, 8}, {10, 17}, {4, 14.5f}});
      e.face(Site::Steel, {{10, 8}, {16, 5.5f}, {16, 14.5f}, {10, 17}});
      // The low block follows the tall one because it stands in front and has to cover its foot.
      e.face(Site::Light, {{14, 12}, {21, 15}, {14, 18}, {7, 15}});
      e.face(Site::Pale, {{7, 15}, {14, 18}, {14, 21.5f}, {7, 18.5f}});
      e.face(Site::Steel, {{14, 18}, {21, 15}, {21, 18.5f}, {14, 21.5f}});
      break;
    case Icon::Toposurface:
      e.face(Site::Green, {{2, 16}, {12, 20}, {22, 16}, {22, 18}, {12, 22}, {2, 18}});
      e.face(Site::Mint, {{2, 16}, {11, 5}, {12, 20}});
      e.face(Site::Green, {{11, 5}, {22, 16}, {12, 20}});
      e.face(Site::Light, {{11, 5}, {15, 9}, {13, 12}});
      e.detail_polyline({{5, 14.5f}, {9, 13}, {12, 14.5f}});
      e.detail_polyline({{13, 15}, {16.5f, 13}, {19, 15}});
      break;
    case Icon::SiteComponent:
      e.face(Site::Mint, {{3, 19}, {12, 16}, {21, 19}, {12, 22}});
      // Drawn before the crown, whose lowest point is at y = 13.5, so that the crown covers the
      // upper end of the trunk at y = 12.
      pen.segment({12, 19}, {12, 12}, e.brown(), e.accent_width());
      e.face(Site::Green, {{12, 2},
                           {16.5f, 3.5f},
                           {19, 7.5f},
                           {17.5f, 11.5f},
                           {12, 13.5f},
                           {6.5f, 11.5f},
                           {5, 7.5f},
                           {7.5f, 3.5f}});
      e.detail_polyline({{12, 12}, {9, 8}});
      e.detail_polyline({{12, 10}, {15.5f, 7}});
      break;
    case Icon::VisibilityGraphics:
      pen.rect({2, 4}, {17, 19}, 0, e.fill(Site::Light), ink, e.outline);
      pen.segment({2, 7.5f}, {17, 7.5f}, ink, e.outline);
      pen.segment({4.5f, 11}, {12, 11}, ink, e.outline);
      e.detail_polyline({{4.5f, 14}, {10, 14}});
      // The funnel comes after the window and its text lines, as it overlaps their right-hand
      // part.
      e.face(Site::Sky, {{12, 9}, {22, 9}, {18.5f, 13.5f}, {15.5f, 13.5f}});
      e.face(Site::Steel, {{15.5f, 13.5f}, {18.5f, 13.5f}, {18.5f, 19}, {15.5f, 20.5f}});
      pen.segment({19, 21.5f}, {22, 21.5f}, e.blue(), e.accent_width());
      break;
    case Icon::Isolate:
      e.cube(12, 10, 4.5f);
      for (P c : {P{3, 3}, P{21, 3}, P{21, 21}, P{3, 21}}) {
        // The signs turn both arms of a bracket towards the centre. Corner (21, 3) gives sx = -1
        // and sy = 1, hence the line (21, 7), (21, 3), (17, 3).
        const float sx = c.x < 12 ? 1.0f : -1.0f, sy = c.y < 12 ? 1.0f : -1.0f;
        pen.polyline({{c.x, c.y + 4 * sy}, c, {c.x + 4 * sx, c.y}}, e.blue(), e.accent_width());
      }
      break;
    case Icon::RevealHidden:
      e.face(
          Site::Light,
          {{2, 14}, {5.5f, 10.5f}, {9, 9}, {15, 9}, {18.5f, 10.5f}, {22, 14}, {15, 19}, {9, 19}});
      pen.dot({12, 14}, 2.8f, e.blue());
      pen.segment({12, 2.5f}, {12, 6}, e.brown(), e.accent_width());
      e.detail_polyline({{5.5f, 4.5f}, {7.5f, 7}});
      e.detail_polyline({{18.5f, 4.5f}, {16.5f, 7}});
      break;
    case Icon::CloseInactive:
      pen.rect({2, 3}, {15, 14}, 0, e.fill(Site::Pale), ink, e.outline);
      pen.segment({2, 6}, {15, 6}, ink, e.outline);
      // The front window is painted after the rear one and covers its corner from (8, 9) to (15,
      // 14).
      pen.rect({8, 9}, {22, 21}, 0, e.fill(Site::Light), ink, e.outline);
      pen.segment({8, 12}, {22, 12}, ink, e.outline);
      pen.segment({12.5f, 14}, {17.5f, 19}, e.brown(), e.accent_width());
      pen.segment({17.5f, 14}, {12.5f, 19}, e.brown(), e.accent_width());
      break;
    case Icon::Import3dModel:
      e.cube(9, 8, 6);
      // At x = 13 the cube's lower edge is at y = 15.6, so an arrow at y = 17 passes below it.
      pen.segment({13, 17}, {22, 17}, e.blue(), e.accent_width());
      pen.polyline({{19, 14}, {22, 17}, {19, 20}}, e.blue(), e.accent_width());
      break;
    default: break;
  }
}

}  // namespace dorvek::icon_detail
