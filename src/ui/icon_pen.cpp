#include "src/ui/icon_pen.hpp"

#include <array>
#include <numbers>
#include <vector>

namespace dorvek::icon_detail {
namespace {

std::uint8_t clamp_channel(double v) {
  return static_cast<std::uint8_t>(std::clamp(std::floor(v + 0.5), 0.0, 255.0));
}

double cross(ImVec2 o, ImVec2 a, ImVec2 b) {
  return double(a.x - o.x) * (b.y - o.y) - double(a.y - o.y) * (b.x - o.x);
}

bool inside_triangle(ImVec2 p, ImVec2 a, ImVec2 b, ImVec2 c) {
  const double d1 = cross(a, b, p), d2 = cross(b, c, p), d3 = cross(c, a, p);
  const bool negative = d1 < 0 || d2 < 0 || d3 < 0;
  const bool positive = d1 > 0 || d2 > 0 || d3 > 0;
  return !(negative && positive);
}

// The toolkit fills only convex polygons, and several pictograms (the pointer,
// the pushpin head, the house gable) are not: cut them into triangles by ear
// clipping. The polygons have at most a dozen corners, so the simple
// quadratic search is plenty.
void fill_polygon(ImDrawList& draw, std::vector<ImVec2> pts, ImU32 colour) {
  if (pts.size() < 3) return;
  double area = 0;
  for (std::size_t i = 0; i < pts.size(); ++i) {
    const ImVec2 a = pts[i], b = pts[(i + 1) % pts.size()];
    area += double(a.x) * b.y - double(b.x) * a.y;
  }
  if (area == 0) return;
  if (area < 0) std::reverse(pts.begin(), pts.end());  // counter-clockwise in y-down maths
  std::vector<ImVec2> tris;
  while (pts.size() > 3) {
    bool clipped = false;
    for (std::size_t i = 0; i < pts.size(); ++i) {
      const std::size_t ip = (i + pts.size() - 1) % pts.size(), in = (i + 1) % pts.size();
      const ImVec2 a = pts[ip], b = pts[i], c = pts[in];
      if (cross(a, b, c) <= 0) continue;  // a reflex or flat corner is no ear
      bool empty = true;
      for (std::size_t k = 0; k < pts.size() && empty; ++k) {
        if (k == ip || k == i || k == in) continue;
        empty = !inside_triangle(pts[k], a, b, c);
      }
      if (!empty) continue;
      tris.insert(tris.end(), {a, b, c});
      pts.erase(pts.begin() + static_cast<std::ptrdiff_t>(i));
      clipped = true;
      break;
    }
    if (!clipped) break;  // not a simple polygon: fill what is left as a fan
  }
  for (std::size_t i = 1; i + 1 < pts.size(); ++i)
    tris.insert(tris.end(), {pts[0], pts[i], pts[i + 1]});
  for (std::size_t i = 0; i < tris.size(); i += 3) {
    draw.AddTriangleFilled(tris[i], tris[i + 1], tris[i + 2], colour);
  }
}

}  // namespace

Colour Colour::from_imgui(ImU32 c) {
  const int r = (c >> IM_COL32_R_SHIFT) & 0xFF, g = (c >> IM_COL32_G_SHIFT) & 0xFF,
            b = (c >> IM_COL32_B_SHIFT) & 0xFF, a = (c >> IM_COL32_A_SHIFT) & 0xFF;
  const double k = a / 255.0;
  return {clamp_channel(r * k), clamp_channel(g * k), clamp_channel(b * k),
          static_cast<std::uint8_t>(a)};
}

ImU32 Colour::to_imgui() const {
  if (a == 0) return 0;
  const double k = 255.0 / a;
  return IM_COL32(clamp_channel(r * k), clamp_channel(g * k), clamp_channel(b * k), a);
}

Colour Colour::scaled(double k) const {
  return {clamp_channel(r * k), clamp_channel(g * k), clamp_channel(b * k), clamp_channel(a * k)};
}

void Pen::polygon(std::initializer_list<P> points, Colour fill, Colour line, float width) const {
  std::vector<ImVec2> pts;
  pts.reserve(points.size());
  for (P p : points) pts.push_back(at(p));
  if (!fill.transparent()) fill_polygon(draw_, pts, fill.to_imgui());
  if (!line.transparent() && width > 0) {
    draw_.AddPolyline(pts.data(), static_cast<int>(pts.size()), line.to_imgui(), ImDrawFlags_Closed,
                      width);
  }
}

void Pen::polyline(std::initializer_list<P> points, Colour line, float width) const {
  if (line.transparent() || width <= 0) return;
  std::vector<ImVec2> pts;
  pts.reserve(points.size());
  for (P p : points) pts.push_back(at(p));
  draw_.AddPolyline(pts.data(), static_cast<int>(pts.size()), line.to_imgui(), 0, width);
}

void Pen::segment(P a, P b, Colour line, float width) const {
  if (line.transparent() || width <= 0) return;
  draw_.AddLine(at(a), at(b), line.to_imgui(), width);
}

void Pen::circle(P centre, float radius, Colour fill, Colour line, float width) const {
  const ImVec2 c = at(centre);
  const float r = radius * unit_;
  if (!fill.transparent()) draw_.AddCircleFilled(c, r, fill.to_imgui());
  if (!line.transparent() && width > 0) draw_.AddCircle(c, r, line.to_imgui(), 0, width);
}

void Pen::rect(P a, P b, float corner, Colour fill, Colour line, float width) const {
  const ImVec2 pa = at(a), pb = at(b);
  const ImVec2 lo{std::min(pa.x, pb.x), std::min(pa.y, pb.y)};
  const ImVec2 hi{std::max(pa.x, pb.x), std::max(pa.y, pb.y)};
  if (!fill.transparent()) draw_.AddRectFilled(lo, hi, fill.to_imgui(), corner);
  if (!line.transparent() && width > 0) draw_.AddRect(lo, hi, line.to_imgui(), corner, 0, width);
}

P arc_point(int i) {
  const double theta = (i * 1.5 / 20 + 0.2) * std::numbers::pi;
  return {static_cast<float>(12 + 7 * std::cos(theta)),
          static_cast<float>(12 + 7 * std::sin(theta))};
}

void Pen::arc270(Colour line, float width) const {
  std::array<ImVec2, 21> pts;
  for (int i = 0; i < 21; ++i) pts[i] = at(arc_point(i));
  draw_.AddPolyline(pts.data(), 21, line.to_imgui(), 0, width);
}

}  // namespace dorvek::icon_detail

