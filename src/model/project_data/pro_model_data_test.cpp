/*
 * Pins the stored JSON of the project data record byte for byte: the default text, the input forms
 * that are accepted, the single form that is written back, and the exact error messages. Most
 * tests pass a whole record through `read_pro_model_data` and `write_pro_model_data`; `compact`
 * writes one member record on its own. The fixture fixes the interface language, because default
 * texts depend on it. `kDefaultAnnot` is also spliced into larger inputs, so its length decides
 * some of the expected error columns.
 */
#include "src/model/project_data/pro_model_data.hpp"

#include <limits>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "src/i18n/language.hpp"
#include "src/i18n/tr.hpp"
#include "src/json/document.hpp"
#include "src/json/python_reading.hpp"
#include "src/model/project_data/project_data_codecs.hpp"

namespace dorvek {
namespace {

// Twelve members in stored order. The last seven bytes are `1000.0}`, which the malformed-input
// table cuts off to put a null in place of the step, so a change to the step's text or to the last
// member must be followed there.
constexpr std::string_view kDefaultAnnot =
    R"j({"grids":true,"dims":true,"tags":true,"texts":true,"detail_lines":true,)j"
    R"j("filled_regions":true,"revision_clouds":true,"spot_elevations":true,"insulations":true,)j"
    R"j("north_arrows":true,"room_color_scheme":false,"workplane_step_mm":1000.0})j";

// The default record with the interface in Russian, as stored.
const std::string kDefaultText =
    std::string(
        R"j({"filters":[{"name":"Без марки (контроль)","enabled":false,"category":"Двери",)j"
        R"j("param_label":"Марка","op":"IsEmpty","value":"","hide":false,"color":[220,38,38]},)j"
        R"j({"name":"Скрыть топографию и озеленение","enabled":false,"category":"Топография",)j"
        R"j("param_label":"Категория","op":"Contains","value":"Топо","hide":true,"color":null}],)j"
        R"j("custom_templates":[],"annot":)j") +
    std::string(kDefaultAnnot) +
    R"j(,"sheet_formats":{},"sheet_schedules":{},"category_colors":{},"schedule_configs":{},)j"
    R"j("global_params":[{"name":"Высота_типового_этажа","value":"3300","unit":"мм","note":"Стандартный шаг уровней"},)j"
    R"j({"name":"Толщина_наружной_стены","value":"540","unit":"мм","note":"Кирпич 520 + штукатурка 20"},)j"
    R"j({"name":"Отметка_чистого_пола_1эт","value":"0.000","unit":"м","note":"Относительная отметка ±0.000"}],)j"
    R"j("phase_filter":"ShowAll","active_phase_id":null,"custom_phases":[],)j"
    R"j("units":{"area_unit":"м²","volume_unit":"м³","angle_unit":"Градусы (°)","slope_unit":"Проценты (%)","decimals":1},)j"
    R"j("project_info":{"org":"Проектное бюро","name":"","number":"001-2026","client":"","address":"",)j"
    R"j("status":"Рабочая документация (РД)","date":"2026","gip":""}})j";

// Runs its tests in Russian because `ProModelData::defaults()`, and the reader for missing
// members, take translated texts in the current language while the golden texts are Russian. A
// test may switch the language itself, as the German one does, since `TearDown` restores the one
// found at the start.
class ProjectData : public ::testing::Test {
 protected:
  void SetUp() override {
    // Must come before the switch. Saved afterwards, the value would be Russian, and `TearDown`
    // would leave that language set for tests outside this fixture.
    saved_ = current_language();
    set_current_language(Language::Russian);
  }
  void TearDown() override { set_current_language(saved_); }
  Language saved_{};
};

// Writes a single value through its own codec, without the enclosing record, so a member's form
// can be checked alone.
template <class T>
std::string compact(const T& value) {
  auto text = json::to_json(value, json::JsonLayout::Compact);
  // A fatal ASSERT returns without a value and so does not compile in a function that returns a
  // string. A failed write is recorded here, and the empty string lets the calling test carry on
  // to its own comparison.
  EXPECT_TRUE(text.has_value());
  return text ? *text : std::string();
}

// Writing and reading are each compared with the same fixed text, not only with each other, so a
// matching change on both sides, such as a renamed member, still fails.
TEST_F(ProjectData, DefaultRecordWritesTheGoldenTextAndReadsBack) {
  const ProModelData defaults = ProModelData::defaults();
  EXPECT_EQ(write_pro_model_data(defaults), kDefaultText);
  EXPECT_EQ(compact(AnnotationVis{}), kDefaultAnnot);
  // The length enters the expected columns further down. With the step cut to null, 9 bytes of
  // `{"annot":`, 224 of the annotation text and 4 of `null` put the error at column 237.
  EXPECT_EQ(kDefaultAnnot.size(), 231u);
  auto back = read_pro_model_data(kDefaultText);
  ASSERT_TRUE(back.has_value()) << back.error().display();
  EXPECT_EQ(*back, defaults);
}

TEST_F(ProjectData, MissingMembersTakeTheirDefaults) {
  // Three ways to supply no member at all: an empty object, an empty array, and an object with
  // just an unknown key. Names are case-sensitive, so `Filters` is skipped together with its
  // nested value instead of being read as `filters`. Spaces around the document are accepted.
  for (std::string_view text : {"{}", "[]", " {\"Filters\":{\"x\":[1,{}]}} "}) {
    auto data = read_pro_model_data(text);
    ASSERT_TRUE(data.has_value()) << text << ": " << data.error().display();
    EXPECT_EQ(*data, ProModelData::defaults()) << text;
  }
  // A member that is present but empty is kept as given: `[]` means no filters, while leaving
  // `filters` out brings back the two default rules.
  auto only_filters = read_pro_model_data(R"j({"filters":[]})j");
  ASSERT_TRUE(only_filters.has_value());
  ProModelData expected = ProModelData::defaults();
  expected.filters.clear();
  EXPECT_EQ(*only_filters, expected);
  // In the array form values are matched by position, so the inner `[]` is `filters`, the first
  // member, and the members after it take their defaults.
  auto array_form = read_pro_model_data("[[]]");
  ASSERT_TRUE(array_form.has_value());
  EXPECT_EQ(*array_form, expected);
}

// Some default texts serve as keys and must stay the same in every language: the slope unit and
// the filter categories. Only the label made for display goes through `tr`. If a key were
// translated, a project written under one language would no longer match under another.
TEST_F(ProjectData, DefaultsKeepTheKeysThatAreComparedUntranslated) {
  set_current_language(Language::German);
  const ProModelData data = ProModelData::defaults();
  EXPECT_EQ(data.units.slope_unit, "Проценты (%)");
  EXPECT_EQ(slope_unit_label(data.units.slope_unit), tr("Проценты (%)"));
  auto back = read_pro_model_data(write_pro_model_data(data));
  ASSERT_TRUE(back.has_value());
  ASSERT_TRUE(back->filters[0].category.has_value());
  EXPECT_EQ(*back->filters[0].category, "Двери");
  EXPECT_EQ(*back->filters[1].category, "Топография");
  EXPECT_EQ(*back, data);
}

// The three other known units come back unchanged under Russian. An unknown text, such as the
// English `Percent (%)` or an empty string, falls back to the percent label instead of failing.
TEST_F(ProjectData, SlopeUnitLabel) {
  EXPECT_EQ(slope_unit_label("Промилле (‰)"), "Промилле (‰)");
  EXPECT_EQ(slope_unit_label("Отношение (1:N)"), "Отношение (1:N)");
  EXPECT_EQ(slope_unit_label("Градусы (°)"), "Градусы (°)");
  EXPECT_EQ(slope_unit_label("Percent (%)"), "Проценты (%)");
  EXPECT_EQ(slope_unit_label(""), "Проценты (%)");
}

// Each text read back and written again gives `out`.
struct RoundTrip {
  std::string_view what;
  std::string_view in;
  // A fragment to be found in the written text, not the whole of it, since the members a case
  // leaves out are written with their defaults.
  std::string_view out;
};

// Covers input forms that are accepted but not written: a variant as an object (`{"A1":null}`
// becomes `"A1"`), a record as an array, spaces inside a colour. Maps come out sorted by key, so
// `12`, `-7`, `0` is written as `-7`, `0`, `12`, whereas the custom phases are a list and keep 9
// before -5. A null sheet schedule stays an entry and is not dropped.
TEST_F(ProjectData, MemberFormsReadAndWriteBack) {
  const RoundTrip cases[] = {
      {"sheet ids write in ascending signed order",
       R"j({"sheet_formats":{"12":"A3","-7":{"A1":null},"0":"A4"}})j",
       R"j({"-7":"A1","0":"A4","12":"A3"})j"},
      {"sheet schedules hold null", R"j({"sheet_schedules":{"2":null,"1":"Стены"}})j",
       R"j({"1":"Стены","2":null})j"},
      {"colours lose their spaces",
       R"j({"category_colors":{"Окна":[200, 200, 200],"Двери":[1,2,3]}})j",
       R"j({"Двери":[1,2,3],"Окна":[200,200,200]})j"},
      {"custom phases keep their order", R"j({"custom_phases":[[9,"Б"],[-5,"А"]]})j",
       R"j([[9,"Б"],[-5,"А"]])j"},
      {"phase filter in the object form", R"j({"phase_filter":{"ShowNewOnly":null}})j",
       R"j("ShowNewOnly")j"},
      {"active phase", R"j({"active_phase_id":-5})j", "-5"},
      {"schedule columns with a parameter",
       R"j({"schedule_configs":{"Стены":{"fields":[{"Param":[-1001, "Огнестойкость"]},"Family",{"Mark":null}],)j"
       R"j("itemize_every_instance":true,"sort_col":3,"sort_desc":true,"filter_text":" кирпич ","show_totals":false}}})j",
       R"j({"Стены":{"fields":[{"Param":[-1001,"Огнестойкость"]},"Family","Mark"],"itemize_every_instance":true,)j"
       R"j("sort_col":3,"sort_desc":true,"filter_text":" кирпич ","show_totals":false}})j"},
      // Written only when a view hides something: the golden default text
      // above has no such member.
      {"the categories each view hides",
       R"j({"view_categories":{"3:41207":["Мебель"],"0:1":["Двери","Стены"]}})j",
       R"j("view_categories":{"0:1":["Двери","Стены"],"3:41207":["Мебель"]}})j"},
      {"schedule config as an array",
       R"j({"schedule_configs":{"Окна":[[],false,0,false,"",true]}})j",
       R"j({"Окна":{"fields":[],"itemize_every_instance":false,"sort_col":0,"sort_desc":false,"filter_text":"","show_totals":true}})j"},
  };
  for (const auto& c : cases) {
    auto data = read_pro_model_data(c.in);
    ASSERT_TRUE(data.has_value()) << c.what << ": " << data.error().display();
    const std::string text = write_pro_model_data(*data);
    EXPECT_NE(text.find(std::string(c.out)), std::string::npos) << c.what << "\n" << text;
    // The second pass checks that writing has settled: the written text reads to an equal record
    // and writes to the same bytes. The fingerprint is fed this text, so a form that kept changing
    // would make an untouched project look edited.
    auto again = read_pro_model_data(text);
    ASSERT_TRUE(again.has_value()) << c.what;
    EXPECT_EQ(*again, *data) << c.what;
    EXPECT_EQ(write_pro_model_data(*again), text) << c.what;
  }
}

// The first rule has its members out of order, an operator in object form and an unknown
// `description` to skip; the second is an array with a null category; the third leaves out
// `color`. An unknown category label is accepted and becomes `Прочее`, so `Doors` does not survive
// a rewrite, while null stays null and means no category.
TEST_F(ProjectData, RulesAndTemplatesCanonicaliseCategories) {
  const std::string text =
      R"j({"filters":[{"color":null,"name":"n","enabled":true,"category":"Doors","param_label":"p",)j"
      R"j("op":{"LessThan":null},"value":"v","hide":false,"description":{"x":[1]}},)j"
      R"j(["a",false,null,"p","Equals","",true,[1,2,3]],)j"
      R"j({"name":"o","enabled":true,"category":"Окна","param_label":"p","op":"Equals","value":"","hide":true}],)j"
      R"j("custom_templates":[{"name":"t","description":"d","hidden_cats":["Стены","Двери","Стены","Walls","Roofs"],)j"
      R"j("annot":)j" +
      std::string(kDefaultAnnot) + R"j(,"thin_lines":true}]})j";
  auto data = read_pro_model_data(text);
  ASSERT_TRUE(data.has_value()) << data.error().display();
  ASSERT_EQ(data->filters.size(), 3u);
  EXPECT_EQ(*data->filters[0].category, "Прочее");
  EXPECT_EQ(data->filters[0].op, FilterOp::LessThan);
  EXPECT_FALSE(data->filters[1].category.has_value());
  EXPECT_EQ(*data->filters[2].category, "Окна");
  EXPECT_FALSE(data->filters[2].color.has_value());
  const std::string written = write_pro_model_data(*data);
  EXPECT_NE(written.find(R"j("category":"Прочее","param_label":"p","op":"LessThan")j"),
            std::string::npos);
  // Five labels shrink to three: the repeated `Стены` collapses, and `Walls` and `Roofs` both
  // become `Прочее`, which the set holds once. The output order is the set's, not the input's.
  EXPECT_NE(written.find(R"j("hidden_cats":["Двери","Прочее","Стены"])j"), std::string::npos)
      << written;
  // Only the third rule can match here, because the second also hides but has a colour. It shows
  // that a missing `color` is written as an explicit null.
  EXPECT_NE(written.find(R"j("hide":true,"color":null})j"), std::string::npos);
}

// With the eight fields empty, what remains is names and punctuation, so the size changes as soon
// as a member is added, renamed or dropped. The second half checks that a quote and a backslash
// survive the round trip and that Cyrillic is written directly.
TEST_F(ProjectData, ProjectInfoWithEmptyFieldsIs88Bytes) {
  const std::string text = compact(ProProjectInfo{});
  EXPECT_EQ(text.size(), 88u);
  EXPECT_EQ(
      text,
      R"j({"org":"","name":"","number":"","client":"","address":"","status":"","date":"","gip":""})j");
  ProProjectInfo quoted{"a\"b\\c", "Рабочая документация (РД)", "", "", "", "", "", ""};
  auto back = json::parse<ProProjectInfo>(compact(quoted));
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, quoted);
  EXPECT_NE(compact(quoted).find("Рабочая"), std::string::npos);  // UTF-8, not escapes
}

struct Malformed {
  std::string_view what;
  // Owns its text, unlike the literals beside it, because several cases are joined at run time
  // with the annotation text; a view of such a temporary would dangle once the table is built.
  std::string text;
  std::string_view error;
};

// Messages are compared whole, with line and column, so rewording one or reporting it at another
// byte fails here. The cases also fix which mistake is reported first: with both `fields` and
// `sort_col` missing, the message names `fields`, the earlier member.
TEST_F(ProjectData, MalformedInputsFailWithExactTexts) {
  const std::string annot(kDefaultAnnot);
  // Columns start at 1 and count bytes: in the first case `м²` takes four bytes, so the closing
  // brace is column 29, not 27. A missing member is reported at the brace that ends its object, a
  // repeated one at the end of the second key (column 23), before its value is read. Member
  // records given as arrays must be complete: a rule of seven values fails although an object may
  // leave out `color`. Only the outer record accepts a short array.
  const Malformed cases[] = {
      {"units default only as a whole", R"j({"units":{"area_unit":"м²"}})j",
       "missing field `volume_unit` at line 1 column 29"},
      {"null phase filter", R"j({"phase_filter":null})j", "expected value at line 1 column 17"},
      {"repeated member", R"j({"filters":[],"filters":[]})j",
       "duplicate field `filters` at line 1 column 23"},
      {"sheet key not a number", R"j({"sheet_formats":{"x1":"A3"}})j",
       "invalid value: expected key to be a number in quotes at line 1 column 19"},
      {"sheet key with text after its digits", R"j({"sheet_formats":{"12a":"A3"}})j",
       "expected `\"` at line 1 column 22"},
      {"unknown format", R"j({"sheet_formats":{"1":"a2"}})j",
       "unknown variant `a2`, expected one of `A4`, `A3`, `A2`, `A1` at line 1 column 26"},
      {"format as a number", R"j({"sheet_formats":{"1":2}})j",
       "expected value at line 1 column 23"},
      {"unknown phase filter", R"j({"phase_filter":"shownewonly"})j",
       "unknown variant `shownewonly`, expected one of `ShowAll`, `ShowPreviousAndNew`, "
       "`ShowNewOnly`, `ShowComplete` at line 1 column 29"},
      {"colour of four", R"j({"category_colors":{"a":[255,0,0,0]}})j",
       "trailing characters at line 1 column 34"},
      {"colour component too big", R"j({"category_colors":{"a":[256,0,0]}})j",
       "invalid value: integer `256`, expected u8 at line 1 column 28"},
      {"phase of three", R"j({"custom_phases":[[1,"a",2]]})j",
       "trailing characters at line 1 column 26"},
      {"phase name first", R"j({"custom_phases":[["a",1]]})j",
       "invalid type: string \"a\", expected i64 at line 1 column 22"},
      {"rule without category",
       R"j({"filters":[{"name":"n","enabled":true,"param_label":"p","op":"Equals","value":"","hide":true}]})j",
       "missing field `category` at line 1 column 94"},
      {"rule of seven", R"j({"filters":[["a",false,null,"p","Equals","",true]]})j",
       "invalid length 7, expected struct ViewFilterRule with 8 elements at line 1 column 49"},
      {"lower-case operator", R"j({"filters":[["a",false,null,"p","contains","",true,null]]})j",
       "unknown variant `contains`, expected one of `Contains`, `Equals`, `NotEquals`, "
       "`GreaterThan`, `LessThan`, `IsEmpty` at line 1 column 42"},
      {"template annot incomplete",
       R"j({"custom_templates":[{"name":"t","description":"","hidden_cats":[],"annot":{"grids":true},"thin_lines":false}]})j",
       "missing field `dims` at line 1 column 89"},
      {"annot of eleven",
       R"j({"annot":[true,true,true,true,true,true,true,true,true,true,false]})j",
       "invalid length 11, expected struct AnnotationVis with 12 elements at line 1 column 66"},
      {"annot switch as a number", R"j({"annot":[1]})j",
       "invalid type: integer `1`, expected a boolean at line 1 column 11"},
      {"annot step null", "{\"annot\":" + annot.substr(0, annot.size() - 7) + "null}}",
       "invalid type: null, expected f64 at line 1 column 237"},
      {"decimals too big", R"j({"units":["a","b","c","d",256]})j",
       "invalid value: integer `256`, expected u8 at line 1 column 29"},
      {"global param as a number",
       R"j({"global_params":[{"name":"a","value":3300,"unit":"","note":""}]})j",
       "invalid type: integer `3300`, expected a string at line 1 column 42"},
      {"global param of three", R"j({"global_params":[["a","b","c"]]})j",
       "invalid length 3, expected struct GlobalParam with 4 elements at line 1 column 31"},
      {"project info of seven", R"j({"project_info":["","","","","","",""]})j",
       "invalid length 7, expected struct ProProjectInfo with 8 elements at line 1 column 38"},
      {"project info key case",
       R"j({"project_info":{"Org":"","name":"","number":"","client":"","address":"","status":"","date":"","gip":""}})j",
       "missing field `org` at line 1 column 104"},
      {"schedule without show_totals",
       R"j({"schedule_configs":{"a":{"fields":[],"itemize_every_instance":true,"sort_col":0,"sort_desc":false,"filter_text":""}}})j",
       "missing field `show_totals` at line 1 column 116"},
      {"schedule without fields and sort_col",
       R"j({"schedule_configs":{"a":{"itemize_every_instance":true,"sort_desc":false,"filter_text":"","show_totals":true}}})j",
       "missing field `fields` at line 1 column 110"},
      {"schedule of five", R"j({"schedule_configs":{"a":[[],false,0,false,""]}})j",
       "invalid length 5, expected struct ScheduleConfig with 6 elements at line 1 column 46"},
      {"negative sort column", R"j({"schedule_configs":{"a":[[],false,-1,false,"",true]}})j",
       "invalid value: integer `-1`, expected u64 at line 1 column 37"},
      {"fractional sort column", R"j({"schedule_configs":{"a":[[],false,1.0,false,"",true]}})j",
       "invalid type: floating point `1.0`, expected u64 at line 1 column 38"},
      {"bare Param column", R"j({"schedule_configs":{"a":[["Param"],false,0,false,"",true]}})j",
       "invalid type: unit variant, expected tuple variant at line 1 column 34"},
      {"not a record", "5",
       "invalid type: integer `5`, expected struct ProModelData at line 1 column 1"},
      // The fourteenth value is the categories each view hides.
      {"fourteen values, the last not a map",
       "[[],[]," + annot +
           R"j(,{},{},{},{},[],"ShowAll",null,[],["a","b","c","d",1],["","","","","","","",""],1])j",
       "invalid type: integer `1`, expected a map at line 1 column 319"},
      {"fifteen values",
       "[[],[]," + annot +
           R"j(,{},{},{},{},[],"ShowAll",null,[],["a","b","c","d",1],["","","","","","","",""],{},1])j",
       "trailing characters at line 1 column 322"},
      {"trailing text", "{} x", "trailing characters at line 1 column 4"},
  };
  for (const auto& c : cases) {
    auto data = read_pro_model_data(c.text);
    // Fatal, because `error()` below may only be asked of a failed result; an input that is
    // accepted by mistake ends the test here.
    ASSERT_FALSE(data.has_value()) << c.what;
    EXPECT_EQ(data.error().display(), c.error) << c.what;
  }
}

// Feeds the written text through `python_json_reading` and looks for the members in the result,
// with values chosen to be awkward: negative ids, an escaped quote, Cyrillic keys and a fractional
// step.
TEST_F(ProjectData, PythonReadsTheWrittenFields) {
  ProModelData data = ProModelData::defaults();
  data.sheet_formats = {{12, SheetFormat::A3}, {-7, SheetFormat::A1}};
  data.category_colors["Стены"] = {1, 2, 3};
  data.active_phase_id = -5;
  data.custom_phases = {{3, "Новая \"стадия\""}};
  data.schedule_configs["Окна"] = default_schedule_config();
  // Adds to the default columns the one form that carries data, an id and a name, which is written
  // as an object and not as a bare string.
  data.schedule_configs["Окна"].fields.push_back(
      {ScheduleFieldKind::Param, -1001, "Огнестойкость"});
  data.annot.workplane_step_mm = 0.5;
  const std::string python = json::python_json_reading(write_pro_model_data(data));
  for (std::string_view part :
       {R"j("sheet_formats":{"-7":"A1","12":"A3"})j", R"j("category_colors":{"Стены":[1,2,3]})j",
        R"j("active_phase_id":-5)j", R"j("custom_phases":[[3,"Новая \"стадия\""]])j",
        R"j({"Param":[-1001,"Огнестойкость"]})j", R"j("workplane_step_mm":0.5)j",
        R"j("decimals":1)j", R"j("slope_unit":"Проценты (%)")j"}) {
    EXPECT_NE(python.find(std::string(part)), std::string::npos) << part << "\n" << python;
  }
}

