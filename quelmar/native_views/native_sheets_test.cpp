#include "quelmar/native_views/native_sheets.hpp"

#include <gtest/gtest.h>

#include "quelmar/native_views/native_views_test_support.hpp"

namespace quelmar {
namespace {

using namespace quelmar::views_testing;

// Records what the visitor hands over; takes the classes in `quick` itself.
class RecordingReader final : public SheetRecordReader {
 public:
  SheetClassFilter filter;
  std::vector<std::uint16_t> quick;
  std::vector<std::int64_t> quick_ids;
  std::vector<std::pair<std::int64_t, std::string>> decoded;  // id, view name

  const SheetClassFilter& class_filter() const override { return filter; }
  bool read_sheet_record_quickly(const ClassTable&, std::int64_t id,
                                 std::span<const std::uint8_t> body, std::uint16_t tag) override {
    if (std::find(quick.begin(), quick.end(), tag) == quick.end()) return false;
    EXPECT_GE(body.size(), 2u);
    quick_ids.push_back(id);
    return true;
  }
  void read_native_sheet(std::int64_t id, const Object& root) override {
    const auto* name = root.field("m_viewName");
    decoded.emplace_back(id, name && name->is<av::Str>() ? name->get_if<av::Str>()->value : "?");
  }
};

class NativeSheets : public ::testing::TestWithParam<unsigned> {
 protected:
  Schema s = schema(GetParam());
};

TEST_P(NativeSheets, HandsWantedRecordsToTheQuickPathFirstAndDecodesTheRest) {
  RecordingReader reader;
  reader.filter.tags[2] = s.plan;
  reader.filter.class_flags.assign(s.table.classes.size(), 0);
  reader.filter.class_flags[s.section - kFirstClassTag] = 1;
  reader.filter.class_flags[s.int_named - kFirstClassTag] = 1;
  reader.quick = {s.int_named};
  const Bytes bytes = run_of(
      {
          {10, view_body(s, s.plan, {10, "Sheet A101"})},
          {11, view_body(s, s.section, {11, "Section 1"})},
          {12, other_body(s, 12, "not wanted")},
          {13, int_named_body(s, 13)},
      },
      s.id_width);
  const OverrideLengths overrides;
  NativeSheetContext ctx{s.table, overrides, reader, nullptr, {}};
  visit_native_sheet_records(ctx, batch_of(bytes, kElementFrameKind));
  const std::vector<std::pair<std::int64_t, std::string>> want = {{10, "Sheet A101"},
                                                                  {11, "Section 1"}};
  EXPECT_EQ(reader.decoded, want);
  EXPECT_EQ(reader.quick_ids, std::vector<std::int64_t>{13});
}

// A wanted record is handed over only when its root object decodes; one
// cut short inside its root is skipped, and the records around it still go.
TEST_P(NativeSheets, SkipsARecordWhoseRootDoesNotDecode) {
  RecordingReader reader;
  reader.filter.class_flags.assign(s.table.classes.size(), 0);
  reader.filter.class_flags[s.plan - kFirstClassTag] = 1;
  Bytes cut = view_body(s, s.plan, {11, "Cut short"});
  cut.resize(cut.size() - 3);
  const Bytes bytes = run_of(
      {
          {10, view_body(s, s.plan, {10, "Level 1"})},
          {11, cut},
          {12, view_body(s, s.plan, {12, "Level 2"})},
      },
      s.id_width);
  const OverrideLengths overrides;
  NativeSheetContext ctx{s.table, overrides, reader, nullptr, {}};
  visit_native_sheet_records(ctx, batch_of(bytes, kElementFrameKind));
  const std::vector<std::pair<std::int64_t, std::string>> want = {{10, "Level 1"}, {12, "Level 2"}};
  EXPECT_EQ(reader.decoded, want);
}

TEST_P(NativeSheets, FilterTakesNamedTagsAndFlaggedClassesOnly) {
  SheetClassFilter filter;
  filter.tags[0] = s.plan;
  filter.class_flags.assign(s.table.classes.size(), 0);
  filter.class_flags[s.section - kFirstClassTag] = 1;
  EXPECT_TRUE(filter.wants(s.plan));
  EXPECT_TRUE(filter.wants(s.section));
  EXPECT_FALSE(filter.wants(s.other));
  EXPECT_FALSE(filter.wants(3));       // a built-in kind, no class
  EXPECT_FALSE(filter.wants(0xFFFE));  // past the table
}

INSTANTIATE_TEST_SUITE_P(IdWidths, NativeSheets, ::testing::Values(4u, 8u),
                         [](const auto& info) { return "width" + std::to_string(info.param); });

}  // namespace
}  // namespace quelmar
