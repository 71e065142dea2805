/*
 * Maps a roof kind to its Russian key and translates that key at each call, so the result follows
 * the current language.
 */
#include "src/app/labels/roof_kind_label.hpp"

#include "src/i18n/tr.hpp"

namespace dorvek {

std::string_view roof_kind_label(RoofKind kind) {
  switch (kind) {
    case RoofKind::Floor: return tr("Перекрытие");
    case RoofKind::FlatRoof: return tr("Плоская крыша");
    case RoofKind::GableRoof: return tr("Двускатная крыша");
    case RoofKind::HipRoof: return tr("Вальмовая крыша");
    case RoofKind::Door: return tr("Дверь");
    case RoofKind::Window: return tr("Окно");
    case RoofKind::RoofFromRevision: return tr("Крыша из ревизии");
  }
  // Reached only by values without an enumerator, such as 7.
  return {};
}

}  // namespace dorvek
