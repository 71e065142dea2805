#include "src/model/dxf_import/dxf_reader.hpp"

#include <cctype>
#include <charconv>
#include <cmath>
#include <map>
#include <numbers>
#include <optional>
#include <string_view>

#include <iconv.h>

#include "src/i18n/tr.hpp"
#include "src/i18n/unicode_text.hpp"

namespace dorvek {
namespace {

struct Pair {
  int code = 0;
  std::string_view value;
};

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

// The file as group-code and value pairs; nothing when a code line is not
// a number.
std::optional<std::vector<Pair>> pairs_of(std::string_view text) {
  std::vector<Pair> out;
  std::size_t at = 0;
  const auto next_line = [&]() -> std::optional<std::string_view> {
    if (at >= text.size()) return std::nullopt;
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(at, end - at);
    at = end + 1;
    return trimmed(line);
  };
  while (true) {
    const auto code_line = next_line();
    if (!code_line) break;
    if (code_line->empty() && at >= text.size()) break;
    const auto value = next_line();
    int code = 0;
    const auto [end, error] =
        std::from_chars(code_line->data(), code_line->data() + code_line->size(), code);
    if (error != std::errc() || end != code_line->data() + code_line->size() || !value)
      return std::nullopt;
    out.push_back({code, *value});
  }
  return out;
}

double number(std::string_view v) {
  double out = NAN;
  if (!v.empty() && v[0] == '+') v.remove_prefix(1);
  const auto [end, error] = std::from_chars(v.data(), v.data() + v.size(), out);
  return error == std::errc() && end == v.data() + v.size() ? out : NAN;
}

// An integer value (flags, unit codes); 0 when the text is no integer.
int integer(std::string_view v) {
  int out = 0;
  const auto [end, error] = std::from_chars(v.data(), v.data() + v.size(), out);
  return error == std::errc() && end == v.data() + v.size() ? out : 0;
}

// Millimetres per drawing unit for the $INSUNITS codes of lengths; 1 for
// "unitless" and for anything else.
double millimetres_per_unit(int units) {
  switch (units) {
    case 1: return 25.4;   // inches
    case 2: return 304.8;  // feet
    case 4: return 1;      // millimetres
    case 5: return 10;     // centimetres
    case 6: return 1000;   // metres
    case 14: return 100;   // decimetres
    default: return 1;
  }
}

std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// One entity: its type and its pairs up to the next entity.
struct Entity {
  std::string_view type;
  std::span<const Pair> body;