// JSON has no infinity, so writing succeeds with null and the loss shows up on reading, where null
// is refused for the step. A caller that stores such a record cannot load it again.
TEST_F(ProjectData, NonFiniteStepWritesNullAndDoesNotReadBack) {
  ProModelData data = ProModelData::defaults();
  data.annot.workplane_step_mm = std::numeric_limits<double>::infinity();
  const std::string text = write_pro_model_data(data);
  EXPECT_NE(text.find(R"j("workplane_step_mm":null)j"), std::string::npos);
  EXPECT_FALSE(read_pro_model_data(text).has_value());
  AnnotationVis half;
  half.workplane_step_mm = 500;
  // A whole step keeps its decimal part, so 500 is written as `500.0`. The brace in the fragment
  // also checks that the step is the last member.
  EXPECT_NE(compact(half).find(R"j("workplane_step_mm":500.0})j"), std::string::npos);
}

// The dialog opens with the same two rules as a fresh record. The parameter label has no
// initialiser in the struct, so `Марка` comes from `default_view_state`, in the language the
// fixture set.
TEST_F(ProjectData, DefaultViewState) {
  const ViewFilterDialogState state = default_view_state();
  EXPECT_EQ(state.filters, default_view_filters());
  EXPECT_TRUE(state.templates.empty());
  EXPECT_EQ(state.new_param_label, "Марка");
  EXPECT_EQ(state.new_op, FilterOp::Contains);
  EXPECT_TRUE(state.new_hide);
  EXPECT_FALSE(state.new_category.has_value());
  EXPECT_EQ(state.new_color, (RgbColor{220, 38, 38}));
}

}  // namespace
}  // namespace dorvek
