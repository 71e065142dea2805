/*
 * Reads the vertex element of a PLY file, in ASCII or in either binary byte order, as a sampled
 * cloud. The header is parsed into elements whose properties carry byte offsets, and the positions
 * of x, y, z and the optional colours are looked up once by name. ASCII files then continue line
 * by line on the same line reader that took the header, offering each vertex to a reservoir.
 * Binary files instead compute where the vertex rows start and leave the reading to the record
 * sampler, so there all data before the vertices must have a fixed size.
 */
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "src/i18n/tr.hpp"
#include "src/i18n/unicode_text.hpp"
#include "src/point_cloud/import/cloud_readers.hpp"
#include "src/point_cloud/import/cloud_sampling.hpp"
#include "src/point_cloud/import/header_count.hpp"
#include "src/point_cloud/ply_scalar_type.hpp"

namespace dorvek {

namespace {

// Undeclared means that no format line was seen; read_ply_cloud refuses such a header before it
// looks at any data.
enum class PlyFormat : std::uint8_t { BinaryLittle, BinaryBig, Ascii, Undeclared };

struct PlyProperty {
  std::string name;
  // Bytes from the start of the row, valid only while no list comes earlier in the same element.
  std::uint64_t offset = 0;
  std::optional<PlyScalarType> type;  // none for a list property
};

struct PlyElement {
  std::string name;
  std::vector<PlyProperty> properties;
  std::uint64_t count = 0;
  // Sum of the scalar property sizes. A list adds nothing to it, so this is the true row length
  // only when has_list() is false.
  std::uint64_t row_size = 0;
  bool has_list() const {
    for (const PlyProperty& p : properties)
      if (!p.type) return true;
    return false;
  }
};

std::uint64_t type_size(PlyScalarType t) {
  switch (t) {
    case PlyScalarType::Int8:
    case PlyScalarType::UInt8: return 1;
    case PlyScalarType::Int16:
    case PlyScalarType::UInt16: return 2;
    case PlyScalarType::Int32:
    case PlyScalarType::UInt32:
    case PlyScalarType::Float32: return 4;
    case PlyScalarType::Float64: return 8;
  }
  return 1;
}

std::unexpected<std::string> fail(std::string_view key) {
  return std::unexpected(std::string(tr(key)));
}

// The results are views into `line` and die when the next line is read into the same string. Runs
// of blanks count as one separator, and a trailing carriage return disappears, so CRLF files need
// no special case.
std::vector<std::string_view> tokens(std::string_view line) {
  std::vector<std::string_view> out;
  constexpr std::string_view kSpace = " \t\n\f\r";
  std::size_t i = 0;
  while (i < line.size()) {
    i = line.find_first_not_of(kSpace, i);
    if (i == std::string_view::npos) break;
    std::size_t end = line.find_first_of(kSpace, i);
    if (end == std::string_view::npos) end = line.size();
    out.push_back(line.substr(i, end - i));
    i = end;
  }
  return out;
}

std::optional<double> read_number(std::string_view s) {
  // std::from_chars accepts no leading plus, so "+1.5" loses it first. "+-1" and "++1" keep theirs
  // and therefore fail to parse.
  if (s.size() > 1 && s[0] == '+' && s[1] != '-' && s[1] != '+') s.remove_prefix(1);
  double v = 0.0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // The whole token has to be consumed: "1.5abc" is not a number.
  if (end != s.data() + s.size() || (ec != std::errc() && ec != std::errc::result_out_of_range))
    return std::nullopt;
  return v;
}

// The value of one binary property, in the file's byte order.
double read_ply_value(std::span<const std::uint8_t> row, const PlyProperty& p, bool big_endian) {
  // The property must be a scalar; read_ply_cloud ensures this by refusing vertices with lists
  // before any row is decoded.
  const PlyScalarType t = *p.type;
  const std::size_t n = static_cast<std::size_t>(type_size(t));
  std::uint8_t b[8] = {};
  std::memcpy(b, row.data() + p.offset, n);
  // Only the n bytes in use are turned round, so the value still starts at b[0]. A big-endian
  // 16-bit 01 02 becomes 02 01 and reads as 258 on a little-endian host.
  if (big_endian) std::reverse(b, b + n);
  switch (t) {
    case PlyScalarType::Int8: return static_cast<std::int8_t>(b[0]);
    case PlyScalarType::UInt8: return b[0];
    case PlyScalarType::Int16: {
      std::int16_t v;
      std::memcpy(&v, b, 2);
      return v;
    }
    case PlyScalarType::UInt16: {
      std::uint16_t v;
      std::memcpy(&v, b, 2);
      return v;
    }
    case PlyScalarType::Int32: {
      std::int32_t v;
      std::memcpy(&v, b, 4);
      return v;
    }
    case PlyScalarType::UInt32: {
      std::uint32_t v;
      std::memcpy(&v, b, 4);
      return v;
    }
    case PlyScalarType::Float32: {
      float v;
      std::memcpy(&v, b, 4);
      return v;
    }
    case PlyScalarType::Float64: {
      double v;
      std::memcpy(&v, b, 8);
      return v;
    }
  }
  return 0.0;
}

// Takes values as already on the 0 to 255 scale and cuts fractions: 254.9 gives 254, 300 gives
// 255. NaN is caught first, since converting it to an integer is undefined.
std::uint8_t channel(double v) {
  if (std::isnan(v)) return 0;
  return static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0));
}