  double first(int code, double fallback = NAN) const {
    for (const Pair& p : body)
      if (p.code == code) return number(p.value);
    return fallback;
  }
  int flags(int code) const {
    for (const Pair& p : body)
      if (p.code == code) return integer(p.value);
    return 0;
  }
  std::string_view text(int code) const {
    for (const Pair& p : body)
      if (p.code == code) return p.value;
    return {};
  }
  // Its own coordinates are in a mirrored plane (extrusion towards -Z):
  // what the drawing shows is their mirror image in x.
  bool mirrored() const { return first(230, 1) < 0; }
  bool in_paper_space() const { return flags(67) == 1; }
};

struct Block {
  std::array<double, 2> base{};
  std::vector<Entity> entities;
};

// x' = a x + b y + tx, y' = c x + d y + ty.
struct Affine {
  double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
  std::array<double, 2> operator()(double x, double y) const {
    return {a * x + b * y + tx, c * x + d * y + ty};
  }
  // This after `inner`.
  Affine after(const Affine& inner) const {
    return {a * inner.a + b * inner.c,        a * inner.b + b * inner.d,
            c * inner.a + d * inner.c,        c * inner.b + d * inner.d,
            a * inner.tx + b * inner.ty + tx, c * inner.tx + d * inner.ty + ty};
  }
};

constexpr Affine kMirrorX{-1, 0, 0, 1, 0, 0};

// One vertex of a polyline: the point and the bulge towards the next (the
// tangent of a quarter of the arc's angle; 0 straight).
struct Vertex {
  double x = NAN, y = NAN, bulge = 0;
};

// The text codes of TEXT and ATTRIB values: %%d degrees, %%p plus-minus,
// %%c diameter, %%% a percent sign; the under- and overline switches go.
std::string plain_single_line(std::string_view in) {
  std::string out;
  for (std::size_t k = 0; k < in.size(); ++k) {
    if (in[k] == '%' && k + 2 < in.size() && in[k + 1] == '%') {
      const char code = static_cast<char>(std::tolower(static_cast<unsigned char>(in[k + 2])));
      k += 2;
      if (code == 'd')
        out += "°";
      else if (code == 'p')
        out += "±";
      else if (code == 'c')
        out += "⌀";
      else if (code == '%')
        out += '%';
      continue;
    }
    out += in[k];
  }
  return out;
}

// The paragraphs of an MTEXT value without its formatting codes: \P a new
// paragraph, \~ a space, \\ \{ \} the characters themselves, \S stacked
// fractions as a/b; font, height, width, colour, alignment and tracking
// codes (up to their ';'), the on/off switches and the grouping braces go.
std::string plain_mtext(std::string_view in) {
  std::string out;
  for (std::size_t k = 0; k < in.size(); ++k) {
    const char ch = in[k];
    if (ch == '{' || ch == '}') continue;
    if (ch != '\\' || k + 1 >= in.size()) {
      out += ch;
      continue;
    }
    const char code = in[++k];
    switch (code) {
      case 'P': out += '\n'; break;
      case '~': out += ' '; break;
      case '\\':
      case '{':
      case '}': out += code; break;
      case 'L':
      case 'l':
      case 'O':
      case 'o':
      case 'K':
      case 'k': break;
      case 'S': {
        const std::size_t end = in.find(';', k + 1);
        const std::string_view stacked =
            in.substr(k + 1, end == std::string_view::npos ? std::string_view::npos : end - k - 1);
        for (const char s : stacked) out += (s == '^' || s == '#') ? '/' : s;
        k = end == std::string_view::npos ? in.size() : end;
        break;
      }
      case 'f':
      case 'F':
      case 'H':
      case 'W':
      case 'Q':
      case 'T':
      case 'A':
      case 'C':
      case 'c':
      case 'p': {
        const std::size_t end = in.find(';', k + 1);
        k = end == std::string_view::npos ? in.size() : end;
        break;
      }
      default:
        // \U+XXXX and anything unknown stay for the next step.
        out += '\\';
        out += code;
    }
  }
  return out;
}

// \U+XXXX escapes (how writers put characters outside the code page).
std::string with_unicode_escapes(std::string_view in) {
  std::string out;
  for (std::size_t k = 0; k < in.size(); ++k) {
    if (in[k] == '\\' && k + 6 < in.size() && (in[k + 1] == 'U' || in[k + 1] == 'u') &&
        in[k + 2] == '+') {
      std::uint32_t cp = 0;
      const auto [end, error] = std::from_chars(in.data() + k + 3, in.data() + k + 7, cp, 16);
      if (error == std::errc() && end == in.data() + k + 7 && cp != 0 &&
          !(cp >= 0xd800 && cp <= 0xdfff)) {
        append_utf8(out, static_cast<char32_t>(cp));
        k += 6;
        continue;
      }
    }
    out += in[k];
  }
  return out;
}

// Bytes that are not UTF-8 are in the drawing's code page ($DWGCODEPAGE,
// "ANSI_1251" and the like; drawings before AutoCAD 2007 write it).
std::string as_utf8(std::string_view text, std::string_view code_page) {
  if (is_valid_utf8(text)) return std::string(text);
  std::string source = "WINDOWS-1252";
  if (code_page.size() > 5 && upper(code_page.substr(0, 5)) == "ANSI_")
    source = "WINDOWS-" + std::string(code_page.substr(5));
  iconv_t cd = iconv_open("UTF-8", source.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return to_valid_utf8_lossy(text);
  std::string in(text), out(text.size() * 4 + 4, '\0');
  char* in_ptr = in.data();
  char* out_ptr = out.data();
  std::size_t in_left = in.size(), out_left = out.size();
  const bool ok = iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left) != static_cast<std::size_t>(-1);
  iconv_close(cd);
  if (!ok) return to_valid_utf8_lossy(text);
  out.resize(out.size() - out_left);
  return out;
}

class Walker {
 public:
  Walker(const std::map<std::string, Block>& blocks, std::string_view code_page)
      : blocks_(blocks), code_page_(code_page) {}

