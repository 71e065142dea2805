/*
 * Checks the loading of point clouds: values and colours from text, PLY and NPY, the refusal
 * messages, sampling under a point budget, and placement by an object.json. Most cases build a
 * file as a string and pass it through load() to load_point_cloud; the line parser and the record
 * sampler are also called directly, and the last two cases work on files in a temporary directory.
 * Refusals are compared by their text, so the checks depend on the current language, which the
 * fixture sets to Russian and the final case to English.
 */
#include <bit>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "src/i18n/language.hpp"
#include "src/point_cloud/import/cloud_readers.hpp"
#include "src/point_cloud/import/cloud_sampling.hpp"
#include "src/point_cloud/import/load_point_cloud.hpp"

namespace dorvek {
namespace {

// Only views the string, which must outlive the span.
std::span<const std::uint8_t> bytes_of(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

std::expected<PointCloud, std::string> load(const std::string& bytes, std::string_view name,
                                            std::uint64_t budget = kDefaultCloudBudget) {
  CloudInput in = CloudInput::from_bytes(bytes_of(bytes));
  return load_point_cloud(in, name, budget);
}

class CloudImportTest : public ::testing::Test {
 protected:
  // The expected messages are Russian, so the language is set before each case, whatever an
  // earlier one chose.
  void SetUp() override { set_current_language(Language::Russian); }
};

TEST_F(CloudImportTest, TextLinesReadAsPointsOrAreSkipped) {
  struct Case {
    const char* line;
    bool point;
    std::array<std::uint8_t, 3> rgb;
  };
  // Six numbers end in a colour; with seven, the fourth is skipped and the last three are the
  // colour. A component above 255, here 256, does not reject the line: the point takes the default
  // colour 140, 150, 165. Hexadecimal numbers and fewer than three coordinates give no point.
  const Case cases[] = {
      {"1,2,3", true, {140, 150, 165}},
      {"1;2;3;200;100;50", true, {200, 100, 50}},
      {"1 2 3 256 0 0", true, {140, 150, 165}},
      {"1 2 3 # note", true, {140, 150, 165}},
      {"1 2 3 0.5 10 20 30", true, {10, 20, 30}},
      {"  .5\t-2 3e-2 +7 8 9\r\n", true, {7, 8, 9}},
      {"# 1 2 3", false, {}},
      {"// 1 2 3", false, {}},
      {"1.5 2.5", false, {}},
      {"x y z", false, {}},
      {"0x10 2 3", false, {}},
      {"", false, {}},
  };
  for (const Case& c : cases) {
    auto p = parse_text_point(c.line);
    ASSERT_EQ(p.has_value(), c.point) << c.line;
    if (!p) continue;
    EXPECT_EQ((std::array<std::uint8_t, 3>{p->r, p->g, p->b}), c.rgb) << c.line;
    EXPECT_EQ(p->a, 255);
  }
  // The parser accepts NaN and inf as numbers; the loader is what drops such a point, as the next
  // case shows.
  auto nan = parse_text_point("NaN inf 1");
  ASSERT_TRUE(nan) << "read, then dropped as non-finite";
  EXPECT_TRUE(std::isnan(nan->x));
}

TEST_F(CloudImportTest, PtsFileSkipsItsCountLineAndBadLines) {
  // The count line has one number, the third line is not valid UTF-8 and the fourth is not finite,
  // which leaves three points. The last line counts even without a line feed.
  const std::string pts =
      "3\n1 2 3 -5 10 20 30\n\xff\xfe 1 2 3\nnan 0 0\n4 5 6 0 1 2 3\n7 8 9 0 4 5 6";
  auto cloud = load(pts, "scan.part2.pts");
  ASSERT_TRUE(cloud) << cloud.error();
  EXPECT_EQ(cloud->title, "scan.part2");
  EXPECT_STREQ(cloud->format, "XYZ/PTS");
  EXPECT_EQ(cloud->source_points, 3u);
  ASSERT_EQ(cloud->points.size(), 3u);
  EXPECT_EQ(cloud->points[2].x, 7.0f);
  EXPECT_EQ(cloud->points[2].b, 6);
  EXPECT_EQ(cloud->local.min[0], 1.0);
  EXPECT_EQ(cloud->local.max[2], 9.0);
  EXPECT_EQ(cloud->transform.unit, CloudUnit::M);
}

TEST_F(CloudImportTest, WideLocalTextCloudsAreTakenAsMillimetres) {
  // An extent of exactly 3000 is still metres and 3000.5 is millimetres. The third cloud is 5000
  // wide, but its coordinates start at 2,000,000, so it is not taken as local and stays in metres.
  EXPECT_EQ(load("0 0 0\n3000 0 0\n", "a.xyz")->transform.unit, CloudUnit::M);
  EXPECT_EQ(load("0 0 0\n3000.5 0 0\n", "a.xyz")->transform.unit, CloudUnit::Mm);
  EXPECT_EQ(load("2000000 0 0\n2005000 0 0\n", "a.xyz")->transform.unit, CloudUnit::M);
}

TEST_F(CloudImportTest, LinesOverOneMebibyteEndTheLoad) {
  std::string line(kCloudLineLimit - 1, ' ');
  line += '\n';
  std::string text = "1 2 3\n" + line;
  EXPECT_TRUE(load(text, "a.xyz")) << "exactly 1 MiB with its line feed";
  // Offset 6 is the start of the blank line, just after the six bytes of the first; the extra
  // space takes it one byte over the limit. A line that holds no point is measured too.
  text.insert(text.begin() + 6, ' ');
  auto over = load(text, "a.xyz");
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error(), "Строка облака точек превышает 1 МиБ.");
}

// Ends right after the header, so the caller appends the body. extra_before puts other elements
// ahead of the vertices; props replaces the default properties and needs its own line feeds.
std::string ply_header(std::string_view format, int count, std::string_view extra_before = "",
                       std::string_view props =
                           "property float x\nproperty float y\nproperty float z\n"
                           "property uchar red\nproperty uchar green\nproperty uchar blue\n") {
  return "ply\nformat " + std::string(format) + " 1.0\ncomment made here\n" +
         std::string(extra_before) + "element vertex " + std::to_string(count) + "\n" +
         std::string(props) + "end_header\n";
}

// Appends one 15-byte vertex: three floats of four bytes and three colour bytes. Only the floats
// are swapped, since a single byte has no byte order; unswapped they are little-endian just on a
// little-endian host.
void put_row(std::string& out, float x, float y, float z, std::uint8_t r, std::uint8_t g,
             std::uint8_t b, bool big) {
  for (float f : {x, y, z}) {
    std::uint32_t u = std::bit_cast<std::uint32_t>(f);
    if (big) u = __builtin_bswap32(u);
    out.append(reinterpret_cast<const char*>(&u), 4);
  }
  out.push_back(static_cast<char>(r));
  out.push_back(static_cast<char>(g));
  out.push_back(static_cast<char>(b));
}

TEST_F(CloudImportTest, PlyReadsAllThreeEncodingsAlike) {
  std::string little = ply_header("binary_little_endian", 3);
  std::string big = ply_header("binary_big_endian", 3);
  const float rows[3][3] = {{1, 2, 3}, {-4, 5.5f, 6}, {7, 8, 9e3f}};
  for (int i = 0; i < 3; ++i) {
    put_row(little, rows[i][0], rows[i][1], rows[i][2], 10 * i, 20, 250, false);
    put_row(big, rows[i][0], rows[i][1], rows[i][2], 10 * i, 20, 250, true);
  }
  // The face element comes first, so its one line has to be skipped before the vertices. The extra
  // 99 on the second vertex is ignored.
  std::string ascii =
      ply_header("ascii", 3, "element face 1\nproperty list uchar int vertex_indices\n") +
      "3 0 1 2\n1 2 3 0 20 250\n-4 5.5 6 10 20 250 99\n7 8 9e3 20 20 250\n";
  for (std::string* file : {&little, &big, &ascii}) {
    auto cloud = load(*file, "model.ply");
    ASSERT_TRUE(cloud) << cloud.error();
    EXPECT_STREQ(cloud->format, "PLY");
    ASSERT_EQ(cloud->points.size(), 3u);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(cloud->points[i].x, rows[i][0]);
      EXPECT_EQ(cloud->points[i].y, rows[i][1]);
      EXPECT_EQ(cloud->points[i].z, rows[i][2]);
      EXPECT_EQ(cloud->points[i].r, 10 * i);
      EXPECT_EQ(cloud->points[i].b, 250);
    }
  }
  // CRLF header lines: the data starts right after the last line feed.
  std::string crlf = little;
  std::string head = crlf.substr(0, crlf.find("end_header\n") + 11);
  std::string body = crlf.substr(head.size());
  std::string turned;
  // Only the header gets carriage returns. The body is binary and holds a byte of value 10, the
  // red of the second point, which this loop would take for a line feed and so shift the data
  // after it.
  for (char c : head) {
    if (c == '\n') turned += '\r';
    turned += c;
  }
  auto cloud = load(turned + body, "model.ply");
  ASSERT_TRUE(cloud) << cloud.error();
  EXPECT_EQ(cloud->points[1].y, 5.5f);
}

TEST_F(CloudImportTest, PlyFloatColoursClampAndTruncate) {
  auto cloud = load(ply_header("ascii", 1, "",
                               "property float x\nproperty float y\nproperty float z\n"
                               "property float red\nproperty float green\nproperty float blue\n") +
                        "0 0 0 0.5 1.0 300\n",
                    "c.ply");
  ASSERT_TRUE(cloud) << cloud.error();
  // A float colour is not scaled by 255: 0.5 truncates to 0, 1.0 stays 1 and 300 is clamped to
  // 255.
  EXPECT_EQ(cloud->points[0].r, 0);
  EXPECT_EQ(cloud->points[0].g, 1);
  EXPECT_EQ(cloud->points[0].b, 255);
  auto plain =
      load(ply_header("ascii", 1, "", "property double x\nproperty double y\nproperty double z\n") +
               "1 2 3\n",
           "c.ply");
  ASSERT_TRUE(plain) << plain.error();
  EXPECT_EQ((std::array{plain->points[0].r, plain->points[0].g, plain->points[0].b}),
            (std::array<std::uint8_t, 3>{130, 155, 185}));
}

TEST_F(CloudImportTest, DamagedPlyFilesAreRefusedWithTheirFault) {
  const std::string xyz = "property float x\nproperty float y\nproperty float z\n";
  std::string truncated = ply_header("binary_little_endian", 3);
  put_row(truncated, 1, 2, 3, 0, 0, 0, false);
  struct Case {
    std::string file;
    std::string error;
  };
  // The comment line of the second file pushes end_header beyond 1 MiB. The pad element claims
  // 2^64 - 1 rows of 8 bytes, a product that does not fit in 64 bits and must be refused rather
  // than wrap to a wrong offset. 2,000,000,000 vertices of 12 bytes claim 24 GB with no data
  // behind them. Property names are case-sensitive, so X does not serve as x. A list element ahead
  // of the vertices is refused in binary files, while ASCII ones skip it by lines.
  const Case cases[] = {
      {"ply\nformat ascii 1.0\nelement vertex 1\n",
       "Не найден конец заголовка PLY в пределах 1 МиБ."},
      {"ply\nformat ascii 1.0\n" + std::string(kCloudLineLimit + 10, 'c') + "\nend_header\n",
       "Не найден конец заголовка PLY в пределах 1 МиБ."},
      {"ply\nformat ascii\xff 1.0\nend_header\n", "Нечитаемый заголовок PLY."},
      {"ply\nformat binary_middle_endian 1.0\nend_header\n", "Кодировка PLY не поддерживается."},
      {"ply\nformat ascii 1.0\nelement\nend_header\n", "Некорректный элемент PLY."},
      {"ply\nformat ascii 1.0\nelement vertex -1\nend_header\n",
       "Некорректное количество элементов PLY."},
      {"ply\nformat ascii 1.0\nproperty float x\nend_header\n",
       "Свойство PLY указано до элемента."},
      {"ply\nformat ascii 1.0\nelement vertex 1\nproperty\nend_header\n",
       "Некорректное свойство PLY."},
      {"ply\nformat ascii 1.0\nelement vertex 1\nproperty list uchar\nend_header\n",
       "Некорректное имя свойства PLY."},
      {"ply\nformat ascii 1.0\nelement vertex 1\nproperty int64 x\nend_header\n",
       "Неизвестный тип свойства PLY «int64»."},
      {"ply\nelement vertex 1\n" + xyz + "end_header\n0 0 0\n", "Не указан формат PLY."},
      {"ply\nformat ascii 1.0\nelement point 1\n" + xyz + "end_header\n0 0 0\n",
       "В PLY отсутствует элемент vertex."},
      {ply_header("ascii", 1, "", xyz + "property list uchar int vertex_indices\n") + "0 0 0 0\n",
       "Списки в свойствах вершин PLY не поддерживаются."},
      {ply_header("ascii", 1, "", "property float X\nproperty float y\nproperty float z\n") +
           "0 0 0\n",
       "В PLY отсутствуют координаты x/y/z."},
      {ply_header("ascii", 1, "element face 2\n", xyz) + "3 0 1 2\n",
       "Файл PLY обрывается до начала вершин."},
      {ply_header("ascii", 2, "", xyz) + "0 0 0\n",
       "Файл PLY обрывается до последней заявленной вершины."},
      {ply_header("ascii", 1, "", xyz) + "0 0\n", "Некорректные координаты или цвет вершины PLY."},
      {ply_header("ascii", 1, "", xyz) + "0 \xff 0\n", "Нечитаемая строка PLY."},
      {ply_header("ascii", 0, "", xyz), "В файле облака точек не найдено ни одной точки."},
      {ply_header("binary_little_endian", 1,
                  "element face 1\nproperty list uchar int vertex_indices\n", xyz),
       "В бинарном PLY вершины должны предшествовать спискам свойств."},
      {ply_header("binary_little_endian", 1,
                  "element pad 18446744073709551615\nproperty double a\n", xyz),
       "Некорректный размер элемента PLY."},
      {truncated, "Файл PLY обрывается до последней заявленной точки."},
      {ply_header("binary_little_endian", 2000000000, "", xyz),
       "Файл PLY обрывается до последней заявленной точки."},
  };
  for (const Case& c : cases) {
    auto cloud = load(c.file, "model.ply");
    ASSERT_FALSE(cloud) << c.file.substr(0, 200);
    EXPECT_EQ(cloud.error(), c.error) << c.file.substr(0, 200);
  }
}

TEST_F(CloudImportTest, FormatIsTakenFromTheBytesNotTheName) {
  struct Case {
    std::string bytes;
    const char* name;
    std::string error;  // empty: loads as text
  };
  // A known signature decides first: LASF goes to the LAS reader even under .txt. Without one, the
  // extension of a binary format is a claim the bytes do not meet, so the load is refused, while
  // other names are read as text. The word ply followed by a space is no signature, so that file
  // gives its second line as a point. The explicit length of 8 keeps the NUL bytes, at which the
  // string would otherwise end.
  const Case cases[] = {
      {"", "scan.las", "Некорректный заголовок LAS."},
      {"", "scan.xyz", "В файле облака точек не найдено ни одной точки."},
      {"PLY\n1 2 3\n", "model.ply", "Некорректный заголовок PLY."},
      {"ply 1 2 3\n1 2 3\n", "model.txt", ""},
      {"1 2 3\n", "Points.LAZ", "Некорректный заголовок LAZ."},
      {"1 2 3\n", "points", ""},
      {"1 2 3\n", "points.csv", ""},
      {std::string("ADOCTxyz"), "scan.rcs", "Некорректный заголовок RCS."},
      {std::string("ADOCT\0\0\0", 8), "scan.rcs",
       "Ошибка RCS: I/O error: failed to fill whole buffer"},
      {"LASF....", "scan.laz",
       "Ошибка LAS/LAZ: the file ends inside the LAS header (8 of at least 227 bytes)"},
      {"LASF....", "scan.txt",
       "Ошибка LAS/LAZ: the file ends inside the LAS header (8 of at least 227 bytes)"},
      {"RCSCACHE", "c.bin", "Ошибка чтения облака точек: failed to fill whole buffer"},
      {"\x93NUMPY\x01\x00", "a.npy", "Ошибка чтения облака точек: failed to fill whole buffer"},
  };
  for (const Case& c : cases) {
    auto cloud = load(c.bytes, c.name);
    if (c.error.empty()) {
      EXPECT_TRUE(cloud) << c.name << ": " << cloud.error();
    } else {
      ASSERT_FALSE(cloud) << c.name;
      EXPECT_EQ(cloud.error(), c.error) << c.name;
    }
  }
  EXPECT_EQ(load("1 2 3\n", ".xyz")->title, "");
  EXPECT_EQ(load("1 2 3\n", "points")->title, "points");
}

// Builds an NPY file: magic, version, header length, dictionary, body. Version 1 stores the length
// in two bytes and the others here in four, low byte first: 300 becomes 44, 1. No padding is added
// after the dictionary.
std::string npy(std::string_view dict, int version = 1, std::string_view body = "") {
  std::string out("\x93NUMPY", 6);
  out.push_back(static_cast<char>(version));
  out.push_back(0);
  const std::size_t n = dict.size();
  if (version == 1) {
    out.push_back(static_cast<char>(n & 255));
    out.push_back(static_cast<char>(n >> 8));
  } else {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((n >> (8 * i)) & 255));
  }
  return out + std::string(dict) + std::string(body);
}

