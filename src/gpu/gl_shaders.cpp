/*
 * Builds GLSL 4.50 text as strings; compiling and linking are left to the caller. `source` glues a
 * shared head, which holds the uniform blocks, the flag lookup and the clip test, to the body of
 * the requested stage, with vertex inputs or the point block in between where that body needs
 * them. Element state travels as flag bits looked up by slot in the vertex stages, which recolour
 * an element or throw it out of view. Colours from these stages are premultiplied by alpha. The
 * two line functions stand apart: they return complete shaders with their own uniform block at
 * binding 0 and write opaque colours instead.
 */
#include "src/gpu/gl_shaders.hpp"

namespace dorvek::gl_shaders {

namespace {

// Both blocks are std140, so the bytes uploaded must follow this member order: 192 bytes for
// Uniforms, 80 for Cap. Slot 0 reads as no flags without touching the texture; other slots wrap
// into rows, so with a width of 1024 slot 2050 is texel (2, 2). AWAY has x greater than w, so a
// triangle or line whose vertices all get it is clipped entirely. SUN and FILL have unit length,
// which lets the lighting use plain dot products. `outside` treats points exactly on the unit
// cube's faces as inside.
constexpr const char* kHead = R"(#version 450 core
layout(std140, binding = 0) uniform Uniforms {
  mat4 view_proj;
  mat4 clip;
  vec4 light;
  vec4 highlight;
  vec4 options;
  vec4 model_color;
};
layout(std140, binding = 1) uniform Cap {
  vec4 plane;
  vec4 corners[4];
};
layout(binding = 0) uniform usampler2D flags;
const vec3 HOVER = vec3(0.25, 0.55, 0.95);
const vec4 AWAY = vec4(2.0, 2.0, 2.0, 1.0);
const vec3 SUN = vec3(0.4205049, -0.34040874, 0.8410098);
const vec3 FILL = vec3(-0.6329754, 0.51788896, 0.5754322);
uint flag_of(uint slot) {
  if (slot == 0u) return 0u;
  int w = textureSize(flags, 0).x;
  return texelFetch(flags, ivec2(int(slot) % w, int(slot) / w), 0).r;
}
bool outside(vec3 world) {
  if (options.x < 0.5) return false;
  vec3 q = (clip * vec4(world, 1.0)).xyz;
  return any(lessThan(q, vec3(0.0))) || any(greaterThan(q, vec3(1.0)));
}
)";

// `placed` leaves out the origin so that it serves directions as well as points; positions must
// add `origin` themselves. The locations are fixed numbers that the vertex array setup has to
// match.
constexpr const char* kPlacedInputs = R"(
layout(location = 0) in vec3 pos;
layout(location = 1) in vec3 normal_in;
layout(location = 2) in vec4 color_in;
layout(location = 3) in vec3 axis_x;
layout(location = 4) in vec3 axis_y;
layout(location = 5) in vec3 axis_z;
layout(location = 6) in vec3 origin;
layout(location = 7) in uint slot;
vec3 placed(vec3 p) { return axis_x * p.x + axis_y * p.y + axis_z * p.z; }
)";