struct Header {
  PlyFormat format = PlyFormat::Undeclared;
  std::vector<PlyElement> elements;
  // Bytes taken up to and including the end_header line, which is where binary data begins.
  std::uint64_t size = 0;
};

// Goes line by line until end_header. Keywords it does not know, among them the opening "ply" and
// comments, are passed over. The reader is left just behind the header, where the ASCII branch
// carries on.
std::expected<Header, std::string> read_header(CloudLineReader& reader) {
  Header h;
  std::string line;
  for (;;) {
    auto more = reader.next(line);
    // The over-long line is told from other read errors by its exact text, so this literal and the
    // line reader's message have to change together.
    if (!more) {
      // An over-long header line is still a header that does not end.
      if (more.error() == "Строка облака точек превышает 1 МиБ.")
        return fail("Не найден конец заголовка PLY в пределах 1 МиБ.");
      return std::unexpected(more.error());
    }
    // Updated before the limit check and before end_header is recognised, so the limit covers the
    // whole header and the final size includes the last line.
    h.size = reader.consumed();
    if (!*more || h.size > kCloudLineLimit)
      return fail("Не найден конец заголовка PLY в пределах 1 МиБ.");
    if (!is_valid_utf8(line)) return fail("Нечитаемый заголовок PLY.");
    const std::vector<std::string_view> t = tokens(line);
    if (t.empty()) continue;
    if (t[0] == "format") {
      if (t.size() < 2) return fail("Кодировка PLY не поддерживается.");
      if (t[1] == "ascii")
        h.format = PlyFormat::Ascii;
      else if (t[1] == "binary_little_endian")
        h.format = PlyFormat::BinaryLittle;
      else if (t[1] == "binary_big_endian")
        h.format = PlyFormat::BinaryBig;
      else
        return fail("Кодировка PLY не поддерживается.");
    } else if (t[0] == "element") {
      if (t.size() < 2) return fail("Некорректный элемент PLY.");
      const auto count = t.size() < 3 ? std::nullopt : read_header_count(t[2]);
      if (!count) return fail("Некорректное количество элементов PLY.");
      h.elements.push_back(PlyElement{std::string(t[1]), {}, *count, 0});
    } else if (t[0] == "property") {
      if (h.elements.empty()) return fail("Свойство PLY указано до элемента.");
      if (t.size() < 2) return fail("Некорректное свойство PLY.");
      // A property belongs to the element declared last, so the order of header lines matters.
      PlyElement& e = h.elements.back();
      std::optional<PlyScalarType> type;
      // Token index of the name: 2 in "property float x", but 4 in "property list uchar int
      // vertex_indices", where the count and item types come first.
      std::size_t name_at = 2;
      if (t[1] == "list") {
        name_at = 4;
      } else {
        auto parsed = parse_ply_property_type(t[1]);
        if (!parsed) return std::unexpected(parsed.error());
        type = *parsed;
      }
      if (t.size() <= name_at) return fail("Некорректное имя свойства PLY.");
      // The offset is the row size so far, taken before this property is added: float x, y, z and
      // uchar red get 0, 4, 8 and 12, and the row ends at 13 bytes.
      e.properties.push_back(PlyProperty{std::string(t[name_at]), e.row_size, type});
      // At most 1 MiB of header lines of 8 bytes each: no overflow.
      if (type) e.row_size += type_size(*type);
    } else if (t[0] == "end_header") {
      return h;
    }
  }
}