// Copies the doubles as the host stores them, which matches '<f8' on a little-endian host.
std::string f8_rows(std::initializer_list<std::initializer_list<double>> rows) {
  std::string out;
  for (const auto& row : rows)
    for (double v : row) out.append(reinterpret_cast<const char*>(&v), 8);
  return out;
}

TEST_F(CloudImportTest, NpyArraysReadWithTheirColours) {
  // The scale is chosen for each point. In the first row no colour exceeds 1, so 0.5 becomes 127.5
  // and truncates to 127; in the second the 2.0 leaves all three unscaled.
  const std::string body = f8_rows({{1, 2, 3, 0.5, 1.0, 0.0}, {4, 5, 6, 1.0, 0.5, 2.0}});
  auto cloud =
      load(npy("{'descr': '<f8', 'fortran_order': False, 'shape': (2, 6), }", 1, body), "a.npy");
  ASSERT_TRUE(cloud) << cloud.error();
  EXPECT_STREQ(cloud->format, "NPY");
  ASSERT_EQ(cloud->points.size(), 2u);
  EXPECT_EQ(cloud->points[0].r, 127) << "fractions scale to 255";
  EXPECT_EQ(cloud->points[0].g, 255);
  EXPECT_EQ((std::array{cloud->points[1].r, cloud->points[1].g, cloud->points[1].b}),
            (std::array<std::uint8_t, 3>{1, 0, 2}))
      << "one value above 1: all three are taken as they are";
  std::string f4;
  for (float v : {7.0f, 8.0f, 9.0f}) f4.append(reinterpret_cast<const char*>(&v), 4);
  auto plain =
      load(npy("{'descr': 'f4', 'fortran_order': False, 'shape': (1, 3)}", 2, f4), "b.npy");
  ASSERT_TRUE(plain) << plain.error();
  EXPECT_EQ(plain->points[0].z, 9.0f);
  EXPECT_EQ(plain->points[0].b, 190);
}

