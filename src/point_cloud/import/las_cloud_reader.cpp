// ASPRS LAS point data (versions 1.0 to 1.4, point formats 0 to 10) read
// into a sampled cloud. Only the kept records are read, as evenly spread
// runs; LASzip-compressed point data goes to the LAZ reader.

#include <cmath>

#include "quelmar/base/endian.hpp"
#include "src/i18n/tr.hpp"
#include "src/point_cloud/import/cloud_readers.hpp"
#include "src/point_cloud/import/cloud_sampling.hpp"
#include "src/point_cloud/import/las_header.hpp"
#include "src/point_cloud/import/laz_cloud_reader.hpp"

namespace dorvek {

namespace {

// The offset is not checked against the span; callers rely on the record having at least its
// format's minimal length. The cast restores the sign of the stored 32-bit value.
std::int32_t load_i32(std::span<const std::uint8_t> record, std::size_t offset) {
  return static_cast<std::int32_t>(quelmar::load_u32le(record.data() + offset));
}
std::uint16_t load_u16(std::span<const std::uint8_t> record, std::size_t offset) {
  return quelmar::load_u16le(record.data() + offset);
}

std::string las_error(std::string_view what) { return tr_format("Ошибка LAS/LAZ: {0}", what); }

// Byte offset of red in a record of each point format; 0 for formats
// without colour.
constexpr std::uint16_t kRgbOffset[] = {0, 0, 20, 28, 0, 28, 0, 30, 30, 0, 30};

// LAS stores colour in 16 bits, but many writers put 8-bit values there.
std::uint8_t eight_bits(std::uint16_t v, bool wide) {
  // A wide value keeps its high byte: 40000 becomes 156. A narrow one must be at most 255 to
  // survive the cast unchanged.
  return static_cast<std::uint8_t>(wide ? v >> 8 : v);
}

}  // namespace

// Fills only the fields that decoding needs; the position, count and record length stay 0 until
// read_las_cloud sets them.
LasPointLayout las_point_layout(std::uint8_t point_format, const std::array<double, 3>& scale,
                                const std::array<double, 3>& offset) {
  LasPointLayout layout;
  // A format past the table counts as one without colour instead of being read out of bounds. 0
  // can serve as the marker because the bytes at offset 0 hold x in every record.
  layout.rgb_offset = point_format < std::size(kRgbOffset) ? kRgbOffset[point_format] : 0;
  layout.has_rgb = layout.rgb_offset != 0;
  layout.scale = scale;
  layout.offset = offset;
  return layout;
}

CloudPoint decode_las_record(const LasPointLayout& layout, std::span<const std::uint8_t> record) {
  CloudPoint p;
  // Computed in double and narrowed last, since a large offset would cost precision in float. With
  // scale 0.01 and offset 100, a stored 150 gives 101.5. A result outside the float range becomes
  // infinite, and the samplers then drop the point.
  p.x = cloud_f32(load_i32(record, 0) * layout.scale[0] + layout.offset[0]);
  p.y = cloud_f32(load_i32(record, 4) * layout.scale[1] + layout.offset[1]);
  p.z = cloud_f32(load_i32(record, 8) * layout.scale[2] + layout.offset[2]);
  if (layout.has_rgb) {
    const std::uint16_t r = load_u16(record, layout.rgb_offset);
    const std::uint16_t g = load_u16(record, layout.rgb_offset + 2u);
    const std::uint16_t b = load_u16(record, layout.rgb_offset + 4u);
    // Decided once for the three channels, so that they stay in proportion. A dark channel in a
    // 16-bit colour may itself be below 256 and must still be shifted.
    const bool wide = r > 255 || g > 255 || b > 255;
    p.r = eight_bits(r, wide);
    p.g = eight_bits(g, wide);
    p.b = eight_bits(b, wide);
  } else {
    // Grey from the intensity, never so dark that the points vanish on the
    // view's dark background.
    const std::uint16_t intensity = load_u16(record, 12);
    const std::uint8_t grey = std::max<std::uint8_t>(eight_bits(intensity, intensity > 255), 75);
    p.r = p.g = p.b = grey;
  }
  p.a = 255;
  return p;
}

// Validates the header before any point is read, then takes one of two paths: LASzip data goes to
// read_laz_chunks, and plain records go to read_sampled_records. Both end in finish_loaded_cloud,
// which receives the declared point count as the source total.
std::expected<PointCloud, std::string> read_las_cloud(CloudInput& input, std::uint64_t length,
                                                      std::string name, std::uint64_t budget) {
  std::array<std::uint8_t, kLasHeaderFieldBytes> head{};
  // A file shorter than the buffer is read only as far as it goes, so that parse_las_header can
  // report the short header instead of read_exact failing.
  const std::size_t head_size =
      static_cast<std::size_t>(std::min<std::uint64_t>(length, head.size()));
  if (auto r = input.read_exact(head.data(), head_size); !r) return std::unexpected(r.error());
  auto header = parse_las_header(std::span(head.data(), head_size), length);
  if (!header) return std::unexpected(las_error(header.error()));
  const std::optional<std::uint16_t> minimal_record =
      las_minimal_record_length(header->point_format());
  if (!minimal_record)
    return std::unexpected(las_error("point format " + std::to_string(header->point_format()) +
                                     " is not one of 0 to 10"));
  // The minimal record length is what makes the fixed offsets in decode_las_record valid; longer
  // records are allowed, and their extra bytes are skipped.
  if (header->point_data_offset < header->header_size || header->point_data_offset > length ||
      header->record_length < *minimal_record)
    return std::unexpected(std::string(tr("Некорректный размер заголовка или записи LAS/LAZ.")));
  for (int i = 0; i < 3; ++i) {
    // Testing for a good scale and negating the result refuses zero and negative values along with
    // NaN and infinity. An offset may have either sign but must be finite.
    if (!(std::isfinite(header->scale[i]) && header->scale[i] > 0.0) ||
        !std::isfinite(header->offset[i]))
      return std::unexpected(
          std::string(tr("Некорректный масштаб или смещение координат LAS/LAZ.")));
  }
  LasPointLayout layout = las_point_layout(header->point_format(), header->scale, header->offset);
  // read_laz_chunks takes these three from the layout, while the plain path below passes them as
  // arguments.
  layout.point_data_offset = header->point_data_offset;
  layout.point_count = header->point_count;
  layout.record_length = header->record_length;
  // This branch returns before the fit check below, which assumes records of a fixed size and so
  // cannot be applied to compressed points.
  if (header->compressed()) {
    auto record =
        find_laszip_vlr(input, header->header_size, header->point_data_offset, header->vlr_count);
    if (!record) return std::unexpected(record.error());
    auto points = read_laz_chunks(input, length, layout, record->compressor, *record, budget);
    if (!points) return std::unexpected(points.error());
    return finish_loaded_cloud(std::move(name), "LAZ", header->point_count, std::move(*points));
  }

  // The points end where the file, its waveform packets or its extended
  // records begin, whichever comes first after the points' start.
  std::uint64_t end = length;
  // A start before the point data is ignored; taking it as the end would make the fit check refuse
  // a file whose points are all there.
  for (const std::optional<std::uint64_t>& start :
       {header->waveform_start, header->first_evlr_start})
    if (start && *start >= header->point_data_offset) end = std::min(end, *start);
  // This must pass before sampling, because read_sampled_records seeks by the declared count
  // without checking it again.
  if (auto fits = check_points_fit(header->point_data_offset, header->record_length,
                                   header->point_count, end, "LAS");
      !fits)
    return std::unexpected(fits.error());
  auto points = read_sampled_records(
      input, header->point_data_offset, header->record_length, header->point_count, budget,
      [&](std::span<const std::uint8_t> record) { return decode_las_record(layout, record); });
  if (!points) return std::unexpected(points.error());
  return finish_loaded_cloud(std::move(name), "LAS", header->point_count, std::move(*points));
}

}  // namespace dorvek