namespace dorvek {

namespace {

void paint_uncached(ImDrawList& draw, ImVec2 min, ImVec2 max, Icon icon, ImU32 ink_colour) {
  using namespace icon_detail;
  const Colour ink = Colour::from_imgui(ink_colour);
  const int tag = static_cast<int>(icon);
  const auto in = [tag](std::initializer_list<int> tags) {
    return std::find(tags.begin(), tags.end(), tag) != tags.end();
  };
  if ((tag >= 1 && tag <= 12) || in({43, 44})) {
    paint_element_icon(draw, min, max, icon, ink);
  } else if (in({13, 14, 19, 22, 23, 29, 32, 33, 34, 37, 38, 40, 45, 48, 49, 50})) {
    paint_annotation_icon(draw, min, max, icon, ink);
  } else if (tag >= 53 && tag <= 82) {
    paint_tool_icon(draw, min, max, icon, ink);
  } else if (tag >= 83 && tag <= 90) {
    paint_site_icon(draw, min, max, icon, ink);
  } else if (tag >= 91 && tag <= 98) {
    paint_document_icon(draw, min, max, icon, ink);
  } else {
    paint_shell_icon(draw, min, max, icon, ink);
  }
}

// A pictogram's triangles relative to its rectangle's corner. Painting one
// takes ear clipping and the toolkit's anti-aliased strokes and circles, and
// the ribbon alone paints some fifty every frame; the triangles depend only
// on the icon, the rectangle's size, the ink and the atlas the white pixel
// comes from, so a frame copies them, moved to the rectangle.
struct IconShapeKey {
  Icon icon;
  float width, height;
  ImU32 ink;
  ImTextureID atlas;
  int atlas_width, atlas_height;
  ImVec2 white;
  ImDrawListFlags flags;
  bool operator==(const IconShapeKey& o) const {
    return icon == o.icon && width == o.width && height == o.height && ink == o.ink &&
           atlas == o.atlas && atlas_width == o.atlas_width && atlas_height == o.atlas_height &&
           white.x == o.white.x && white.y == o.white.y && flags == o.flags;
  }
};

struct IconShape {
  IconShapeKey key;
  std::vector<ImDrawVert> vertices;  // positions relative to the rectangle's corner
  std::vector<ImDrawIdx> indices;    // relative to the first vertex
};

// Few icons at few sizes and inks are ever shown; past this many shapes the
// cache starts again rather than grow without bound.
constexpr std::size_t kMaxIconShapes = 512;

std::vector<IconShape>& icon_shapes() {
  static std::vector<IconShape> shapes;
  return shapes;
}

const IconShape* find_shape(const IconShapeKey& key) {
  for (const IconShape& shape : icon_shapes())
    if (shape.key == key) return &shape;
  return nullptr;
}

void replay(ImDrawList& draw, const IconShape& shape, ImVec2 min) {
  const int vertices = static_cast<int>(shape.vertices.size());
  const int indices = static_cast<int>(shape.indices.size());
  draw.PrimReserve(indices, vertices);
  // Read after the reservation: it may have started a new vertex range.
  const unsigned base = draw._VtxCurrentIdx;
  for (int i = 0; i < vertices; ++i) {
    ImDrawVert v = shape.vertices[i];
    v.pos.x += min.x;
    v.pos.y += min.y;
    draw._VtxWritePtr[i] = v;
  }
  for (int i = 0; i < indices; ++i)
    draw._IdxWritePtr[i] = static_cast<ImDrawIdx>(base + shape.indices[i]);
  draw._VtxWritePtr += vertices;
  draw._IdxWritePtr += indices;
  draw._VtxCurrentIdx += static_cast<unsigned>(vertices);
}

}  // namespace

void paint_icon(ImDrawList& draw, ImVec2 min, ImVec2 max, Icon icon, ImU32 ink_colour) {
  const IconShapeKey key{icon,
                         max.x - min.x,
                         max.y - min.y,
                         ink_colour,
                         ImGui::GetIO().Fonts->TexID,
                         ImGui::GetIO().Fonts->TexWidth,
                         ImGui::GetIO().Fonts->TexHeight,
                         ImGui::GetFontTexUvWhitePixel(),
                         draw.Flags};
  if (const IconShape* shape = find_shape(key)) {
    replay(draw, *shape, min);
    return;
  }
  const int first_vertex = draw.VtxBuffer.Size;
  const int first_index = draw.IdxBuffer.Size;
  const int commands = draw.CmdBuffer.Size;
  const unsigned base = draw._VtxCurrentIdx;
  paint_uncached(draw, min, max, icon, ink_colour);
  const int vertices = draw.VtxBuffer.Size - first_vertex;
  // Kept only when the triangles went into the one draw command they began
  // in, numbered on from where it stood (no new vertex range was begun).
  if (draw.CmdBuffer.Size != commands || draw._VtxCurrentIdx != base + unsigned(vertices)) return;
  std::vector<IconShape>& shapes = icon_shapes();
  if (shapes.size() >= kMaxIconShapes) shapes.clear();
  IconShape shape{key, {}, {}};
  shape.vertices.assign(draw.VtxBuffer.Data + first_vertex,
                        draw.VtxBuffer.Data + draw.VtxBuffer.Size);
  for (ImDrawVert& v : shape.vertices) {
    v.pos.x -= min.x;
    v.pos.y -= min.y;
  }
  shape.indices.reserve(static_cast<std::size_t>(draw.IdxBuffer.Size - first_index));
  for (int i = first_index; i < draw.IdxBuffer.Size; ++i)
    shape.indices.push_back(static_cast<ImDrawIdx>(draw.IdxBuffer[i] - base));
  shapes.push_back(std::move(shape));
}

}  // namespace dorvek