TEST_F(CloudImportTest, DamagedNpyFilesAreRefusedWithTheirFault) {
  const std::string good = "{'descr': '<f8', 'fortran_order': False, 'shape': ";
  const std::string shape_error = "Для NPY требуется массив формы (N, 3+) с координатами XYZ.";
  struct Case {
    std::string file;
    std::string error;
  };
  // The shape (1, 200000) makes a row of 1,600,000 bytes. 2305843009213693952 is 2^61, whose
  // product with 8 is 2^64 and would wrap to 0 in 64 bits, so it must not pass as an empty row.
  // The 1000 rows of three claim 24,000 bytes and have 24. A header length of 65,535 is followed
  // by two bytes, and the final file ends within its four-byte length.
  const Case cases[] = {
      {npy("{}", 4), "Версия NPY не поддерживается."},
      {npy(good + "(1000,)}"), shape_error},
      {npy(good + "(1000, 2)}"), shape_error},
      {npy(good + "(10, 3, 1)}"), shape_error},
      {npy(good + "(10, x)}"), shape_error},
      {npy("{'descr': '<f8', 'fortran_order': True, 'shape': (1, 3)}"),
       "Для NPY требуется порядок строк C (fortran_order=False)."},
      {npy("{'descr': '>f4', 'fortran_order': False, 'shape': (1, 3)}"),
       "NPY поддерживает float32/float64 в little-endian."},
      {npy("{'descr': '<i4', 'fortran_order': False, 'shape': (1, 3)}"),
       "NPY поддерживает float32/float64 в little-endian."},
      {npy(good + "(1000, 3)}", 1, f8_rows({{1, 2, 3}})),
       "Файл NPY обрывается до последней заявленной точки."},
      {npy(good + "(1, 200000)}"), "Строка NPY превышает допустимый размер."},
      {npy(good + "(1, 2305843009213693952)}"), "Строка NPY превышает допустимый размер."},
      {npy("{'descr': '\xff'}"), "Нечитаемый заголовок NPY."},
      {npy("{}").substr(0, 8) + "\xff\xff{}", "Некорректная длина заголовка NPY."},
      {std::string("\x93NUMPY\x02\x00\x01\x00", 10),
       "Ошибка чтения облака точек: failed to fill whole buffer"},
  };
  for (const Case& c : cases) {
    auto cloud = load(c.file, "a.npy");
    ASSERT_FALSE(cloud) << c.error;
    EXPECT_EQ(cloud.error(), c.error);
  }
}

