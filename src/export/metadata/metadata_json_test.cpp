// The export metadata document as python's json reads it: members in byte
// order, categories that add up to the element count, rounded millimetres
// (null where a box corner is not finite), the level each element belongs to
// and its mark and comments only when they are text.

#include "src/export/metadata/metadata_json.hpp"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

#include "src/export/metadata/metadata_records.hpp"
#include "src/i18n/language.hpp"
#include "src/json/document.hpp"

namespace dorvek {
namespace {

using json::JsonArray;
using json::JsonValue;

Element element(ElementId id, const char* ifc, double bottom_ft) {
  Element e(id, {});
  e.ifc = ifc;
  e.name = "E" + std::to_string(id);
  e.lo = {0, 0, bottom_ft};
  e.hi = {1, 2, bottom_ft + 3};
  return e;
}

Model test_model() {
  Model model;
  model.name = "Дом \"А\"";
  model.rvt_version = 2023;
  model.unit = LengthUnit::M;
  model.levels = {{.id = 10, .name = "L1", .elevation = 0},
                  {.id = 11, .name = "L2", .elevation = 10},
                  {.id = -80000001, .name = "W", .elevation = 20}};
  model.grids = {GridLine{.a = {1234.5, -0.5}, .b = {0.49, 3000}, .label = "A"}};
  Element wall = element(1, "IFCWALL", 10 - 0.005);  // just below L2: still L2
  wall.params = {{kMarkParameter, quelmar::ParamValue{quelmar::ParamValue::Text{"M-1"}}},
                 {kMarkParameter, quelmar::ParamValue{quelmar::ParamValue::Text{"later"}}},
                 {kCommentsParameter, quelmar::ParamValue{quelmar::ParamValue::Text{"c"}}}};
  Element slab = element(2, "IFCSLAB", 10 - 0.02);  // below L2's tolerance: L1
  slab.params = {{kMarkParameter, quelmar::ParamValue{quelmar::ParamValue::Int{7}}}};
  slab.hi[1] = std::numeric_limits<double>::quiet_NaN();
  Element working = element(3, "IFCWALL", 0);
  working.level = -80000001;                   // a working level by id
  Element under = element(4, "IFCDOOR", -50);  // below every level: the lowest
  for (Element* e : {&wall, &slab, &working, &under}) model.elements.emplace(e->id, *e);
  return model;
}

TEST(MetadataJson, TheDocumentAndItsEntries) {
  set_current_language(Language::Russian);
  const std::vector<std::uint8_t> bytes = write_export_metadata_json(test_model());
  const std::string text(bytes.begin(), bytes.end());
  auto parsed = json::parse_json_text(text);
  ASSERT_TRUE(parsed) << text;
  EXPECT_EQ(text.substr(0, 18), "{\n  \"categories\": ");
  EXPECT_NE(text.back(), '\n');
  EXPECT_EQ(*parsed->find("generator"), JsonValue("DORVEK 2026"));
  EXPECT_EQ(*parsed->find("model"), JsonValue("Дом \"А\""));
  EXPECT_EQ(*parsed->find("rvt_version"), JsonValue(2023));
  EXPECT_EQ(*parsed->find("unit"), JsonValue("Метры (м)"));
  EXPECT_EQ(*parsed->find("element_count"), JsonValue(4));
  json::JsonObject categories;
  categories.insert("Стены", JsonValue(2));
  categories.insert("Перекрытия", JsonValue(1));
  categories.insert("Двери", JsonValue(1));
  EXPECT_EQ(*parsed->find("categories"), JsonValue(categories));
  // 1234.5 rounds away from zero; -0.5 too. Written as floating-point numbers.
  EXPECT_NE(text.find("\"a_mm\": [\n        1235.0,\n        -1.0\n      ]"), std::string::npos)
      << text;
  const JsonArray& levels = *parsed->find("levels")->as_array();
  ASSERT_EQ(levels.size(), 3u);
  EXPECT_EQ(*levels[1].find("elevation_mm"), JsonValue(3048.0));
  EXPECT_EQ(*levels[2].find("id"), JsonValue(-80000001));

  const JsonArray& elements = *parsed->find("elements")->as_array();
  ASSERT_EQ(elements.size(), 4u);
  struct Expect {
    const char* level;
    const char* mark;
    const char* comments;
  };
  const Expect expected[] = {{"L2", "M-1", "c"}, {"L1", "", ""}, {"W", "", ""}, {"L1", "", ""}};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(*elements[i].find("id"), JsonValue(static_cast<int>(i + 1)));
    EXPECT_EQ(*elements[i].find("level"), JsonValue(expected[i].level)) << i;
    EXPECT_EQ(*elements[i].find("mark"), JsonValue(expected[i].mark)) << i;
    EXPECT_EQ(*elements[i].find("comments"), JsonValue(expected[i].comments)) << i;
  }
  // The NaN corner is null; the others stay numbers.
  EXPECT_EQ(*elements[1].find("max_mm"),
            JsonValue(JsonArray{JsonValue(305.0), JsonValue(nullptr), JsonValue(3956.0)}));
}

TEST(MetadataJson, AnEmptyModel) {
  set_current_language(Language::English);
  const std::vector<std::uint8_t> bytes = write_export_metadata_json(Model{});
  auto parsed = json::parse_json_text(std::string(bytes.begin(), bytes.end()));
  set_current_language(Language::Russian);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(*parsed->find("element_count"), JsonValue(0));
  EXPECT_TRUE(parsed->find("elements")->as_array()->empty());
  EXPECT_TRUE(parsed->find("categories")->as_object()->empty());
  EXPECT_TRUE(parsed->find("rvt_version")->is_null());
  EXPECT_EQ(*parsed->find("unit"), JsonValue("Millimetres (mm)"));
}

// python's json reads the file, and its categories add up to element_count;
// texts that are not UTF-8 (a model named after a Linux file name, which
// need not be) carry U+FFFD where their malformed bytes were.
TEST(MetadataJson, PythonReadsItAndTheCategoriesAddUp) {
  Model model = test_model();
  model.name = "bad\xff name";
  model.levels[0].name = "L\xc3";
  model.grids[0].label =
      "\xe2\x82"
      "A";
  model.elements.at(1).name = "E\xed\xa0\x80";  // a surrogate
  model.elements.at(1).params.edit()[0].second = quelmar::ParamValue{quelmar::ParamValue::Text{"M\x80"}};
  const std::vector<std::uint8_t> bytes = write_export_metadata_json(model);
  const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                     ("dorvek_metadata_" + std::to_string(::getpid()) + ".json");
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  const std::string command =
      "/usr/bin/python3 -c \"import json, sys; d = json.load(open(sys.argv[1], encoding='utf-8')); "
      "print(sum(d['categories'].values()), d['element_count'], len(d['elements']), "
      "d['elements'][1]['max_mm'], ascii([d['model'], d['levels'][0]['name'], "
      "d['grids'][0]['label'], d['elements'][0]['name'], d['elements'][0]['mark']]))\" '" +
      file.string() + "' 2>&1";
  std::string printed;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, pipe)) printed += buffer;
    ::pclose(pipe);
  }
  std::filesystem::remove(file);
  EXPECT_EQ(printed,
            "4 4 4 [305.0, None, 3956.0] ['bad\\ufffd name', 'L\\ufffd', '\\ufffd\\ufffdA', "
            "'E\\ufffd\\ufffd\\ufffd', 'M\\ufffd']\n");
}

}  // namespace
}  // namespace dorvek
