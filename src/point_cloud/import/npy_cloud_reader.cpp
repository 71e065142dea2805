/*
 * Reads a two-dimensional NPY array of floats as a cloud, one row per point, with XYZ in the first
 * three columns and colour in the next three when there are that many. The header is checked step
 * by step (version, length, element type, row order, shape), and only then are the data offset and
 * row size passed to the sampling reader, which decodes rows through a callback. The input must
 * stand at its first byte on entry.
 */
#include <cmath>
#include <cstring>

#include "src/i18n/tr.hpp"
#include "src/i18n/unicode_text.hpp"
#include "src/point_cloud/import/cloud_readers.hpp"
#include "src/point_cloud/import/cloud_sampling.hpp"
#include "src/point_cloud/import/header_count.hpp"

namespace dorvek {

namespace {

std::string_view trim_left(std::string_view s) {
  while (!s.empty() && (s[0] == ' ' || s[0] == '\t' || s[0] == '\n' || s[0] == '\r'))
    s.remove_prefix(1);
  return s;
}

std::string_view trim(std::string_view s) {
  s = trim_left(s);
  while (!s.empty() &&
         (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

// The text after `key` and the first ":" that follows it; none without key.
std::optional<std::string_view> header_value(std::string_view header, std::string_view key) {
  // For a header starting {'descr': '<f4', the key descr gives everything from '<f4' to the end of
  // the header, so the callers cut the value off themselves.
  const std::size_t at = header.find(key);
  if (at == std::string_view::npos) return std::nullopt;
  const std::size_t colon = header.find(':', at + key.size());
  if (colon == std::string_view::npos) return std::nullopt;
  return trim_left(header.substr(colon + 1));
}

// Copies through memcpy because a row is plain bytes with no promise of alignment for float or
// double. The row must hold more than `column` elements; nothing is checked here.
double element(std::span<const std::uint8_t> row, std::size_t size, std::size_t column) {
  if (size == 8) {
    double v;
    std::memcpy(&v, row.data() + column * 8, 8);
    return v;
  }
  float v;
  std::memcpy(&v, row.data() + column * 4, 4);
  return v;
}

std::uint8_t channel(double v, double factor) {
  // NaN has to leave before the clamp: std::clamp would pass it through, and converting it to an
  // integer is undefined.
  if (std::isnan(v)) return 0;
  return static_cast<std::uint8_t>(std::clamp(v * factor, 0.0, 255.0));
}

}  // namespace

CloudPoint decode_npy_row(std::size_t element_size, std::uint64_t columns,
                          std::span<const std::uint8_t> row) {
  CloudPoint p;
  p.x = cloud_f32(element(row, element_size, 0));
  p.y = cloud_f32(element(row, element_size, 1));
  p.z = cloud_f32(element(row, element_size, 2));
  p.r = 110;
  p.g = 145;
  p.b = 190;
  // Arrays with four or five columns keep the default colour, and columns after the sixth are
  // ignored.
  if (columns >= 6) {
    const double c[3] = {element(row, element_size, 3), element(row, element_size, 4),
                         element(row, element_size, 5)};
    // Colours stored as fractions are scaled; a NaN counts as above 1.
    const bool unit = c[0] <= 1.0 && c[1] <= 1.0 && c[2] <= 1.0;
    // The scale is chosen for each row by itself: (0.5, 1, 0) becomes 127, 255, 0, while (0.5, 1,
    // 2) is cut to 0, 1, 2.
    const double factor = unit ? 255.0 : 1.0;
    p.r = channel(c[0], factor);
    p.g = channel(c[1], factor);
    p.b = channel(c[2], factor);
  }
  p.a = 255;
  return p;
}

std::expected<PointCloud, std::string> read_npy_cloud(CloudInput& input, std::uint64_t length,
                                                      std::string name, std::uint64_t budget) {
  // Ten bytes are needed at least: the six-byte signature, two version bytes and the shortest form
  // of the header length.
  if (length <= 9) return std::unexpected(cloud_read_error("failed to fill whole buffer"));
  std::uint8_t head[12] = {};
  if (auto r = input.read_exact(head, 10); !r) return std::unexpected(r.error());
  std::uint64_t header_length = 0;
  std::uint64_t start = 0;
  if (head[6] == 1) {
    // Little-endian 16-bit length: bytes 0x76 0x00 give 118, so the data begins at 10 + 118 = 128.
    header_length = head[8] | (head[9] << 8);
    start = 10;
  } else if (head[6] == 2 || head[6] == 3) {
    if (length < 12) return std::unexpected(cloud_read_error("failed to fill whole buffer"));
    // Versions 2 and 3 widen the length to four bytes; the two still missing go right behind the
    // ten already in head.
    if (auto r = input.read_exact(head + 10, 2); !r) return std::unexpected(r.error());
    header_length = std::uint64_t{head[8]} | std::uint64_t{head[9]} << 8 |
                    std::uint64_t{head[10]} << 16 | std::uint64_t{head[11]} << 24;
    start = 12;
  } else {
    return std::unexpected(std::string(tr("Версия NPY не поддерживается.")));
  }
  // Checked before the string is allocated, so a bogus length cannot ask for gigabytes. The length
  // is below 2^32, hence the 64-bit sum cannot wrap.
  if (header_length > kCloudLineLimit || start + header_length > length)
    return std::unexpected(std::string(tr("Некорректная длина заголовка NPY.")));
  // descr, fortran_order and shape are all views into this string, so it must stay unchanged while
  // they are in use.
  std::string header(static_cast<std::size_t>(header_length), '\0');
  if (auto r = input.read_exact(reinterpret_cast<std::uint8_t*>(header.data()), header.size()); !r)
    return std::unexpected(r.error());
  if (!is_valid_utf8(header)) return std::unexpected(std::string(tr("Нечитаемый заголовок NPY.")));

  std::size_t element_size = 0;
  if (const auto descr = header_value(header, "descr"); descr && !descr->empty()) {
    // Drops the opening quote and reads up to the next quote of either kind. A structured type
    // such as [('x', '<f4')] leaves just "(" here and is refused, as is big-endian '>f4', because
    // element_size stays 0.
    const std::string_view rest = descr->substr(1);
    const std::string_view type = rest.substr(0, std::min(rest.find_first_of("'\""), rest.size()));
    if (type == "f4" || type == "<f4" || type == "=f4") element_size = 4;
    if (type == "f8" || type == "<f8" || type == "=f8") element_size = 8;
  }
  if (!element_size)
    return std::unexpected(std::string("NPY поддерживает float32/float64 в little-endian."));
  const auto order = header_value(header, "fortran_order");
  if (!order || !order->starts_with("False"))
    return std::unexpected(std::string("Для NPY требуется порядок строк C (fortran_order=False)."));
  std::optional<std::uint64_t> rows, columns;
  if (const auto shape = header_value(header, "shape"); shape && shape->starts_with("(")) {
    std::string_view inside = shape->substr(1);
    inside = inside.substr(0, std::min(inside.find(')'), inside.size()));
    std::vector<std::string_view> pieces;
    // Runs up to and including i == size, where the piece is empty and skipped. "1000, 3" and
    // "1000, 3," both give two pieces, while the one-dimensional "1000," gives one and is refused.
    for (std::size_t i = 0; i <= inside.size();) {
      const std::size_t comma = std::min(inside.find(',', i), inside.size());
      if (const std::string_view piece = trim(inside.substr(i, comma - i)); !piece.empty())
        pieces.push_back(piece);
      i = comma + 1;
    }
    if (pieces.size() == 2) {
      rows = read_header_count(pieces[0]);
      columns = read_header_count(pieces[1]);
    }
  }
  if (!rows || !columns || *columns < 3)
    return std::unexpected(
        std::string("Для NPY требуется массив формы (N, 3+) с координатами XYZ."));
  std::uint64_t row_size = 0;
  if (__builtin_mul_overflow(std::uint64_t{element_size}, *columns, &row_size) ||
      row_size > kCloudLineLimit)
    return std::unexpected(std::string("Строка NPY превышает допустимый размер."));
  const std::uint64_t offset = start + header_length;
  if (auto fits = check_points_fit(offset, row_size, *rows, length, "NPY"); !fits)
    return std::unexpected(fits.error());
  const std::uint64_t cols = *columns;
  auto points = read_sampled_records(
      input, offset, row_size, *rows, budget,
      [&](std::span<const std::uint8_t> row) { return decode_npy_row(element_size, cols, row); });
  if (!points) return std::unexpected(points.error());
  // The cloud is told the full row count from the header, not the number of points the sampling
  // kept.
  return finish_loaded_cloud(std::move(name), "NPY", *rows, std::move(*points));
}

}  // namespace dorvek
