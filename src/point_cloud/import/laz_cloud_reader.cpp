/*
 * Turns the compressed point data of a LAZ file into sampled cloud points. find_laszip_vlr yields
 * the codec description; read_laz_chunks checks it against the point layout, builds the list of
 * chunks and decodes those that the sampling plan reaches. Both work on one shared CloudInput, so
 * its position is set anew before each part is read, and LazChunkReader does so on every read. The
 * checks on the chunk table go from the coarse to the fine, and later subtractions rely on the
 * earlier ones.
 */
#include "src/point_cloud/import/laz_cloud_reader.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

#include "src/i18n/tr.hpp"
#include "src/point_cloud/import/cloud_sampling.hpp"
#include "src/point_cloud/import/laz/laz_chunk_table.hpp"
#include "src/point_cloud/import/laz/laz_pointwise.hpp"
#include "src/point_cloud/import/spread_runs.hpp"

namespace dorvek {

namespace {

// Caps the chunk list even when the header declares enough points for more.
constexpr std::uint64_t kMaxChunks = 1'000'000;
// Limit on the sum of one chunk's layer sizes, 64 * 1'048'576 bytes, applied before a layered
// decoder is set up.
constexpr std::uint64_t kMaxLayerBytes = 67'108'864;
constexpr std::uint64_t kMaxStride = 4;

std::string refusal(const char* text) { return std::string(tr(text)); }
// Only the prefix is translated; the decoder's own text is inserted as it stands.
std::string las_error(std::string_view what) { return tr_format("Ошибка LAS/LAZ: {0}", what); }

template <typename T>
T load(const std::uint8_t* p) {
  // Copied because p may be unaligned for T. The bytes keep their order, so little-endian file
  // fields come out right on a little-endian host.
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Reads a plain value of the input at its position.
template <typename T>
std::expected<T, std::string> read_value(CloudInput& input) {
  std::uint8_t bytes[sizeof(T)];
  if (auto r = input.read_exact(bytes, sizeof bytes); !r) return std::unexpected(r.error());
  return load<T>(bytes);
}

// The input from its position on, for the chunk table at the file's end.
class InputSource final : public laz::ByteSource {
 public:
  explicit InputSource(CloudInput& input) : input_(input) {}
  // Does no seeking of its own: the caller must place the input at the table before the first
  // read.
  std::expected<std::size_t, std::string> read_some(std::uint8_t* out, std::size_t size) override {
    return input_.read_some(out, size);
  }

 private:
  CloudInput& input_;
};

// The decoder's text, or the input's own when the input failed.
std::string decoding_error(const LazChunkReader& chunk, const std::string& what) {
  // The decoder reports a failed read as an error of its own, so the reader's stored message is
  // asked first; it is already worded and takes no LAS prefix.
  if (const std::string* io = chunk.input_error()) return *io;
  return las_error(what);
}

}  // namespace

std::expected<std::size_t, std::string> LazChunkReader::read_some(std::uint8_t* out,
                                                                  std::size_t size) {
  // Cannot wrap: seek refuses positions past byte_count_, and a read asks for no more than what is
  // left. At the chunk's end the result is 0 bytes, not an error.
  const std::uint64_t left = byte_count_ - position_;
  const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(size, left));
  if (want == 0) return 0;
  // The input's position is shared with other code, so the chunk's own position is restored before
  // every read.
  if (auto s = input_.seek(start_ + position_); !s) {
    input_error_ = s.error();
    return std::unexpected(s.error());
  }
  auto got = input_.read_some(out, want);
  if (!got) {
    input_error_ = got.error();
    return std::unexpected(got.error());
  }
  position_ += *got;
  return *got;
}

std::expected<void, std::string> LazChunkReader::seek(std::uint64_t position) {
  // The end itself is a valid position. Nothing is read or moved here; the input follows at the
  // next read_some.
  if (position > byte_count_) return std::unexpected(cloud_read_error("Seek outside LASzip chunk"));
  position_ = position;
  return {};
}

std::expected<void, std::string> LazChunkReader::skip(std::uint64_t size) {
  // Compared by subtraction, so a huge size cannot overflow the sum. At position 10 of 100, a skip
  // of 90 seeks to the end, and one of 91 goes to the base class.
  if (size <= byte_count_ - position_) return seek(position_ + size);
  return laz::SkippingSource::skip(size);
}

std::expected<laz::LaszipRecord, std::string> find_laszip_vlr(CloudInput& input,
                                                              std::uint64_t header_end,
                                                              std::uint64_t point_data_offset,
                                                              std::uint32_t vlr_count) {
  // Length of a VLR head: the user id starts at byte 2, the record id at 18 and the payload length
  // at 20.
  constexpr std::uint64_t kHead = 54;
  const char* missing = "В LAZ отсутствуют метаданные LASzip (VLR).";
  std::uint64_t at = header_end;
  for (std::uint32_t i = 0; i < vlr_count; ++i) {
    // No room for another head before the points ends the search, whatever vlr_count still
    // promises, and the record counts as missing.
    if (at + kHead > point_data_offset) break;
    if (input.length() < at + kHead)
      return std::unexpected(cloud_read_error("failed to fill whole buffer"));
    std::array<std::uint8_t, kHead> head;
    if (auto s = input.seek(at); !s) return std::unexpected(s.error());
    if (auto r = input.read_exact(head.data(), head.size()); !r) return std::unexpected(r.error());
    const std::uint64_t payload = load<std::uint16_t>(head.data() + 20);
    if (at + kHead + payload > point_data_offset)
      return std::unexpected(refusal("Метаданные VLR перекрывают точки LAZ."));
    // The user id counts up to its first NUL; one without a NUL is not ours.
    const std::uint8_t* user = head.data() + 2;
    const void* nul = std::memchr(user, 0, 16);
    // A missing NUL is ruled out first, since the subtraction needs a valid pointer. The length
    // must be exactly 14, so a longer id with the same beginning does not match.
    const bool laszip = nul && static_cast<const std::uint8_t*>(nul) - user == 14 &&
                        std::memcmp(user, "laszip encoded", 14) == 0 &&
                        load<std::uint16_t>(head.data() + 18) == 22204;
    if (laszip) {
      // The input already stands right behind the head, so the payload follows without a seek. Its
      // length is a 16-bit field, at most 65'535 bytes.
      std::vector<std::uint8_t> bytes(payload);
      if (auto r = input.read_exact(bytes.data(), bytes.size()); !r)
        return std::unexpected(r.error());
      auto record = laz::parse_laszip_record(bytes);
      if (!record) return std::unexpected(las_error(record.error()));
      return record;
    }
    at += kHead + payload;
  }
  return std::unexpected(refusal(missing));
}

std::expected<std::vector<CloudPoint>, std::string> read_laz_chunks(
    CloudInput& input, std::uint64_t length, const LasPointLayout& layout, std::uint16_t compressor,
    const laz::LaszipRecord& record, std::uint64_t budget) {
  if (compressor < 1 || compressor > 3)
    return std::unexpected(tr_format("Метод сжатия LASzip {0} не поддерживается.", compressor));
  // The items together must fill one record exactly, because the decoder writes them all into a
  // buffer of record_length bytes.
  std::uint64_t item_bytes = 0;
  std::uint64_t layers = 0;
  for (const laz::Item& item : record.items) {
    item_bytes += item.size;
    layers += laz::item_layer_count(item);
  }
  if (item_bytes != layout.record_length)
    return std::unexpected(refusal("Размер точки LAZ не совпадает с описанием кодека."));
  // Layered chunks store a size for each layer, so an item without layers has no place in them.
  if (compressor == 3)
    for (const laz::Item& item : record.items)
      if (laz::item_layer_count(item) == 0)
        return std::unexpected(refusal("Некорректный тип слоя LAZ."));

  const std::uint64_t n = layout.point_count;
  const std::uint64_t data = layout.point_data_offset;
  std::vector<LazChunk> chunks;
  if (compressor == 1) {
    // Compressor 1 has no chunk table: the whole rest of the file is one chunk with all the
    // points.
    chunks.push_back({data, length - data, 0, n});
  } else {
    // The point data opens with the table's offset as a signed 8-byte value, so the first chunk
    // starts at data + 8. The signed type lets -1 fall below that bound and lead to the second
    // lookup.
    if (auto s = input.seek(data); !s) return std::unexpected(s.error());
    auto stored = read_value<std::int64_t>(input);
    if (!stored) return std::unexpected(stored.error());
    std::int64_t table = *stored;
    // A writer that could not go back to fill the offset in leaves it at
    // the file's end instead.
    if (table < static_cast<std::int64_t>(data + 8)) {
      if (length < 8) return std::unexpected(cloud_read_error("failed to fill whole buffer"));
      if (auto s = input.seek(length - 8); !s) return std::unexpected(s.error());
      stored = read_value<std::int64_t>(input);
      if (!stored) return std::unexpected(stored.error());
      table = *stored;
    }
    // The table needs 8 bytes for its head, and length < 8 is tested first so that length - 8
    // cannot wrap. From here on table_at is at least data + 8.
    if (table < static_cast<std::int64_t>(data + 8) || length < 8 ||
        static_cast<std::uint64_t>(table) > length - 8)
      return std::unexpected(refusal("В LAZ отсутствует корректный индекс чанков LASzip."));
    const std::uint64_t table_at = static_cast<std::uint64_t>(table);
    // The count, 4 bytes into the table, is read ahead so that it can be bounded before the table
    // is decoded; the input then goes back to table_at.
    if (auto s = input.seek(table_at + 4); !s) return std::unexpected(s.error());
    auto count = read_value<std::uint32_t>(input);
    if (!count) return std::unexpected(count.error());
    // Each chunk holds at least one point and one byte, so neither the points nor the bytes before
    // the table may be fewer than the chunks.
    if (*count > n || *count > kMaxChunks || *count > table_at - (data + 8))
      return std::unexpected(refusal("Некорректный или слишком большой индекс чанков LAZ."));
    const bool variable = record.chunk_size == laz::kVariableChunks;
    // A fixed size fixes the number of chunks, rounded up: 3000 points by 1000 give 3, by 999 they
    // give 4. A size of 0 is refused before the division.
    if (!variable &&
        (record.chunk_size == 0 || *count != (n + record.chunk_size - 1) / record.chunk_size))
      return std::unexpected(refusal("Число чанков LAZ не совпадает с заголовком."));
    if (auto s = input.seek(table_at); !s) return std::unexpected(s.error());
    InputSource source(input);
    auto entries = laz::read_chunk_table(source, variable, static_cast<std::uint32_t>(*count));
    if (!entries) return std::unexpected(las_error(entries.error()));
    std::uint64_t start = data + 8;
    std::uint64_t first = 0;
    chunks.reserve(entries->entries.size());
    for (const laz::ChunkEntry& e : entries->entries) {
      // With a fixed size the last chunk takes the remainder: 60'000 points by 50'000 give 50'000
      // and 10'000.
      const std::uint64_t points =
          variable ? e.point_count : std::min<std::uint64_t>(record.chunk_size, n - first);
      // Keeps start <= table_at and first <= n after each step, so both subtractions stay in range
      // in the next one.
      if (points == 0 || points > n - first || e.byte_count == 0 || e.byte_count > table_at - start)
        return std::unexpected(refusal("Запись индекса LAZ выходит за пределы файла."));
      chunks.push_back({start, e.byte_count, first, points});
      start += e.byte_count;
      first += points;
    }
    if (first != n)
      return std::unexpected(refusal("Индекс LAZ заканчивается до последней заявленной точки."));
  }

  SpreadRuns plan(n, budget, kMaxStride);
  std::vector<CloudPoint> out;
  out.reserve(static_cast<std::size_t>(plan.wanted()));
  std::optional<SpreadRun> run = plan.next();
  std::uint64_t taken = 0;  // points of the current run already visited
  // An empty first run would never end: taken is raised before it is compared with the count, so
  // it would pass 0 unseen.
  if (run && run->count == 0) run.reset();
  std::vector<std::uint8_t> buffer(layout.record_length);
  for (const LazChunk& chunk : chunks) {
    if (!run) break;
    // Index in the file of the next point to keep: a run from 10 with stride 4 and 3 points taken
    // gives 22. A chunk that ends at or before it is skipped without decoding.
    std::uint64_t wanted = run->first + taken * run->stride;
    if (wanted >= chunk.first_point + chunk.point_count) continue;
    LazChunkReader reader(input, chunk.start, chunk.byte_count);
    if (compressor == 3) {
      if (chunk.byte_count < layout.record_length)
        return std::unexpected(cloud_read_error("Seek outside LASzip chunk"));
      // A layered chunk opens with a raw record, its point count and one 4-byte size per layer: 30
      // + 4 + 4 * 9 = 70 bytes for one 30-byte item of nine layers.
      std::vector<std::uint8_t> prefix(layout.record_length + 4 + 4 * layers);
      laz::BufferedInput in(reader, 4096);
      if (!in.read(prefix.data(), prefix.size()))
        return std::unexpected(reader.input_error()
                                   ? *reader.input_error()
                                   : cloud_read_error("failed to fill whole buffer"));
      if (load<std::uint32_t>(prefix.data() + layout.record_length) != chunk.point_count)
        return std::unexpected(refusal("Число точек LAZ-чанка не совпадает с индексом."));
      std::uint64_t layer_bytes = 0;
      for (std::uint64_t i = 0; i < layers; ++i)
        layer_bytes += load<std::uint32_t>(prefix.data() + layout.record_length + 4 + 4 * i);
      // The prefix was read in full from the bounded reader, so the chunk is at least that long
      // and the subtraction cannot wrap.
      if (layer_bytes > kMaxLayerBytes || layer_bytes > chunk.byte_count - prefix.size())
        return std::unexpected(refusal("Слои LAZ-чанка повреждены или превышают 64 МиБ."));
      // The decoder reads the chunk from its raw first record, so the look at the prefix must be
      // undone.
      if (auto rewound = reader.seek(0); !rewound) return std::unexpected(rewound.error());
    }
    // Exactly one of the two is filled, and anew for each chunk, since a chunk is decoded without
    // anything from the one before.
    std::optional<laz::PointwiseDecompressor> pointwise;
    std::optional<laz::LayeredDecompressor> layered;
    std::expected<void, std::string> set;
    std::size_t decoded_size;
    if (compressor == 3) {
      layered.emplace(reader);
      set = layered->set_items(record.items);
      decoded_size = layered->record_size();
      // Only the layers a cloud point needs are decoded.
      layered->select(laz::kSelectCloudLayers);
    } else {
      pointwise.emplace(reader);
      set = pointwise->set_items(record.items);
      decoded_size = pointwise->record_size();
    }
    if (!set) return std::unexpected(las_error(set.error()));
    if (decoded_size != layout.record_length)
      return std::unexpected(refusal("Размер декодированной точки LAZ не совпадает с заголовком."));
    const auto next = [&](std::uint8_t* out) {
      return pointwise ? pointwise->next(out) : layered->next(out);
    };
    const std::uint64_t chunk_end = chunk.first_point + chunk.point_count;
    // Points before a wanted one must be decoded too, as each builds on those before it. run is
    // tested first because wanted is stale once the plan is used up.
    for (std::uint64_t at = chunk.first_point; run && wanted < chunk_end; ++at) {
      if (auto got = next(buffer.data()); !got)
        return std::unexpected(decoding_error(reader, got.error()));
      if (at != wanted) continue;
      const CloudPoint p = decode_las_record(layout, buffer);
      // A point with a non-finite value is dropped but still counts as taken, so the result can be
      // shorter than planned.
      if (cloud_point_finite(p)) out.push_back(p);
      if (++taken == run->count) {
        run = plan.next();
        taken = 0;
      }
      if (run) wanted = run->first + taken * run->stride;
    }
  }
  // A run still open here has a planned point beyond the last chunk.
  if (run)
    return std::unexpected(refusal("Индекс LAZ заканчивается до последней заявленной точки."));
  return out;
}

}  // namespace dorvek
