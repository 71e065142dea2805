/*
 * Writes a drawing as a DXF text file, in which a group code and its value take a line each.
 * Handles are given out first to the segments, then to details, dimensions, notes and grids, which
 * are composed into one string while the segments are left for later. The header is made once the
 * last handle is known, and write_in_blocks puts header, segment blocks and the composed rest
 * together. An entity with a point that is not finite is skipped before it takes a handle, on
 * which the numbering of the blocks depends.
 */
#include "src/export/vector/dxf_writer.hpp"

#include <charconv>
#include <cmath>
#include <vector>

#include <tbb/parallel_for.h>

#include "src/export/vector/text_blocks.hpp"
#include "src/i18n/unicode_text.hpp"

namespace dorvek {

namespace {

constexpr double kDegreesPerRadian = 57.29577951308232;
constexpr std::uint64_t kFirstHandle = 0x100;

// Upper-case hexadecimal without leading zeros, as handles are written.
std::string handle_text(std::uint64_t handle) {
  // Sixteen digits hold any 64-bit handle.
  char hex[16];
  return {hex, put_hex(hex, handle)};
}

// A LINE entity: a view's file is mostly these.
template <typename Sink>
void line_entity(Sink& out, std::uint64_t handle, std::string_view layer, const DrawingPoint& a,
                 const DrawingPoint& b) {
  // The literals carry the line breaks between codes and values, so the sink's calls must write a
  // value with no break of its own. Their order is the order of the groups in the entity.
  out.text("0\nLINE\n5\n");
  out.hex(handle);
  out.text("\n100\nAcDbEntity\n8\n");
  out.text(layer);
  out.text("\n100\nAcDbLine\n10\n");
  out.fixed3(a[0]);
  out.text("\n20\n");
  out.fixed3(a[1]);
  out.text("\n30\n0\n11\n");
  out.fixed3(b[0]);
  out.text("\n21\n");
  out.fixed3(b[1]);
  out.text("\n31\n0\n");
}

void append_fixed3(std::string& out, double value) {
  // The largest double has 309 digits before the point; with sign, point and three decimals that
  // is 314 characters.
  char buffer[400];
  out.append(buffer, put_fixed3(buffer, value));
}

// Collects entities as text in body and counts handles up as it goes. The header uses a second
// object of this class just for its text, so that one's handle has no meaning.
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
    // Takes the same route as the coordinates of entity_line, so both spell a number alike; other
    // precisions go through to_chars.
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
  // Uses up a handle at once, so callers test their points before they get here.
  void start(std::string_view type, std::string_view layer, std::string_view subclass) {
    pair("0", type);
    pair("5", handle_text(handle++));
    pair("100", "AcDbEntity");
    pair("8", layer);
    pair("100", subclass);
  }

