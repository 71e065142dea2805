// A family symbol drawn on a sheet from hand-made records: its outline,
// lines, labels and fixed texts placed by the instance's transform, and
// what it leaves out or refuses; a symbol of a placed plan read at the
// view's scale and moved onto the sheet.

#include "src/export/sheet_publish/title_block_drawing.hpp"

#include <cmath>
#include <functional>
#include <numbers>
#include <string>

#include <gtest/gtest.h>

#include "quelmar/archive/archive_test_support.hpp"
#include "quelmar/schema/class_table.hpp"
#include "src/export/sheet_publish/plan_symbols.hpp"
#include "src/i18n/language.hpp"

namespace dorvek::native_sheet {
namespace {

using quelmar::ArchiveValue;
using quelmar::Object;
using quelmar::testing::named;
namespace av = quelmar::av;

constexpr std::int64_t kInstance = 900, kSymbol = 901;
constexpr const char* kClasses[] = {"FamilySymbol", "FamilyInstance", "InstanceInfo", "GLine",
                                    "TagNoteData",  "TextNoteData",   "RtfData",      "GArc"};

std::uint16_t tag_of(std::string_view name) {
  for (std::size_t i = 0; i < std::size(kClasses); ++i)
    if (name == kClasses[i]) return static_cast<std::uint16_t>(quelmar::kFirstClassTag + i);
  return 0;
}

quelmar::ClassTable classes() {
  quelmar::ClassTable table;
  for (const char* name : kClasses) {
    quelmar::ClassDef def;
    def.name = name;
    def.tag = tag_of(name);
    table.classes.push_back(def);
  }
  return table;
}

ArchiveValue xyz(double x, double y, double z) {
  return av::List{{av::F64{x}, av::F64{y}, av::F64{z}}};
}

ArchiveValue bytes_of(std::string_view text) {
  av::List list;
  for (const char c : text) list.items.push_back(av::Int{static_cast<unsigned char>(c)});
  return list;
}

// A symbol of a 2 × 1 ft outline with one line along its bottom, a label
// of the sheet number, a fixed text of two lines and an arc; its instance
// turned a quarter anticlockwise and moved to (10, 20).
struct SymbolRecords {
  std::vector<Object> symbol{
      Object{tag_of("FamilySymbol"),
             {named("m_id", av::Int{kSymbol}),
              named("m_outline",
                    Object{0, {named("m_minmax", av::List{{xyz(0, 0, 0), xyz(2, 1, 0)}})}})}},
      Object{tag_of("GLine"),
             {named("m_origin", xyz(0, 0, 0)), named("m_dirVec", xyz(1, 0, 0)),
              named("m_endParams", av::List{{av::F64{0}, av::F64{2}}})}},
      Object{tag_of("TagNoteData"),
             {named("m_paramDataFormattingArr",
                    av::List{{Object{0,
                                     {named("m_paramId", av::Int{-1007401}),
                                      named("m_prefix", av::Str{"No. "})}}}}),
              named("m_orig", xyz(1, 0.5, 0)), named("m_baseVec", xyz(1, 0, 0)),
              named("m_height", av::F64{0.01}), named("m_flags", av::Int{0})}},
      Object{tag_of("TextNoteData"),
             {named("m_orig", xyz(0.5, 0.2, 0)), named("m_baseVec", xyz(1, 0, 0)),
              named("m_height", av::F64{0.02}), named("m_flags", av::Int{0}),
              named("m_bNoWrapping", av::Bool{true}), named("m_oRtfData", av::Ptr{7, 0})}},
      Object{tag_of("RtfData"),
             {named("m_arrRtfStream", bytes_of("{\\rtf1\\ansi DRAWN\\par BY\\par}"))}},
      Object{tag_of("GArc"), {}},
  };
  std::vector<Object> instance{
      Object{tag_of("FamilyInstance"), {named("m_id", av::Int{kInstance})}},
      Object{tag_of("InstanceInfo"),
             {named("m_Trf",
                    Object{0,
                           {named("m_3x3", av::List{{xyz(0, 1, 0), xyz(-1, 0, 0), xyz(0, 0, 1)}}),
                            named("m_or", xyz(10, 20, 0))}})}},
  };

