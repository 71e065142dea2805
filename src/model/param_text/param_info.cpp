/*
 * Turns a parameter id into a ParamInfo by trying sources in a fixed order and stopping at the
 * first that knows the id: the fixed caption table, the document's definition, the short list of
 * unlisted ids, then a label or name from elsewhere. The value kind comes from a spec id text
 * where one is recognised, else from words in the caption, so the caption has to be settled before
 * the kind. The group comes from the table row or the definition's group number, and stays at
 * kOtherGroup otherwise. The label functions turn the resulting indices into translated text.
 * Nothing here keeps state between calls.
 */
#include "src/model/param_text/param_info.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <limits>

#include "quelmar/grep_mesh/model_geometry.hpp"
#include "quelmar/schema/builtin_names.hpp"
#include "src/i18n/tr.hpp"
#include "src/i18n/unicode_text.hpp"
#include "src/model/model_params.hpp"

namespace dorvek {
namespace {

// Ids Revit stores on walls that its published enumeration does not list:
// the height it keeps beside the unconnected height, and the base offset it
// works out beside the typed one. Revit keeps both up to date itself, so the
// palette shows them and does not let them be typed.
struct UnlistedBuiltin {
  std::int64_t id;
  std::string_view caption;  // Russian source text
  ParamValueKind kind;
};
// Consulted after the document's definitions, so a definition for one of these ids takes
// precedence over its row here.
constexpr std::array<UnlistedBuiltin, 2> kUnlistedBuiltins{{
    {-1001101, "Высота стены (расчётная)", ParamValueKind::Length},
    {-1001111, "Смещение снизу (расчётное)", ParamValueKind::Length},
}};

// A parameter nobody named: a negative id is one of Revit's own that neither
// the published list nor the document names, and says so instead of standing
// as a bare number.
std::string unnamed_caption(std::int64_t param) {
  if (param < 0) return tr_format("Внутренний параметр Revit ({0})", param);
  return tr_format("Параметр {0}", param);
}

// Changes just the bytes A to Z. Bytes of multi-byte UTF-8 characters lie outside that range and
// pass through, so the length and any Cyrillic text stay as they were.
std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// An empty part is found in every text, so the words passed in must not be empty.
bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// Revit's built-in parameter group numbers filed under each group index.
struct GroupRange {
  // The larger number comes first because the ids are negative. A range written the other way
  // round would match nothing.
  std::int64_t first, last;  // inclusive, first >= last (ids are negative)
  std::uint8_t group;
};
constexpr auto kGroupIds = std::to_array<GroupRange>({
    {-5000119, -5000119, 0},  {-5000207, -5000207, 0},  {-5000103, -5000103, 2},
    {-5000148, -5000148, 2},  {-5000154, -5000156, 2},  {-5000123, -5000123, 3},
    {-5000149, -5000149, 3},  {-5000112, -5000112, 4},  {-5000128, -5000128, 4},
    {-5000143, -5000144, 4},  {-5000150, -5000153, 4},  {-5000101, -5000101, 5},
    {-5000166, -5000166, 5},  {-5000194, -5000195, 5},  {-5000225, -5000225, 5},
    {-5000100, -5000100, 6},  {-5000114, -5000114, 7},  {-5000105, -5000105, 8},
    {-5000104, -5000104, 9},  {-5000106, -5000106, 9},  {-5000120, -5000120, 9},
    {-5000158, -5000158, 9},  {-5000162, -5000162, 9},  {-5000186, -5000186, 9},
    {-5000110, -5000110, 10}, {-5000124, -5000125, 10}, {-5000130, -5000130, 10},
    {-5000159, -5000159, 10}, {-5000174, -5000174, 10}, {-5000111, -5000111, 11},
    {-5000113, -5000113, 11}, {-5000126, -5000127, 11}, {-5000168, -5000168, 11},
    {-5000172, -5000172, 11}, {-5000188, -5000190, 11}, {-5000131, -5000131, 12},
    {-5000161, -5000161, 13}, {-5000165, -5000165, 14}, {-5000173, -5000173, 14},
    {-5000175, -5000175, 15}, {-5000210, -5000210, 15}, {-5000129, -5000129, 16},
    {-5000145, -5000145, 16}, {-5000157, -5000157, 16}, {-5000167, -5000167, 16},
    {-5000169, -5000171, 16}, {-5000191, -5000192, 16}, {-5000217, -5000221, 16},
});

// The kind from the document's spec map, then from the caption's words.
ParamValueKind fallback_kind(const Model& model, std::int64_t param, std::string_view caption) {
  // The document may have no geometry, and its spec map may lack the parameter or hold a spec that
  // names no known kind. Each of these cases drops through to the caption's words, so the result
  // is never None.
  if (const auto* geometry = model.catalog.geometry.get()) {
    if (const auto it = geometry->param_spec.find(param); it != geometry->param_spec.end()) {
      if (const ParamValueKind kind = value_kind_from_spec(it->second);
          kind != ParamValueKind::None)
        return kind;
    }
  }
  return name_suggests_length(caption) ? ParamValueKind::Length : ParamValueKind::TextOrNumber;
}

// An empty text counts as blank, since all_of is true over nothing. Just ASCII white space is
// recognised: a caption made of a non-breaking space is taken as real text.
bool blank(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](unsigned char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
  });
}

}  // namespace