  void walk(std::span<const Entity> entities, const Affine& t, int depth) {
    for (std::size_t k = 0; k < entities.size(); ++k) {
      const Entity& e = entities[k];
      if (depth > 0 && ++expanded_ > kMaxDxfExpandedEntities) {
        ++drawing.skipped_entities;
        return;
      }
      if (e.type == "VERTEX" || e.type == "SEQEND") continue;  // read with their POLYLINE
      if (e.in_paper_space()) {
        ++drawing.skipped_entities;
        continue;
      }
      const Affine local = e.mirrored() ? t.after(kMirrorX) : t;
      if (e.type == "POLYLINE") {
        std::vector<Vertex> vertices;
        std::size_t end = k + 1;
        for (; end < entities.size() && entities[end].type == "VERTEX"; ++end) {
          const Entity& v = entities[end];
          // Spline frame points (16) and the faces of a polyface mesh (128
          // without 64) are not points of the line.
          const int vflags = v.flags(70);
          if ((vflags & 16) || ((vflags & 128) && !(vflags & 64))) continue;
          vertices.push_back({v.first(10), v.first(20), v.first(42, 0)});
        }
        if (end < entities.size() && entities[end].type == "SEQEND") ++end;
        k = end - 1;
        // Polygon meshes (16) and polyface meshes (64) are surfaces.
        if (e.flags(70) & (16 | 64)) {
          ++drawing.skipped_entities;
          continue;
        }
        polyline(local, vertices, (e.flags(70) & 1) != 0);
      } else if (e.type == "LINE") {
        // Its points are in world coordinates whatever its extrusion.
        segment(t, {e.first(10), e.first(20)}, {e.first(11), e.first(21)});
      } else if (e.type == "LWPOLYLINE") {
        std::vector<Vertex> vertices;
        for (const Pair& p : e.body) {
          if (p.code == 10) vertices.push_back({number(p.value), NAN, 0});
          if (p.code == 20 && !vertices.empty()) vertices.back().y = number(p.value);
          if (p.code == 42 && !vertices.empty()) vertices.back().bulge = number(p.value);
        }
        polyline(local, vertices, (e.flags(70) & 1) != 0);
      } else if (e.type == "CIRCLE") {
        arc(local, e.first(10), e.first(20), e.first(40), 0, 360);
      } else if (e.type == "ARC") {
        arc(local, e.first(10), e.first(20), e.first(40), e.first(50), e.first(51));
      } else if (e.type == "TEXT" || e.type == "ATTRIB") {
        // An invisible attribute (flag 1) shows nothing.
        if (e.type == "ATTRIB" && (e.flags(70) & 1)) continue;
        label(local, e.first(10), e.first(20), plain_single_line(e.text(1)));
      } else if (e.type == "MTEXT") {
        // Long texts come in pieces of 250 characters (code 3) before the last (code 1).
        std::string whole;
        for (const Pair& p : e.body)
          if (p.code == 3) whole += p.value;
        whole += e.text(1);
        label(local, e.first(10), e.first(20), plain_mtext(whole));
      } else if (e.type == "INSERT") {
        insert(e, local, depth);
        // Its attributes (66 = 1) follow it up to a SEQEND, placed already.
        if (e.flags(66) == 1) {
          std::size_t end = k + 1;
          for (; end < entities.size() && entities[end].type == "ATTRIB"; ++end) {
            const Entity& a = entities[end];
            if (a.flags(70) & 1) continue;
            label(a.mirrored() ? t.after(kMirrorX) : t, a.first(10), a.first(20),
                  plain_single_line(a.text(1)));
          }
          if (end < entities.size() && entities[end].type == "SEQEND") ++end;
          k = end - 1;
        }
      } else if (e.type == "ATTDEF") {
        // The template of an attribute: what a placement shows is its ATTRIB.
        if (depth == 0) ++drawing.skipped_entities;
      } else {
        ++drawing.skipped_entities;
      }
    }
  }

  DxfDrawing drawing;

 private:
  void segment(const Affine& t, std::array<double, 2> p, std::array<double, 2> q) {
    const auto [x1, y1] = t(p[0], p[1]);
    const auto [x2, y2] = t(q[0], q[1]);
    if (!std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) || !std::isfinite(y2))
      return;
    if (x1 == x2 && y1 == y2) return;
    if (drawing.segments_mm.size() >= kMaxDxfSegments) return;
    drawing.segments_mm.push_back({{{x1, y1}, {x2, y2}}});
  }

  // Chords of the arc from `from_deg` counter-clockwise to `to_deg` (equal
  // angles: the whole circle), each at most 1/32 of a turn.
  void arc(const Affine& t, double cx, double cy, double r, double from_deg, double to_deg) {
    if (!(r > 0) || !std::isfinite(r) || !std::isfinite(cx) || !std::isfinite(cy) ||
        !std::isfinite(from_deg) || !std::isfinite(to_deg)) {
      ++drawing.skipped_entities;
      return;
    }
    double sweep = std::fmod(to_deg - from_deg, 360.0);
    if (sweep <= 0) sweep += 360;
    chords(t, cx, cy, r, from_deg * std::numbers::pi / 180, sweep * std::numbers::pi / 180);
  }

