// The sheet rules as a user meets them (texts, positions), the move of a
// placed view in memory, and the record edits on hand-made records: what
// each changes, and the first check a record that is not a plain sheet or
// viewport fails.

#include "quelmar/native_sheets/sheet_edits.hpp"

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "quelmar/archive/archive_test_support.hpp"

namespace quelmar {
namespace {

using quelmar::testing::named;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

const char* kBlank = "Укажите номер и название листа.";
const char* kBadText = "Недопустимые символы или длина текста в реквизитах листа.";

TEST(SheetRules, FieldsAreRefusedForBlanksControlsAndLength) {
  struct Case {
    std::string number, name, drawn_by;
    const char* refusal;  // null: accepted
  };
  // Exactly the limit in bytes, one per 'x'. As drawn-by it is accepted, and with one more 'x'
  // refused, so the limit is proved from both sides, and for the field that may be empty.
  const std::string most(4096, 'x');
  // U+3000 with a tab is blank, and blankness is judged before control characters, so that row
  // expects the first refusal. U+0080 and U+009F are the two ends of the C1 range, and U+00A0,
  // just past it, is accepted. A lone C3 starts a two-byte sequence that is never completed.
  const Case cases[] = {
      {"  ", "A", "", kBlank},           {"A101", "\u3000\t", "", kBlank},
      {"A\x7F", "Plan", "", kBadText},   {"A\u009F", "Plan", "", kBadText},
      {"A\u0080", "Plan", "", kBadText}, {"A\t1", "Plan", "", kBadText},
      {"A1", "Plan\n", "", kBadText},    {"A1", "Plan", most + "x", kBadText},
      {"A1", "Plan", "\xC3", kBadText},  // not UTF-8
      {"A1", "Plan", most, nullptr},     {"A\u00A01", "План «этаж»", "", nullptr},
      {" A1 ", "Plan", "me", nullptr},
  };
  for (const Case& c : cases) {
    const auto refusal = validate_sheet_fields(c.number, c.name, c.drawn_by);
    // The macro streams its message when it fails, and then the refusal is set, so *refusal is
    // never read from an empty optional. In the other branch value_or turns a wrong acceptance
    // into a readable mismatch.
    if (c.refusal == nullptr)
      EXPECT_FALSE(refusal) << c.number << " / " << c.name << ": " << *refusal;
    else
      EXPECT_EQ(refusal.value_or("accepted"), c.refusal) << c.number << " / " << c.name;
  }
}

// The lowest valid id is 1, and negative coordinates are fine. NaN and infinity are tried on
// different axes, so losing the check of either axis would show.
TEST(SheetRules, MovesNeedASheetAndFinitePositions) {
  const std::string refusal = "Укажите существующий лист и конечные координаты вида.";
  EXPECT_FALSE(validate_viewport_move(1, 0.5, -2));
  EXPECT_EQ(validate_viewport_move(0, 0, 0).value_or(""), refusal);
  EXPECT_EQ(validate_viewport_move(5, kNaN, 0).value_or(""), refusal);
  EXPECT_EQ(validate_viewport_move(5, 0, kInf).value_or(""), refusal);
}

// These values are exact in binary, so the shifts and sums made from them can be compared without
// a tolerance. The z values of offset and label differ, which would show one copied into the
// other.
SheetPlacedView movable_view() {
  SheetPlacedView view;
  view.viewport = 110;
  view.view = 200;
  view.name = "Level 1";
  view.offset = {1.5, 0.75, 0.25};
  view.label_origin = SheetPoint{1.0, 0.25, 0.5};
  view.move_supported = true;
  return view;
}

TEST(SheetRules, APlacedViewMovesWithItsLabelOrNotAtAll) {
  SheetPlacedView view = movable_view();
  // The shift is (2.0 - 1.5, 1.0 - 0.75) = (0.5, 0.25), which takes the label from (1.0, 0.25) to
  // (1.5, 0.5).
  ASSERT_TRUE(move_placed_view_by_label(view, 2.0, 1.0));
  EXPECT_EQ(view.offset, (SheetPoint{2.0, 1.0, 0.25}));
  EXPECT_EQ(view.label_origin, (SheetPoint{1.5, 0.5, 0.5}));
  // To where it is: nothing changes in value.
  const SheetPlacedView before = view;
  ASSERT_TRUE(move_placed_view_by_label(view, 2.0, 1.0));
  EXPECT_EQ(view, before);
  // The in-memory move and the record's agree to the bit.
  const auto moved = moved_view_and_label({0.1, 0.2, 0}, {0.3, 0.7, 0}, 0.35, 1.1);
  // Tenths are not exact in binary, so adding in another order could differ in the last bit. Exact
  // equality here holds both paths to the same order: shift first, then sum.
  SheetPlacedView other = movable_view();
  other.offset = {0.1, 0.2, 0};
  other.label_origin = SheetPoint{0.3, 0.7, 0};
  ASSERT_TRUE(moved && move_placed_view_by_label(other, 0.35, 1.1));
  EXPECT_EQ(other.offset, moved->offset);
  EXPECT_EQ(other.label_origin, moved->label);

  struct Case {
    const char* name;
    std::function<void(SheetPlacedView&)> change;
    double x, y;
    const char* refusal;
  };
  const Case cases[] = {
      {"pinned or anchored", [](auto& v) { v.move_supported = false; }, 1, 1,
       "Положение этого вида нельзя изменить с проверкой его закрепления и привязок."},
      {"view without a name", [](auto& v) { v.name.clear(); }, 1, 1,
       "Положение этого вида нельзя изменить с проверкой его закрепления и привязок."},
      {"no label", [](auto& v) { v.label_origin.reset(); }, 1, 1,
       "В записи вида отсутствует позиция подписи."},
      {"NaN", [](auto&) {}, kNaN, 0, "Смещение вида или подписи выходит за пределы координат."},
      {"label thrown past the range",
       [](auto& v) {
         // Finite by itself, as the largest double is about 1.8e308. The offset starts at x 1.5,
         // so the shift is about 1e308 and the label would reach 2.7e308, which overflows to
         // infinity.
         v.label_origin = SheetPoint{1.7e308, 0, 0};
       },
       1e308, 0, "Смещение вида или подписи выходит за пределы координат."},
  };
  for (const Case& c : cases) {
    SheetPlacedView v = movable_view();
    c.change(v);
    // Copied after the row's change and before the attempt, so the last comparison catches a move
    // that was refused halfway.
    const SheetPlacedView unchanged = v;
    const auto refused = move_placed_view_by_label(v, c.x, c.y);
    ASSERT_FALSE(refused) << c.name;
    EXPECT_EQ(refused.error(), c.refusal) << c.name;
    EXPECT_EQ(v, unchanged) << c.name;
  }
}

// The classes the edits look for, with fields the records below fill in.
struct Classes {
  ClassTable table;
  // The builder hands out these tags, so they name classes just in the table beside them. The last
  // is a class that no edit accepts as its root.
  std::uint16_t sheet, viewport, header, parents, dummy, other;
};

Classes classes() {
  quelmar::testing::TableBuilder b;
  Classes c;
  c.sheet = b.add("DBViewDrafting", {});
  c.viewport = b.add("Viewport", {});
  c.header = b.add("ElementHeader", {});
  c.parents = b.add("ElementParents", {});
  c.dummy = b.add("SerializedDummy", {});
  c.other = b.add("DBViewPlan", {});
  c.table = b.build();
  return c;
}

Object object(std::uint16_t tag, FieldList fields) {
  Object o;
  o.tag = tag;
  o.fields = std::move(fields);
  return o;
}

// Adds one empty entry to children, pointer_targets and spans for each object, so the four vectors
// stay parallel.
DecodedRecord record(std::vector<Object> objects) {
  DecodedRecord r;
  for (Object& o : objects) {
    r.objects.push_back({std::nullopt, std::move(o)});
    r.children.emplace_back();
    r.pointer_targets.emplace_back();
    r.spans.emplace_back();
  }
  return r;
}

// A list of three doubles, the shape stored_f64_point accepts. Integers or two numbers in its
// place are refused, as rows further down show.
ArchiveValue point(double x, double y, double z) {
  return av::List{{av::F64{x}, av::F64{y}, av::F64{z}}};
}

// Null when the field is absent or not a string. Otherwise it points into the record, so it is
// good while the record lives unchanged.
const std::string* text(const DecodedRecord& r, std::string_view name) {
  const ArchiveValue* v = r.objects[0].object.field(name);
  return v && v->is<av::Str>() ? &v->get_if<av::Str>()->value : nullptr;
}

constexpr std::int64_t kSheet = 100, kDrawing = 101, kViewport = 110, kView = 200;

// The non-empty number matters: without it the same class reads as a drafting view and the edit
// refuses.
DecodedRecord sheet_record(const Classes& c) {
  return record({object(
      c.sheet, {named("m_id", av::Int{kSheet}), named("m_sheetNumber", av::Str{"A100"}),
                named("m_viewName", av::Str{"Unnamed"}), named("m_drawnBy", av::Str{"Author"})})});
}

std::string refusal_of(const NumbersOrRefusal& result) {
  return result ? std::string() : result.error();
}

TEST(SheetPropertiesEdit, WritesTheThreeTextsOfASheetOnly) {
  const Classes c = classes();
  // One edit serves the good record and the broken ones, which works because its closure copies
  // its texts into the record instead of moving them out.
  const RecordEdit edit = sheet_properties_record_edit(kSheet, "A-101", "План 1", "");
  EXPECT_EQ(edit.label, "sheet properties 100");
  EXPECT_EQ(edit.record_kind, static_cast<std::uint8_t>(RecordKind::Element));
  DecodedRecord r = sheet_record(c);
  const auto changed = edit.edit_fn(c.table, r);
  ASSERT_TRUE(changed) << changed.error();
  EXPECT_EQ(*changed, std::vector<std::uint64_t>{0});
  EXPECT_EQ(*text(r, "m_sheetNumber"), "A-101");
  EXPECT_EQ(*text(r, "m_viewName"), "План 1");
  // An empty drawn-by is written, not skipped: it replaces "Author".
  EXPECT_EQ(*text(r, "m_drawnBy"), "");

  struct Case {
    const char* name;
    std::function<void(DecodedRecord&)> change;
    const char* refusal;
  };
  // An empty number turns the sheet into a drafting view. The last row gets through the identity
  // checks and fails in the loop over the three fields, whose refusal names the field.
  const Case cases[] = {
      {"no objects", [](auto& r) { r.objects.clear(); }, "missing sheet root"},
      {"a drafting view",
       [](auto& r) { r.objects[0].object.field("m_sheetNumber")->template emplace<av::Str>(); },
       "not a native project sheet"},
      {"another element's record", [](auto& r) { *r.objects[0].object.field("m_id") = av::Int{7}; },
       "not a native project sheet"},
      {"another class", [&](auto& r) { r.objects[0].object.tag = c.other; },
       "not a native project sheet"},
      {"drawn-by not a text", [](auto& r) { *r.objects[0].object.field("m_drawnBy") = av::Int{1}; },
       "missing sheet field m_drawnBy"},
  };
  for (const Case& k : cases) {
    DecodedRecord broken = sheet_record(c);
    k.change(broken);
    EXPECT_EQ(refusal_of(edit.edit_fn(c.table, broken)), k.refusal) << k.name;
  }
}

// A viewport that may be moved: unlocked, no constraints, and m_viewPosition equal to m_offset to
// the bit. Clipping, orientation and anchor fields are absent, which counts as none. The refusal
// rows start from this record and spoil one thing.
DecodedRecord viewport_record(const Classes& c) {
  return record({object(
      c.viewport,
      {named("m_id", av::Int{kViewport}), named("m_ownerDBViewId", av::Int{kSheet}),
       named("m_dbDrawingId", av::Int{kDrawing}), named("m_dbViewId", av::Int{kView}),
       named("m_locked", av::Bool{false}), named("m_offset", point(1.5, 0.75, 0)),
       named("m_labelOrigin", point(1.0, 0.25, 0)), named("m_labelLength", av::F64{1.2}),
       named("m_viewPosition", av::Obj{object(c.other, {named("m_xyz", point(1.5, 0.75, 0))})}),
       named("m_constrInfo", av::List{})})});
}

// m_pBBox has to stay the last field of the root, because a refusal row removes it with pop_back.
// The second object lists the four ids the edit asks for.
DecodedRecord header_record(const Classes& c) {
  return record(
      {object(c.header, {named("m_categroryId", av::Int{-2000510}),
                         named("m_ownerViewId", av::Int{kSheet}), named("m_pBBox", av::Null{})}),
       object(c.parents, {named("m_deletion", av::List{{av::Int{kSheet}, av::Int{kDrawing},
                                                        av::Int{kView}, av::Int{kViewport}}})})});
}

DecodedRecord graphics_record(const Classes& c) { return record({object(c.dummy, {})}); }

struct MoveRun {
  std::string refusal;  // of the first edit that refused, empty when none did
  DecodedRecord viewport;
};

// The three edits in the commit's order, each on its own record.
MoveRun run_move(
    const Classes& c, std::optional<LabelOverride> label,
    const std::function<void(DecodedRecord&, DecodedRecord&, DecodedRecord&)>& change = {}) {
  // New edits for every run, since a set shares the ids its viewport edit found. Reused, a header
  // edit could pass on ids left by an earlier run.
  auto edits = placed_view_move_record_edits(kViewport, kSheet, 2.0, 1.0, label);
  EXPECT_EQ(edits.size(), 3u);
  MoveRun run{"", viewport_record(c)};
  DecodedRecord graphics = graphics_record(c), header = header_record(c);
  // Applied before any edit runs, so a change to the header is first noticed by the third edit,
  // after the viewport was rewritten.
  if (change) change(graphics, run.viewport, header);
  DecodedRecord* records[] = {&graphics, &run.viewport, &header};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(edits[i].label, "move sheet viewport 110");
    const auto result = edits[i].edit_fn(c.table, *records[i]);
    if (!result) return {result.error(), std::move(run.viewport)};
  }
  return run;
}

std::optional<std::array<double, 3>> xyz(const Object& o, std::string_view name) {
  const ArchiveValue* v = o.field(name);
  return v ? v->finite_xyz() : std::nullopt;
}

TEST(ViewportMoveEdits, MoveTheViewItsLabelAndItsPositionTogether) {
  const Classes c = classes();
  auto edits = placed_view_move_record_edits(kViewport, kSheet, 2.0, 1.0, std::nullopt);
  ASSERT_EQ(edits.size(), 3u);
  EXPECT_EQ(edits[0].record_kind, static_cast<std::uint8_t>(RecordKind::GraphicsProbe));
  EXPECT_EQ(edits[1].record_kind, static_cast<std::uint8_t>(RecordKind::Element));
  EXPECT_EQ(edits[2].record_kind, static_cast<std::uint8_t>(RecordKind::Header));

  const MoveRun plain = run_move(c, std::nullopt);
  ASSERT_EQ(plain.refusal, "");
  const Object& root = plain.viewport.objects[0].object;
  EXPECT_EQ(xyz(root, "m_offset"), (std::array<double, 3>{2.0, 1.0, 0}));
  EXPECT_EQ(xyz(root, "m_labelOrigin"), (std::array<double, 3>{1.5, 0.5, 0}));
  // get_if returns a pointer, and [0] dereferences it; this is not a list index. The point inside
  // m_viewPosition must follow m_offset, or the viewport could not be moved again.
  EXPECT_EQ(xyz(root.field("m_viewPosition")->get_if<av::Obj>()[0], "m_xyz"),
            (std::array<double, 3>{2.0, 1.0, 0}));
  EXPECT_EQ(root.field("m_labelLength")->get_if<av::F64>()->value, 1.2);

  // The layout's label override puts the label and caps its line.
  const MoveRun placed = run_move(c, LabelOverride{0.5, 0.25, 0.75});
  ASSERT_EQ(placed.refusal, "");
  const Object& moved = placed.viewport.objects[0].object;
  // The override wins over the shift, which would have put the label at (1.5, 0.5). The cap of
  // 0.75 is below the stored 1.2 and so replaces it.
  EXPECT_EQ(xyz(moved, "m_labelOrigin"), (std::array<double, 3>{0.5, 0.25, 0}));
  EXPECT_EQ(moved.field("m_labelLength")->get_if<av::F64>()->value, 0.75);
  EXPECT_EQ(run_move(c, LabelOverride{0.5, 0.25, kNaN})
                .viewport.objects[0]
                .object.field("m_labelLength")
                ->get_if<av::F64>()
                ->value,
            1.2);
}

using Records = std::function<void(DecodedRecord&, DecodedRecord&, DecodedRecord&)>;

Object& root_of(DecodedRecord& r) { return r.objects[0].object; }

void set(DecodedRecord& r, std::string_view name, ArchiveValue value) {
  *root_of(r).field(name) = std::move(value);
}

TEST(ViewportMoveEdits, RefuseWhatTheyCannotProveAMovableViewport) {
  const Classes c = classes();
  struct Case {
    const char* name;
    Records change;
    const char* refusal;
    std::optional<LabelOverride> label = std::nullopt;
  };
  // Rows follow the order of the checks, and each leaves the earlier ones satisfied, so the
  // refusal it expects comes from the check it breaks. The two rows on label length pass an
  // override, because without one the length is not read.
  const Case cases[] = {
      {"graphics of its own", [&](auto& g, auto&, auto&) { g.objects[0].object.tag = c.other; },
       "У вида есть отдельная графика листа с неподтверждёнными координатами."},
      {"no viewport record", [](auto&, auto& v, auto&) { v.objects.clear(); },
       "Отсутствует запись вида."},
      {"another sheet's viewport",
       [](auto&, auto& v, auto&) { set(v, "m_ownerDBViewId", av::Int{5}); },
       "Запись вида не принадлежит указанному листу."},
      {"no drawing", [](auto&, auto& v, auto&) { set(v, "m_dbDrawingId", av::Int{-1}); },
       "Отсутствует чертёж листа."},
      {"the sheet's own viewport",
       [](auto&, auto& v, auto&) { set(v, "m_dbViewId", av::Int{kSheet}); },
       "Отсутствует размещённый вид."},
      {"offset of integers",
       [](auto&, auto& v, auto&) {
         set(v, "m_offset", av::List{{av::Int{1}, av::Int{1}, av::Int{0}}});
       },
       "Не прочитано положение вида."},
      {"two-number label",
       [](auto&, auto& v, auto&) {
         set(v, "m_labelOrigin", av::List{{av::F64{1}, av::F64{1}}});
       },
       "Не прочитано положение подписи."},
      {"pinned", [](auto&, auto& v, auto&) { set(v, "m_locked", av::Bool{true}); },
       "Вид закреплён или использует неподдерживаемую привязку, поворот либо обрезку."},
      {"view position off by the last bit",
       [&](auto&, auto& v, auto&) {
         set(v, "m_viewPosition",
             av::Obj{object(c.other, {named("m_xyz", point(std::nextafter(1.5, 2.0), 0.75, 0))})});
       },
       "Вид закреплён или использует неподдерживаемую привязку, поворот либо обрезку."},
      {"label length missing", [](auto&, auto& v, auto&) { set(v, "m_labelLength", av::Int{1}); },
       "Не прочитана длина линии подписи вида.", LabelOverride{0, 0, 1}},
      {"label length negative", [](auto&, auto& v, auto&) { set(v, "m_labelLength", av::F64{-1}); },
       "Длина линии подписи вида недопустима.", LabelOverride{0, 0, 1}},
      {"header of another category",
       [](auto&, auto&, auto& h) { set(h, "m_categroryId", av::Int{-2000279}); },
       "Заголовок вида имеет неподтверждённую принадлежность или хранит отдельный габарит."},
      {"header storing a box",
       [&](auto&, auto&, auto& h) { set(h, "m_pBBox", av::Obj{object(c.other, {})}); },
       "Заголовок вида имеет неподтверждённую принадлежность или хранит отдельный габарит."},
      {"header without a box", [](auto&, auto&, auto& h) { root_of(h).fields.pop_back(); },
       "Заголовок вида имеет неподтверждённую принадлежность или хранит отдельный габарит."},
      {"no dependency on the drawing",
       [](auto&, auto&, auto& h) {
         *h.objects[1].object.field("m_deletion") =
             av::List{{av::Int{kSheet}, av::Int{kView}, av::Int{kViewport}}};
       },
       "Зависимости вида от листа, чертежа и модели не подтверждены."},
  };
  for (const Case& k : cases) {
    const MoveRun run = run_move(c, k.label, k.change);
    EXPECT_EQ(run.refusal, k.refusal) << k.name;
  }
  // A header edit run without its viewport edit has nothing to check against.
  auto edits = placed_view_move_record_edits(kViewport, kSheet, 2.0, 1.0, std::nullopt);
  // The header itself is in order, so what refuses it is the empty outcome: the viewport edit of
  // this set has not run.
  DecodedRecord header = header_record(c);
  EXPECT_EQ(refusal_of(edits[2].edit_fn(c.table, header)),
            "Не проверены зависимости размещённого вида.");
}

TEST(ViewportMoveSupported, OnlyAPlainUnpinnedViewportMoves) {
  const Classes c = classes();
  struct Case {
    const char* name;
    std::function<void(Object&)> change;
    bool supported;
  };
  // Absence is read in different ways: a missing m_locked refuses, since nothing then shows that
  // the viewport is unpinned, while a missing m_viewPosition or m_clipping is accepted. A value of
  // the wrong kind refuses even when it is 0, as the floating-point m_viewportPositioning shows.
  const Case cases[] = {
      {"as read", [](Object&) {}, true},
      {"no lock field",
       [](Object& o) {
         erase_if(o.fields, [](const ObjectField& f) { return f.name_text() == "m_locked"; });
       },
       false},
      {"clipped", [](Object& o) { o.fields.push_back(named("m_clipping", av::Bool{true})); },
       false},
      {"not clipped", [](Object& o) { o.fields.push_back(named("m_clipping", av::Bool{false})); },
       true},
      {"rotated", [](Object& o) { o.fields.push_back(named("m_viewportOrientation", av::Int{1})); },
       false},
      {"anchored", [](Object& o) { o.fields.push_back(named("m_viewAnchor", av::Int{2})); }, false},
      {"orientation not an integer",
       [](Object& o) { o.fields.push_back(named("m_viewportPositioning", av::F64{0})); }, false},
      {"cached geometry",
       [&](Object& o) { o.fields.push_back(named("m_pGeomTable", av::Obj{object(c.other, {})})); },
       false},
      {"constraints", [](Object& o) { *o.field("m_constrInfo") = av::List{{av::Int{1}}}; }, false},
      {"position not an object",
       [](Object& o) { *o.field("m_viewPosition") = point(1.5, 0.75, 0); }, false},
      {"no view position",
       [](Object& o) {
         // Without a second copy of the position there is nothing that could disagree with the
         // offset.
         erase_if(o.fields, [](const ObjectField& f) { return f.name_text() == "m_viewPosition"; });
       },
       true},
  };
  for (const Case& k : cases) {
    DecodedRecord r = viewport_record(c);
    k.change(r.objects[0].object);
    // The offset passed in repeats the record's m_offset, as the edit would pass it. With another
    // point, m_viewPosition would disagree and even the unchanged viewport would be refused.
    EXPECT_EQ(viewport_move_supported(r.objects[0].object, {1.5, 0.75, 0}), k.supported) << k.name;
  }
}

}  // namespace
}  // namespace quelmar
