// Descriptors, value texts and typed input of parameters, on small models
// built here: what every row of the properties palette shows and writes.

#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include "quelmar/grep_mesh/model_geometry.hpp"
#include "src/i18n/language.hpp"
#include "src/model/param_text/param_info.hpp"
#include "src/model/param_text/param_input.hpp"
#include "src/model/param_text/param_value_text.hpp"

namespace dorvek {
namespace {

using PV = ParamValue;
using K = ParamValueKind;

// Builders for the alternatives of a stored value. The alternative matters as much as the number:
// dbl(3) and int_(3) take different branches when shown and when typed text is read back.
PV dbl(double v) { return PV{PV::Double{v}}; }
PV int_(std::int64_t v) { return PV{PV::Int{v}}; }
PV text(std::string v) { return PV{PV::Text{std::move(v)}}; }
PV id(std::int64_t v) { return PV{PV::Id{v}}; }

// SetUp runs before each test, so the expected Russian texts hold whatever language was current
// before. A test that needs another language sets it afterwards.
class ParamTextTest : public ::testing::Test {
 protected:
  void SetUp() override { set_current_language(Language::Russian); }
};

// The kind must not depend on letter case or on the discipline part of the id: the upper-case
// piping id still gives Length. Unknown and empty ids give None.
TEST_F(ParamTextTest, SpecTypeIdsNameTheirKinds) {
  struct Case {
    std::string_view spec;
    K kind;
  };
  for (const Case& c : {Case{"autodesk.spec.aec:length-2.0.0", K::Length},
                        Case{"autodesk.spec.aec:area-2.0.0", K::Area},
                        Case{"autodesk.spec.aec:volume-2.0.0", K::Volume},
                        Case{"autodesk.spec.aec:angle-2.0.0", K::Angle},
                        Case{"autodesk.spec:spec.bool-1.0.0", K::YesNo},
                        Case{"autodesk.spec:spec.int64-1.0.0", K::TextOrNumber},
                        Case{"autodesk.spec.aec:number-1.0.0", K::TextOrNumber},
                        Case{"AUTODESK.SPEC.AEC.PIPING:PIPEDIMENSION-2.0.0", K::Length},
                        Case{"autodesk.spec.aec:unknown-1.0.0", K::None}, Case{"", K::None}})
    EXPECT_EQ(value_kind_from_spec(c.spec), c.kind) << c.spec;
}

// A height word in the caption is not enough: "Высота строки" must stay out. "ВЫСОТА проёма" needs
// case folding that covers Cyrillic, since lowering ASCII letters alone would miss it.
TEST_F(ParamTextTest, CaptionWordsSuggestLengthsButATextHeightIsNone) {
  EXPECT_FALSE(name_suggests_length("Высота строки"));
  EXPECT_TRUE(name_suggests_length("Толщина стены"));
  EXPECT_TRUE(name_suggests_length("ВЫСОТА проёма"));
  EXPECT_TRUE(name_suggests_length("Sill Height"));
  EXPECT_FALSE(name_suggests_length("Марка"));
}

// Neighbouring ids need not share a group: -5000102 falls to kOtherGroup although -5000101 gives
// group 5 in the next test.
TEST_F(ParamTextTest, GroupIdsMapToGroupsAndUnknownOnesToOther) {
  EXPECT_EQ(param_group_for_group_id(-5000119), 0);
  EXPECT_EQ(param_group_for_group_id(-5000155), 2);
  EXPECT_EQ(param_group_for_group_id(-5000152), 4);
  EXPECT_EQ(param_group_for_group_id(-5000189), 11);
  EXPECT_EQ(param_group_for_group_id(-5000219), 16);
  EXPECT_EQ(param_group_for_group_id(-1), kOtherGroup);
  EXPECT_EQ(param_group_for_group_id(-5000102), kOtherGroup);
  EXPECT_EQ(param_group_label(18), "Сведения модели");
}

TEST_F(ParamTextTest, FixedCaptionsWinOverTheDocumentsDefinition) {
  Model model;
  auto geometry = std::make_shared<quelmar::ModelGeometry>();
  // This definition offers another caption and a string spec for a built-in parameter, yet base
  // below keeps the fixed caption and the Length kind.
  quelmar::ParamDefMeta renamed;
  renamed.caption = "Something else";
  renamed.group_id = -5000100;
  renamed.spec_type_id = "autodesk.spec:spec.string-2.0.0";
  geometry->param_defs[-1001108] = renamed;  // WALL_BASE_OFFSET
  // Blanks count as no caption, so the name falls back to the id. The read_only flag still comes
  // through: an unusable caption does not discard the rest of the definition.
  quelmar::ParamDefMeta blank;
  blank.caption = "  ";
  blank.read_only = true;
  geometry->param_defs[123456] = blank;
  // No spec is given here, so the Length expected below has to come from the word for width in the
  // caption.
  quelmar::ParamDefMeta width;
  width.caption = "Ширина проёма";
  width.group_id = -5000101;
  geometry->param_defs[777] = width;
  model.catalog.geometry = geometry;

  const ParamInfo base = param_info(model, -1001108);
  EXPECT_EQ(base.caption, "Смещение снизу");
  EXPECT_EQ(base.group, 0);
  EXPECT_EQ(base.value_kind, K::Length);
  EXPECT_EQ(base.builtin_row, 2);

  const ParamInfo nameless = param_info(model, 123456);
  EXPECT_EQ(nameless.caption, "Параметр 123456");
  EXPECT_TRUE(nameless.read_only);
  EXPECT_EQ(nameless.builtin_row, -1);

  const ParamInfo by_words = param_info(model, 777);
  EXPECT_EQ(by_words.value_kind, K::Length);
  EXPECT_EQ(by_words.group, 5);

  // A built-in without a fixed caption reads its enumeration name.
  const ParamInfo plain = param_info(model, -1001000 + 1);
  EXPECT_FALSE(plain.caption.empty());
  EXPECT_EQ(plain.group, kOtherGroup);
  EXPECT_EQ(param_info(model, 99999999).caption, "Параметр 99999999");
}

// The model holds no definitions, so the captions and read_only flags come from built-in knowledge
// of the ids. An unnamed negative id reads as internal to Revit, an unnamed positive one as a
// numbered parameter.
TEST_F(ParamTextTest, EveryCaptionIsANameInTheInterfaceLanguageNeverABareId) {
  Model model;
  struct Case {
    Language language;
    std::int64_t param;
    std::string caption;
    bool read_only;
  };
  const Case cases[] = {
      // Ids Revit stores on walls without a published name.
      {Language::English, -1001101, "Wall Height (computed)", true},
      {Language::English, -1001111, "Base Offset (computed)", true},
      {Language::German, -1001111, "Versatz unten (berechnet)", true},
      {Language::Russian, -1001101, "Высота стены (расчётная)", true},
      // A fixed caption, translated.
      {Language::English, -1001108, "Base Offset", false},
      {Language::German, -1001105, "Nicht verknüpfte Höhe", false},
      // A published name without a fixed caption reads as words.
      {Language::English, -1612357, "Allow Multiple Selection", false},
      // An id nothing names says whose it is.
      {Language::English, -1999999, "Revit internal parameter (-1999999)", false},
      {Language::Russian, -1999999, "Внутренний параметр Revit (-1999999)", false},
      {Language::English, 99999999, "Parameter 99999999", false},
  };
  for (const Case& c : cases) {
    // The language must be current before param_info runs, because the caption comes back already
    // translated.
    set_current_language(c.language);
    const ParamInfo info = param_info(model, c.param);
    EXPECT_EQ(info.caption, c.caption) << c.param;
    EXPECT_EQ(info.read_only, c.read_only) << c.param;
  }
  // The current language outlives this test, so Russian is put back for whatever runs later in the
  // same process.
  set_current_language(Language::Russian);
}

TEST_F(ParamTextTest, ValuesReadInDisplayUnits) {
  Model model;
  model.names[55] = "Уровень 1";
  struct Case {
    std::int64_t param;
    PV value;
    K kind;
    std::string_view shown;
  };
  // Parameter 0 is neither a phase nor an enumeration, so its rows test formatting by kind: 1
  // square foot is 0.09290304 m², shown as 0.093. The named parameters test the lookups that run
  // first: usage 7 matches no option and falls through to the plain number, and a double is no
  // phase reference.
  const Case cases[] = {
      {0, dbl(1.0), K::Length, "304.8"},
      {0, dbl(1.0), K::Area, "0.093 м²"},
      {0, dbl(1.0), K::Volume, "0.028 м³"},
      {0, dbl(3.141592653589793), K::Angle, "180.00°"},
      {0, dbl(2.5), K::TextOrNumber, "2.5000"},
      {0, int_(2), K::YesNo, "Да"},
      {0, int_(0), K::YesNo, "Нет"},
      {0, int_(-7), K::TextOrNumber, "-7"},
      {0, text("as typed "), K::Length, "as typed "},
      {0, id(-1), K::TextOrNumber, "<нет>"},
      {0, id(55), K::TextOrNumber, "Уровень 1"},
      {0, id(56), K::TextOrNumber, "#56"},
      {kWallStructuralUsageParam, int_(1), K::TextOrNumber, "Несущая"},
      {kWallStructuralUsageParam, int_(7), K::TextOrNumber, "7"},
      {kWallKeyRefParam, int_(3), K::TextOrNumber, "Чистовая поверхность: Внутренняя"},
      {kPhaseCreatedParam, int_(0), K::TextOrNumber, "Нет"},
      {kPhaseCreatedParam, int_(1), K::TextOrNumber, "Существующие"},
      {kPhaseDemolishedParam, id(-1), K::TextOrNumber, "Нет"},
      {kPhaseDemolishedParam, text("  "), K::TextOrNumber, "Нет"},
      {kPhaseDemolishedParam, text("Снос"), K::TextOrNumber, "Снос"},
      {kPhaseDemolishedParam, dbl(3), K::TextOrNumber, "Нет"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(format_param_value(c.param, c.value, c.kind, model), c.shown) << c.shown;
}

TEST_F(ParamTextTest, TypedLengthsConvertTheirUnitMarks) {
  struct Case {
    std::string_view typed;
    LengthUnit unit;
    double millimetres;
  };
  // A mark beats the row's unit: "3000 мм" in a metre row stays 3000, while a bare "3" there is 3
  // × 1000. "10 in" is 10 × 25.4 = 254 and "2 ft" is 2 × 304.8 = 609.6.
  const Case cases[] = {
      {"3000", LengthUnit::Mm, 3000},   {"3 м", LengthUnit::Mm, 3000},
      {"3м", LengthUnit::Mm, 3000},     {"1,2 м", LengthUnit::Mm, 1200},
      {"300 см", LengthUnit::Mm, 3000}, {"3000 мм", LengthUnit::M, 3000},
      {"3", LengthUnit::M, 3000},       {"12,5", LengthUnit::Cm, 125},
      {" -250 ", LengthUnit::Mm, -250}, {"1e3", LengthUnit::Mm, 1000},
      {"+15 MM", LengthUnit::Cm, 15},   {"2 ft", LengthUnit::Mm, 609.6},
      {"1'", LengthUnit::Mm, 304.8},    {"10 in", LengthUnit::M, 254},
      {"1", LengthUnit::Ft, 304.8},     {"0,5 m", LengthUnit::Ft, 500},
  };
  for (const Case& c : cases) {
    const auto mm = parse_length_millimetres(c.typed, c.unit);
    // Stops before *mm is read without a value. The streamed mm.error() is evaluated on failure
    // alone, which is when it may be called.
    ASSERT_TRUE(mm.has_value()) << c.typed << ": " << mm.error();
    EXPECT_NEAR(*mm, c.millimetres, 1e-9) << c.typed;
  }
}

TEST_F(ParamTextTest, TypedLengthsWithOtherMarksOrNoNumberAreRefusedWithAReason) {
  struct Case {
    std::string_view typed;
    std::string_view reason_part;
  };
  // Two refusals are told apart. After a readable number the rest is quoted as the mark: in
  // "1,000.5" the comma is the decimal separator, so the number ends before ".5". Without a finite
  // number, as in "м" or the overflowing "1e400", the text names the row's unit instead.
  const Case cases[] = {
      {"3 кг", "«кг»"}, {"3 м²", "«м²»"},  {"45°", "«°»"},  {"1,000.5", "«.5»"},
      {"abc", "в мм"},  {"", "в мм"},      {"inf", "в мм"}, {"NaN", "в мм"},
      {"+-3", "в мм"},  {"1e400", "в мм"}, {"-", "в мм"},   {"м", "в мм"},
  };
  for (const Case& c : cases) {
    const auto mm = parse_length_millimetres(c.typed, LengthUnit::Mm);
    ASSERT_FALSE(mm.has_value()) << c.typed << " read as " << *mm;
    EXPECT_NE(mm.error().find(c.reason_part), std::string::npos) << c.typed << ": " << mm.error();
  }
}

TEST_F(ParamTextTest, ParamInputFollowsTheCurrentValuesVariant) {
  struct Case {
    std::string_view typed;
    PV current;
    K kind;
    std::optional<ParamEditValue> written;
  };
  // Lengths are written in feet and angles in radians: "1,2 м" is 1200 / 304.8, about 3.937, and
  // "45" is π/4. Integer rows refuse "1e3", which a length accepts, and twenty nines, which exceed
  // 64 bits. Text keeps its blanks, and an empty text is a value where an empty number is refused.
  const Case cases[] = {
      {"1200,5 мм", dbl(0), K::Length, ParamEditValue(1200.5 / 304.8)},
      {"1,2 м", dbl(0), K::Length, ParamEditValue(1200 / 304.8)},
      {"1200", dbl(0), K::Length, ParamEditValue(1200 / 304.8)},
      {"45°", dbl(0), K::Angle, ParamEditValue(0.7853981633974483)},
      {"45", dbl(0), K::Angle, ParamEditValue(0.7853981633974483)},
      {"45 мм", dbl(0), K::Angle, std::nullopt},
      {"12", dbl(0), K::Area, std::nullopt},
      {"12", dbl(0), K::Volume, std::nullopt},
      {"2,5", dbl(0), K::TextOrNumber, ParamEditValue(2.5)},
      {"2,5 м", dbl(0), K::TextOrNumber, std::nullopt},
      {"  Да ", int_(0), K::YesNo, ParamEditValue(std::int64_t{1})},
      {"TRUE", int_(0), K::YesNo, ParamEditValue(std::int64_t{1})},
      {"нет", int_(1), K::YesNo, ParamEditValue(std::int64_t{0})},
      {"2", int_(0), K::YesNo, std::nullopt},
      {"+15", int_(0), K::TextOrNumber, ParamEditValue(std::int64_t{15})},
      {" -15 ", int_(0), K::TextOrNumber, ParamEditValue(std::int64_t{-15})},
      {"1e3", int_(0), K::TextOrNumber, std::nullopt},
      {"+", int_(0), K::TextOrNumber, std::nullopt},
      {"", int_(0), K::TextOrNumber, std::nullopt},
      {"+-5", int_(0), K::TextOrNumber, std::nullopt},
      {"99999999999999999999", int_(0), K::TextOrNumber, std::nullopt},
      {" keep blanks ", text("x"), K::TextOrNumber, ParamEditValue(std::string(" keep blanks "))},
      {"", text("x"), K::TextOrNumber, ParamEditValue(std::string())},
      {"5", id(3), K::TextOrNumber, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto got = parse_param_input(c.typed, c.current, c.kind);
    if (!c.written) {
      EXPECT_FALSE(got.has_value()) << c.typed;
      if (!got) {
        EXPECT_FALSE(got.error().empty()) << c.typed;
      }
      continue;
    }
    ASSERT_TRUE(got.has_value()) << c.typed << ": " << got.error();
    // The alternatives must agree first: std::get<double> below would throw on an integer, and 15
    // written as a double counts as a failure even though the number is right.
    ASSERT_EQ(got->index(), c.written->index()) << c.typed;
    if (const double* d = std::get_if<double>(&*got))
      EXPECT_NEAR(*d, std::get<double>(*c.written), 1e-12) << c.typed;
    else
      EXPECT_EQ(*got, *c.written) << c.typed;
  }
}

// The refusal may quote the typed Cyrillic mark, so the check looks for a word of the Russian
// sentence rather than for any Cyrillic letter.
TEST_F(ParamTextTest, RefusalsAreTranslated) {
  set_current_language(Language::English);
  const auto refused = parse_length_millimetres("3 кг", LengthUnit::Mm);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().find("Неизвестная"), std::string::npos) << refused.error();
  set_current_language(Language::Russian);
}

}  // namespace
}  // namespace dorvek