  std::map<std::int64_t, quelmar::DecodedRecord> records() const {
    std::map<std::int64_t, quelmar::DecodedRecord> out;
    quelmar::DecodedRecord& s = out[kSymbol];
    for (const Object& o : symbol) {
      s.objects.push_back({std::nullopt, o});
      s.pointer_targets.emplace_back();
    }
    // The fixed text's pointer leads to the stream's holder.
    s.pointer_targets[3] = {4};
    quelmar::DecodedRecord& i = out[kInstance];
    for (const Object& o : instance) {
      i.objects.push_back({std::nullopt, o});
      i.pointer_targets.emplace_back();
    }
    return out;
  }
};

void expect_near(SheetXY a, SheetXY b, const char* what) {
  EXPECT_NEAR(a[0], b[0], 1e-9) << what;
  EXPECT_NEAR(a[1], b[1], 1e-9) << what;
}

TEST(TitleBlockDrawing, PlacesTheSymbolsLinesLabelsAndFixedTextsByItsInstance) {
  set_current_language(Language::Russian);
  const SymbolRecords records;
  const auto drawing = read_title_block(records.records(), classes(), kInstance, kSymbol);
  ASSERT_TRUE(drawing);
  EXPECT_EQ(drawing->instance, kInstance);
  // Turned a quarter: x runs up the sheet, y to the left.
  expect_near(drawing->min, {9, 20}, "outline min");
  expect_near(drawing->max, {10, 22}, "outline max");
  ASSERT_EQ(drawing->lines.size(), 1u);
  expect_near(drawing->lines[0][0], {10, 20}, "line start");
  expect_near(drawing->lines[0][1], {10, 22}, "line end");
  ASSERT_EQ(drawing->labels.size(), 2u);
  const TitleBlockLabel& label = drawing->labels[0];
  ASSERT_EQ(label.parts.size(), 1u);
  EXPECT_EQ(label.parts[0].parameter, -1007401);
  EXPECT_EQ(label.parts[0].prefix, "No. ");
  EXPECT_FALSE(label.text);
  expect_near(label.anchor, {9.5, 21}, "label anchor");
  expect_near(label.direction, {0, 1}, "label direction");
  // The fixed text: its RTF's two lines, each half of its height, kept
  // unwrapped.
  const TitleBlockLabel& text = drawing->labels[1];
  ASSERT_TRUE(text.text);
  EXPECT_EQ(*text.text, "DRAWN\nBY");
  EXPECT_DOUBLE_EQ(text.height, 0.01);
  EXPECT_FALSE(text.wrap_width);
  expect_near(text.anchor, {9.8, 20.5}, "text anchor");
  // The arc is named, not drawn.
  ASSERT_EQ(drawing->unsupported.size(), 1u);
  EXPECT_NE(drawing->unsupported[0].find("GArc"), std::string::npos) << drawing->unsupported[0];
}

// An arc of the symbol is drawn as a chord for each started 5 degrees,
// placed as its lines are; one that does not read stays named.
TEST(TitleBlockDrawing, DrawsTheSymbolsArcsAsChords) {
  SymbolRecords records;
  records.symbol[5].fields = {
      named("m_center", xyz(0, 0, 0)), named("m_xVec", xyz(1, 0, 0)), named("m_yVec", xyz(0, 1, 0)),
      named("m_radius", av::F64{1}),
      named("m_endParams", av::List{{av::F64{0}, av::F64{std::numbers::pi / 2}}})};
  const auto drawing = read_title_block(records.records(), classes(), kInstance, kSymbol);
  ASSERT_TRUE(drawing);
  EXPECT_TRUE(drawing->unsupported.empty());
  ASSERT_EQ(drawing->lines.size(), 1u + 18u);
  expect_near(drawing->lines[1][0], {10, 21}, "arc start");
  expect_near(drawing->lines.back()[1], {9, 20}, "arc end");
}

// A fixed text or label that does not read is counted as left out; a
// symbol without its outline, or an instance turned out of the sheet, is
// not drawn at all.
TEST(TitleBlockDrawing, CountsWhatDoesNotReadAndRefusesWhatCannotBePlaced) {
  set_current_language(Language::Russian);
  struct Case {
    const char* what;
    std::function<void(SymbolRecords&)> change;
    bool read;
    const char* left_out;  // a part of the report, or null for none besides the arc
  };
  const Case cases[] = {
      {"an RTF stream that is not RTF",
       [](SymbolRecords& r) { r.symbol[4].fields[0].value = bytes_of("plain"); }, true,
       "постоянные тексты: 1"},
      {"a label without a parameter",
       [](SymbolRecords& r) {
         r.symbol[2].fields[0].value = av::List{{Object{0, {named("m_prefix", av::Str{"x"})}}}};
       },
       true, "метки"},
      {"no outline", [](SymbolRecords& r) { r.symbol[0].fields.pop_back(); }, false, nullptr},
      {"turned out of the sheet",
       [](SymbolRecords& r) {
         r.instance[1].fields[0].value =
             Object{0,
                    {named("m_3x3", av::List{{xyz(1, 0, 0), xyz(0, 0, 1), xyz(0, 1, 0)}}),
                     named("m_or", xyz(0, 0, 0))}};
       },
       false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SymbolRecords records;
    c.change(records);
    const auto drawing = read_title_block(records.records(), classes(), kInstance, kSymbol);
    ASSERT_EQ(drawing.has_value(), c.read);
    if (!drawing || !c.left_out) continue;
    std::string report;
    for (const std::string& part : drawing->unsupported) report += part + "; ";
    EXPECT_NE(report.find(c.left_out), std::string::npos) << report;
    EXPECT_EQ(drawing->labels.size(), 1u);
  }
}

// A view's symbol: turned by any angle and scaled evenly by its instance,
// its texts growing with it; the sheet's own readers take quarter turns at
// full size only.
TEST(TitleBlockDrawing, ReadsAViewsSymbolAtTheViewsScale) {
  const double c = std::cos(std::numbers::pi / 6) * 100, s = std::sin(std::numbers::pi / 6) * 100;
  const auto placed = [](ArchiveValue axes) {
    SymbolRecords r;
    r.instance[1].fields[0].value =
        Object{0, {named("m_3x3", std::move(axes)), named("m_or", xyz(50, 60, 0))}};
    return r;
  };
  const SymbolRecords turned = placed(av::List{{xyz(c, s, 0), xyz(-s, c, 0), xyz(0, 0, 1)}});
  EXPECT_FALSE(read_title_block(turned.records(), classes(), kInstance, kSymbol));
  const auto symbol = read_view_symbol(turned.records(), classes(), kInstance, kSymbol);
  ASSERT_TRUE(symbol);
  expect_near(symbol->origin, {50, 60}, "origin");
  ASSERT_EQ(symbol->lines.size(), 1u);
  expect_near(symbol->lines[0][1], {50 + 2 * c, 60 + 2 * s}, "line end");
  const TitleBlockLabel& label = symbol->labels[0];
  EXPECT_NEAR(label.height, 1, 1e-9);  // 0.01 ft of the symbol at 100 times
  expect_near(label.direction, {c / 100, s / 100}, "label direction");
  // Axes of two lengths, or not at right angles, would distort it.
  for (const auto& axes : {av::List{{xyz(100, 0, 0), xyz(0, 50, 0), xyz(0, 0, 1)}},
                           av::List{{xyz(100, 0, 0), xyz(50, 100, 0), xyz(0, 0, 1)}}}) {
    const SymbolRecords skewed = placed(axes);
    EXPECT_FALSE(read_view_symbol(skewed.records(), classes(), kInstance, kSymbol));
  }
}

// Moved onto the sheet as its 1:100 plan is, turned a quarter on it: the
// points land where the plan puts the model, the texts read along the
// turned view and their sizes shrink to the sheet's.
TEST(PlanSymbols, MovesAViewsSymbolOntoTheSheetAsThePlanIs) {
  PlacedPlanFrame frame;
  frame.centre = {2, 1};
  frame.scale = 0.01;
  frame.orientation = 1;
  TitleBlockDrawing symbol;
  symbol.instance = 7;
  symbol.origin = {100, 0};
  symbol.lines = {{SheetXY{0, 0}, SheetXY{100, 0}}};
  TitleBlockLabel label;
  label.anchor = {0, 100};
  label.direction = {1, 0};
  label.height = 1;
  label.wrap_width = 10;
  symbol.labels = {label};
  const TitleBlockDrawing on_sheet = view_symbol_on_sheet(symbol, frame);
  expect_near(on_sheet.origin, placed_plan_sheet_point(frame, {100 * 304.8, 0}), "origin");
  // A quarter turn clockwise: the model's x runs down the sheet.
  expect_near(on_sheet.origin, {2, 0}, "origin on the sheet");
  expect_near(on_sheet.lines[0][0], {2, 1}, "line start");
  expect_near(on_sheet.labels[0].anchor, {3, 1}, "label");
  expect_near(on_sheet.labels[0].direction, {0, -1}, "direction");
  EXPECT_NEAR(on_sheet.labels[0].height, 0.01, 1e-12);
  EXPECT_NEAR(*on_sheet.labels[0].wrap_width, 0.1, 1e-12);
  // The annotation crop keeps a symbol whose origin lies inside it.
  frame.annotation_crop = std::array<double, 4>{-10, -10, 50, 10};
  EXPECT_FALSE(annotation_crop_keeps_point(frame, {100, 0}));
  EXPECT_TRUE(annotation_crop_keeps_point(frame, {50, 0}));
}

}  // namespace
}  // namespace dorvek::native_sheet