// The flag tests form a priority chain in which the first match wins: with flags 65, bit 1 decides
// and bit 64 is ignored. Each tint except the bit 8 one also raises alpha to a floor, so that a
// nearly transparent element still shows it. A zero normal stays zero here, since the max only
// prevents a division by zero, and the fragment stage takes that as its cue to derive one. The
// AWAY test comes last because it must override the position set above.
constexpr const char* kMeshVertex = R"(
out vec3 v_world;
out vec3 v_normal;
out vec4 v_color;
void main() {
  uint f = flag_of(slot);
  v_world = placed(pos) + origin;
  gl_Position = view_proj * vec4(v_world, 1.0);
  vec3 n = placed(normal_in);
  v_normal = n * inversesqrt(max(dot(n, n), 1e-16));
  vec4 c = vec4(mix(color_in.rgb, model_color.rgb, model_color.a), color_in.a);
  if ((f & 1u) != 0u) c = vec4(mix(c.rgb, highlight.rgb, 0.60), max(c.a, 0.6));
  else if ((f & 64u) != 0u) c = vec4(mix(c.rgb, vec3(0.93, 0.22, 0.22), 0.72), max(c.a, 0.85));
  else if ((f & 32u) != 0u) c = vec4(mix(c.rgb, vec3(0.96, 0.62, 0.04), 0.68), max(c.a, 0.85));
  else if ((f & 16u) != 0u) c = vec4(mix(c.rgb, vec3(0.10, 0.72, 0.34), 0.62), max(c.a, 0.85));
  else if ((f & 8u) != 0u) c = vec4(mix(c.rgb, HOVER, 0.35), c.a);
  v_color = c;
  if ((f & 2u) != 0u) gl_Position = AWAY;
}
)";

// The derivatives are taken before any discard or return, since they are undefined in non-uniform
// control flow. The normal is flipped towards `v`, so both sides of a face are lit alike. Alpha
// below 0.96 counts as clear: such surfaces get a stronger sheen (s to the 28th power) and turn
// more opaque at grazing angles, so alpha 0.3 becomes 0.44 edge-on, capped at 0.92. The sum of
// lights can exceed 1, hence the clamp before premultiplying.
constexpr const char* kMeshFragment = R"(
in vec3 v_world;
in vec3 v_normal;
in vec4 v_color;
out vec4 frag;
void main() {
  vec3 geometric = cross(dFdx(v_world), dFdy(v_world));
#ifdef CLIPPED
  if (outside(v_world)) discard;
#endif
  float o = options.y;
  if (light.w > 0.5) { frag = vec4(o); return; }
  vec3 v = normalize(light.xyz);
  vec3 n;
  if (dot(v_normal, v_normal) >= 1e-16) n = normalize(v_normal);
  else n = dot(geometric, geometric) > 0.0 ? normalize(geometric) : vec3(0.0);
  if (dot(n, v) < 0.0) n = -n;
  float n_sun = max(dot(n, SUN), 0.0);
  float n_fill = max(dot(n, FILL), 0.0);
  float n_view = max(dot(n, v), 0.0);
  float hemi = 0.5 + 0.5 * n.z;
  float ambient = mix(0.40, 0.58, hemi);
  bool clear = v_color.a < 0.96;
  float s = max(dot(n, normalize(SUN + v)), 0.0);
  float s2 = s * s, s4 = s2 * s2, s8 = s4 * s4, s16 = s8 * s8;
  float sheen = s16 * s8 * s4 * (clear ? 0.22 : 0.08);
  float fresnel = clear ? pow(1.0 - n_view, 2.5) * 0.14 : 0.0;
  float lit = ambient + 0.40 * n_sun + 0.14 * n_fill + 0.08 * n_view;
  vec3 rgb = min(v_color.rgb * lit + sheen, vec3(1.0));
  float a = (clear ? min(v_color.a + fresnel, 0.92) : v_color.a) * o;
  frag = vec4(rgb * a, a);
}
)";

// Unlike the mesh stage, state replaces the edge colour instead of tinting it, and bits 16, 32 and
// 64 have no effect. Testing `f & 9` against 8 lets hover apply only when bit 1 is clear, so flags
// 9 keep the highlight.
constexpr const char* kEdgeVertex = R"(
out vec3 v_world;
out vec4 v_color;
void main() {
  uint f = flag_of(slot);
  v_world = placed(pos) + origin;
  gl_Position = view_proj * vec4(v_world, 1.0);
  vec4 c = vec4(0.12, 0.14, 0.17, 0.58);
  if ((f & 1u) != 0u) c = highlight;
  if ((f & 9u) == 8u) c = vec4(HOVER, 1.0);
  v_color = c;
  if ((f & 2u) != 0u) gl_Position = AWAY;
}
)";

