// The link element rows as the listing tool hands them to an agent.

#include "src/linked_models/link_element_rows.hpp"

#include <gtest/gtest.h>

#include "src/json/writer.hpp"

namespace dorvek::links {
namespace {

// A failed finish() is recorded as a test failure, but the partial text is still returned, so the
// caller's comparison shows it as well.
std::string compact(const json::JsonArray& rows) {
  std::string text;
  json::JsonWriter writer(text, json::JsonLayout::Compact, json::NonFinite::WriteNull);
  writer.value(json::JsonValue(rows));
  EXPECT_TRUE(writer.finish());
  return text;
}

TEST(LinkElementRows, RowsJoinTheSnapshotAndTheRegistryRecordPageByPage) {
  Record record;
  // The first number is 2^53 + 1, which a double cannot hold; passed through one it would end in
  // 992.
  record.identities = {{5, 9'007'199'254'740'993u}, {7, 3}};
  record.changes = {{7, LinkChangeKind::Missing}, {5, LinkChangeKind::Added}};
  LinkedElementList elements;
  elements[5] = {"Стена", "Стены", {0, 0, 0}, {10, 1, 12.5}, {}};
  // Id 5 is in both the snapshot and the record, 7 only in the record and 8 in neither.
  const std::vector<std::int64_t> ids = {5, 7, 8};
  json::JsonArray rows;
  link_element_rows(ids, 0, 2, record, elements, rows);
  // The box is converted from feet: 10 becomes 3.048, 1 becomes 0.3048 and 12.5 becomes 3.81.
  EXPECT_EQ(compact(rows),
            R"([{"category":"Стены","change":"added","identity":"9007199254740993",)"
            R"("max_m":[3.048,0.3048,3.81],"min_m":[0.0,0.0,0.0],"name":"Стена","present":true,)"
            R"("source_element_id":5},)"
            R"({"category":null,"change":"missing","identity":"3","max_m":null,"min_m":null,)"
            R"("name":null,"present":false,"source_element_id":7}])");
  // Rows are appended to the array, so it is emptied between pages.
  rows.clear();
  // The limit reaches past the end, leaving one row, for id 8.
  link_element_rows(ids, 2, 50, record, elements, rows);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(*rows[0].find("identity"), json::JsonValue(nullptr));
  rows.clear();
  link_element_rows(ids, 3, 50, record, elements, rows);
  // Offset and limit at their largest value must give no rows, without the sum wrapping back into
  // the list.
  link_element_rows(ids, UINT64_MAX, UINT64_MAX, record, elements, rows);
  EXPECT_TRUE(rows.empty());
}

// The window's lines: the label first, an unchanged element begins with two
// spaces, a removed one ends after its id, a nameless one shows its category.
TEST(LinkElementRows, WindowLinesSayWhatHappenedTheIdAndTheName) {
  const LinkedElementEntry wall{"Стена 200", "Стены", {}, {}, {}};
  const LinkedElementEntry nameless{"", "Окна", {}, {}, {}};
  EXPECT_EQ(link_element_row_text(link_change_label(LinkChangeKind::Changed), 5, &wall),
            "Изменён  #5  Стена 200");
  // An empty label still leaves its two separating spaces in front of the id.
  EXPECT_EQ(link_element_row_text("", 6, &wall), "  #6  Стена 200");
  EXPECT_EQ(link_element_row_text(link_change_label(LinkChangeKind::Missing), 7, nullptr),
            "Удалён  #7  ");
  EXPECT_EQ(link_element_row_text(link_change_label(LinkChangeKind::Added), 8, &nameless),
            "Добавлен  #8  Окна");
  EXPECT_EQ(link_change_label(LinkChangeKind::Ambiguous), "Требует сверки");
}

}  // namespace
}  // namespace dorvek::links