TEST_F(CloudImportTest, BudgetHasAFloorOfOneHundredPoints) {
  std::string text;
  for (int i = 0; i < 300; ++i) text += std::to_string(i) + " 0 0\n";
  // Budgets below 100 are raised to 100, while 101 is kept as given.
  for (std::uint64_t budget : {0u, 50u, 100u})
    EXPECT_EQ(load(text, "a.xyz", budget)->points.size(), 100u);
  auto cloud = load(text, "a.xyz", 101);
  EXPECT_EQ(cloud->points.size(), 101u);
  EXPECT_EQ(cloud->source_points, 300u);
  // The reservoir is deterministic: the same file gives the same sample.
  auto again = load(text, "a.xyz", 101);
  for (std::size_t i = 0; i < 101; ++i) EXPECT_EQ(cloud->points[i].x, again->points[i].x);
  EXPECT_NE(cloud->points_id, again->points_id) << "every load is a new point array";
}

TEST_F(CloudImportTest, SampledRunsSpreadOverTheWholeFile) {
  // Record i holds i as x, so the sample shows which records were read.
  auto sample = [](std::uint64_t count, std::uint64_t budget, float nan_at = -1.0f) {
    std::string bytes;
    for (std::uint64_t i = 0; i < count; ++i) {
      // A float holds whole numbers exactly up to 2^24 = 16,777,216, so the 5,000,000 records stay
      // distinct.
      const float x = static_cast<float>(i);
      bytes.append(reinterpret_cast<const char*>(&x), 4);
    }
    CloudInput in = CloudInput::from_bytes(bytes_of(bytes));
    auto points =
        read_sampled_records(in, 0, 4, count, budget, [nan_at](std::span<const std::uint8_t> r) {
          CloudPoint p;
          std::memcpy(&p.x, r.data(), 4);
          // The callback returns the point with a NaN in z and leaves the dropping to the sampler.
          // nan_at defaults to -1, which no record holds.
          p.z = p.x == nan_at ? NAN : 0.0f;
          return p;
        });
    std::vector<std::uint64_t> xs;
    for (const CloudPoint& p : points.value()) xs.push_back(static_cast<std::uint64_t>(p.x));
    return xs;
  };
  const auto every = sample(20, 100, 7.0f);
  EXPECT_EQ(every.size(), 19u) << "all records, the NaN one dropped";
  const auto spread = sample(10'000, 100);
  ASSERT_EQ(spread.size(), 100u);
  // 100 runs of one record leave 9,900 to skip over 99 gaps, 100 each, so run r starts at 101 * r
  // and the last is record 9,999.
  for (std::uint64_t r = 0; r < 100; ++r) EXPECT_EQ(spread[r], 101 * r);
  const auto runs = sample(5'000'000, 2'000'000);
  EXPECT_EQ(runs.size(), 2'000'000u);
  EXPECT_EQ(runs.front(), 0u);
  EXPECT_EQ(runs.back(), 4'999'999u);
  EXPECT_EQ(runs[1953], 1953u) << "the first run holds 1954 records";
  // Record 1953 ends the first run. 3,000,000 skipped records over 1023 gaps give 2932 in whole
  // numbers, so the second run starts at 4886.
  EXPECT_EQ(runs[1954], 1954u + 3'000'000u / 1023u) << "then the skipped records' share";
}

TEST_F(CloudImportTest, AFileLoadsAndIsPlacedByTheObjectJsonBeside) {
  const auto dir =
      std::filesystem::temp_directory_path() / ("dorvek_cloud_job_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir / "scans");
  // Each temporary stream closes at the end of its statement, so both files are complete before
  // the load.
  std::ofstream(dir / "scans" / "hall.xyz") << "0 0 0\n1 1 1\n";
  std::ofstream(dir / "object.json")
      << R"({"transform": {"rotate_z_deg": 90, "translate": [1, 2, 3]}, "title": "Hall"})";
  const auto result = load_point_cloud_file(dir / "scans" / "hall.xyz", kDefaultCloudBudget);
  ASSERT_TRUE(result) << result.error();
  // The title comes from the file name; the one in object.json, which lies a directory above the
  // cloud, shows up in the placement note.
  EXPECT_EQ(result->cloud.title, "hall");
  EXPECT_EQ(result->cloud.transform.rotate_z_deg, 90.0);
  EXPECT_TRUE(result->cloud.placed);
  EXPECT_EQ(result->placement_note,
            "Привязано по object.json (Rz=90.00°, Δ=[1.00, 2.00, 3.00] м, Hall)");

  EXPECT_FALSE(load_point_cloud_file(dir / "nothing.ply", kDefaultCloudBudget));
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace dorvek

namespace dorvek {
namespace {

// Point clouds are read as a stream, never whole, so a long file costs no
// memory; what is no file at all (a FIFO, a device) and a sparse 2 GiB file
// under a cloud's name are refused at once.
TEST(CloudFileRefusals, FilesThatAreNoCloudAreRefusedAtOnceWithoutBeingRead) {
  set_current_language(Language::English);
  namespace fs = std::filesystem;
  const fs::path dir =
      fs::temp_directory_path() / ("dorvek_cloud_refusals_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  // The stream in its own block creates the file and closes it; resizing then sets the length to
  // 2,147,483,648 without writing data. The 64-bit type is needed because that number does not fit
  // in a 32-bit int.
  const auto sparse = [&](const char* name) {
    const fs::path path = dir / name;
    { std::ofstream touch(path, std::ios::binary); }
    fs::resize_file(path, std::uint64_t{2} << 30);
    return path;
  };
  const fs::path fifo = dir / "pipe.ply";
  // Nobody writes to this pipe, so a plain blocking open for reading would wait forever; the file
  // type has to be known before that.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    fs::path path;
    std::string reason;
  };
  // The zero-filled files match no signature, so the extension names the format in the refusal.
  // The last path holds a NUL: as a C string it would end at zeros.las, an existing file, so the
  // whole path has to be checked first.
  const Case cases[] = {
      {sparse("zeros.las"), "Invalid LAS header."},
      {sparse("zeros.ply"), "Invalid PLY header."},
      {fifo, "“pipe.ply” is not a regular file."},
      {"/dev/zero", "“zero” is not a regular file."},
      {fs::path((dir / "zeros.las").native() + std::string("\0.xyz", 5)),
       "The path contains the control character U+0000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.string());
    const auto started = std::chrono::steady_clock::now();
    auto loaded = load_point_cloud_file(c.path, kDefaultCloudBudget);
    ASSERT_FALSE(loaded);
    EXPECT_TRUE(loaded.error().starts_with(c.reason)) << loaded.error();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace dorvek
