/*
 * Checks and carries out two changes to native sheets: new number, name and drawn-by texts, and a
 * new position for a placed view with its label. The validators judge raw input, while the
 * in-memory move and the viewport record edit share one piece of arithmetic, so what is shown
 * matches what is written. Record edits are closures that a commit runs later on decoded records.
 * The three edits of a viewport move share one outcome object, filled by the viewport edit and
 * read by the header edit, so they must run in the order returned.
 */
#include "quelmar/native_sheets/sheet_edits.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include <fmt/format.h>

#include "quelmar/access/record_values.hpp"
#include "quelmar/archive/field_values.hpp"
#include "quelmar/base/utf8_check.hpp"
#include "quelmar/visitors/visit_steps.hpp"
#include "quelmar/writeback/rename_edit.hpp"

namespace quelmar {
namespace {

constexpr std::size_t kMaxSheetTextBytes = 4096;
constexpr std::int64_t kViewportCategory = -2000510;

// Well-formed UTF-8 with no code point below U+0020 nor from U+007F to U+009F.
bool plain_sheet_text(std::string_view text) {
  if (text.size() > kMaxSheetTextBytes) return false;
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* const end = p + text.size();
  while (p < end) {
    if (*p < 0x80) {
      if (*p < 0x20 || *p == 0x7F) return false;
      ++p;
      continue;
    }
    // A length of 0 means no valid sequence starts at p. It must be refused here, since adding 0
    // to p would loop for ever.
    const std::size_t n = utf8_sequence_length(p, end);
    if (n == 0) return false;
    // U+0080 to U+009F are encoded as C2 80 to C2 9F, so the lead byte and an upper bound on the
    // second settle it. U+00A0, a no-break space, is C2 A0 and passes.
    if (n == 2 && p[0] == 0xC2 && p[1] <= 0x9F) return false;  // U+0080 to U+009F
    p += n;
  }
  return true;
}

bool all_finite(const SheetPoint& p) {
  return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
}

std::unexpected<std::string> refuse(std::string_view text) {
  return std::unexpected(std::string(text));
}

bool class_named(const ClassTable& classes, const Object& object, std::string_view name) {
  return object_class_is(classes, object, name);
}

std::optional<std::int64_t> id_of(const Object& root, std::string_view name) {
  return field_element_id(root, name);
}

// The view and drawing the viewport edit found, for its header edit.
struct MoveOutcome {
  std::optional<std::pair<std::int64_t, std::int64_t>> drawing_and_view;
};

RecordEdit move_edit(std::int64_t viewport, RecordKind kind, RecordEditFn fn) {
  RecordEdit edit;
  edit.label = fmt::format("move sheet viewport {}", viewport);
  edit.element_id = static_cast<std::uint64_t>(viewport);
  edit.record_kind = static_cast<std::uint8_t>(kind);
  edit.edit_fn = std::move(fn);
  return edit;
}

// Passes just a record of one SerializedDummy object without fields; other graphics might hold
// sheet coordinates that a changed offset would leave behind. The empty list returned says nothing
// was changed.
NumbersOrRefusal bare_graphics(const ClassTable& classes, const DecodedRecord& record) {
  if (record.objects.size() != 1 ||
      !class_named(classes, record.objects.front().object, "SerializedDummy") ||
      !record.objects.front().object.fields.empty())
    return refuse("У вида есть отдельная графика листа с неподтверждёнными координатами.");
  return std::vector<std::uint64_t>{};
}

NumbersOrRefusal move_viewport_record(const ClassTable& classes, DecodedRecord& record,
                                      std::int64_t viewport, std::int64_t sheet, double x, double y,
                                      const std::optional<LabelOverride>& label,
                                      MoveOutcome& outcome) {
  if (record.objects.empty()) return refuse("Отсутствует запись вида.");
  Object& root = record.objects.front().object;
  // id_of gives an optional, and an empty one equals no number, so a missing id field is refused
  // like a wrong one.
  if (!class_named(classes, root, "Viewport") || id_of(root, "m_id") != viewport ||
      id_of(root, "m_ownerDBViewId") != sheet)
    return refuse("Запись вида не принадлежит указанному листу.");
  const auto drawing = id_of(root, "m_dbDrawingId");
  if (!drawing || *drawing < 1) return refuse("Отсутствует чертёж листа.");
  const auto view = id_of(root, "m_dbViewId");
  if (!view || *view < 1 || *view == sheet) return refuse("Отсутствует размещённый вид.");
  const auto offset = stored_f64_point(root.field("m_offset"));
  if (!offset) return refuse("Не прочитано положение вида.");
  const auto label_origin = stored_f64_point(root.field("m_labelOrigin"));
  if (!label_origin) return refuse("Не прочитано положение подписи.");
  // Judged on the record as stored: its m_viewPosition has to agree with the old offset, so this
  // must run before either is rewritten.
  if (!viewport_move_supported(root, *offset))
    return refuse("Вид закреплён или использует неподдерживаемую привязку, поворот либо обрезку.");
  auto moved = moved_view_and_label(*offset, *label_origin, x, y);
  if (!moved) return std::unexpected(moved.error());
  // An override replaces the shifted label in x and y and keeps the stored z. A plain move neither
  // reads nor changes the length of the leader line.
  if (label) {
    moved->label = {label->x, label->y, (*label_origin)[2]};
    ArchiveValue* length = root.field("m_labelLength");
    auto* stored = length ? length->get_if<av::F64>() : nullptr;
    if (stored == nullptr) return refuse("Не прочитана длина линии подписи вида.");
    if (!std::isfinite(stored->value) || stored->value < 0)
      return refuse("Длина линии подписи вида недопустима.");
    // The cap shortens and never lengthens: a stored 1.2 becomes 0.75 under a cap of 0.75 and
    // stays 1.2 under a cap of 2.
    if (!std::isnan(label->max_line_length))
      stored->value = std::min(stored->value, label->max_line_length);
  }
  if (auto w = write_xyz_value(root.field("m_offset"), moved->offset); !w)
    return std::unexpected(w.error());
  if (auto w = write_xyz_value(root.field("m_labelOrigin"), moved->label); !w)
    return std::unexpected(w.error());
  // m_viewPosition may be absent, but as an object it repeats the offset. Left at the old point,
  // it would make viewport_move_supported refuse the next move of this viewport.
  if (ArchiveValue* position = root.field("m_viewPosition"))
    if (auto* object = position->get_if<av::Obj>())
      if (auto w = write_xyz_value(object->field("m_xyz"), moved->offset); !w)
        return std::unexpected(w.error());
  // Set after the last write, so a refused viewport leaves the outcome empty and the header edit
  // then refuses as well.
  outcome.drawing_and_view = std::pair(*drawing, *view);
  return std::vector<std::uint64_t>{0};
}

bool lists_id(const ArchiveValue& list_value, std::int64_t id) {
  const auto* list = list_value.get_if<av::List>();
  if (list == nullptr) return false;
  return std::any_of(list->items.begin(), list->items.end(),
                     [&](const ArchiveValue& item) { return element_id_of_value(item) == id; });
}

NumbersOrRefusal check_viewport_header(const ClassTable& classes, const DecodedRecord& record,
                                       std::int64_t viewport, std::int64_t sheet,
                                       const MoveOutcome& outcome) {
  if (record.objects.empty()) return refuse("Отсутствует заголовок вида.");
  const Object& root = record.objects.front().object;
  const ArchiveValue* box = root.field("m_pBBox");
  // An absent m_pBBox is refused like a stored box: an explicit null is what shows that no extents
  // would be left at the old position.
  if (!class_named(classes, root, "ElementHeader") ||
      id_of(root, "m_categroryId") != kViewportCategory || id_of(root, "m_ownerViewId") != sheet ||
      box == nullptr || !box->is<av::Null>())
    return refuse(
        "Заголовок вида имеет неподтверждённую принадлежность или хранит отдельный габарит.");
  if (!outcome.drawing_and_view) return refuse("Не проверены зависимости размещённого вида.");
  const auto [drawing, view] = *outcome.drawing_and_view;
  // The first ElementParents with an m_deletion field decides; those without it are passed over.
  // Its list must hold the four ids, in any order and among others if need be. A header without
  // such a list is refused.
  for (const ObjectEntry& entry : record.objects) {
    if (!class_named(classes, entry.object, "ElementParents")) continue;
    const ArchiveValue* deletion = entry.object.field("m_deletion");
    if (deletion == nullptr) continue;
    for (const std::int64_t id : {sheet, drawing, view, viewport})
      if (!lists_id(*deletion, id))
        return refuse("Зависимости вида от листа, чертежа и модели не подтверждены.");
    return std::vector<std::uint64_t>{};
  }
  return refuse("Зависимости вида от листа, чертежа и модели не подтверждены.");
}

}  // namespace

std::optional<std::string> validate_sheet_fields(std::string_view number, std::string_view name,
                                                 std::string_view drawn_by) {
  // Blanks are tested first, so a number made of a tab is reported as missing, not as holding a
  // control character. The texts are not trimmed: " A1 " is accepted as it stands.
  if (only_white_space(number) || only_white_space(name))
    return std::string("Укажите номер и название листа.");
  for (const std::string_view text : {number, name, drawn_by})
    if (!plain_sheet_text(text))
      return std::string("Недопустимые символы или длина текста в реквизитах листа.");
  return std::nullopt;
}

std::optional<std::string> validate_viewport_move(std::int64_t sheet, double x, double y) {
  if (sheet < 1 || !std::isfinite(x) || !std::isfinite(y))
    return std::string("Укажите существующий лист и конечные координаты вида.");
  return std::nullopt;
}

std::expected<MovedViewAndLabel, std::string> moved_view_and_label(const SheetPoint& offset,
                                                                   const SheetPoint& label,
                                                                   double x, double y) {
  // The shift first, then added to the label: the prediction of a save and
  // the written record then agree to the bit.
  const double dx = x - offset[0], dy = y - offset[1];
  // From offset (1.5, 0.75) and label (1.0, 0.25) to (2.0, 1.0): the shift is (0.5, 0.25) and the
  // label lands on (1.5, 0.5). Both z values stay.
  MovedViewAndLabel out{{x, y, offset[2]}, {label[0] + dx, label[1] + dy, label[2]}};
  // Finite input can still overflow: a label at 1.7e308 shifted by 1e308 becomes infinite. NaN in
  // x or y reaches the offset and is caught here as well.
  if (!all_finite(out.offset) || !all_finite(out.label))
    return refuse("Смещение вида или подписи выходит за пределы координат.");
  return out;
}

std::expected<void, std::string> move_placed_view_by_label(SheetPlacedView& view, double x,
                                                           double y) {
  if (!view.move_supported || view.name.empty())
    return refuse("Положение этого вида нельзя изменить с проверкой его закрепления и привязок.");
  if (!view.label_origin) return refuse("В записи вида отсутствует позиция подписи.");
  auto moved = moved_view_and_label(view.offset, *view.label_origin, x, y);
  if (!moved) return std::unexpected(moved.error());
  view.offset = moved->offset;
  view.label_origin = moved->label;
  return {};
}

RecordEdit sheet_properties_record_edit(std::int64_t sheet, std::string number, std::string name,
                                        std::string drawn_by) {
  RecordEdit edit;
  edit.label = fmt::format("sheet properties {}", sheet);
  edit.element_id = static_cast<std::uint64_t>(sheet);
  edit.record_kind = static_cast<std::uint8_t>(RecordKind::Element);
  edit.root_only = true;  // the three texts and the checks are the root's
  // The closure owns its copies of the texts, because it may run after the caller's strings are
  // gone.
  edit.edit_fn = [sheet, number = std::move(number), name = std::move(name),
                  drawn_by = std::move(drawn_by)](const ClassTable& classes,
                                                  DecodedRecord& record) -> NumbersOrRefusal {
    if (record.objects.empty()) return refuse("missing sheet root");
    Object& root = record.objects.front().object;
    // A drafting view can have this class too; a non-empty m_sheetNumber is what marks a sheet.
    // The old number is read here, so this must precede the loop that overwrites it.
    const std::string* stored_number = text_field(root, "m_sheetNumber");
    if (!class_named(classes, root, "DBViewDrafting") || id_of(root, "m_id") != sheet ||
        stored_number == nullptr || stored_number->empty())
      return refuse("not a native project sheet");
    for (const auto& [field, text] :
         {std::pair<std::string_view, const std::string*>{"m_sheetNumber", &number},
          {"m_viewName", &name},
          {"m_drawnBy", &drawn_by}}) {
      ArchiveValue* value = root.field(field);
      auto* stored = value ? value->get_if<av::Str>() : nullptr;
      if (stored == nullptr) return std::unexpected(fmt::format("missing sheet field {}", field));
      stored->value = *text;
    }
    return std::vector<std::uint64_t>{0};
  };
  return edit;
}

std::vector<RecordEdit> placed_view_move_record_edits(std::int64_t viewport, std::int64_t sheet,
                                                      double x, double y,
                                                      std::optional<LabelOverride> label) {
  // Shared by the viewport and header closures and kept alive by whichever is left. Each call
  // makes a new one, so the edits of two moves never mix their ids.
  auto outcome = std::make_shared<MoveOutcome>();
  std::vector<RecordEdit> edits;
  edits.push_back(move_edit(viewport, RecordKind::GraphicsProbe,
                            [](const ClassTable& classes, DecodedRecord& record) {
                              return bare_graphics(classes, record);
                            }));
  edits.push_back(move_edit(
      viewport, RecordKind::Element, [=](const ClassTable& classes, DecodedRecord& record) {
        return move_viewport_record(classes, record, viewport, sheet, x, y, label, *outcome);
      }));
  edits.push_back(move_edit(
      viewport, RecordKind::Header, [=](const ClassTable& classes, DecodedRecord& record) {
        return check_viewport_header(classes, record, viewport, sheet, *outcome);
      }));
  return edits;
}

}  // namespace quelmar
