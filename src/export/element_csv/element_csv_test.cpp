// The element list as a spreadsheet reads it: the header in the interface
// language, one row per element in id order, semicolons in names never
// opening a column, positions in millimetres from the insertion point or
// else the box's lower corner. (The SDK client checks read corpus projects'
// lists back with Python's csv reader.)

#include "src/export/element_csv/element_csv.hpp"

#include <limits>

#include <gtest/gtest.h>

#include "src/i18n/language.hpp"

namespace dorvek {
namespace {

Element element(ElementId id, std::string ifc, std::string name, Point3d lo) {
  Element e;
  e.id = id;
  e.ifc = std::move(ifc);
  e.name = std::move(name);
  e.lo = lo;
  e.hi = lo;
  return e;
}

TEST(ElementCsv, HeaderRowsSeparatorsAndPositions) {
  set_current_language(Language::Russian);
  Model model;
  EXPECT_EQ(write_elements_csv(model), "\xEF\xBB\xBFId;Категория;Имя;Уровень;X;Y;Z\n");

  model.levels = {Level{.id = 5, .name = "Этаж 1", .elevation = 0.0},
                  Level{.id = 6, .name = "Этаж;2", .elevation = 10.0}};
  Element wall = element(20, "IFCWALL", "Стена;1", {1.0, 0.0, 10.0});
  Element door = element(-7, "IFCDOOR", "Дверь", {100.0, 100.0, 100.0});
  door.insert = std::array<double, 4>{1234.5 / 304.8, -1.0, 0.0, 0.0};
  door.level = 5;
  Element odd = element(30, "IFCSLAB", "", {std::numeric_limits<double>::quiet_NaN(), 0.0, 0.0});
  model.elements.emplace(wall.id, wall);
  model.elements.emplace(door.id, door);
  model.elements.emplace(odd.id, odd);
  EXPECT_EQ(write_elements_csv(model),
            "\xEF\xBB\xBFId;Категория;Имя;Уровень;X;Y;Z\n"
            "-7;Двери;Дверь;Этаж 1;1234.5;-304.8;0\n"
            "20;Стены;Стена,1;Этаж,2;304.8;0;3048\n"
            "30;Перекрытия;;Этаж 1;NaN;0;0\n");

  // Only the three middle names and the categories follow the language.
  set_current_language(Language::English);
  const std::string english = write_elements_csv(model);
  EXPECT_TRUE(english.starts_with("\xEF\xBB\xBFId;Category;Name;Level;X;Y;Z\n")) << english;
  EXPECT_NE(english.find("\n20;Walls;"), std::string::npos) << english;
  set_current_language(Language::Russian);
}

// A line break in a name used to end the row there: the rest of the name
// became a row of its own with too few columns. Bytes that are not UTF-8
// made the whole file unreadable to a strict reader.
TEST(ElementCsv, LineBreaksAndMalformedBytesInNamesStayInTheirRow) {
  set_current_language(Language::Russian);
  Model model;
  Element door = element(3, "IFCDOOR", "Дверь\r\nДП-1\nлевая", {0.0, 0.0, 0.0});
  Element wall = element(4, "IFCWALL", "Стена\xff;\xd0", {0.0, 0.0, 0.0});
  model.elements.emplace(door.id, door);
  model.elements.emplace(wall.id, wall);
  EXPECT_EQ(write_elements_csv(model),
            "\xEF\xBB\xBFId;Категория;Имя;Уровень;X;Y;Z\n"
            "3;Двери;Дверь  ДП-1 левая;;0;0;0\n"
            "4;Стены;Стена\xEF\xBF\xBD,\xEF\xBF\xBD;;0;0;0\n");
}

// A name starting with a quote that is never closed made a standard reader
// take every later row into that one field. Such names are quoted, their
// quotes doubled, and read back whole; the other fields stay as they were.
TEST(ElementCsv, NamesWithQuotesAreQuotedAndReadBackWhole) {
  set_current_language(Language::Russian);
  Model model;
  Element pipe = element(4, "IFCDOOR", "\"Дверь 36\" левая", {0.0, 0.0, 0.0});
  Element wall = element(5, "IFCWALL", "Стена", {0.0, 0.0, 0.0});
  model.elements.emplace(pipe.id, pipe);
  model.elements.emplace(wall.id, wall);
  EXPECT_EQ(write_elements_csv(model),
            "\xEF\xBB\xBFId;Категория;Имя;Уровень;X;Y;Z\n"
            "4;Двери;\"\"\"Дверь 36\"\" левая\";;0;0;0\n"
            "5;Стены;Стена;;0;0;0\n");
}

}  // namespace
}  // namespace dorvek