  void chords(const Affine& t, double cx, double cy, double r, double a0, double sweep) {
    const int pieces =
        std::max(1, static_cast<int>(std::ceil(std::abs(sweep) / (2 * std::numbers::pi / 32))));
    const double step = sweep / pieces;
    for (int k = 0; k < pieces; ++k)
      segment(t, {cx + r * std::cos(a0 + k * step), cy + r * std::sin(a0 + k * step)},
              {cx + r * std::cos(a0 + (k + 1) * step), cy + r * std::sin(a0 + (k + 1) * step)});
  }

  // Straight from p to q, or the arc the bulge asks for: its included angle
  // is 4 atan(bulge), counter-clockwise when positive.
  void bulged(const Affine& t, const Vertex& p, const Vertex& q) {
    const double dx = q.x - p.x, dy = q.y - p.y, chord = std::hypot(dx, dy);
    if (!std::isfinite(p.bulge) || std::abs(p.bulge) < 1e-9 || !(chord > 0)) {
      segment(t, {p.x, p.y}, {q.x, q.y});
      return;
    }
    const double angle = 4 * std::atan(p.bulge);
    const double r = chord / (2 * std::sin(std::abs(angle) / 2));
    // The centre lies off the chord's middle, to the left for a positive bulge.
    const double mid_x = (p.x + q.x) / 2, mid_y = (p.y + q.y) / 2;
    const double off = r * std::cos(std::abs(angle) / 2) * (p.bulge > 0 ? 1 : -1);
    const double cx = mid_x - dy / chord * off, cy = mid_y + dx / chord * off;
    const double a0 = std::atan2(p.y - cy, p.x - cx);
    chords(t, cx, cy, r, a0, angle);
  }

  void polyline(const Affine& t, const std::vector<Vertex>& vertices, bool closed) {
    if (vertices.size() < 2) {
      ++drawing.skipped_entities;
      return;
    }
    for (std::size_t k = 0; k + 1 < vertices.size(); ++k) bulged(t, vertices[k], vertices[k + 1]);
    if (closed && vertices.size() > 2) bulged(t, vertices.back(), vertices.front());
  }

  void label(const Affine& t, double x, double y, const std::string& raw) {
    std::string text = as_utf8(with_unicode_escapes(raw), code_page_);
    const std::string_view kept = trim_unicode_whitespace(text);
    const auto [px, py] = t(x, y);
    if (kept.empty() || !std::isfinite(px) || !std::isfinite(py) ||
        drawing.labels.size() >= kMaxDxfLabels) {
      ++drawing.skipped_entities;
      return;
    }
    drawing.labels.push_back({{px, py}, std::string(kept)});
  }

  // The block's entities, moved from its base point to the placement,
  // scaled, turned and repeated over the placement's columns and rows.
  void insert(const Entity& e, const Affine& t, int depth) {
    const auto found = blocks_.find(upper(e.text(2)));
    if (found == blocks_.end() || depth >= kMaxDxfBlockDepth) {
      ++drawing.skipped_entities;
      return;
    }
    const Block& block = found->second;
    const double sx = e.first(41, 1), sy = e.first(42, 1);
    const double turn = e.first(50, 0) * std::numbers::pi / 180;
    const double x = e.first(10, 0), y = e.first(20, 0);
    const int columns = std::max(1, e.flags(70)), rows = std::max(1, e.flags(71));
    const double column_gap = e.first(44, 0), row_gap = e.first(45, 0);
    if (!std::isfinite(sx) || !std::isfinite(sy) || !std::isfinite(turn) || !std::isfinite(x) ||
        !std::isfinite(y) || sx == 0 || sy == 0 ||
        static_cast<std::uint64_t>(columns) * static_cast<std::uint64_t>(rows) >
            kMaxDxfExpandedEntities) {
      ++drawing.skipped_entities;
      return;
    }
    const double cos_t = std::cos(turn), sin_t = std::sin(turn);
    for (int row = 0; row < rows; ++row)
      for (int column = 0; column < columns; ++column) {
        // Scale about the base point, offset by the cell, turn, then move.
        const double ox = column * column_gap, oy = row * row_gap;
        const Affine placed{
            cos_t * sx,
            -sin_t * sy,
            sin_t * sx,
            cos_t * sy,
            x + cos_t * (ox - sx * block.base[0]) - sin_t * (oy - sy * block.base[1]),
            y + sin_t * (ox - sx * block.base[0]) + cos_t * (oy - sy * block.base[1])};
        walk(block.entities, t.after(placed), depth + 1);
        if (expanded_ > kMaxDxfExpandedEntities) return;
      }
  }

