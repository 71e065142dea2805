/*
 * Pins down the exact MessagePack bytes that the snapshot encoder writes. The first group of tests
 * passes single values through `encoded`, or drives a `SnapshotEncoder` directly, and compares the
 * output with hand-written byte lists. The `ModelState` tests give a whole `Model` to
 * `write_model_state_value` and let a Python script decode the result, so the format is also
 * judged by a second implementation. Expected bytes depend on the stored order of fields, so a
 * reordered field list fails here even when the C++ code still compiles.
 */
#include "src/model/snapshot/snapshot_encoder.hpp"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "src/model/snapshot/model_state.hpp"
#include "src/model/snapshot/python_msgpack.hpp"
#include "src/model/snapshot/snapshot_records.hpp"

namespace dorvek::snapshot {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Runs one value through a new encoder and returns what it appended to `out`. The check is EXPECT
// and not ASSERT because a fatal assertion returns without a value, which a function returning
// `Bytes` cannot do. `*e.error()` is evaluated only when the check fails, so the empty case is
// never dereferenced.
template <class T>
Bytes encoded(const T& value, quelmar::MsgpackFieldNames names = quelmar::MsgpackFieldNames::Off) {
  Bytes out;
  SnapshotEncoder e(out, names);
  write_value(e, value);
  EXPECT_FALSE(e.error()) << *e.error();
  return out;
}

// Clamps `n` to the size, so an output that is too short compares as unequal instead of being read
// past its end.
Bytes prefix(const Bytes& bytes, std::size_t n) {
  return Bytes(bytes.begin(),
               bytes.begin() + static_cast<std::ptrdiff_t>(std::min(n, bytes.size())));
}

// The rows sit on both sides of the limits where MessagePack changes form. One byte holds -32 to
// 127, so -1 is 0xFF and 127 is 0x7F. Past that a marker is needed: -33 becomes 0xD0 0xDF, since
// 256 - 33 = 223 = 0xDF, and 128 becomes 0xCC 0x80. Multi-byte numbers are big-endian, so 300 is
// 0xCD 0x01 0x2C.
TEST(SnapshotValues, ShortestFormsOfIntegersTextsAndCollections) {
  // `got` is computed while the array is being built, so the loop below merely compares. `what` is
  // printed with a mismatch to tell which row failed.
  struct Case {
    const char* what;
    Bytes got;
    Bytes want;
  };
  // A text of up to 31 bytes keeps its length in the five low bits of the marker, 0xA0 | 31 =
  // 0xBF. At 32 bytes the length moves to a byte of its own after 0xD9.
  const std::string text31(31, 'x');
  const std::string text32(32, 'x');
  const Case cases[] = {
      {"empty list", encoded(std::vector<ElementId>{}), {0x90}},
      {"empty map", encoded(std::map<ElementId, ElementId>{}), {0x80}},
      {"empty text", encoded(std::string()), {0xA0}},
      {"absent optional", encoded(std::optional<PlanPoint>{}), {0xC0}},
      {"id -1", encoded(ElementId{-1}), {0xFF}},
      {"id -33", encoded(ElementId{-33}), {0xD0, 0xDF}},
      {"id 127", encoded(ElementId{127}), {0x7F}},
      {"id 128", encoded(ElementId{128}), {0xCC, 0x80}},
      {"id 2^32", encoded(ElementId{4294967296}), {0xCF, 0, 0, 0, 1, 0, 0, 0, 0}},
      {"fixed array of four small values, never binary",
       encoded(std::array<std::uint8_t, 4>{1, 2, 3, 4}),
       {0x94, 0x01, 0x02, 0x03, 0x04}},
      {"ordered id set ascending",
       encoded(std::set<ElementId>{200, -5, 3}),
       {0x93, 0xFB, 0x03, 0xCC, 0xC8}},
      {"ordered positions",
       encoded(std::set<std::uint64_t>{0, 300}),
       {0x92, 0x00, 0xCD, 0x01, 0x2C}},
      {"hashed id set, ascending too",
       encoded(std::unordered_set<ElementId>{9, -2, 4}),
       {0x93, 0xFE, 0x04, 0x09}},
      {"enumeration by name", encoded(LengthUnit::Ft), {0xA2, 'F', 't'}},
      {"saved-file stamp",
       encoded(std::optional<SavedFile>(SavedFile{300, 7})),
       {0x92, 0xCD, 0x01, 0x2C, 0x07}},
      {"parameter value", encoded(ParamValue{ParamValue::Id{-1}}), {0x81, 0xA2, 'I', 'd', 0xFF}},
  };
  // EXPECT lets the loop go on after a mismatch, so one run reports the other wrong rows too.
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;

  EXPECT_EQ(prefix(encoded(text31), 1), Bytes{0xBF});
  EXPECT_EQ(prefix(encoded(text32), 2), (Bytes{0xD9, 32}));
  // A present optional point is the point itself.
  const Bytes point = encoded(std::optional<PlanPoint>(PlanPoint{1.0, 2.0}));
  // One array header and two doubles of nine bytes (marker and eight bytes): 1 + 2 * 9 = 19. This
  // one is fatal because the lines below index into the bytes. The second double's marker is at 1
  // + 9 = 10.
  ASSERT_EQ(point.size(), 19u);
  EXPECT_EQ(point[0], 0x92);
  EXPECT_EQ(point[1], 0xCB);
  EXPECT_EQ(point[10], 0xCB);
}

// A duration is a 16-byte binary, 0xC4 0x10 and then the number in big-endian order. 258 is
// 0x0102, so fourteen zero bytes come before 0x01 0x02; the duration 1 has fifteen zeros before
// it.
TEST(SnapshotValues, DurationsAreUnsigned128BitBinaries) {
  const Bytes stats = encoded(ReadStats{0, 258, 1, true});
  // 0x94 opens the array of four values: three durations and the flag, which ends the record as
  // 0xC3 for true.
  Bytes want{0x94, 0xC4, 0x10};
  want.insert(want.end(), 16, 0);
  want.insert(want.end(), {0xC4, 0x10});
  want.insert(want.end(), 14, 0);
  want.insert(want.end(), {0x01, 0x02, 0xC4, 0x10});
  want.insert(want.end(), 15, 0);
  // The first byte here is still the last byte of the third duration; 0xC3 is the flag.
  want.insert(want.end(), {0x01, 0xC3});
  EXPECT_EQ(stats, want);
}

TEST(SnapshotValues, MeshPartElementAndWallLineShapes) {
  MeshPlacement part;
  part.mesh_index = 300;
  part.transform = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  const Bytes bytes = encoded(part);
  // [300, [[x axis, y axis, z axis], origin]]
  EXPECT_EQ(prefix(bytes, 7), (Bytes{0x92, 0xCD, 0x01, 0x2C, 0x92, 0x93, 0x93}));
  // Four bytes for the outer header and 300, one for the transform's header, one for the header of
  // the rows, then four vectors of 28 bytes (a header and three doubles): 118 in all.
  ASSERT_EQ(bytes.size(), 4u + 1 + 1 + 4 * (1 + 3 * 9));
  // The first row's header is at index 6 and a row takes 28 bytes, so the origin's header is at 6
  // + 84 = 90.
  EXPECT_EQ(bytes[6 + 3 * 28], 0x93);  // the origin after the three rows

  // With only the id set, the element shows how empty members are stored: texts as 0xA0, lists as
  // 0x90 and absent values as nil, 0xC0. The header 0x9B counts eleven fields, so absent ones keep
  // their place in the array.
  Element element;
  element.id = 5;
  const Bytes plain = encoded(element);
  // id, ifc "", name "", level nil, parts [], lo, hi, insert nil, ...
  EXPECT_EQ(prefix(plain, 6), (Bytes{0x9B, 0x05, 0xA0, 0xA0, 0xC0, 0x90}));
  // The six bytes checked above are followed by `lo` and `hi`, 28 bytes each, so the next field
  // starts at 62. The four bytes there are `insert`, `wall_line`, `params` and `type_id`.
  const std::size_t after_boxes = 6 + 2 * 28;
  EXPECT_EQ(prefix(Bytes(plain.begin() + after_boxes, plain.end()), 4),
            (Bytes{0xC0, 0xC0, 0x90, 0xC0}));

  // Two points of 28 bytes and two doubles of nine after the header give 1 + 56 + 18 = 75. The
  // whole number 3 takes nine bytes too, as it is stored as a double.
  const Bytes line = encoded(std::optional<WallLine>(WallLine{{0, 0, 0}, {1, 0, 0}, 3, 0.25}));
  EXPECT_EQ(prefix(line, 2), (Bytes{0x94, 0x93}));
  EXPECT_EQ(line.size(), 1u + 2 * 28 + 2 * 9);
}

TEST(SnapshotValues, RecordsAsArraysOrNamedMaps) {
  // -5001 needs a 16-bit signed form: 65536 - 5001 = 60535 = 0xEC77, after the marker 0xD1.
  const Level level{-5001, "L1", 3.5};
  const Bytes array = encoded(level);
  EXPECT_EQ(prefix(array, 7), (Bytes{0x93, 0xD1, 0xEC, 0x77, 0xA2, 'L', '1'}));
  // The map form has the same count, 3, under a map marker (0x83 instead of 0x93), and puts the
  // field's name before its value.
  const Bytes named = encoded(level, quelmar::MsgpackFieldNames::On);
  EXPECT_EQ(prefix(named, 4), (Bytes{
                                  0x83,
                                  0xA2,
                                  'i',
                                  'd',
                              }));

  // An edit command: its op text, then its fields.
  const EditCommand rename = edit::Rename{7, "Ось"};
  // The op text counts as an entry, so a command of two fields is an array of three. In the map
  // form below it becomes the first key, `op`.
  const Bytes command = encoded(rename);
  EXPECT_EQ(prefix(command, 9), (Bytes{0x93, 0xA6, 'r', 'e', 'n', 'a', 'm', 'e', 0x07}));
  const Bytes named_command = encoded(rename, quelmar::MsgpackFieldNames::On);
  EXPECT_EQ(prefix(named_command, 4), (Bytes{0x83, 0xA2, 'o', 'p'}));
}

// Joins pieces in the order given, so an expected value can be written field by field.
Bytes bytes_of(std::initializer_list<Bytes> pieces) {
  Bytes out;
  for (const Bytes& piece : pieces) out.insert(out.end(), piece.begin(), piece.end());
  return out;
}

// Builds the one-byte-header form of a text, which holds at most 31 bytes. A size of 32 would
// leave the marker at 0xA0, an empty text. The longest text passed here,
// `set_wall_top_constraint`, has 23.
Bytes text(std::string_view s) {
  Bytes out{static_cast<std::uint8_t>(0xA0 | s.size())};
  out.insert(out.end(), s.begin(), s.end());
  return out;
}

// Doubles are the marker 0xCB and eight big-endian IEEE 754 bytes, so 1.0 starts with 0x3F 0xF0
// and 0.5 with 0x3F 0xE0.
const Bytes kF64Zero{0xCB, 0, 0, 0, 0, 0, 0, 0, 0};
const Bytes kF64One{0xCB, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0};
const Bytes kF64Half{0xCB, 0x3F, 0xE0, 0, 0, 0, 0, 0, 0};

// Stored forms whose bytes are fixed down to the order of their fields: a
// reader of another build must find each value where it was put.
TEST(SnapshotValues, StoredBytesOfCommandsAndGroups) {
  struct Case {
    const char* what;
    Bytes got;
    Bytes want;
  };
  // A point is an array of three doubles; zero coordinates are written in full, not shortened to
  // integers.
  const Bytes point_x1 = bytes_of({{0x93}, kF64One, kF64Zero, kF64Zero});
  const Bytes point_0 = bytes_of({{0x93}, kF64Zero, kF64Zero, kF64Zero});
  // The top-constraint rows show that stored order is not declaration order: the initializer gives
  // the offset 0.5 before the level -5001, while the bytes have the level first. A `set_param`
  // value is nested as a pair of kind and content, and in the map form as `t` and `v`. In the
  // group row, 0x98 counts eight fields, and the final 0xC0 0xC2 0xC3 are the absent parent and
  // the two flags.
  const Case cases[] = {
      {"delete of 1234", encoded(EditCommand{edit::Delete{1234}}),
       bytes_of({{0x92}, text("delete"), {0xCD, 0x04, 0xD2}})},
      {"set_pinned of -3", encoded(EditCommand{edit::SetPinned{-3, true}}),
       bytes_of({{0x93}, text("set_pinned"), {0xFD, 0xC3}})},
      {"rotate of 7 by 0.5", encoded(EditCommand{edit::Rotate{7, 0.5}}),
       bytes_of({{0x93}, text("rotate"), {0x07}, kF64Half})},
      {"set_param int 5", encoded(EditCommand{edit::SetParam{12, -1000, std::int64_t{5}}}),
       bytes_of({{0x94}, text("set_param"), {0x0C, 0xD1, 0xFC, 0x18, 0x92}, text("int"), {0x05}})},
      {"set_param double", encoded(EditCommand{edit::SetParam{1, 2, 0.5}}),
       bytes_of({{0x94}, text("set_param"), {0x01, 0x02, 0x92}, text("double"), kF64Half})},
      {"set_param text", encoded(EditCommand{edit::SetParam{1, 2, std::string("ab")}}),
       bytes_of({{0x94}, text("set_param"), {0x01, 0x02, 0x92}, text("text"), text("ab")})},
      {"set_param named: t then v",
       encoded(EditCommand{edit::SetParam{1, 2, std::int64_t{-1}}}, quelmar::MsgpackFieldNames::On),
       bytes_of({{0x84},
                 text("op"),
                 text("set_param"),
                 text("element"),
                 {0x01},
                 text("param"),
                 {0x02},
                 text("value"),
                 {0x82},
                 text("t"),
                 text("int"),
                 text("v"),
                 {0xFF}})},
      {"top constraint: p1, p2, top_level, offset",
       encoded(EditCommand{edit::SetWallTopConstraint{9, {}, {1, 0, 0}, 0.5, -5001}}),
       bytes_of({{0x96},
                 text("set_wall_top_constraint"),
                 {0x09},
                 point_0,
                 point_x1,
                 {0xD1, 0xEC, 0x77},
                 kF64Half})},
      {"free top: nil level before the offset",
       encoded(EditCommand{edit::SetWallTopConstraint{9, {}, {}, 0, std::nullopt}}),
       bytes_of(
           {{0x96}, text("set_wall_top_constraint"), {0x09}, point_0, point_0, {0xC0}, kF64Zero})},
      {"group: id, type_id, name, ...",
       encoded(quelmar::ModelGroup{5000, "G1", 4999, 311, {5001, 5002}, std::nullopt, false, true}),
       {0x98, 0xCD, 0x13, 0x88, 0xCD, 0x13, 0x87, 0xA2, 0x47, 0x31, 0xCD, 0x01,
        0x37, 0x92, 0xCD, 0x13, 0x89, 0xCD, 0x13, 0x8A, 0xC0, 0xC2, 0xC3}},
      {"read statistics of 1234, 700 and 45 ms", encoded(ReadStats{1234, 700, 45, false}),
       bytes_of({{0x94, 0xC4, 0x10},
                 Bytes(14, 0),
                 {0x04, 0xD2, 0xC4, 0x10},
                 Bytes(14, 0),
                 {0x02, 0xBC, 0xC4, 0x10},
                 Bytes(15, 0),
                 {0x2D, 0xC2}})},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

TEST(SnapshotValues, AJournalOfSixteenEditsHasA16BitHeader) {
  // A one-byte array header counts up to 15, so 16 is the first size that needs 0xDC and a 16-bit
  // count, 0x00 0x10.
  std::vector<EditCommand> journal(16, edit::Delete{3});
  const Bytes bytes = encoded(journal);
  EXPECT_EQ(prefix(bytes, 3), (Bytes{0xDC, 0x00, 0x10}));
  EXPECT_EQ(encoded(std::vector<EditCommand>{}), Bytes{0x90});
}

// The widest array header has a 32-bit count, so 2^32 would wrap to 0 if it were cut down. The
// encoder must record an error and append nothing. Only headers are written, so the huge counts
// cost no memory.
TEST(SnapshotValues, ACountPast32BitsIsAFaultNotATruncatedHeader) {
  Bytes out;
  SnapshotEncoder e(out);
  e.array_header(std::size_t{1} << 32);
  ASSERT_TRUE(e.error());
  EXPECT_EQ(*e.error(), "a collection of 4294967296 elements is too large for the model snapshot");
  EXPECT_TRUE(out.empty());
  // The recorded error does not stop later calls from appending, which is why `out` can be checked
  // again here.
  e.array_header(0xFFFFFFFFu);  // the largest count still fits
  EXPECT_EQ(out, (Bytes{0xDD, 0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST(SnapshotValues, APathThatIsNotUnicodeFailsTheValue) {
  // The buffer starts with one byte of its own, so the last check can tell an output left alone
  // from one that was cleared.
  Bytes out{0xAA};
  Model model;
  // The byte 0xFF cannot occur in UTF-8, so this path has no valid text form.
  model.path = std::filesystem::path(std::string("/tmp/\xff.rvt"));
  const auto written = write_model_state_value(model, {}, out);
  ASSERT_FALSE(written);
  EXPECT_NE(written.error().find("UTF-8"), std::string::npos);
  EXPECT_EQ(out, Bytes{0xAA});  // left as it was
}

// A model holding one of every stored record (no mesh boxes: python has no
// 32-bit floats): python3-msgpack, which nobody here wrote, reads it and
// packs it back into exactly our bytes, in either record form.
TEST(ModelState, EveryStoredRecordPacksAsPythonPacksIt) {
  Model model;
  model.name = "Дом \"А\"";
  model.project_info = quelmar::ProjectInfo{9, "Проект", std::nullopt, "Заказчик"};
  model.blank_prototype = -3;
  model.rvt_version = 2023;
  Element element;
  // Past 32 bits, so the id takes the 64-bit form. The mesh index 70000 and the parameter -70000
  // below likewise lie outside the 16-bit range.
  element.id = 1'000'000'000'000;
  element.ifc = "IFCDOOR";
  element.level = -5001;
  element.parts = {MeshPlacement{70000, {}}};
  element.insert = std::array<double, 4>{1.5, -2, 0, 0.25};
  element.wall_line = WallLine{{0, 0, 0}, {3, 4, 0}, 10, 0.5};
  element.params = {{-1001, ParamValue{ParamValue::Double{2.5}}},
                    {5, ParamValue{ParamValue::Int{-70000}}}};
  element.type_id = 44;
  model.base = std::make_shared<const std::map<ElementId, Element>>(
      std::map<ElementId, Element>{{element.id, element}});
  View3DDef view;
  view.id = 12;
  view.name = "{3D}";
  view.eye = Point3d{1, 2, 3};
  view.section_box = SavedSectionBox{};
  view.source_visibility = SavedViewVisibility{{1, 2}, {-3}};
  model.views_3d = {view};
  // The bound is the number of alternatives in the variant, not the number of rows, so a new edit
  // kind needs a row in `kEach`. The order matters as well: the named check further down expects
  // `set_param` at index 3 and `set_wall_base_constraint` at 13.
  for (std::size_t tag = 0; tag < std::variant_size_v<EditCommand>; ++tag) {
    static const EditCommand kEach[] = {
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
        edit::SetWallTopConstraint{17, {0, 0, 0}, {2, 0, 0}, 0.5, std::nullopt},
        edit::CopyWall{18, {0, 0, 0}, {0, 2, 0}, std::nullopt},
    };
    model.journal.push_back(kEach[tag]);
  }
  // An integer and a double value; with the text one in the journal, the three forms of a
  // parameter value are covered.
  model.undone = {edit::SetParam{5, 1, std::int64_t{-2}}, edit::SetParam{5, 1, 0.5}};
  model.draft_wall_templates = {{300, 301}};
  model.dims = {DimAnnotation{1, {0, 0}, {1000, 0}, {0, 500}}};
  model.measured_dims = {MeasuredDimension{0, MeasureKind::Angular, {{0, 0}, {1, 0}, {0, 1}}}};
  model.native_dims = {
      NativePlanDimension{77, false, {}, 5, 9.5, 1, {}, {0, 1}, 1200, 31, std::nullopt}};
  model.detail_lines = {DetailLine{0, {0, 0}, {10, 10}}};
  model.session_detail_line_indices = {0};
  model.text_notes = {TextNote{0, {5, 5}, "Примечание"}};
  model.grids = {GridLine{0, {0, 0}, {0, 9000}, "А"}};
  model.groups = {quelmar::ModelGroup{50, "Группа", 51, 5, {52, 53}, std::nullopt, false, true}};
  model.ungrouped_ids = {60};
  model.dimension_plans = {DimensionFloorPlan{31, 5, "Этаж 1"}};
  model.native_room_separators = {DetailLine{2, {0, 1500}, {3000, 1500}}};

  // Packing back to equal bytes shows that both sides choose the same shortest forms.
  // `strict_map_key=False` is needed because some maps have integer ids as keys, and
  // `use_bin_type=True` keeps the durations binary.
  const std::string script = R"(import sys
import msgpack
data = open(sys.argv[1], "rb").read()
value = msgpack.unpackb(data, raw=False, strict_map_key=False)
print("same" if msgpack.packb(value, use_bin_type=True) == data else "differs")
)";
  for (const auto names : {quelmar::MsgpackFieldNames::Off, quelmar::MsgpackFieldNames::On}) {
    Bytes bytes;
    ASSERT_TRUE(write_model_state_value(model, ReadStats{1, 2, 3, true}, bytes, names));
    EXPECT_EQ(testing::python_on(bytes, script), "same\n");
  }
  // Equal bytes do not show that a value has the right name, so this part looks up single fields
  // by key in the map form.
  Bytes named;
  ASSERT_TRUE(write_model_state_value(model, ReadStats{}, named, quelmar::MsgpackFieldNames::On));
  EXPECT_EQ(testing::python_on(named, R"(import sys
import msgpack
m, stats = msgpack.unpackb(open(sys.argv[1], "rb").read(), raw=False, strict_map_key=False)
print(len(m), list(m)[:2], list(stats))
print(m["journal"][3], m["journal"][13]["op"])
print(m["views_3d"][0]["source_visibility"], m["native_dims"][0]["owner_view"])
print(m["native_room_separators"])
)"),
            "44 ['name', 'original_name'] ['millis', 'geometry_ms', 'catalogs_ms', 'from_cache']\n"
            "{'op': 'set_param', 'element': 5, 'param': -1001, 'value': {'t': 'text', 'v': 'x'}} "
            "set_wall_base_constraint\n"
            "{'hidden_ids': [1, 2], 'future_phases': [-3]} 31\n"
            "[{'level': 2, 'a': [0, 1500], 'b': [3000, 1500]}]\n");
}

// python3-msgpack, which nobody here wrote, decodes the model-state value of
// a small model into the structure it should have.
TEST(ModelState, PythonMsgpackReadsTheTopValue) {
  // Leaves most members at their defaults and fills those that the script reads by index, which
  // fixes the position of these fields in the array form.
  Model model;
  model.name = "Дом";
  model.path = "/tmp/дом.rvt";
  model.levels = {{1, "L1", 0.0}, {-5001, "Рабочий", 9.5}};
  // Given out of order on purpose: ids are expected back in ascending order, here as [-4, 12, 30].
  model.pinned = {30, -4, 12};
  model.suppressed = {200, -5, 3};
  model.journal = {edit::Move{5, 1, 2, 3}, edit::SetPinned{5, true}};
  model.saved_file = SavedFile{1024, 99};
  model.unit = LengthUnit::M;
  model.renamed = {{8, "b"}, {-2, "a"}};
  model.mesh_boxes =
      std::make_shared<const std::vector<MeshBox>>(std::vector<MeshBox>{{0, 0, 0, 1, 2, 3}});
  NativeSheet sheet;
  sheet.id = 41;
  sheet.number = "A100";
  PlacedView placed;
  placed.viewport = 1;
  placed.view = 2;
  sheet.views = {placed};
  model.native_sheets[41] = sheet;
  Element wall;
  wall.id = 77;
  wall.ifc = "IFCWALL";
  wall.params = {{1, ParamValue{ParamValue::Text{"x"}}}};
  model.historical_elements[77] = wall;

  Bytes bytes;
  ASSERT_TRUE(write_model_state_value(model, ReadStats{12, 5, 1, false}, bytes));
  // The indices follow the stored order: `m[11][77][9]` is `params`, the tenth field of an
  // element. The expected text also tells number forms apart: the level elevation 0.0 comes back
  // as the integer 0 and 9.5 as a float, while the mesh box corners stay floats.
  const std::string output = testing::python_on(bytes, R"(import sys
import msgpack
data = open(sys.argv[1], "rb").read()
value = msgpack.unpackb(data, raw=False, strict_map_key=False)
m, stats = value
print(len(value), len(m))
print(m[0], m[3], m[7])
print(m[9], m[12])
print(m[16], m[20], m[27], m[28], m[26])
print(m[14], m[11][77][0], m[11][77][9])
print(stats[0] == (12).to_bytes(16, "big"), stats[3])
)");
  EXPECT_EQ(output,
            "2 44\n"
            "Дом /tmp/дом.rvt [1024, 99]\n"
            "[[[0.0, 0.0, 0.0], [1.0, 2.0, 3.0]]] [[1, 'L1', 0], [-5001, 'Рабочий', 9.5]]\n"
            "[['move', 5, 1, 2, 3], ['set_pinned', 5, True]] [-5, 3, 200] [-4, 12, 30] M "
            "{-2: 'a', 8: 'b'}\n"
            "{41: [41, 'A100', '', None, False, [[1, 2, None, '', None, []]], [], [], [], '']} 77 "
            "[[1, {'Text': 'x'}]]\n"
            "True False\n");
}

}  // namespace
}  // namespace dorvek::snapshot