// A new group needs a case here as well as a higher kParamGroupCount, or the first request for its
// label ends the process.
std::string_view param_group_label(std::uint8_t group) {
  switch (group) {
    case 0: return tr("Зависимости");
    case 1: return tr("Определение поперечного сечения");
    case 2: return tr("Конструкция");
    case 3: return tr("Текст");
    case 4: return tr("Несущие конструкции");
    case 5: return tr("Размеры");
    case 6: return tr("Идентификация");
    case 7: return tr("Стадии");
    case 8: return tr("Материалы и отделка");
    case 9: return tr("Графика");
    case 10: return tr("Электросети - нагрузки");
    case 11: return tr("Механизмы");
    case 12: return tr("Параметры IFC");
    case 13: return tr("Результаты расчёта");
    case 14: return tr("Общие");
    case 15: return tr("Данные");
    case 16: return tr("Аналитические свойства");
    case 17: return tr("Прочее");
    case 18: return tr("Сведения модели");
    default: break;
  }
  std::abort();  // callers pass a group of a ParamInfo, always 0..18
}

std::uint8_t param_group_for_group_id(std::int64_t group_id) {
  // Both ends are included. For -5000155 the range -5000154 to -5000156 matches, as the id is no
  // greater than the first and no less than the last, which gives group 2.
  for (const GroupRange& range : kGroupIds)
    if (group_id <= range.first && group_id >= range.last) return range.group;
  return kOtherGroup;
}

ParamValueKind value_kind_from_spec(std::string_view spec_type_id) {
  if (spec_type_id.empty()) return ParamValueKind::None;
  // Spec ids mix cases, as in "pipeDimension", while the fragments below are all lower case.
  // Without this step such ids would match nothing.
  const std::string s = ascii_lower(spec_type_id);
  // The order of the tests matters: specific measures come first and loose fragments such as "int"
  // last, because those can occur inside longer words. The leading colon in ":length" ties the
  // match to the start of the part after the colon, so "spec.aec:length" is a length.
  if (contains(s, ":length") || contains(s, "distance") || contains(s, "pipedimension") ||
      contains(s, "ductsize"))
    return ParamValueKind::Length;
  if (contains(s, ":area")) return ParamValueKind::Area;
  if (contains(s, ":volume")) return ParamValueKind::Volume;
  if (contains(s, ":angle") || contains(s, ":slope")) return ParamValueKind::Angle;
  if (contains(s, "spec.bool") || contains(s, "yesno")) return ParamValueKind::YesNo;
  if (contains(s, "string") || contains(s, "int") || contains(s, "number") ||
      contains(s, "currency"))
    return ParamValueKind::TextOrNumber;
  // None means "not recognised" rather than text, which lets param_info try its other sources
  // before settling.
  return ParamValueKind::None;
}