constexpr const char* kEdgeFragment = R"(
in vec3 v_world;
in vec4 v_color;
out vec4 frag;
void main() {
#ifdef CLIPPED
  if (outside(v_world)) discard;
#endif
  frag = vec4(v_color.rgb * v_color.a, v_color.a);
}
)";

constexpr const char* kPlaneVertex = R"(
out vec3 v_world;
void main() {
  uint f = flag_of(slot);
  v_world = placed(pos) + origin;
  gl_Position = (f & 2u) != 0u ? AWAY : view_proj * vec4(v_world, 1.0);
}
)";

// Keeps the part of the geometry on or behind the plane. With plane (0, 0, 1, -3), a point at z =
// 4 gives 1 and is dropped, while z = 2 gives -1 and stays.
constexpr const char* kPlaneFragment = R"(
in vec3 v_world;
out vec4 frag;
void main() {
  if (dot(plane.xyz, v_world) + plane.w > 0.0) discard;
  frag = vec4(0.0);
}
)";

// Three vertices without any attributes form one triangle reaching to 3, twice the viewport's
// extent, so it covers every pixel with no diagonal seam. Draw exactly three vertices starting at
// 0, because gl_VertexID indexes the array.
constexpr const char* kWipeVertex = R"(
void main() {
  vec2 p[3] = vec2[3](vec2(-1.0, -1.0), vec2(3.0, -1.0), vec2(-1.0, 3.0));
  gl_Position = vec4(p[gl_VertexID], 0.5, 1.0);
}
)";

constexpr const char* kNoColourFragment = R"(
out vec4 frag;
void main() { frag = vec4(0.0); }
)";

// Draws the quad as two triangles sharing the diagonal from corner 0 to corner 2, so `corners`
// must run around the outline. Needs six vertices and no attributes.
constexpr const char* kCapVertex = R"(
void main() {
  int order[6] = int[6](0, 1, 2, 0, 2, 3);
  gl_Position = view_proj * vec4(corners[order[gl_VertexID]].xyz, 1.0);
}
)";

// The sum of whole pixel coordinates divided by 8 has fractions 0, 0.125, 0.25 and so on, so only
// multiples of 8 fall below 0.1. The hatch is tied to the screen and does not move with the
// surface.
constexpr const char* kCapFragment = R"(
out vec4 frag;
void main() {
  // A diagonal hatch in picture pixels: a grey line every 8 pixels of x + y.
  float h = fract((floor(gl_FragCoord.x) + floor(gl_FragCoord.y)) * 0.125);
  float ink = h < 0.1 ? 0.55 : 0.97;
  float o = options.y;
  frag = vec4(ink * o, ink * o, ink * o, o);
}
)";

// Point clouds: one instance per point (`CloudPoint`, 16 bytes), six
// vertices building a screen-space square the fragment stage rounds. The
// cloud's placement is in its own uniform block, so moving a cloud rewrites
// 96 bytes instead of its points.
constexpr const char* kPointBlock = R"(
layout(std140, binding = 2) uniform Points {
  mat4 cloud_to_scene;
  vec4 point;  // size in pixels, opacity, z_min, z_max
  vec4 mode;   // colour mode, picture width, picture height
};
)";

// Multiplying the offset by w cancels the perspective divide, which keeps the size constant in
// pixels: size 4 in an 800-wide picture shifts each side by 0.005, or 2 pixels. `v_world` is the
// point's centre at all six vertices, so clipping keeps or drops a point whole. The height ramp
// uses scene z after placement; an empty or reversed range falls back to the middle colour.
constexpr const char* kPointVertex = R"(
layout(location = 0) in vec3 pos;
layout(location = 1) in vec4 color_in;
out vec3 v_world;
out vec4 v_color;
out vec2 v_corner;
const vec2 CORNERS[6] = vec2[](vec2(-1, -1), vec2(1, -1), vec2(1, 1),
                               vec2(-1, -1), vec2(1, 1), vec2(-1, 1));