  // The same lines as start() and point() give, composed in one buffer.
  void entity_line(std::string_view layer, const DrawingPoint& a, const DrawingPoint& b) {
    if (!finite_point(a) || !finite_point(b)) return;
    char buffer[2048];
    TextWriter writer{buffer};
    // Cutting the layer to 64 bytes bounds the entity: four numbers of up to 314 characters, the
    // layer, 16 digits and the fixed text stay under 1500, well within the buffer.
    line_entity(writer, handle++, layer.substr(0, 64), a, b);
    body.append(buffer, writer.at);
  }
  void circle(std::string_view layer, const DrawingPoint& centre, double radius) {
    if (!finite_point(centre) || !std::isfinite(radius)) return;
    circle_body("CIRCLE", layer, centre, radius);
  }
  void arc(std::string_view layer, const DrawingArc& arc) {
    if (!finite_arc(arc)) return;
    // An ARC is a circle's groups followed by its own subclass marker and the two angles in
    // degrees.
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
    // becomes a space. An R2007 file is UTF-8: a malformed sequence (a name
    // from a Linux file name need not be UTF-8) becomes U+FFFD.
    std::string one_line = is_valid_utf8(text) ? std::string(text) : to_valid_utf8_lossy(text);
    for (char& c : one_line) {
      const auto byte = static_cast<unsigned char>(c);
      if (byte < 0x20 || byte == 0x7f) c = ' ';
    }
    pair("1", one_line);
    // Centred text is placed by its second point, 11/21, together with the horizontal code 72 and
    // the vertical code 73. The latter belongs after the second subclass marker, so the two codes
    // cannot be written side by side.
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
    // fmod keeps the sign of its argument: -90° stays -90 and becomes 270 below, while 450° gives
    // 90.
    double degrees = std::fmod(radians * kDegreesPerRadian, 360.0);
    if (degrees < 0) degrees += 360.0;
    return degrees;
  }
};

// The LINE entities of the segments, which are most of a view's file, are
// written in blocks on the thread pool; each block starts at the handle
// that the finite segments before it leave.
constexpr std::size_t kLinesPerBlock = 4096;

struct SegmentHandles {
  std::vector<std::uint64_t> first;  // of each block
  std::uint64_t next = 0;            // after the last segment
};

// Counts the finite segments of each block in parallel, then adds the counts up in order. With
// 10000 segments there are 3 blocks; if two segments of the first are not finite, the second
// starts at 256 + 4094 = 4350.
SegmentHandles segment_handles(std::span<const VectorSegment> segments, std::uint64_t handle) {
  const std::size_t blocks = (segments.size() + kLinesPerBlock - 1) / kLinesPerBlock;
  // Each task adds to its own element, so the loop needs no lock.
  std::vector<std::uint64_t> finite(blocks, 0);
  tbb::parallel_for(std::size_t{0}, blocks, [&](std::size_t b) {
    for (const VectorSegment& s :
         segments.subspan(b * kLinesPerBlock)
             .first(std::min(kLinesPerBlock, segments.size() - b * kLinesPerBlock)))
      finite[b] += finite_point(s.start) && finite_point(s.end);
  });
  // With no segments there are no blocks, and next stays at the handle passed in.
  SegmentHandles out{std::vector<std::uint64_t>(blocks, handle), handle};
  for (std::size_t b = 1; b < blocks; ++b) out.first[b] = out.first[b - 1] + finite[b - 1];
  if (blocks > 0) out.next = out.first[blocks - 1] + finite[blocks - 1];
  return out;
}

template <typename Sink>
void segment_lines(std::span<const VectorSegment> segments, const SegmentHandles& handles,
                   std::size_t first, std::size_t last, Sink& out) {
  // Right only when first is the start of a block, as the stored handles are those of block
  // starts.
  std::uint64_t handle = handles.first[first / kLinesPerBlock];
  for (const VectorSegment& s : segments.subspan(first, last - first)) {
    // Must be the same test as in segment_handles; a difference would make handles of neighbouring
    // blocks overlap or leave gaps.
    if (!finite_point(s.start) || !finite_point(s.end)) continue;
    out.item();
    line_entity(out, handle++, s.cut ? "CUT" : "PROJECTION", s.start, s.end);
  }
}

}  // namespace

std::string write_dxf(const VectorDrawing& drawing) {
  const std::span<const VectorSegment> segments = drawing.segments;
  const SegmentHandles handles = segment_handles(segments, kFirstHandle);
  DxfOut out;
  // The segments come first in the file but are written last, so their handles are set aside here.
  out.handle = handles.next;
  for (const DetailLine& line : drawing.detail_lines) out.entity_line("DETAIL", line.a, line.b);
  for (const DimensionFigure& figure : drawing.dimensions) {
    for (const auto& s : figure.segments) {
      out.entity_line("DIMENSION", {s[0], s[1]}, {s[2], s[3]});
    }
    if (figure.arc) out.arc("DIMENSION", drawing_arc(*figure.arc));
    out.text("DIMENSION", figure.label_at, 150.0, shown_label(figure), false);
  }
  for (const TextNote& note : drawing.text_notes) {
    const std::vector<std::string_view> lines = text_lines(note.text);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (lines[i].empty()) continue;
      // Each line lies 180 × 1.2 = 216 below the one before: a note at y = 1000 continues at 784
      // and 568. Empty lines write nothing but keep their place, because i still counts them.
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

  // Built after the entities because $HANDSEED must be a handle that none of them has used, which
  // is what out.handle now holds.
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
  head.pair("5", handle_text(out.handle));
  head.pair("0", "ENDSEC");
  head.pair("0", "SECTION");
  head.pair("2", "ENTITIES");
  // These close the ENTITIES section opened in the header, so they go to the end of the text that
  // follows the segments.
  out.pair("0", "ENDSEC");
  out.pair("0", "EOF");

  return write_in_blocks(
      head.body, segments.size(), kLinesPerBlock,
      [&](std::size_t first, std::size_t last, BlockWriter& sink) {
        segment_lines(segments, handles, first, last, sink);
      },
      out.body);
}

std::string export_lines_dxf(std::span<const VectorSegment> segments) {
  // Just the segments are set, so the file has the same header, layers and numbering as a full
  // drawing's.
  VectorDrawing drawing;
  drawing.segments = segments;
  return write_dxf(drawing);
}

}  // namespace dorvek
