#include "src/model/dxf_import/dxf_reader.hpp"

#include <charconv>
#include <cmath>
#include <numbers>
#include <optional>
#include <string_view>

#include "src/i18n/tr.hpp"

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

struct Builder {
  DxfDrawing drawing;
  double scale = 1;
  void segment(double x1, double y1, double x2, double y2) {
    if (!std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) || !std::isfinite(y2))
      return;
    if (x1 == x2 && y1 == y2) return;
    if (drawing.segments_mm.size() >= kMaxDxfSegments) return;
    drawing.segments_mm.push_back({{{x1 * scale, y1 * scale}, {x2 * scale, y2 * scale}}});
  }
  void arc(double cx, double cy, double r, double from_deg, double to_deg) {
    if (!(r > 0) || !std::isfinite(r) || !std::isfinite(from_deg) || !std::isfinite(to_deg)) {
      ++drawing.skipped_entities;
      return;
    }
    double sweep = std::fmod(to_deg - from_deg, 360.0);
    if (sweep <= 0) sweep += 360;  // arcs run counter-clockwise; equal angles are a circle
    const int pieces = std::max(1, static_cast<int>(std::ceil(sweep / (360.0 / 32))));
    const double a0 = from_deg * std::numbers::pi / 180,
                 step = sweep * std::numbers::pi / 180 / pieces;
    for (int k = 0; k < pieces; ++k)
      segment(cx + r * std::cos(a0 + k * step), cy + r * std::sin(a0 + k * step),
              cx + r * std::cos(a0 + (k + 1) * step), cy + r * std::sin(a0 + (k + 1) * step));
  }
};

// One entity: its type and its pairs up to the next entity.
void entity(Builder& b, std::string_view type, std::span<const Pair> body) {
  const auto first = [&](int code) {
    for (const Pair& p : body)
      if (p.code == code) return number(p.value);
    return static_cast<double>(NAN);
  };
  if (type == "LINE") {
    b.segment(first(10), first(20), first(11), first(21));
  } else if (type == "LWPOLYLINE") {
    std::vector<std::array<double, 2>> points;
    bool closed = false;
    for (const Pair& p : body) {
      if (p.code == 70) closed = (integer(p.value) & 1) != 0;
      if (p.code == 10) points.push_back({number(p.value), NAN});
      if (p.code == 20 && !points.empty()) points.back()[1] = number(p.value);
    }
    for (std::size_t k = 0; k + 1 < points.size(); ++k)
      b.segment(points[k][0], points[k][1], points[k + 1][0], points[k + 1][1]);
    if (closed && points.size() > 2)
      b.segment(points.back()[0], points.back()[1], points[0][0], points[0][1]);
  } else if (type == "CIRCLE") {
    b.arc(first(10), first(20), first(40), 0, 360);
  } else if (type == "ARC") {
    b.arc(first(10), first(20), first(40), first(50), first(51));
  } else {
    ++b.drawing.skipped_entities;
  }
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
  Builder b;
  std::string_view section;
  bool any_section = false;
  for (std::size_t k = 0; k < pairs->size(); ++k) {
    const Pair& p = (*pairs)[k];
    if (p.code == 0 && p.value == "SECTION" && k + 1 < pairs->size() && (*pairs)[k + 1].code == 2) {
      section = (*pairs)[k + 1].value;
      any_section = true;
      ++k;
      continue;
    }
    if (p.code == 0 && p.value == "ENDSEC") {
      section = {};
      continue;
    }
    if (section == "HEADER" && p.code == 9 && p.value == "$INSUNITS" && k + 1 < pairs->size())
      b.scale = millimetres_per_unit(integer((*pairs)[k + 1].value));
    if (section == "ENTITIES" && p.code == 0) {
      std::size_t end = k + 1;
      while (end < pairs->size() && (*pairs)[end].code != 0) ++end;
      entity(b, p.value, std::span(*pairs).subspan(k + 1, end - k - 1));
      k = end - 1;
    }
  }
  if (!any_section) return std::unexpected(std::string(tr("Файл не похож на DXF (ASCII).")));
  if (b.drawing.segments_mm.empty())
    return std::unexpected(std::string(tr("В чертеже DXF нет линий, дуг или полилиний.")));
  return std::move(b.drawing);
}

}  // namespace dorvek