vec3 ramp(float t) {
  // Blue at the bottom through green to red at the top.
  return t < 0.5 ? mix(vec3(0.15, 0.35, 0.95), vec3(0.2, 0.8, 0.3), t * 2.0)
                 : mix(vec3(0.2, 0.8, 0.3), vec3(0.95, 0.25, 0.15), t * 2.0 - 1.0);
}
void main() {
  vec4 w = cloud_to_scene * vec4(pos, 1.0);
  v_world = w.xyz;
  vec4 c = view_proj * w;
  v_corner = CORNERS[gl_VertexID];
  c.xy += v_corner * point.x / max(mode.yz, vec2(1.0)) * c.w;
  gl_Position = c;
  vec4 col = color_in;
  if (mode.x > 0.5 && mode.x < 1.5) {
    float span = point.w - point.z;
    col.rgb = ramp(span > 0.0 ? clamp((w.z - point.z) / span, 0.0, 1.0) : 0.5);
  }
  v_color = vec4(col.rgb, col.a * point.y);
}
)";

// Fragments beyond radius 1 are cut, which turns the square into a disc. Modes above 2.5 also fade
// the rim from radius 0.55 outwards. Fully transparent fragments are discarded so that they cannot
// write depth either.
constexpr const char* kPointFragment = R"(
in vec3 v_world;
in vec4 v_color;
in vec2 v_corner;
out vec4 frag;
void main() {
#ifdef CLIPPED
  if (outside(v_world)) discard;
#endif
  float r = length(v_corner);
  if (r > 1.0) discard;
  float a = v_color.a;
  if (mode.x > 2.5) a *= 1.0 - smoothstep(0.55, 1.0, r);
  if (a <= 0.0) discard;
  frag = vec4(v_color.rgb * a, a);
}
)";

// A linked model's lines: ends already in scene space, one colour for all.
constexpr const char* kLinkedLineVertex = R"(
layout(location = 0) in vec3 pos;
out vec3 v_world;
void main() {
  v_world = pos;
  gl_Position = view_proj * vec4(pos, 1.0);
}
)";

// `line_colour` is a plain uniform outside the blocks, so it must be set on each linked program;
// until then it is zero and the lines are invisible.
constexpr const char* kLinkedLineFragment = R"(
layout(location = 0) uniform vec4 line_colour;
in vec3 v_world;
out vec4 frag;
void main() {
#ifdef CLIPPED
  if (outside(v_world)) discard;
#endif
  frag = vec4(line_colour.rgb * line_colour.a, line_colour.a);
}
)";

}  // namespace

std::string source(Stage stage, bool clipped) {
  std::string s = kHead;
  // GLSL requires #version to come first, so the define goes in right after the first newline. It
  // matters only to the mesh, edge, point and linked line fragment stages, and `outside` still
  // checks options.x, so clipping needs both this variant and that switch. Without the define, the
  // mesh stage contains no discard.
  if (clipped) s.insert(s.find('\n') + 1, "#define CLIPPED 1\n");
  switch (stage) {
    case Stage::MeshVertex: return s + kPlacedInputs + kMeshVertex;
    case Stage::MeshFragment: return s + kMeshFragment;
    case Stage::EdgeVertex: return s + kPlacedInputs + kEdgeVertex;
    case Stage::EdgeFragment: return s + kEdgeFragment;
    case Stage::PlaneVertex: return s + kPlacedInputs + kPlaneVertex;
    case Stage::PlaneFragment: return s + kPlaneFragment;
    case Stage::WipeVertex: return s + kWipeVertex;
    case Stage::NoColourFragment: return s + kNoColourFragment;
    case Stage::CapVertex: return s + kCapVertex;
    case Stage::CapFragment: return s + kCapFragment;
    // Both point stages include the same block text, because a block shared between linked stages
    // must be declared identically.
    case Stage::PointVertex: return s + kPointBlock + kPointVertex;
    case Stage::PointFragment: return s + kPointBlock + kPointFragment;
    case Stage::LinkedLineVertex: return s + kLinkedLineVertex;
    case Stage::LinkedLineFragment: return s + kLinkedLineFragment;
  }
  // Reached only for a value outside the listed stages; the result is the head alone, which has no
  // main and cannot link.
  return s;
}

