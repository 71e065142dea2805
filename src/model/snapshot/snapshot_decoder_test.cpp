#include "src/model/snapshot/snapshot_decoder.hpp"

#include <algorithm>
#include <bit>
#include <expected>
#include <functional>
#include <limits>
#include <string>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include "quelmar/ifc/ifc_class_text.hpp"
#include "quelmar/ifc/msgpack_writer.hpp"
#include "src/model/snapshot/model_state.hpp"
#include "src/model/snapshot/model_state_reader.hpp"
#include "src/model/snapshot/python_msgpack.hpp"
#include "src/model/snapshot/snapshot_encoder.hpp"
#include "src/model/snapshot/snapshot_record_decoders.hpp"

namespace dorvek::snapshot {
namespace {

using Bytes = std::vector<std::uint8_t>;

template <class T>
std::expected<T, std::string> decoded(const Bytes& bytes) {
  quelmar::MsgpackTree tree;
  std::size_t offset = 0;
  if (auto parsed = quelmar::parse_msgpack_value(bytes, offset, 1024, 0, tree); !parsed)
    return std::unexpected(parsed.error());
  if (offset != bytes.size()) return std::unexpected(std::string("bytes left over"));
  T value = detail::fresh<T>();
  if (auto r = read_value(SnapshotDecoder(tree), 0, value); !r) return std::unexpected(r.error());
  return value;
}

template <class T>
Bytes encoded(const T& value, quelmar::MsgpackFieldNames names = quelmar::MsgpackFieldNames::Off) {
  Bytes out;
  SnapshotEncoder e(out, names);
  write_value(e, value);
  return out;
}

// The model state writes a double that is a whole number as the integer;
// every other double, -0 and those past 2^53 among them, stays float 64.
// Each reads back as the very same double, bit for bit.
TEST(SnapshotValues, WholeDoublesAreIntegersThatReadBackBitForBit) {
  struct Case {
    const char* what;
    double value;
    Bytes want;  // empty: float 64
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const Case cases[] = {
      {"zero", 0.0, {0x00}},
      {"one", 1.0, {0x01}},
      {"minus one", -1.0, {0xFF}},
      {"a whole length", 3000.0, {0xCD, 0x0B, 0xB8}},
      {"a negative whole", -70000.0, {0xD2, 0xFF, 0xFE, 0xEE, 0x90}},
      {"2^53", 9'007'199'254'740'992.0, {0xCF, 0, 0x20, 0, 0, 0, 0, 0, 0}},
      {"-2^53", -9'007'199'254'740'992.0, {0xD3, 0xFF, 0xE0, 0, 0, 0, 0, 0, 0}},
      {"past 2^53", 18'014'398'509'481'984.0, {}},
      {"minus zero", -0.0, {}},
      {"a half", 0.5, {}},
      {"a tenth", 0.1, {}},
      {"the largest double", std::numeric_limits<double>::max(), {}},
      {"not a number", nan, {}},
      {"infinity", inf, {}},
      {"minus infinity", -inf, {}},
  };
  for (const Case& c : cases) {
    Bytes whole;
    SnapshotEncoder e(whole, quelmar::MsgpackFieldNames::Off, DoubleForm::Whole);
    e.f64(c.value);
    Bytes full;
    SnapshotEncoder(full).f64(c.value);
    ASSERT_EQ(full.size(), 9u) << c.what;
    EXPECT_EQ(full[0], 0xCB) << c.what;
    EXPECT_EQ(whole, c.want.empty() ? full : c.want) << c.what;
    const auto back = decoded<double>(whole);
    ASSERT_TRUE(back) << c.what << ": " << back.error();
    EXPECT_EQ(std::bit_cast<std::uint64_t>(*back), std::bit_cast<std::uint64_t>(c.value)) << c.what;
  }
}

Bytes text(std::string_view s) {
  Bytes out{static_cast<std::uint8_t>(0xA0 | s.size())};
  out.insert(out.end(), s.begin(), s.end());
  return out;
}

Bytes cat(std::initializer_list<Bytes> pieces) {
  Bytes out;
  for (const Bytes& p : pieces) out.insert(out.end(), p.begin(), p.end());
  return out;
}

const Bytes kF64Zero{0xCB, 0, 0, 0, 0, 0, 0, 0, 0};

// What the reader takes of an edit command, and what it refuses.
TEST(SnapshotDecoding, EditCommandForms) {
  struct Case {
    const char* what;
    Bytes bytes;
    std::optional<EditCommand> want;  // none: refused
  };
  const Bytes point0 = cat({{0x93}, kF64Zero, kF64Zero, kF64Zero});
  const Case cases[] = {
      {"delete of 1234", cat({{0x92}, text("delete"), {0xCD, 0x04, 0xD2}}), edit::Delete{1234}},
      {"named, the tag last, the element by position",
       cat({{0x82, 0x00, 0x05}, text("op"), text("delete")}), edit::Delete{5}},
      {"tag as index 11", cat({{0x95, 0x0B, 0x07}, point0, point0, {0xC0}}),
       edit::ModifyWall{7, {}, {}, std::nullopt}},
      {"named without the optional height",
       cat({{0x84},
            text("op"),
            text("modify_wall"),
            text("element"),
            {0x07},
            text("p1"),
            point0,
            text("p2"),
            point0}),
       edit::ModifyWall{7, {}, {}, std::nullopt}},
      {"named with an unknown key, skipped with its nested value",
       cat({{0x83},
            text("op"),
            text("delete"),
            text("extra"),
            {0x81, 0x01, 0x92, 0x01, 0x02},
            text("element"),
            {0x09}}),
       edit::Delete{9}},
      {"a float field given as an integer", cat({{0x95}, text("move"), {0x01, 0x00, 0x00, 0x00}}),
       edit::Move{1, 0, 0, 0}},
      {"param value [int, 5]",
       cat({{0x94}, text("set_param"), {0x0C, 0xD1, 0xFC, 0x18, 0x92}, text("int"), {0x05}}),
       edit::SetParam{12, -1000, std::int64_t{5}}},
      {"param value named, v before t",
       cat({{0x94},
            text("set_param"),
            {0x01, 0x02, 0x82},
            text("v"),
            text("ab"),
            text("t"),
            text("text")}),
       edit::SetParam{1, 2, std::string("ab")}},
      {"param value kind by index 1",
       cat({{0x94}, text("set_param"), {0x01, 0x02, 0x92, 0x01}, kF64Zero}),
       edit::SetParam{1, 2, 0.0}},
      {"op in other letter case", cat({{0x92}, text("Delete"), {0x05}}), std::nullopt},
      {"tag index 16", cat({{0x92, 0x10, 0x05}}), std::nullopt},
      {"positional, one value too many", cat({{0x93}, text("delete"), {0x05, 0x05}}), std::nullopt},
      {"positional, one value short", cat({{0x92}, text("rotate"), {0x05}}), std::nullopt},
      {"an id written as a float", cat({{0x92}, text("delete"), kF64Zero}), std::nullopt},
      {"a second op", cat({{0x82}, text("op"), text("delete"), text("op"), text("delete")}),
       std::nullopt},
      {"no op at all", cat({{0x81}, text("element"), {0x05}}), std::nullopt},
      {"an empty array", Bytes{0x90}, std::nullopt},
      {"a field twice",
       cat({{0x83}, text("op"), text("delete"), text("element"), {0x05, 0x00, 0x06}}),
       std::nullopt},
      {"a required field missing", cat({{0x81}, text("op"), text("delete")}), std::nullopt},
      {"param value of unknown kind",
       cat({{0x94}, text("set_param"), {0x01, 0x02, 0x92}, text("bool"), {0xC3}}), std::nullopt},
      {"param value of the element parameters' form",
       cat({{0x94}, text("set_param"), {0x01, 0x02, 0x81}, text("Int"), {0x05}}), std::nullopt},
      {"not a command at all", Bytes{0x05}, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto got = decoded<EditCommand>(c.bytes);
    if (c.want) {
      ASSERT_TRUE(got) << c.what << ": " << got.error();
      EXPECT_EQ(*got, *c.want) << c.what;
    } else {
      EXPECT_FALSE(got) << c.what;
    }
  }
}

// Every kind, in either form, reads back as written.
TEST(SnapshotDecoding, EveryCommandKindRoundTrips) {
  const EditCommand each[] = {
      edit::SetPinned{1, true},
      edit::SetSheetProperties{2, "A1", "План", "ИИ"},
      edit::MoveSheetViewport{3, 4, {0.5, -0.5}},
      edit::SetParam{5, -1001, std::string("x")},
      edit::Move{6, 1, 2, 3},
      edit::Rotate{7, 1.25},
      edit::Place{8, 0.5, 1, 2, 3},
      edit::ChangeType{9, 10},
      edit::Rename{11, "Имя"},
      edit::Copy{12, 1, 0, 0},
      edit::Delete{13},
      edit::ModifyWall{14, {0, 0, 0}, {1, 0, 0}, 3.0},
      edit::SetWallBaseOffset{15, {0, 0, 1}, {1, 0, 1}},
      edit::SetWallBaseConstraint{16, -5001, {0, 0, 0}, {2, 0, 0}},
      edit::SetWallTopConstraint{17, {0, 0, 0}, {2, 0, 0}, 0.5, -5001},
      edit::CopyWall{18, {0, 0, 0}, {0, 2, 0}, std::nullopt},
  };
  static_assert(std::size(each) == std::variant_size_v<EditCommand>);
  for (const EditCommand& command : each) {
    for (const auto names : {quelmar::MsgpackFieldNames::Off, quelmar::MsgpackFieldNames::On}) {
      const auto got = decoded<EditCommand>(encoded(command, names));
      ASSERT_TRUE(got) << edit_command_op(command) << ": " << got.error();
      EXPECT_EQ(*got, command) << edit_command_op(command);
    }
  }
}

// The record rules on a record with a JSON field list and on one without.
TEST(SnapshotDecoding, RecordForms) {
  const Level level{-5001, "L1", 3.5};
  const Bytes elevation{0xCB, 0x40, 0x0C, 0, 0, 0, 0, 0, 0};
  struct Case {
    const char* what;
    Bytes bytes;
    bool reads;
  };
  const Case levels[] = {
      {"positional", encoded(level), true},
      {"named", encoded(level, quelmar::MsgpackFieldNames::On), true},
      {"keys by position, any order",
       cat({{0x83, 0x02}, elevation, {0x00, 0xD1, 0xEC, 0x77, 0x01}, text("L1")}), true},
      {"key 5 of three fields skipped",
       cat({{0x84, 0x05, 0xC0, 0x00, 0xD1, 0xEC, 0x77, 0x01}, text("L1"), {0x02}, elevation}),
       true},
      {"a key in a signed form",
       cat({{0x83, 0xD0, 0x00, 0xD1, 0xEC, 0x77, 0x01}, text("L1"), {0x02}, elevation}), false},
      {"one value too many", cat({{0x94, 0xD1, 0xEC, 0x77}, text("L1"), elevation, {0xC0}}), false},
      {"nil for the record", Bytes{0xC0}, false},
  };
  for (const Case& c : levels) {
    const auto got = decoded<Level>(c.bytes);
    EXPECT_EQ(got.has_value(), c.reads) << c.what;
    if (c.reads && got) {
      EXPECT_EQ(*got, level) << c.what;
    }
  }

  const quelmar::ModelGroup group{5000, "G1", 4999, 311, {5001, 5002}, std::nullopt, false, true};
  const Bytes stored{0x98, 0xCD, 0x13, 0x88, 0xCD, 0x13, 0x87, 0xA2, 0x47, 0x31, 0xCD, 0x01,
                     0x37, 0x92, 0xCD, 0x13, 0x89, 0xCD, 0x13, 0x8A, 0xC0, 0xC2, 0xC3};
  ASSERT_TRUE(decoded<quelmar::ModelGroup>(stored));
  EXPECT_EQ(*decoded<quelmar::ModelGroup>(stored), group);
  Bytes short_group = stored;
  short_group[0] = 0x97;
  short_group.pop_back();  // an optional field cannot be left out of an array
  EXPECT_FALSE(decoded<quelmar::ModelGroup>(short_group));
  quelmar::ModelGroup without_level = group;
  without_level.level_id.reset();
  Bytes named = encoded(without_level, quelmar::MsgpackFieldNames::On);
  // Drop `level_id: nil` (the key's 9 bytes and the nil) from the map.
  const Bytes key = text("level_id");
  const auto at = std::search(named.begin(), named.end(), key.begin(), key.end());
  ASSERT_NE(at, named.end());
  named.erase(at, at + static_cast<std::ptrdiff_t>(key.size()) + 1);
  named[0] = 0x87;
  ASSERT_TRUE(decoded<quelmar::ModelGroup>(named)) << decoded<quelmar::ModelGroup>(named).error();
  EXPECT_EQ(*decoded<quelmar::ModelGroup>(named), without_level);
}

TEST(SnapshotDecoding, ValueRules) {
  struct Case {
    const char* what;
    bool reads;
  };
  const Case cases[] = {
      {"int8 -1 into a signed id", decoded<ElementId>({0xD0, 0xFF}).has_value()},
      {"u64 past the signed range", !decoded<ElementId>({0xCF, 0x80, 0, 0, 0, 0, 0, 0, 0})},
      {"negative into unsigned", !decoded<std::uint64_t>({0xFF})},
      {"300 into u8", !decoded<std::uint8_t>({0xCD, 0x01, 0x2C})},
      {"float from an int", decoded<double>({0x05}) == 5.0},
      {"float from f32", decoded<double>({0xCA, 0x3F, 0x80, 0, 0}) == 1.0},
      {"text from binary UTF-8", decoded<std::string>({0xC4, 0x02, 'o', 'k'}) == "ok"},
      {"text not UTF-8", !decoded<std::string>({0xA1, 0xFF})},
      {"bool only from a boolean", !decoded<bool>({0x01})},
      {"enum by name", decoded<LengthUnit>(text("Ft")) == LengthUnit::Ft},
      {"enum by index", decoded<LengthUnit>({0x03}) == LengthUnit::Ft},
      {"enum as {name: nil}",
       decoded<LengthUnit>(cat({{0x81}, text("Ft"), {0xC0}})) == LengthUnit::Ft},
      {"enum as {name: 0}", !decoded<LengthUnit>(cat({{0x81}, text("Ft"), {0x00}}))},
      {"enum past its variants", !decoded<LengthUnit>({0x04})},
      {"enum of other case", !decoded<LengthUnit>(text("ft"))},
      {"point of two", !decoded<Point3d>(cat({{0x92}, kF64Zero, kF64Zero}))},
      {"optional from nil",
       decoded<std::optional<ElementId>>({0xC0}).value_or(ElementId{1}) == std::nullopt},
      {"parameter {Id: -1}", decoded<quelmar::ParamValue>(cat({{0x81}, text("Id"), {0xFF}})) ==
                                 quelmar::ParamValue{quelmar::ParamValue::Id{-1}}},
      {"parameter of two entries",
       !decoded<quelmar::ParamValue>(cat({{0x82}, text("Id"), {0xFF}, text("Int"), {0x01}}))},
  };
  for (const Case& c : cases) EXPECT_TRUE(c.reads) << c.what;

  std::uint64_t millis = 0;
  const auto u128 = [&](const Bytes& bytes) {
    quelmar::MsgpackTree tree;
    std::size_t offset = 0;
    EXPECT_TRUE(quelmar::parse_msgpack_value(bytes, offset, 8, 0, tree));
    return read_u128(SnapshotDecoder(tree), 0, millis);
  };
  Bytes d16{0xC4, 0x10};
  d16.insert(d16.end(), 14, 0);
  d16.insert(d16.end(), {0x04, 0xD2});
  EXPECT_TRUE(u128(d16));
  EXPECT_EQ(millis, 1234u);
  EXPECT_TRUE(u128({0xCD, 0x04, 0xD3}));
  EXPECT_EQ(millis, 1235u);
  d16[2] = 1;  // past 64 bits
  EXPECT_FALSE(u128(d16));
  EXPECT_FALSE(u128({0xC4, 0x02, 0x01, 0x02}));
}

Model every_record_model() {
  Model model;
  model.name = "Дом \"А\"";
  model.path = "/tmp/дом.rvt";
  model.project_info = quelmar::ProjectInfo{9, "Проект", std::nullopt, "Заказчик"};
  model.blank_prototype = -3;
  model.rvt_version = 2023;
  model.saved_file = SavedFile{1024, 99};
  Element element;
  element.id = 1'000'000'000'000;
  element.ifc = "IFCDOOR";
  element.level = -5001;
  element.parts = {MeshPlacement{70000, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}}};
  element.insert = std::array<double, 4>{1.5, -2, 0, 0.25};
  element.wall_line = WallLine{{0, 0, 0}, {3, 4, 0}, 10, 0.5};
  element.params = {{-1001, quelmar::ParamValue{quelmar::ParamValue::Double{2.5}}},
                    {5, quelmar::ParamValue{quelmar::ParamValue::Text{"т"}}}};
  element.type_id = 44;
  model.base = std::make_shared<const std::map<ElementId, Element>>(
      std::map<ElementId, Element>{{element.id, element}});
  model.historical_elements[77] = element;
  model.mesh_boxes =
      std::make_shared<const std::vector<MeshBox>>(std::vector<MeshBox>{{0, 0, 0, 1, 2.5f, 3}});
  model.levels = {{1, "L1", 0.0}, {-5001, "Рабочий", 9.5}};
  View3DDef view;
  view.id = 12;
  view.name = "{3D}";
  view.eye = Point3d{1, 2, 3};
  view.section_box = SavedSectionBox{};
  view.source_visibility = SavedViewVisibility{{1, 2}, {-3}};
  model.views_3d = {view};
  NativeSheet sheet;
  sheet.id = 41;
  sheet.number = "A100";
  sheet.collection = 3;
  sheet.views = {PlacedView{1, 2, PlanPoint{0.5, 1}, "Level 1", 30, {{6, 7}}}};
  // What the document places on the sheet comes back whole.
  sheet.title_blocks = {4};
  sheet.family_instances = {{4, 5, 6, quelmar::kTitleBlockCategory}};
  sheet.schedules = {{8, 9, quelmar::SheetPoint{2, 1, 0}, 1, 4},
                     {10, -1, std::nullopt, 0, std::nullopt}};
  sheet.drawn_by = "Автор";
  sheet.layout_resolved = true;
  model.native_sheets[41] = sheet;
  model.journal = {edit::Move{5, 1, 2, 3}, edit::SetParam{5, 1, std::int64_t{-2}}};
  model.undone = {edit::SetWallTopConstraint{17, {0, 0, 0}, {2, 0, 0}, 0.5, std::nullopt}};
  model.next_temp = -77;
  model.suppressed = {200, -5, 3};
  model.saved_revision = 4;
  model.revision = 9;
  model.wall_template = 8;
  model.draft_wall_templates = {{300, 301}};
  model.renamed = {{8, "b"}, {-2, "a"}};
  model.pinned = {30, -4, 12};
  model.unit = LengthUnit::M;
  model.dims = {DimAnnotation{1, {0, 0}, {1000, 0}, {0, 500}}};
  model.measured_dims = {MeasuredDimension{0, MeasureKind::Angular, {{0, 0}, {1, 0}, {0, 1}}}};
  model.native_dims = {
      NativePlanDimension{77, false, {}, 5, 9.5, 1, {}, {0, 1}, 1200, 31, std::nullopt}};
  model.detail_lines = {DetailLine{0, {0, 0}, {10, 10}}};
  model.native_detail_line_count = 1;
  model.session_detail_line_indices = {0};
  model.text_notes = {TextNote{0, {5, 5}, "Примечание"}};
  model.grids = {GridLine{0, {0, 0}, {0, 9000}, "А"}};
  model.show_workplane = true;
  model.groups = {quelmar::ModelGroup{50, "Группа", 51, 5, {52, 53}, std::nullopt, false, true}};
  model.ungrouped_ids = {60};
  model.dimension_plans = {DimensionFloorPlan{31, 5, "Этаж 1"}};
  model.native_room_separators = {DetailLine{1, {-500, 250.5}, {4500, 250.5}}};
  return model;
}

std::expected<ModelState, std::string> read_back(const Bytes& bytes) {
  std::size_t offset = 0;
  auto state = read_model_state_value(bytes, offset);
  if (state && offset != bytes.size()) return std::unexpected(std::string("bytes left over"));
  return state;
}

// Written, read, written again: the same bytes, so every stored field came
// back (the writer is the other half of each check). Either form reads.
TEST(ModelStateReading, EveryStoredFieldComesBack) {
  const Model model = every_record_model();
  const ReadStats stats{1234, 700, 45, false};
  Bytes positional;
  ASSERT_TRUE(write_model_state_value(model, stats, positional));
  Bytes named;
  ASSERT_TRUE(write_model_state_value(model, stats, named, quelmar::MsgpackFieldNames::On));
  for (const Bytes* bytes : {&positional, &named}) {
    auto state = read_back(*bytes);
    ASSERT_TRUE(state) << state.error();
    EXPECT_EQ(state->stats, stats);
    Bytes again;
    ASSERT_TRUE(write_model_state_value(state->model, state->stats, again));
    EXPECT_EQ(again, positional);
    EXPECT_EQ(*state->model.base, *model.base);
    // Each element read holds its class's one lasting text, as the build
    // from the file leaves it, not a text of its own.
    EXPECT_EQ(state->model.base->begin()->second.ifc.data(),
              quelmar::ifc_class_text("IFCDOOR").data());
    EXPECT_EQ(state->model.journal, model.journal);
    EXPECT_EQ(state->model.renamed, model.renamed);
    EXPECT_EQ(state->model.pinned, model.pinned);
    EXPECT_EQ(*state->model.mesh_boxes, *model.mesh_boxes);
    // A restored model is another document for whoever held the old one.
    EXPECT_FALSE(state->model.document_identity == model.document_identity);
  }

  // The named form's keys are the reader's table, in order; python repacks
  // the named form as a map it reads back equal.
  EXPECT_EQ(testing::python_on(named, R"(import sys, msgpack
m, s = msgpack.unpackb(open(sys.argv[1], "rb").read(), raw=False, strict_map_key=False)
print(",".join(m))
)"),
            [] {
              std::string names;
              for (std::string_view n : kModelFieldNames) names += std::string(n) + ",";
              names.back() = '\n';
              return names;
            }());
  const std::string repacked = testing::python_on(named, R"(import sys, msgpack
m, s = msgpack.unpackb(open(sys.argv[1], "rb").read(), raw=False, strict_map_key=False)
# Reordered keys, one unknown, then packed again: still the same model.
r = {"unknown": [1, {"x": None}]}
for k in reversed(list(m)):
    r[k] = m[k]
sys.stdout.buffer.write(msgpack.packb([r, s], use_bin_type=True).hex().encode())
)");
  Bytes shuffled;
  for (std::size_t i = 0; i + 1 < repacked.size(); i += 2)
    shuffled.push_back(static_cast<std::uint8_t>(std::stoi(repacked.substr(i, 2), nullptr, 16)));
  auto state = read_back(shuffled);
  ASSERT_TRUE(state) << state.error();
  Bytes again;
  ASSERT_TRUE(write_model_state_value(state->model, state->stats, again));
  EXPECT_EQ(again, positional);
}

// A snapshot written before the model kept Revit's room separation lines
// (or before it kept the dimension plans) still reads, in either form, with
// those fields empty and every other field as written.
TEST(ModelStateReading, OlderRecordsWithoutTheTrailingFieldsStillRead) {
  const Model model = every_record_model();
  Model without = model;
  without.native_room_separators.clear();
  Bytes expected;
  ASSERT_TRUE(write_model_state_value(without, ReadStats{}, expected));
  Model without_plans = without;
  without_plans.dimension_plans.clear();
  Bytes expected_without_plans;
  ASSERT_TRUE(write_model_state_value(without_plans, ReadStats{}, expected_without_plans));
  for (const auto names : {quelmar::MsgpackFieldNames::Off, quelmar::MsgpackFieldNames::On}) {
    Bytes bytes;
    ASSERT_TRUE(write_model_state_value(model, ReadStats{}, bytes, names));
    for (const int dropped : {1, 2}) {
      // python3-msgpack drops the last fields as an older writer left them out.
      const std::string repacked = testing::python_on(bytes, fmt::format(R"(import sys, msgpack
m, s = msgpack.unpackb(open(sys.argv[1], "rb").read(), raw=False, strict_map_key=False)
if isinstance(m, dict):
    for k in ["native_room_separators", "dimension_plans"][:{0}]:
        del m[k]
else:
    m = m[:len(m) - {0}]
sys.stdout.buffer.write(msgpack.packb([m, s], use_bin_type=True).hex().encode())
)",
                                                                         dropped));
      Bytes older;
      for (std::size_t i = 0; i + 1 < repacked.size(); i += 2)
        older.push_back(static_cast<std::uint8_t>(std::stoi(repacked.substr(i, 2), nullptr, 16)));
      auto state = read_back(older);
      ASSERT_TRUE(state) << state.error();
      EXPECT_TRUE(state->model.native_room_separators.empty());
      Bytes again;
      ASSERT_TRUE(write_model_state_value(state->model, ReadStats{}, again));
      EXPECT_EQ(again, dropped == 1 ? expected : expected_without_plans)
          << (names == quelmar::MsgpackFieldNames::On ? "named" : "positional") << ", " << dropped
          << " dropped";
    }
  }
}

TEST(ModelStateReading, DamagedValuesAreRefusedNotRead) {
  Bytes good;
  ASSERT_TRUE(write_model_state_value(every_record_model(), ReadStats{1, 2, 3, true}, good));
  ASSERT_TRUE(read_back(good));
  // Every prefix fails cleanly.
  for (std::size_t n = 0; n < good.size(); ++n) {
    std::size_t offset = 0;
    EXPECT_FALSE(read_model_state_value(std::span(good).first(n), offset)) << "prefix " << n;
  }
  // Flipped bytes read or fail, never crash nor read past the end.
  for (std::size_t at = 0; at < good.size(); ++at) {
    Bytes flipped = good;
    flipped[at] ^= 0xA5;
    std::size_t offset = 0;
    (void)read_model_state_value(flipped, offset);
    EXPECT_LE(offset, flipped.size());
  }
  // A model record of 41 fields (a field before the trailing defaulted ones missing).
  Bytes short_model = good;
  ASSERT_EQ(short_model[1], 0xDC);
  short_model[3] = 41;
  EXPECT_FALSE(read_back(short_model));
  // A huge count announced by a header with nothing behind it.
  EXPECT_FALSE(read_back({0x92, 0xDD, 0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_FALSE(read_back({0x92, 0xDF, 0xFF, 0xFF, 0xFF, 0xFF}));
}

// A map of elements past a few thousand is read in runs on the pool: it
// must come back as one read in order would give it, error included.
TEST(ModelStateReading, LongElementMapsReadInOrderAndReportTheFirstBadElement) {
  Model model = every_record_model();
  auto base = std::make_shared<std::map<ElementId, Element>>(*model.base);
  constexpr ElementId kFirst = 1'000'000;
  for (ElementId k = 0; k < 9'000; ++k) {
    Element e(kFirst + k, {});
    e.name = "N" + std::to_string(10'000 + k);
    (*base)[kFirst + k] = e;
  }
  model.base = base;
  Bytes good;
  ASSERT_TRUE(write_model_state_value(model, ReadStats{}, good));
  auto state = read_back(good);
  ASSERT_TRUE(state) << state.error();
  EXPECT_EQ(*state->model.base, *model.base);
  Bytes again;
  ASSERT_TRUE(write_model_state_value(state->model, state->stats, again));
  EXPECT_EQ(again, good);

  // An element's name damaged in place: bytes that are no UTF-8 text, or an
  // array of six nils where the text was; the first two are one run apart
  // from each other, the third at a run's first entry.
  const auto damaged = [&](Bytes bytes, ElementId k, bool as_array) {
    const Bytes name = text("N" + std::to_string(10'000 + k));
    const auto at = std::search(bytes.begin(), bytes.end(), name.begin(), name.end());
    EXPECT_NE(at, bytes.end()) << k;
    if (at == bytes.end()) return bytes;
    if (as_array) {
      *at = 0x96;
      std::fill(at + 1, at + static_cast<long>(name.size()), 0xC0);
    } else {
      std::fill(at + 1, at + static_cast<long>(name.size()), 0xFF);
    }
    return bytes;
  };
  const auto error = [&](const Bytes& bytes) {
    auto read = read_back(bytes);
    return read ? std::string("read") : read.error();
  };
  const std::string not_utf8 = error(damaged(good, 1'000, false));
  const std::string not_text = error(damaged(good, 4'100, true));
  EXPECT_NE(not_utf8, "read");
  EXPECT_NE(not_text, "read");
  EXPECT_NE(not_utf8, not_text);
  EXPECT_EQ(error(damaged(damaged(good, 1'000, false), 4'100, true)), not_utf8);
  EXPECT_EQ(error(damaged(damaged(good, 1'000, true), 4'100, false)), not_text);
  EXPECT_EQ(error(damaged(damaged(good, 8'190, true), 8'999, false)), not_text);
}

// The element map is read entry by entry, each run of entries on the
// pool: a value that does not parse is the error, as a whole parse finds it
// before any element decodes, even when an earlier run holds an element
// that does not decode; a map cut anywhere is refused; and elements with
// the same parameters come back sharing one list, as the build leaves them
// (each thread its own: a list is kept at most once a thread).
TEST(ModelStateReading, LongElementMapsReadEntryByEntry) {
  Model model = every_record_model();
  auto base = std::make_shared<std::map<ElementId, Element>>(*model.base);
  constexpr ElementId kFirst = 3'000'000;
  for (ElementId k = 0; k < 7'000; ++k) {
    Element e(kFirst + k, {});
    e.name = "P" + std::to_string(10'000 + k);
    e.params = std::vector<std::pair<std::int64_t, quelmar::ParamValue>>{
        {1, {quelmar::ParamValue::Int{k % 3}}},
        {2, {quelmar::ParamValue::Text{k % 3 == 0 ? "стена" : "окно"}}}};
    (*base)[kFirst + k] = e;
  }
  model.base = base;
  Bytes good;
  ASSERT_TRUE(write_model_state_value(model, ReadStats{}, good));
  auto state = read_back(good);
  ASSERT_TRUE(state) << state.error();
  EXPECT_EQ(*state->model.base, *model.base);
  const auto& read = *state->model.base;
  // In one run (a run's thread keeps one cache), the same parameters
  // share; other parameters do not.
  EXPECT_EQ(read.at(kFirst + 3).params.data(), read.at(kFirst + 6).params.data());
  EXPECT_NE(read.at(kFirst + 3).params.data(), read.at(kFirst + 4).params.data());

  const auto at_name = [&](const Bytes& bytes, ElementId k) {
    const Bytes name = text("P" + std::to_string(10'000 + k));
    return static_cast<std::size_t>(
        std::search(bytes.begin(), bytes.end(), name.begin(), name.end()) - bytes.begin());
  };
  const auto error = [&](const Bytes& bytes) {
    auto back = read_back(bytes);
    return back ? std::string("read") : back.error();
  };
  // An element whose name is no UTF-8 text (it parses, it does not
  // decode), and a name's header made the one marker no value has.
  const auto bad_text = [&](Bytes bytes, ElementId k) {
    bytes[at_name(bytes, k) + 1] = 0xFF;
    return bytes;
  };
  const auto bad_marker = [&](Bytes bytes, ElementId k) {
    bytes[at_name(bytes, k)] = 0xC1;
    return bytes;
  };
  const std::string not_utf8 = error(bad_text(good, 100));
  const std::string no_value = error(bad_marker(good, 5'000));
  EXPECT_NE(not_utf8, "read");
  EXPECT_NE(no_value, "read");
  EXPECT_NE(not_utf8, no_value);
  EXPECT_EQ(error(bad_marker(bad_text(good, 100), 5'000)), no_value);
  EXPECT_EQ(error(bad_text(bad_marker(good, 100), 5'000)), error(bad_marker(good, 100)));
  // Cut in the first run, at a run's edge and in the last entry.
  for (const ElementId k : {ElementId{10}, ElementId{2'048}, ElementId{6'999}}) {
    std::size_t offset = 0;
    EXPECT_FALSE(read_model_state_value(std::span(good).first(at_name(good, k) + 2), offset))
        << "cut at element " << k;
  }
}

// The element map is written in runs on the pool and read back with what
// the restore makes from it there: the bytes must be those one thread
// writes, in either form, and the copy and the element types those of the
// map read.
TEST(ModelStateReading, LongElementMapsWriteAsOneThreadAndComeBackWithTheirCopyAndTypes) {
  Model model = every_record_model();
  auto base = std::make_shared<std::map<ElementId, Element>>(*model.base);
  constexpr ElementId kFirst = 2'000'000;
  for (ElementId k = 0; k < 7'000; ++k) {
    Element e(kFirst + k, {});
    e.name = "E" + std::to_string(k);
    if (k % 3 == 0) e.type_id = 900 + k % 7;
    (*base)[kFirst + k] = e;
  }
  model.base = base;
  for (const auto names : {quelmar::MsgpackFieldNames::Off, quelmar::MsgpackFieldNames::On}) {
    const auto written_on = [&](int threads) {
      Bytes out;
      tbb::task_arena arena(threads);
      arena.execute([&] { EXPECT_TRUE(write_model_state_value(model, ReadStats{}, out, names)); });
      return out;
    };
    const Bytes one = written_on(1);
    EXPECT_EQ(written_on(4), one);
    // The pieces the cache stores, written on the pool with the element
    // map's runs kept apart, join to the same bytes.
    std::expected<std::vector<Bytes>, std::string> parts;
    tbb::task_arena(4).execute(
        [&] { parts = write_model_state_parts(model, ReadStats{}, {}, names); });
    ASSERT_TRUE(parts) << parts.error();
    Bytes joined;
    for (const Bytes& part : *parts) joined.insert(joined.end(), part.begin(), part.end());
    EXPECT_EQ(joined, one);
    EXPECT_GE(parts->size(), 7'000 / 2'048 + 4);
    auto state = read_back(one);
    ASSERT_TRUE(state) << state.error();
    ASSERT_TRUE(state->base_copy);
    EXPECT_EQ(*state->base_copy, *model.base);
    ElementTypeTable types;
    for (const auto& [id, element] : *model.base)
      if (element.type_id) types.emplace(id, *element.type_id);
    EXPECT_EQ(state->model.catalog.element_types, types);
  }
}

// The `Model` record as other writers may give it, repacked by
// python3-msgpack from the named form held in `m` (the pair's other half
// in `s`): what each form sets, and the forms refused.
TEST(ModelStateReading, ModelRecordFormsOtherWritersGive) {
  Model model = every_record_model();
  Bytes named;
  ASSERT_TRUE(write_model_state_value(model, ReadStats{}, named, quelmar::MsgpackFieldNames::On));
  struct Case {
    const char* what;
    const char* python;  // turns `m` into the record written
    // What the read model differs in from `model`; none where it is refused.
    std::function<void(Model&)> expected;
    const char* error = "";  // part of the refusal
  };
  const auto as_written = [](Model&) {};
  const Case cases[] = {
      {"integer keys are positions from 0, 22 setting the revision",
       "m = {i: m[k] for i, k in enumerate(m)}\nm[22] = 41", [](Model& e) { e.revision = 41; }},
      {"the key past the last field and an unknown name skipped with their values",
       "m[44] = [1, {'x': None}]\nm['not a field'] = {'revision': 3}", as_written},
      {"the optional fields and the defaulted lists left out",
       "for k in ['project_info', 'path', 'blank_prototype', 'saved_file', 'rvt_version',\n"
       "          'wall_template', 'draft_wall_templates', 'dimension_plans']:\n"
       "    del m[k]",
       [](Model& e) {
         e.project_info.reset();
         e.path.reset();
         e.blank_prototype.reset();
         e.saved_file.reset();
         e.rvt_version.reset();
         e.wall_template.reset();
         e.draft_wall_templates.clear();
         e.dimension_plans.clear();
       }},
      {"a saved revision past the revision kept as given", "m['saved_revision'] = 12",
       [](Model& e) { e.saved_revision = 12; }},
      {"no name and no revision", "del m['revision']\ndel m['name']", nullptr,
       "missing field `name`"},
      {"a field given twice, as name and position", "m[22] = m['revision']", nullptr,
       "duplicate field `revision`"},
      {"the document identity as a boolean", "m['document_identity'] = True", nullptr},
      {"the saved file's stamp of three values", "m['saved_file'] = [10, 20, 30]", nullptr},
      {"a stamp's checksum past 32 bits", "m['saved_file'] = [10, 2**32]", nullptr},
      {"one value too many by position", "m = list(m.values()) + [None]", nullptr, "44"},
      {"a bin in place of the record", "m = bytes(8)", nullptr},
  };
  for (const Case& c : cases) {
    const std::string hex = testing::python_on(named, std::string(R"(import sys, msgpack
m, s = msgpack.unpackb(open(sys.argv[1], "rb").read(), raw=False, strict_map_key=False)
)") + c.python + R"(
sys.stdout.buffer.write(msgpack.packb([m, s], use_bin_type=True).hex().encode())
)");
    Bytes bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
      bytes.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    ASSERT_FALSE(bytes.empty()) << c.what << ": " << hex;
    auto state = read_back(bytes);
    if (!c.expected) {
      ASSERT_FALSE(state) << c.what;
      EXPECT_NE(state.error().find(c.error), std::string::npos) << c.what << ": " << state.error();
      continue;
    }
    ASSERT_TRUE(state) << c.what << ": " << state.error();
    Model expected = model;
    c.expected(expected);
    Bytes want;
    ASSERT_TRUE(write_model_state_value(expected, ReadStats{}, want));
    Bytes got;
    ASSERT_TRUE(write_model_state_value(state->model, state->stats, got));
    EXPECT_EQ(got, want) << c.what;
    EXPECT_FALSE(state->model.document_identity == model.document_identity) << c.what;
  }
}

}  // namespace
}  // namespace dorvek::snapshot