// Indices into the vertex's property list, not byte offsets. The ASCII branch uses them as token
// columns, the binary one to find each property's type and offset.
struct VertexLayout {
  std::size_t x, y, z;
  std::optional<std::array<std::size_t, 3>> rgb;
};

// With duplicate names the first property wins.
std::optional<std::size_t> find_property(const PlyElement& e, std::string_view name) {
  for (std::size_t i = 0; i < e.properties.size(); ++i)
    if (e.properties[i].name == name) return i;
  return std::nullopt;
}

CloudPoint default_coloured(double x, double y, double z) {
  CloudPoint p;
  p.x = cloud_f32(x);
  p.y = cloud_f32(y);
  p.z = cloud_f32(z);
  p.r = 130;
  p.g = 155;
  p.b = 185;
  p.a = 255;
  return p;
}

}  // namespace

std::expected<PointCloud, std::string> read_ply_cloud(CloudInput& input, std::uint64_t length,
                                                      std::string name, std::uint64_t budget) {
  CloudLineReader reader(input);
  auto header = read_header(reader);
  if (!header) return std::unexpected(header.error());
  if (header->format == PlyFormat::Undeclared) return fail("Не указан формат PLY.");
  std::size_t vertex_at = header->elements.size();
  for (std::size_t i = 0; i < header->elements.size(); ++i)
    if (header->elements[i].name == "vertex") {
      vertex_at = i;
      break;
    }
  if (vertex_at == header->elements.size()) return fail("В PLY отсутствует элемент vertex.");
  const PlyElement& vertex = header->elements[vertex_at];
  // Both branches need one value per property: a list would shift the later columns in ASCII and
  // the later offsets in binary.
  if (vertex.has_list()) return fail("Списки в свойствах вершин PLY не поддерживаются.");
  const auto x = find_property(vertex, "x");
  const auto y = find_property(vertex, "y");
  const auto z = find_property(vertex, "z");
  if (!x || !y || !z) return fail("В PLY отсутствуют координаты x/y/z.");
  VertexLayout layout{*x, *y, *z, std::nullopt};
  const auto r = find_property(vertex, "red");
  const auto g = find_property(vertex, "green");
  const auto b = find_property(vertex, "blue");
  // Colour is used only when all three channels exist; otherwise each point keeps the default.
  if (r && g && b) layout.rgb = std::array<std::size_t, 3>{*r, *g, *b};

  if (header->format == PlyFormat::Ascii) {
    std::string line;
    // In ASCII each row of an earlier element is one line, so even elements with lists can be
    // skipped by count alone.
    for (std::size_t e = 0; e < vertex_at; ++e)
      for (std::uint64_t i = 0; i < header->elements[e].count; ++i) {
        auto more = reader.next(line);
        if (!more) return std::unexpected(more.error());
        if (!*more) return fail("Файл PLY обрывается до начала вершин.");
      }
    CloudReservoir reservoir(budget);
    std::vector<std::optional<double>> values(vertex.properties.size());
    for (std::uint64_t i = 0; i < vertex.count; ++i) {
      auto more = reader.next(line);
      if (!more) return std::unexpected(more.error());
      if (!*more) return fail("Файл PLY обрывается до последней заявленной вершины.");
      if (!is_valid_utf8(line)) return fail("Нечитаемая строка PLY.");
      const std::vector<std::string_view> t = tokens(line);
      // Each slot is rewritten for every vertex, so nothing carries over from the previous line.
      // Missing or unreadable tokens become empty, and surplus tokens are ignored.
      for (std::size_t k = 0; k < values.size(); ++k)
        values[k] = k < t.size() ? read_number(t[k]) : std::nullopt;
      auto need = [&](std::size_t k) { return values[k].has_value(); };
      // Only the columns in use must be numbers: with properties x y z quality, the line "1 2 3
      // abc" is accepted.
      if (!need(layout.x) || !need(layout.y) || !need(layout.z) ||
          (layout.rgb &&
           (!need((*layout.rgb)[0]) || !need((*layout.rgb)[1]) || !need((*layout.rgb)[2]))))
        return fail("Некорректные координаты или цвет вершины PLY.");
      CloudPoint p = default_coloured(*values[layout.x], *values[layout.y], *values[layout.z]);
      if (layout.rgb) {
        p.r = channel(*values[(*layout.rgb)[0]]);
        p.g = channel(*values[(*layout.rgb)[1]]);
        p.b = channel(*values[(*layout.rgb)[2]]);
      }
      reservoir.offer(p);
    }
    // Reports the declared vertex count, which may be larger than the number of points kept.
    return finish_loaded_cloud(std::move(name), "PLY", vertex.count, reservoir.take());
  }

  std::uint64_t offset = header->size;
  for (std::size_t e = 0; e < vertex_at; ++e) {
    const PlyElement& el = header->elements[e];
    // A list makes row lengths vary, so the vertex offset could not be computed without reading
    // the rows. Lists after the vertices, as in the usual face element, do no harm because they
    // are never reached.
    if (el.has_list()) return fail("В бинарном PLY вершины должны предшествовать спискам свойств.");
    // Row size and count come from the file, so both steps are checked for overflow. With a
    // 200-byte header and an earlier element of 10 rows of 12 bytes, the vertices start at 320.
    std::uint64_t bytes = 0;
    if (__builtin_mul_overflow(el.row_size, el.count, &bytes) ||
        __builtin_add_overflow(offset, bytes, &offset))
      return fail("Некорректный размер элемента PLY.");
  }
  if (vertex.row_size == 0) return fail("Некорректный размер элемента PLY.");
  // Compares the declared count with the real file length before any vertex is read.
  if (auto fits = check_points_fit(offset, vertex.row_size, vertex.count, length, "PLY"); !fits)
    return std::unexpected(fits.error());
  const bool big = header->format == PlyFormat::BinaryBig;
  // Gets one vertex row at a time; the offsets in props are relative to the start of that row.
  auto decode = [&](std::span<const std::uint8_t> row) {
    const auto& props = vertex.properties;
    CloudPoint p = default_coloured(read_ply_value(row, props[layout.x], big),
                                    read_ply_value(row, props[layout.y], big),
                                    read_ply_value(row, props[layout.z], big));
    if (layout.rgb) {
      p.r = channel(read_ply_value(row, props[(*layout.rgb)[0]], big));
      p.g = channel(read_ply_value(row, props[(*layout.rgb)[1]], big));
      p.b = channel(read_ply_value(row, props[(*layout.rgb)[2]], big));
    }
    return p;
  };
  auto points = read_sampled_records(input, offset, vertex.row_size, vertex.count, budget, decode);
  if (!points) return std::unexpected(points.error());
  return finish_loaded_cloud(std::move(name), "PLY", vertex.count, std::move(*points));
}

}  // namespace dorvek