std::string line_vertex_source() {
  // Adding `half_size` before rounding measures from the picture's corner, so snapping also works
  // for odd picture sizes. The 0.25 nudge moves each end inwards before it snaps: a 1-pixel line
  // from 10 to 20 gets centres 10.5 and 19.5, and its caps bring it back to exactly 10 to 20. A
  // zero-length line takes the first branch, and the fallback direction turns it into a square dot
  // instead of dividing by zero.
  return R"(#version 450 core
layout(std140, binding = 0) uniform LineUniforms {
  vec2 center;
  vec2 half_size;
  float scale;
  float pixels_per_point;
  float extra_width;
  float pad;
  vec4 highlight;
};
// The lines, two texels of four words each (ends; colour, width, slot and
// a word of padding), read by the line number: one plain draw of three
// corners a line, since a software rasteriser runs an instanced draw
// instance by instance, which cost more than drawing. A buffer texture
// rather than a storage buffer: the software rasteriser fetches a texel's
// four words at once for all lanes, where it read a storage buffer word by
// word and lane by lane.
layout(binding = 6) uniform usamplerBuffer line_texels;
// The flag byte of each element slot, one texel each.
layout(binding = 7) uniform usamplerBuffer flag_bytes;
flat out vec4 v_color;
// How far inside each of the line's four sides the fragment lies, in
// pixels, half a pixel added: before and after it along its length, left
// and right across it.
noperspective out vec4 v_inside;
float pixel_center(float v, float h) { return floor(v + h) + 0.5 - h; }
float pixel_edge(float v, float h) { return round(v + h) - h; }
void main() {
  int base = (gl_VertexID / 3) * 2;
  uvec4 ends = texelFetch(line_texels, base);
  uvec4 rest = texelFetch(line_texels, base + 1);
  vec2 a = uintBitsToFloat(ends.xy);
  vec2 b = uintBitsToFloat(ends.zw);
  vec4 color_in = unpackUnorm4x8(rest.x);
  float width_in = uintBitsToFloat(rest.y);
  uint slot = rest.z;
  uint f = texelFetch(flag_bytes, int(slot)).r;
  // A hidden element's line folds into one point inside the picture: a
  // triangle of no area, which set-up drops. A corner outside the clip
  // volume would send every triangle of the draw through the software
  // rasteriser's clipping stage (a third more per frame with one element in
  // fifty hidden).
  if ((f & 2u) != 0u) {
    gl_Position = vec4(0.0, 0.0, 0.5, 1.0);
    v_color = vec4(0.0);
    v_inside = vec4(0.0);
    return;
  }
  vec4 c = color_in;
  float w = width_in;
  if ((f & 1u) != 0u) {
    c = highlight;
    w += extra_width;
  } else if ((f & 8u) != 0u) {
    c = vec4(0.25, 0.55, 0.95, 1.0);
    w += 0.5 * extra_width;
  }
  // Thin lines fade instead of thinning below one pixel.
  float px = w * pixels_per_point;
  if (px < 1.0) {
    c.a *= max(px, 0.0);
    px = 1.0;
  }
  float hw = px * 0.5;
  vec2 pa = (a - center) * scale;
  vec2 pb = (b - center) * scale;
  // Axis-parallel lines land on whole pixels, so a 1-pixel line is crisp:
  // every pixel it touches is covered whole.
  bool odd = px <= 1.0 || (int(round(px)) % 2) == 1;
  bool snapped = true;
  if (abs(pa.x - pb.x) < 0.01) {
    float x = odd ? pixel_center(pa.x, half_size.x) : pixel_edge(pa.x, half_size.x);
    float s = sign(pb.y - pa.y) * 0.25;
    pa = vec2(x, pixel_center(pa.y + s, half_size.y));
    pb = vec2(x, pixel_center(pb.y - s, half_size.y));
  } else if (abs(pa.y - pb.y) < 0.01) {
    float y = odd ? pixel_center(pa.y, half_size.y) : pixel_edge(pa.y, half_size.y);
    float s = sign(pb.x - pa.x) * 0.25;
    pa = vec2(pixel_center(pa.x + s, half_size.x), y);
    pb = vec2(pixel_center(pb.x - s, half_size.x), y);
  } else {
    snapped = false;
  }
  vec2 d = pb - pa;
  float len = length(d);
  vec2 dir = len > 1e-6 ? d / len : vec2(1.0, 0.0);
  vec2 n = vec2(-dir.y, dir.x);
  // The line covers a rectangle with square caps (half a width past each
  // end), grown by just under half a pixel so that it reaches every pixel
  // centre the line partly covers and, for a line on whole pixels, no
  // other. One triangle holds it: the base along its right-hand side, one
  // and a half times its length, and the apex in the middle, five half
  // widths to the left, so that the rectangle's far corners lie on the two
  // slanted sides. Pixels inside the triangle but outside the rectangle come
  // out white, which the pass leaves as it is. A base twice the length (and
  // the apex thrice the half width off) covered less, but the rasteriser
  // sorts a triangle into the screen tiles its bounding box crosses, on the
  // calling thread, and a long line's box crossed a third more of them.
  int k = gl_VertexID % 3;
  vec2 half_extent = vec2(0.5 * len + hw, hw);
  // A line on whole pixels (axis-parallel, a whole number of pixels wide)
  // has its sides on pixel borders: no pixel centre outside it is partly
  // covered, and a tight triangle leaves half the pixels to shade.
  bool whole = snapped && px == floor(px);
  vec2 r = half_extent + (whole ? 0.1 : 0.49);
  vec2 local = k == 0   ? vec2(-1.5 * r.x, -r.y)
               : k == 1 ? vec2(1.5 * r.x, -r.y)
                        : vec2(0.0, 5.0 * r.y);
  v_inside = (half_extent + 0.5).xxyy + vec4(local.x, -local.x, local.y, -local.y);
  vec2 corner = 0.5 * (pa + pb) + dir * local.x + n * local.y;
  gl_Position = vec4(corner / half_size, 0.5, 1.0);
  v_color = c;
}
)";
}

// The swizzled min takes the nearer end and the nearer side, giving coverage along and across the
// line. Black at a quarter coverage comes out as 0.75 grey. Because the darker value is kept, draw
// order does not matter and overlapping lines do not add up: two half-covering black lines leave
// 0.5. Names and qualifiers of the inputs must match the outputs of `line_vertex_source`.
std::string line_fragment_source() {
  return R"(#version 450 core
flat in vec4 v_color;
noperspective in vec4 v_inside;
layout(location = 0) out vec4 frag;
// The share of the pixel the line's rectangle covers, taken apart along
// and across it: exact for a line on whole pixels, a close estimate for a
// slanted one, at one sample a pixel instead of a multisampled picture and
// its resolve.
void main() {
  vec2 cover = clamp(min(v_inside.xz, v_inside.yw), 0.0, 1.0);
  float a = v_color.a * cover.x * cover.y;
  // Rounding of the interpolated place must not dim a whole pixel.
  if (cover.x * cover.y > 0.995) a = v_color.a;
  // The line as it looks over the white paper; the pass keeps the darker.
  frag = vec4(mix(vec3(1.0), v_color.rgb, a), 1.0);
}
)";
}

}  // namespace dorvek::gl_shaders
