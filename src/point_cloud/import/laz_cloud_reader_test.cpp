// LAZ files from the tests' encoder read back as the plain LAS files they
// were made from; each refusal changes the one field whose fault it shows.

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/i18n/language.hpp"
#include "src/point_cloud/import/cloud_readers.hpp"
#include "src/point_cloud/import/laz_fixture.hpp"
#include "src/point_cloud/import/load_point_cloud.hpp"
#include "src/point_cloud/import/spread_runs.hpp"

namespace dorvek {
namespace {

using laz::test::laz_from_las;
using laz::test::LazOptions;

// The plain LAS files used for comparison come through here under the same name, so only the bytes
// tell the two kinds apart.
std::expected<PointCloud, std::string> load(const std::string& bytes,
                                            std::uint64_t budget = kDefaultCloudBudget) {
  CloudInput in = CloudInput::from_bytes(
      std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  return load_point_cloud(in, "scan.laz", budget);
}

// Compares with == and no tolerance, because the compression is lossless and both clouds come from
// the same records. The sizes are asserted first, which keeps the indexing in range.
void expect_same_points(const PointCloud& laz, const PointCloud& las) {
  ASSERT_EQ(laz.points.size(), las.points.size());
  for (std::size_t i = 0; i < las.points.size(); ++i) {
    const CloudPoint& a = laz.points[i];
    const CloudPoint& b = las.points[i];
    ASSERT_TRUE(a.x == b.x && a.y == b.y && a.z == b.z && a.r == b.r && a.g == b.g && a.b == b.b)
        << "point " << i << ": " << a.x << " " << a.y << " " << a.z << " / " << b.x << " " << b.y
        << " " << b.z;
  }
}

class LazCloudReaderTest : public ::testing::Test {
 protected:
  // Error texts are translated, so the language is fixed before each test for the literal Russian
  // messages to match.
  void SetUp() override { set_current_language(Language::Russian); }
};

// The options give the compressor, the chunk size, the point counts of variable chunks and whether
// the table offset goes at the file's end. Most point counts are no multiple of the chunk size, so
// a short last chunk is covered: 12'000 by 5000 leaves 2000. Variable counts must add up to the
// file's points, as 1 + 4000 + 999 + 4000 = 9000.
TEST_F(LazCloudReaderTest, EveryPointWiseLayoutReadsBackAsItsPlainFile) {
  struct Case {
    const char* what;
    std::uint8_t format;
    std::uint32_t count;
    std::uint16_t extra;
    LazOptions options;
  } cases[] = {
      {"format 0, two chunks of 50000", 0, 60'000, 0, LazOptions{}},
      {"format 1, GPS time", 1, 12'000, 0, LazOptions{2, 5000, {}, false}},
      {"format 2, colours", 2, 12'000, 0, LazOptions{2, 4096, {}, false}},
      {"format 3, extra bytes", 3, 9'000, 5, LazOptions{2, 2000, {}, false}},
      {"variable chunks", 3, 9'000, 0, LazOptions{2, 0xFFFFFFFFu, {1, 4000, 999, 4000}, false}},
      {"table offset at the end", 1, 3'000, 0, LazOptions{2, 1000, {}, true}},
      {"one point-wise stream", 3, 9'000, 2, LazOptions{1, 0, {}, false}},
      {"layered format 6", 6, 12'000, 0, LazOptions{3, 5000, {}, false}},
      {"layered format 7", 7, 12'000, 0, LazOptions{3, 4000, {}, false}},
      {"layered format 10 with waveform packets", 10, 6'000, 0, LazOptions{3, 4000, {}, false}},
      {"layered format 8, variable chunks", 8, 9'000, 0,
       LazOptions{3, 0xFFFFFFFFu, {1, 2, 8997}, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string las = test::generated_las(c.format, c.count, c.count, c.extra);
    auto plain = load(las);
    ASSERT_TRUE(plain) << plain.error();
    auto laz = load(laz_from_las(las, c.options));
    ASSERT_TRUE(laz) << laz.error();
    EXPECT_EQ(laz->format, std::string_view("LAZ"));
    EXPECT_EQ(laz->source_points, c.count);
    expect_same_points(*laz, *plain);
  }
}

// The full cloud is loaded with a budget equal to the point count, so its index is the point's
// index in the file and can be looked up straight from the plan.
TEST_F(LazCloudReaderTest, SampledReadTakesThePlannedPointsInFileOrder) {
  const std::uint32_t count = 1'000'000;
  const std::string las = test::generated_las(0, count, 3);
  const std::string laz = laz_from_las(las);
  auto full = load(las, count);
  ASSERT_TRUE(full);
  auto sampled = load(laz, 100);
  ASSERT_TRUE(sampled) << sampled.error();
  ASSERT_EQ(sampled->points.size(), 100u);
  // Must be built with the same stride limit as the reader's kMaxStride, or the expected indices
  // differ from the ones it takes.
  SpreadRuns plan(count, 100, 4);
  std::size_t i = 0;
  while (auto run = plan.next())
    for (std::uint64_t k = 0; k < run->count; ++k, ++i)
      ASSERT_EQ(sampled->points[i].x, full->points[run->first + k * run->stride].x) << i;
  EXPECT_EQ(sampled->points.back().x, full->points.back().x) << "the last point is read";
}

// Overwrites bytes in place and never grows the string, so at + sizeof v must lie within it.
template <typename T>
void put(std::string& bytes, std::size_t at, T v) {
  std::memcpy(bytes.data() + at, &v, sizeof v);
}
template <typename T>
T get(const std::string& bytes, std::size_t at) {
  T v;
  std::memcpy(&v, bytes.data() + at, sizeof v);
  return v;
}

// Where the fields of the tests' LAZ files of version 1.2 lie.
constexpr std::size_t kVlr = 227;
// The LASzip record starts here, at 281: the compressor is its first field and the chunk size lies
// 12 bytes in.
constexpr std::size_t kPayload = kVlr + 54;
// Header field 96 holds the offset of the point data.
std::size_t points_at(const std::string& laz) { return get<std::uint32_t>(laz, 96); }
// Works only for files with a chunk table whose offset stands at the start of the point data, not
// for a single stream or an offset left at the end.
std::size_t table_at(const std::string& laz) { return get<std::int64_t>(laz, points_at(laz)); }

// A layered file of one chunk of `points` points with one POINT14 item:
// the raw first record, the chunk's point count, nine layer sizes and the
// layers, then the chunk table.
std::string layered(std::uint32_t points, std::uint32_t stored_count, std::uint32_t layer_size,
                    std::uint16_t item_type = 10) {
  // The fixture supplies just a valid 227-byte header for format 6; its records are cut off and
  // replaced by the hand-built parts below.
  test::LasFixture f;
  f.format = 6;
  f.records.resize(points);
  std::string las = f.bytes();
  std::string out = las.substr(0, 227);
  // 54 bytes of head, then 34 fixed payload bytes and 6 for the single item: type, size and
  // version.
  std::string vlr(54 + 40, '\0');
  std::memcpy(vlr.data() + 2, "laszip encoded", 14);
  put<std::uint16_t>(vlr, 18, 22204);
  put<std::uint16_t>(vlr, 20, 40);
  put<std::uint16_t>(vlr, 54, 3);
  put<std::uint32_t>(vlr, 54 + 12, 50'000);
  put<std::uint16_t>(vlr, 54 + 32, 1);
  put<std::uint16_t>(vlr, 54 + 34, item_type);
  put<std::uint16_t>(vlr, 54 + 36, 30);
  put<std::uint16_t>(vlr, 54 + 38, 3);
  out += vlr;
  // The points now start behind the added VLR, at 227 + 94 = 321, and the header must count that
  // one VLR.
  put<std::uint32_t>(out, 96, static_cast<std::uint32_t>(out.size()));
  put<std::uint32_t>(out, 100, 1);
  // The high bit of the format byte marks the points as compressed.
  out[104] = static_cast<char>(6 | 0x80);
  const std::size_t points_start = out.size();
  // Room for the table's offset, which is known only once the chunk has been appended and is
  // filled in then.
  out.append(8, '\0');
  std::string chunk(30 + 4 + 36, '\0');
  // Written as given, so a caller can make it disagree with the count that the header and the
  // index lead to.
  put<std::uint32_t>(chunk, 30, stored_count);
  for (int i = 0; i < 9; ++i) put<std::uint32_t>(chunk, 34 + 4 * i, layer_size);
  // The layers are capped at 4096 bytes while the declared sizes stay. With 4 bytes a layer all 36
  // are present; with 4096 a layer 36'864 are declared and the chunk ends too early; with
  // 8'000'000 the declared 72'000'000 exceed the limit without a file of that size.
  chunk.append(std::min<std::size_t>(9ull * layer_size, 4096), '\1');
  out += chunk;
  put<std::int64_t>(out, points_start, static_cast<std::int64_t>(out.size()));
  laz::test::ArithmeticEncoder enc;
  laz::test::IntegerCompressor ic(enc, 32, 2);
  // The table's one entry is the chunk's byte count. The chunk size is fixed at 50'000, so no
  // point count is coded, and up to 50'000 points give the single chunk stored in the table's
  // head.
  ic.compress(0, static_cast<std::int32_t>(chunk.size()), 1);
  enc.done();
  std::string table(8, '\0');
  put<std::uint32_t>(table, 4, 1);
  table.append(enc.out.begin(), enc.out.end());
  return out + table;
}

TEST_F(LazCloudReaderTest, DamagedFilesAreRefusedWithTheirFault) {
  // Three chunks of 1000 points with 20-byte records; most cases below damage a copy of this file.
  const std::string base =
      laz_from_las(test::generated_las(0, 3000, 9), LazOptions{2, 1000, {}, false});
  // The same points in a file whose header also has the 64-bit point count at byte 247.
  const std::string wide_base =
      laz_from_las(test::generated_las(0, 3000, 9, 0, 4), LazOptions{2, 1000, {}, false});
  struct Case {
    const char* what;
    std::string bytes;
    std::string error;
  };
  // Works on a copy, so no case sees the damage of another.
  auto edit = [&](const std::string& from, auto change) {
    std::string b = from;
    change(b);
    return b;
  };
  const std::string one_stream =
      laz_from_las(test::generated_las(0, 3000, 9), LazOptions{1, 0, {}, false});
  // Each change must get past the checks that come before the one it is meant for. Compressor 3 on
  // the point-wise file keeps the item sizes right, so the missing layers are what is refused. A
  // record length of 21 against an item of 20 fails the size check, and a VLR payload of 41
  // instead of 40 ends at 322, one byte into the points at 321.
  const Case cases[] = {
      {"a point-wise stream cut short", one_stream.substr(0, one_stream.size() - 200),
       "Ошибка LAS/LAZ: compressed points end before their last point"},
      {"a chunk cut short before the table",
       edit(base,
            [](std::string& b) {
              // The position is read before the bytes go, as the table moves back with them. The
              // table itself stays whole, but its entries now add up to 100 bytes more than lie
              // before it.
              const std::size_t t = table_at(b);
              b.erase(t - 100, 100);
              put<std::int64_t>(b, points_at(b), static_cast<std::int64_t>(t - 100));
            }),
       "Запись индекса LAZ выходит за пределы файла."},
      {"a chunk table past the file's end",
       edit(base,
            [](std::string& b) {
              // The offset is not below the first chunk, so the reader does not look at the file's
              // end and refuses it as leaving no room for the table's head.
              put<std::int64_t>(b, points_at(b), static_cast<std::int64_t>(b.size()));
            }),
       "В LAZ отсутствует корректный индекс чанков LASzip."},
      {"a table offset of -1 and nothing at the end",
       edit(base, [](std::string& b) { put<std::int64_t>(b, points_at(b), -1); }),
       "В LAZ отсутствует корректный индекс чанков LASzip."},
      {"more chunks than points",
       edit(base, [](std::string& b) { put<std::uint32_t>(b, table_at(b) + 4, 3001); }),
       "Некорректный или слишком большой индекс чанков LAZ."},
      {"more than a million chunks",
       edit(base,
            [](std::string& b) {
              // The declared points are raised first, so that 1'000'001 chunks are not refused
              // merely for outnumbering them.
              put<std::uint32_t>(b, 107, 3'000'000);
              put<std::uint32_t>(b, table_at(b) + 4, 1'000'001);
            }),
       "Некорректный или слишком большой индекс чанков LAZ."},
      {"chunks that do not match the chunk size",
       edit(base, [](std::string& b) { put<std::uint32_t>(b, kPayload + 12, 999); }),
       "Число чанков LAZ не совпадает с заголовком."},
      {"2^32 points declared",
       edit(wide_base,
            [](std::string& b) {
              // With the 32-bit count at 0 the 64-bit one applies. Rounded up, 2^32 points by 1000
              // need 4'294'968 chunks, and the table has 3.
              put<std::uint32_t>(b, 107, 0);
              put<std::uint64_t>(b, 247, std::uint64_t{1} << 32);
            }),
       "Число чанков LAZ не совпадает с заголовком."},
      {"compressor 0", edit(base, [](std::string& b) { put<std::uint16_t>(b, kPayload, 0); }),
       "Метод сжатия LASzip 0 не поддерживается."},
      {"compressor 4", edit(base, [](std::string& b) { put<std::uint16_t>(b, kPayload, 4); }),
       "Метод сжатия LASzip 4 не поддерживается."},
      {"items smaller than the record",
       edit(base, [](std::string& b) { put<std::uint16_t>(b, 105, 21); }),
       "Размер точки LAZ не совпадает с описанием кодека."},
      {"a point-wise item in layered chunks",
       edit(base, [](std::string& b) { put<std::uint16_t>(b, kPayload, 3); }),
       "Некорректный тип слоя LAZ."},
      {"an unknown layered item type", layered(10, 10, 4, 15), "Некорректный тип слоя LAZ."},
      {"layers over 64 MiB", layered(10, 10, 8'000'000),
       "Слои LAZ-чанка повреждены или превышают 64 МиБ."},
      {"layers past the chunk's end", layered(10, 10, 4096),
       "Слои LAZ-чанка повреждены или превышают 64 МиБ."},
      {"a layered chunk that holds another count", layered(10, 11, 4),
       "Число точек LAZ-чанка не совпадает с индексом."},
      {"a VLR that runs into the points",
       edit(base, [](std::string& b) { put<std::uint16_t>(b, kVlr + 20, 41); }),
       "Метаданные VLR перекрывают точки LAZ."},
      {"a user id without a NUL",
       edit(base, [](std::string& b) { std::memcpy(b.data() + kVlr + 2, "laszip encoded  ", 16); }),
       "В LAZ отсутствуют метаданные LASzip (VLR)."},
      {"a user id with a space before the NUL",
       edit(base, [](std::string& b) { b[kVlr + 2 + 14] = ' '; }),
       "В LAZ отсутствуют метаданные LASzip (VLR)."},
      {"colours across scanner channels",
       laz_from_las(test::generated_las(7, 3000, 9, 0, 4, true), LazOptions{3, 3000, {}, false}),
       "Ошибка LAS/LAZ: colours coded across scanner channels are not supported"},
      {"another record id",
       edit(base, [](std::string& b) { put<std::uint16_t>(b, kVlr + 18, 22205); }),
       "В LAZ отсутствуют метаданные LASzip (VLR)."},
  };
  // Compares the whole message, so a file refused by a different check than the intended one fails
  // the test.
  for (const Case& c : cases) {
    auto cloud = load(c.bytes);
    ASSERT_FALSE(cloud) << c.what;
    EXPECT_EQ(cloud.error(), c.error) << c.what;
  }
}

TEST_F(LazCloudReaderTest, DamagedBytesInsideChunksNeverCrash) {
  // Flipped bytes decode to wrong points or a clear error, within bounds.
  for (const std::string& base :
       {laz_from_las(test::generated_las(3, 2000, 4, 2), LazOptions{2, 500, {}, false}),
        laz_from_las(test::generated_las(7, 2000, 4), LazOptions{3, 500, {}, false})}) {
    // Starts behind the table's offset and runs to the file's end, so the chunk table is damaged
    // as well as the chunks. A step of 97 samples the positions to keep the number of loads down.
    for (std::size_t at = points_at(base) + 8; at < base.size(); at += 97) {
      std::string b = base;
      b[at] = static_cast<char>(b[at] ^ 0x5A);
      auto cloud = load(b);
      if (cloud) {
        // Damaged data may still decode, so success is no failure here; but the header is
        // untouched, and its 2000 points remain the upper bound.
        EXPECT_LE(cloud->points.size(), 2000u);
      }
    }
  }
}

}  // namespace
}  // namespace dorvek
