/*
 * Builds the texts that name what a sheet's page leaves out. The item functions format names and
 * ids directly, while the others look up a translation of a Russian source text. That lookup
 * happens during the call, so a returned string keeps its language if the interface switches
 * later.
 */
#include "src/export/sheet_publish/undrawn_texts.hpp"

#include <vector>

#include <fmt/format.h>

#include "src/i18n/tr.hpp"

namespace dorvek::native_sheet {

std::string family_instance_item(std::int64_t instance) {
  return fmt::format("FamilyInstance #{}", instance);
}

// `part` goes in as passed, so the caller chooses its language.
std::string title_block_part_item(std::string_view part, std::int64_t instance) {
  return fmt::format("{} (#{})", part, instance);
}

// Both ids have the same type, so swapping them compiles and silently names the wrong elements.
std::string unread_view_item(std::string_view name, std::int64_t view, std::int64_t viewport) {
  return fmt::format("{} (#{}), viewport #{}", name, view, viewport);
}

std::string view_annotation_item(std::string_view name, std::int64_t view,
                                 std::int64_t annotation) {
  return fmt::format("{} (#{}): FamilyInstance #{}", name, view, annotation);
}

std::string view_part_item(std::string_view name, std::int64_t view, std::string_view what) {
  return fmt::format("{} (#{}): {}", name, view, what);
}

std::string schedule_item(std::int64_t view, std::int64_t placement) {
  return fmt::format("Schedule #{} (#{})", view, placement);
}

// Counts stand after a colon so that no language has to agree a noun with
// the number.
std::string unreadable_lines(std::size_t n) { return tr_format("нечитаемые линии: {0}", n); }

// The numbered places tie each argument to its position, so a translation that reorders them must
// keep the numbers.
std::string unread_curves(std::string_view kind, std::size_t n) {
  return tr_format("кривые {0}: {1}", kind, n);
}

std::string fixed_texts(std::size_t n) { return tr_format("постоянные тексты: {0}", n); }

std::string view_elements_not_drawn(std::string_view kind, std::size_t n) {
  return tr_format("элементы вида {0}, которые пока не рисуются: {1}", kind, n);
}

std::string unreadable_labels(std::size_t n) { return tr_format("нечитаемые метки: {0}", n); }

std::string tags_not_drawn(std::size_t n) {
  return tr_format("марки элементов, которые пока не рисуются: {0}", n);
}

// `parameters` is a list already joined by the caller, such as "-1007405, 249351".
std::string labels_without_value(std::string_view parameters) {
  return tr_format("метки основной надписи без значения (параметры {0})", parameters);
}

std::string characters_no_font_has(const std::set<char32_t>& characters) {
  std::vector<std::string> codes;
  // The cast makes the character print as a hexadecimal number, padded to at least four digits:
  // 0x41 gives U+0041, while 0x10FFFD keeps its six. The set yields the codes in ascending order.
  for (const char32_t c : characters) codes.push_back(fmt::format("U+{:04X}", std::uint32_t(c)));
  return tr_format("символы, которых нет ни в одном шрифте: {0}",
                   fmt::to_string(fmt::join(codes, " ")));
}

std::string lines_not_numbers(std::size_t n) {
  return tr_format("линии с координатами, которые не являются числами: {0}", n);
}

std::string view_layer(std::string_view label) {
  // The table is built once, so it holds source texts and not translations; tr runs on each call
  // to follow the current language.
  static constexpr std::pair<std::string_view, const char*> kLayers[] = {
      {"cast shadows", "падающие тени"},
      {"cast shadows (sampled opaque model geometry)",
       "падающие тени (приближённо, по непрозрачной геометрии модели)"},
      {"ambient shadows", "фоновые тени"},
      {"ambient shadows (screen-space approximation)",
       "фоновые тени (приближённо, по глубине изображения)"},
      {"grid and level extents", "оси и уровни"},
      {"seen lines (no mesh edges)", "видимые линии (рёбра сеток не построены)"},
  };
  // The whole label must match: "cast shadows" does not catch the longer label that begins with
  // it. Rewording a label in its reader without changing it here makes the untranslated label
  // show.
  for (const auto& [english, source] : kLayers)
    if (english == label) return std::string(tr(source));
  return std::string(label);
}

}  // namespace dorvek::native_sheet
