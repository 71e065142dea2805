#include "src/export/vector/dxf_writer.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include <tbb/parallel_for.h>

namespace dorvek {

namespace {

constexpr double kDegreesPerRadian = 57.29577951308232;
constexpr std::uint64_t kFirstHandle = 0x100;

// Upper-case hexadecimal without leading zeros, as handles are written.
struct HandleText {
  char hex[17];
  std::size_t size = 0;
  std::string_view view() const { return {hex, size}; }
};

HandleText handle_text(std::uint64_t handle) {
  HandleText text;
  const auto [end, error] = std::to_chars(text.hex, text.hex + sizeof text.hex, handle, 16);
  text.size = static_cast<std::size_t>(end - text.hex);
  for (std::size_t i = 0; i < text.size; ++i) {
    const char c = text.hex[i];
    text.hex[i] = static_cast<char>(c >= 'a' && c <= 'f' ? c - 'a' + 'A' : c);
  }
  return text;
}

// `value` with exactly three decimals, correctly rounded, as to_chars
// writes it, without its general path for the common case: the value times
// 1000 rounds to the same whole number as the exact decimal unless it lies
// within the product's rounding error of a half, which goes the long way.
// Writes at `at`, which has room for 400 characters; returns the new end.
char* put_fixed3(char* at, double value) {
  const double scaled = value * 1000.0;
  const double whole = std::nearbyint(scaled);
  const double off = std::fabs(std::fabs(scaled - whole) - 0.5);
  if (!(std::fabs(scaled) < 9e15) || off <= std::fabs(scaled) * 4e-16 + 1e-12) {
    const auto [end, error] = std::to_chars(at, at + 400, value, std::chars_format::fixed, 3);
    return error == std::errc() ? end : at;
  }
  if (std::signbit(value)) *at++ = '-';
  const auto thousandths = static_cast<std::uint64_t>(std::fabs(whole));
  at = std::to_chars(at, at + 32, thousandths / 1000).ptr;
  const auto rest = static_cast<unsigned>(thousandths % 1000);
  at[0] = '.';
  at[1] = static_cast<char>('0' + rest / 100);
  at[2] = static_cast<char>('0' + rest / 10 % 10);
  at[3] = static_cast<char>('0' + rest % 10);
  return at + 4;
}

void append_fixed3(std::string& out, double value) {
  char buffer[400];
  out.append(buffer, put_fixed3(buffer, value));
}

char* put_text(char* at, std::string_view text) {
  std::memcpy(at, text.data(), text.size());
  return at + text.size();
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
    if (decimals == 3 && std::isfinite(value)) {
      append_fixed3(body, value);
      body += '\n';
      return;
    }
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
    pair("5", handle_text(handle++).view());
    pair("100", "AcDbEntity");
    pair("8", layer);
    pair("100", subclass);
  }

  // The same lines as start() and point() give, composed in one buffer:
  // a view's file is mostly these.
  void entity_line(std::string_view layer, const DrawingPoint& a, const DrawingPoint& b) {
    if (!finite_point(a) || !finite_point(b)) return;
    char buffer[2048];
    char* at = put_text(buffer, "0\nLINE\n5\n");
    at = put_text(at, handle_text(handle++).view());
    at = put_text(at, "\n100\nAcDbEntity\n8\n");
    at = put_text(at, layer.substr(0, 64));
    at = put_text(at, "\n100\nAcDbLine\n10\n");
    at = put_fixed3(at, a[0]);
    at = put_text(at, "\n20\n");
    at = put_fixed3(at, a[1]);
    at = put_text(at, "\n30\n0\n11\n");
    at = put_fixed3(at, b[0]);
    at = put_text(at, "\n21\n");
    at = put_fixed3(at, b[1]);
    at = put_text(at, "\n31\n0\n");
    body.append(buffer, at);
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

// The LINE entities of the segments, which are most of a view's file, are
// written in blocks on the thread pool; each block starts at the handle
// that the finite segments before it leave. The caller joins them in order.
struct SegmentBlocks {
  std::vector<std::string> texts;
  std::uint64_t next_handle = 0;
};

SegmentBlocks segment_entities(std::span<const VectorSegment> segments, std::uint64_t handle) {
  constexpr std::size_t kBlock = 4096;
  const std::size_t blocks = (segments.size() + kBlock - 1) / kBlock;
  const auto block = [&](std::size_t b) {
    return segments.subspan(b * kBlock, std::min(kBlock, segments.size() - b * kBlock));
  };
  std::vector<std::uint64_t> finite(blocks, 0);
  tbb::parallel_for(std::size_t{0}, blocks, [&](std::size_t b) {
    for (const VectorSegment& s : block(b))
      finite[b] += finite_point(s.start) && finite_point(s.end);
  });
  std::vector<std::uint64_t> first(blocks, handle);
  for (std::size_t b = 1; b < blocks; ++b) first[b] = first[b - 1] + finite[b - 1];
  SegmentBlocks out;
  out.texts.resize(blocks);
  tbb::parallel_for(std::size_t{0}, blocks, [&](std::size_t b) {
    DxfOut text;
    text.handle = first[b];
    text.body.reserve(block(b).size() * 128);
    for (const VectorSegment& s : block(b)) {
      text.entity_line(s.cut ? "CUT" : "PROJECTION", s.start, s.end);
    }
    out.texts[b] = std::move(text.body);
  });
  out.next_handle = blocks > 0 ? first[blocks - 1] + finite[blocks - 1] : handle;
  return out;
}

}  // namespace

std::string write_dxf(const VectorDrawing& drawing) {
  SegmentBlocks segments = segment_entities(drawing.segments, kFirstHandle);
  DxfOut out;
  out.handle = segments.next_handle;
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

  DxfOut head;
  head.pair("0", "SECTION");
  head.pair("2", "HEADER");
  head.pair("9", "$ACADVER");
  head.pair("1", "AC1021");
  head.pair("9", "$INSUNITS");
  head.pair("70", "4");
  head.pair("9", "$MEASUREMENT");
  head.pair("70", "1");
  head.pair("9", "$HANDSEED");
  head.pair("5", handle_text(out.handle).view());
  head.pair("0", "ENDSEC");
  head.pair("0", "SECTION");
  head.pair("2", "ENTITIES");
  out.pair("0", "ENDSEC");
  out.pair("0", "EOF");

  // One buffer of the file's final size, the blocks copied into it on the
  // thread pool: a view's lines are copied once.
  std::vector<std::size_t> offsets(segments.texts.size() + 1, head.body.size());
  for (std::size_t b = 0; b < segments.texts.size(); ++b) {
    offsets[b + 1] = offsets[b] + segments.texts[b].size();
  }
  std::string file;
  file.resize_and_overwrite(offsets.back() + out.body.size(), [&](char* data, std::size_t size) {
    std::memcpy(data, head.body.data(), head.body.size());
    tbb::parallel_for(std::size_t{0}, segments.texts.size(), [&](std::size_t b) {
      std::memcpy(data + offsets[b], segments.texts[b].data(), segments.texts[b].size());
    });
    std::memcpy(data + offsets.back(), out.body.data(), out.body.size());
    return size;
  });
  return file;
}

std::string export_lines_dxf(std::span<const VectorSegment> segments) {
  VectorDrawing drawing;
  drawing.segments = segments;
  return write_dxf(drawing);
}

}  // namespace dorvek