std::string_view value_kind_label(ParamValueKind kind) {
  switch (kind) {
    case ParamValueKind::Length: return tr("Длина (мм)");
    case ParamValueKind::Area: return tr("Площадь (м²)");
    case ParamValueKind::Volume: return tr("Объем (м³)");
    case ParamValueKind::Angle: return tr("Угол (°)");
    case ParamValueKind::YesNo: return tr("Да / Нет");
    case ParamValueKind::TextOrNumber:
    case ParamValueKind::None: break;
  }
  // Kinds without a case of their own end here too, so unlike param_group_label this gives a label
  // for any value.
  return tr("Текст / Число");
}

bool name_suggests_length(std::string_view caption) {
  const std::string lower = to_lower_unicode(caption);
  // Has to come before the word lists, since "высота" below would match this caption as well.
  if (contains(lower, "высота строки")) return false;
  for (std::string_view word : {"height", "width", "length", "offset", "thickness", "elevation",
                                "depth", "radius", "distance"})
    if (contains(lower, word)) return true;
  // The words go through tr so that captions in the interface language match too, and are
  // lower-cased afterwards because a translation may carry capitals. "Ширина проёма" becomes
  // "ширина проёма" and matches "ширина".
  for (std::string_view word : {tr("высота"), tr("ширина"), tr("длина"), tr("смещение"),
                                tr("толщина"), tr("отметка"), tr("глубина")})
    if (contains(lower, to_lower_unicode(word))) return true;
  return false;
}

ParamInfo param_info(const Model& model, std::int64_t param) {
  // The built-in lookups take 32-bit ids. Without this check the cast would wrap, so that
  // 4294967295 became -1 and could pick up another parameter's name.
  const bool fits_32 = param >= std::numeric_limits<std::int32_t>::min() &&
                       param <= std::numeric_limits<std::int32_t>::max();
  std::optional<std::string_view> builtin_name;
  if (fits_32) builtin_name = quelmar::builtin_parameter_name(static_cast<std::int32_t>(param));
  if (builtin_name) {
    // A built-in name without a row is no dead end: the id carries on to the document's definition
    // below. With a row, the early return leaves the description empty and read_only false.
    if (const auto row = builtin_caption(*builtin_name)) {
      ParamInfo info;
      info.caption = std::string(tr(row->second.caption));
      info.builtin_row = static_cast<std::int64_t>(row->first);
      info.group = row->second.group;
      info.value_kind = row->second.kind;
      return info;
    }
  }
  ParamInfo info;
  if (const quelmar::ParamDefMeta* def = param_def(model, param)) {
    // A definition may exist with a blank caption. The model's name for the id is then tried, and
    // after that the numbered caption.
    if (!blank(def->caption)) {
      info.caption = def->caption;
    } else if (auto name = model.name_of(param)) {
      info.caption = std::move(*name);
    } else {
      info.caption = unnamed_caption(param);
    }
    info.group = param_group_for_group_id(def->group_id);
    info.value_kind = value_kind_from_spec(def->spec_type_id);
    // Reads info.caption, so it must stay below the block that fills it. The definition's own spec
    // has been tried by now; the document's spec map and the caption's words are what remain.
    if (info.value_kind == ParamValueKind::None)
      info.value_kind = fallback_kind(model, param, info.caption);
    info.description = def->description;
    info.read_only = def->read_only;
    return info;
  }
  // The group is left at its default, kOtherGroup, for these ids.
  for (const UnlistedBuiltin& unlisted : kUnlistedBuiltins) {
    if (unlisted.id != param) continue;
    info.caption = std::string(tr(unlisted.caption));
    info.value_kind = unlisted.kind;
    info.read_only = true;
    return info;
  }
  std::optional<std::string> caption;
  if (fits_32) caption = quelmar::builtin_parameter_label(static_cast<std::int32_t>(param));
  if (!caption) caption = model.name_of(param);
  if (!caption) caption = unnamed_caption(param);
  // The caption is moved out here, so the next line has to read info.caption, not the local one.
  info.caption = std::move(*caption);
  info.value_kind = fallback_kind(model, param, info.caption);
  return info;
}

}  // namespace dorvek