  const std::map<std::string, Block>& blocks_;
  std::string_view code_page_;
  std::uint64_t expanded_ = 0;
};

// The entities of a section (or a block's) from pairs[begin, end): each
// starts at a code 0.
std::vector<Entity> entities_of(std::span<const Pair> pairs) {
  std::vector<Entity> out;
  for (std::size_t k = 0; k < pairs.size(); ++k) {
    if (pairs[k].code != 0) continue;
    std::size_t end = k + 1;
    while (end < pairs.size() && pairs[end].code != 0) ++end;
    out.push_back({pairs[k].value, pairs.subspan(k + 1, end - k - 1)});
    k = end - 1;
  }
  return out;
}

// BLOCK ... ENDBLK groups of the BLOCKS section, by upper-case name. An
// external reference (flag 4) has its contents in another file: absent.
std::map<std::string, Block> blocks_of(std::span<const Entity> entities) {
  std::map<std::string, Block> out;
  for (std::size_t k = 0; k < entities.size(); ++k) {
    if (entities[k].type != "BLOCK") continue;
    std::size_t end = k + 1;
    while (end < entities.size() && entities[end].type != "ENDBLK") ++end;
    const Entity& head = entities[k];
    if (!(head.flags(70) & 4)) {
      Block block;
      block.base = {head.first(10, 0), head.first(20, 0)};
      if (!std::isfinite(block.base[0]) || !std::isfinite(block.base[1])) block.base = {0, 0};
      block.entities.assign(entities.begin() + static_cast<std::ptrdiff_t>(k + 1),
                            entities.begin() + static_cast<std::ptrdiff_t>(end));
      out.emplace(upper(head.text(2)), std::move(block));
    }
    k = end;
  }
  return out;
}

}  // namespace

std::expected<DxfDrawing, std::string> read_dxf(std::span<const std::uint8_t> bytes) {
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (text.starts_with("AutoCAD Binary DXF"))
    return std::unexpected(
        std::string(tr("Двоичный DXF не читается: сохраните чертёж как DXF ASCII.")));
  const auto pairs = pairs_of(text);
  if (!pairs || pairs->empty() || (*pairs)[0].code != 0)
    return std::unexpected(std::string(tr("Файл не похож на DXF (ASCII).")));
  double scale = 1;
  std::string_view code_page;
  std::vector<Entity> model_space;
  std::map<std::string, Block> blocks;
  bool any_section = false;
  const std::span<const Pair> all(*pairs);
  for (std::size_t k = 0; k < all.size(); ++k) {
    if (!(all[k].code == 0 && all[k].value == "SECTION" && k + 1 < all.size() &&
          all[k + 1].code == 2))
      continue;
    any_section = true;
    const std::string_view name = all[k + 1].value;
    std::size_t end = k + 2;
    while (end < all.size() && !(all[end].code == 0 && all[end].value == "ENDSEC")) ++end;
    const std::span<const Pair> body = all.subspan(k + 2, end - k - 2);
    if (name == "HEADER") {
      for (std::size_t h = 0; h + 1 < body.size(); ++h) {
        if (body[h].code != 9) continue;
        if (body[h].value == "$INSUNITS") scale = millimetres_per_unit(integer(body[h + 1].value));
        if (body[h].value == "$DWGCODEPAGE") code_page = body[h + 1].value;
      }
    } else if (name == "ENTITIES") {
      model_space = entities_of(body);
    } else if (name == "BLOCKS") {
      blocks = blocks_of(entities_of(body));
    }
    k = end;
  }
  if (!any_section) return std::unexpected(std::string(tr("Файл не похож на DXF (ASCII).")));
  Walker walker(blocks, code_page);
  walker.walk(model_space, Affine{scale, 0, 0, scale, 0, 0}, 0);
  if (walker.drawing.segments_mm.empty() && walker.drawing.labels.empty())
    return std::unexpected(std::string(tr("В чертеже DXF нет линий, дуг, полилиний или текстов.")));
  return std::move(walker.drawing);
}

}  // namespace dorvek
