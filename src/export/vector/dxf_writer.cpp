#include "src/export/vector/dxf_writer.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace dorvek {

namespace {

constexpr double kDegreesPerRadian = 57.29577951308232;
constexpr std::uint64_t kFirstHandle = 0x100;

// Upper-case hexadecimal without leading zeros, as handles are written.
std::string handle_text(std::uint64_t handle) {
  char hex[17];
  const auto [end, error] = std::to_chars(hex, hex + sizeof hex, handle, 16);
  std::string text(hex, end);
  for (char& c : text) c = static_cast<char>(c >= 'a' && c <= 'f' ? c - 'a' + 'A' : c);
  return text;
}

class DxfOut {
 public:
  std::string body;
  std::uint64_t handle = kFirstHandle;

  void line(std::string_view text) {
    body += text;
    body += '\n';
  }
  void pair(std::string_view code, std::string_view value) { line(code), line(value); }
  void fixed(std::string_view code, double value, int decimals) {
    line(code);
    if (std::isnan(value)) return line("NaN");
    if (std::isinf(value)) return line(value < 0 ? "-inf" : "inf");
    char buffer[400];
    const auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    line(error == std::errc() ? std::string_view(buffer, end) : std::string_view("NaN"));
  }
  void point(std::string_view x_code, std::string_view y_code, std::string_view z_code,
             const DrawingPoint& p) {
    fixed(x_code, p[0], 3);
    fixed(y_code, p[1], 3);
    pair(z_code, "0");
  }
  void start(std::string_view type, std::string_view layer, std::string_view subclass) {
    pair("0", type);
    pair("5", handle_text(handle++));
    pair("100", "AcDbEntity");
    pair("8", layer);
    pair("100", subclass);
  }

  void entity_line(std::string_view layer, const DrawingPoint& a, const DrawingPoint& b) {
    if (!finite_point(a) || !finite_point(b)) return;
    start("LINE", layer, "AcDbLine");
    point("10", "20", "30", a);
    point("11", "21", "31", b);
  }
  void circle(std::string_view layer, const DrawingPoint& centre, double radius) {
    if (!finite_point(centre) || !std::isfinite(radius)) return;
    circle_body("CIRCLE", layer, centre, radius);
  }
  void arc(std::string_view layer, const DrawingArc& arc) {
    if (!finite_arc(arc)) return;
    circle_body("ARC", layer, arc.centre, arc.radius);
    pair("100", "AcDbArc");
    fixed("50", degrees_0_360(arc.start_angle), 6);
    fixed("51", degrees_0_360(arc.start_angle + arc.sweep), 6);
  }
  void text(std::string_view layer, const DrawingPoint& at, double height, std::string_view text,
            bool centred) {
    if (!finite_point(at)) return;
    start("TEXT", layer, "AcDbText");
    point("10", "20", "30", at);
    fixed("40", height, 1);
    // A line break would end the value's line and shift every group after
    // it, and readers split lines at other control characters too: each
    // becomes a space.
    std::string one_line(text);
    for (char& c : one_line) {
      const auto byte = static_cast<unsigned char>(c);
      if (byte < 0x20 || byte == 0x7f) c = ' ';
    }
    pair("1", one_line);
    if (centred) {
      pair("72", "1");
      point("11", "21", "31", at);
    }
    pair("100", "AcDbText");
    if (centred) pair("73", "2");
  }

 private:
  void circle_body(std::string_view type, std::string_view layer, const DrawingPoint& centre,
                   double radius) {
    start(type, layer, "AcDbCircle");
    point("10", "20", "30", centre);
    fixed("40", radius, 3);
  }
  static double degrees_0_360(double radians) {
    double degrees = std::fmod(radians * kDegreesPerRadian, 360.0);
    if (degrees < 0) degrees += 360.0;
    return degrees;
  }
};

}  // namespace

std::string write_dxf(const VectorDrawing& drawing) {
  DxfOut out;
  for (const VectorSegment& s : drawing.segments) {
    out.entity_line(s.cut ? "CUT" : "PROJECTION", s.start, s.end);
  }
  for (const DetailLine& line : drawing.detail_lines) out.entity_line("DETAIL", line.a, line.b);
  for (const DimensionFigure& figure : drawing.dimensions) {
    for (const auto& s : figure.segments) {
      out.entity_line("DIMENSION", {s[0], s[1]}, {s[2], s[3]});
    }
    if (figure.arc) out.arc("DIMENSION", *figure.arc);
    out.text("DIMENSION", figure.label_at, 150.0, figure.label, false);
  }
  for (const TextNote& note : drawing.text_notes) {
    const std::vector<std::string_view> lines = text_lines(note.text);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (lines[i].empty()) continue;
      const double y = note.at[1] + (static_cast<double>(i) * -180.0) * 1.2;
      out.text("TEXT", {note.at[0], y}, 180.0, lines[i], false);
    }
  }
  for (const GridLine& grid : drawing.grids) {
    if (!finite_point(grid.a) || !finite_point(grid.b)) continue;  // axis and bubbles go together
    out.entity_line("GRID", grid.a, grid.b);
    for (const DrawingPoint& end : {grid.a, grid.b}) {
      out.circle("GRID", end, 250.0);
      out.text("GRID", end, 150.0, grid.label, true);
    }
  }

  DxfOut file;
  file.pair("0", "SECTION");
  file.pair("2", "HEADER");
  file.pair("9", "$ACADVER");
  file.pair("1", "AC1021");
  file.pair("9", "$INSUNITS");
  file.pair("70", "4");
  file.pair("9", "$MEASUREMENT");
  file.pair("70", "1");
  file.pair("9", "$HANDSEED");
  file.pair("5", handle_text(out.handle));
  file.pair("0", "ENDSEC");
  file.pair("0", "SECTION");
  file.pair("2", "ENTITIES");
  file.body += out.body;
  file.pair("0", "ENDSEC");
  file.pair("0", "EOF");
  return std::move(file.body);
}

std::string export_lines_dxf(std::span<const VectorSegment> segments) {
  VectorDrawing drawing;
  drawing.segments = segments;
  return write_dxf(drawing);
}

}  // namespace dorvek
